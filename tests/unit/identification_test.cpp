// Module identification: compliance-code decoding, the Ethernet configurations
// derived from it, and getTcvInfo with its thresholds, failures and validity.
#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <map>

#include "hal_operation_calls.h"
#include "module_fixture.h"

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

// Adds to ModuleTest a helper that stores both compliance-code bytes on a port's module double, so
// every test in this file can set a module's declared standards in one call.
class IdentificationTest : public ModuleTest {
protected:
  // Each entry is a pair of status and byte, keyed by the getter's name. Status 0 makes the read
  // succeed; the failure cases below pass a nonzero status instead.
  static void compliance(doubles::Module& m, uint8_t eth, uint8_t tengig) {
    m.bytes["tcv_get_eth_compliance_codes"] = {0, eth};
    m.bytes["tcv_get_10g_compliance_codes"] = {0, tengig};
  }
};

// Returns the zero-based indexes of the true flags, in list order. For example {false, true,
// false, true} gives {1, 3}, and an empty list gives an empty vector.
std::vector<int> set_positions(std::initializer_list<bool> flags) {
  std::vector<int> positions;
  int n = 0;
  for (bool flag : flags) {
    if (flag)
      positions.push_back(n);
    ++n;
  }
  return positions;
}

// Flags by declaration position, so that the order of the fields is checked too.
std::vector<int> set_positions(const Eth_10g_compliance_t& c) {
  // The ComplianceDecode rows expect positions 0 to 3 for 10G bits 0x08, 0x04, 0x02 and 0x01, and
  // positions 4 to 7 for 0x80, 0x40, 0x20 and 0x10. So a 10G byte of 0x80 must land on base10gEr,
  // at position 4.
  return set_positions({c.ib1xSx, c.ib1xLx, c.ib1xCopperActive, c.ib1xCopperPassive, c.base10gEr,
                        c.base10gLrm, c.base10gLr, c.base10gSr});
}
// The rows expect position n to hold bit n of the Ethernet byte: 0x01 lands on base1000Sx and 0x80
// on basePx.
std::vector<int> set_positions(const Eth_compliance_t& c) {
  return set_positions({c.base1000Sx, c.base1000Lx, c.base1000Cx, c.base1000T, c.base100Lx,
                        c.base100Fx, c.baseBx10, c.basePx});
}
// Lists, in ascending order, the indexes from 0 to 30 whose available flag is set. The
// AvailableCfg rows compare against these index lists.
std::vector<int> set_positions(const Eth_available_cfg_t& cfg) {
  std::vector<int> positions;
  for (int n = 0; n < 31; ++n)
    if (cfg.available[n])
      positions.push_back(n);
  return positions;
}

// Flattens the five alarm groups into 20 floats in the same order as kThresholdWords. The index is
// group*4 plus the slot, where the slots are lowAlarm, highAlarm, lowWarning and highWarning. For
// example, the voltage highAlarm is 3*4+1 = 13, which is "voltage_high_alarm_threshold".
std::array<float, 20> thresholds(const Transceiver_info_t& info) {
  std::array<float, 20> all{};
  const Alarm_thresholds_t* groups[] = {&info.temperature, &info.rxPower, &info.txPower,
                                        &info.voltage, &info.biasCurrent};
  for (size_t g = 0; g < 5; ++g) {
    all[g * 4 + 0] = groups[g]->lowAlarm;
    all[g * 4 + 1] = groups[g]->highAlarm;
    all[g * 4 + 2] = groups[g]->lowWarning;
    all[g * 4 + 3] = groups[g]->highWarning;
  }
  return all;
}

// Keeps all 17 bytes, trailing NULs included, so a comparison checks the padding and not just the
// text up to the first NUL. For example, "PN-7" comes back as 4 characters followed by 13 NULs.
std::string text_of(const char (&field)[17]) {
  return std::string(field, field + 17);
}

// Seventeen zero bytes: the content of a text field that the operation has cleared.
const std::string kNoText(17, '\0');

// The twenty threshold getters in the order the fields are declared.
const char* const kThresholdWords[20] = {
    "temp_low_alarm_threshold",           "temp_high_alarm_threshold",
    "temp_low_warning_threshold",         "temp_high_warning_threshold",
    "rx_power_low_alarm_threshold",       "rx_power_high_alarm_threshold",
    "rx_power_low_warning_threshold",     "rx_power_high_warning_threshold",
    "tx_power_low_alarm_threshold",       "tx_power_high_alarm_threshold",
    "tx_power_low_warning_threshold",     "tx_power_high_warning_threshold",
    "voltage_low_alarm_threshold",        "voltage_high_alarm_threshold",
    "voltage_low_warning_threshold",      "voltage_high_warning_threshold",
    "current_bias_low_alarm_threshold",   "current_bias_high_alarm_threshold",
    "current_bias_low_warning_threshold", "current_bias_high_warning_threshold"};

/* ---- compliance codes ------------------------------------------------------- */

struct ComplianceCase {
  uint8_t eth;
  uint8_t tengig;
  // Expected set_positions result for info.complianceEth; the next field is the same for
  // info.compliance10g.
  std::vector<int> eth_positions;
  std::vector<int> tengig_positions;
};

class ComplianceDecode : public IdentificationTest,
                         public ::testing::WithParamInterface<ComplianceCase> {};

// Checks that each bit of each byte reaches its own flag in getTcvInfo's record, with the two
// bytes kept apart.
TEST_P(ComplianceDecode, BitsLandOnTheirPositions) {
  const ComplianceCase& c = GetParam();
  TransceiverPort* port = open(ten_gig_card());
  compliance(module(port), c.eth, c.tengig);

  const Transceiver_info_t info = hal_->getTcvInfo(port->limid_);

  EXPECT_EQ(set_positions(info.complianceEth), c.eth_positions);
  EXPECT_EQ(set_positions(info.compliance10g), c.tengig_positions);
}

// Each row sets a different bit in each byte, so mixing up the bytes shows.
INSTANTIATE_TEST_SUITE_P(
    Bytes, ComplianceDecode,
    ::testing::Values(ComplianceCase{0x01, 0x80, {0}, {4}}, ComplianceCase{0x02, 0x40, {1}, {5}},
                      ComplianceCase{0x04, 0x20, {2}, {6}}, ComplianceCase{0x08, 0x10, {3}, {7}},
                      ComplianceCase{0x10, 0x08, {4}, {0}}, ComplianceCase{0x20, 0x04, {5}, {1}},
                      ComplianceCase{0x40, 0x02, {6}, {2}}, ComplianceCase{0x80, 0x01, {7}, {3}},
                      ComplianceCase{0xA5, 0x5A, {0, 2, 5, 7}, {0, 2, 5, 7}},
                      ComplianceCase{0x00, 0x00, {}, {}},
                      ComplianceCase{
                          0xFF, 0xFF, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 4, 5, 6, 7}}),
    [](const auto& info) {
      // The longest name, such as "eth_A5_tengig_5A", is 16 characters plus the NUL, which fits
      // the buffer.
      char name[32];
      std::snprintf(name, sizeof name, "eth_%02X_tengig_%02X", info.param.eth, info.param.tengig);
      return std::string(name);
    });

/* ---- available configurations ------------------------------------------------- */

struct AvailableCfgCase {
  const char* label;
  uint8_t eth;
  uint8_t tengig;
  std::vector<int> flags;
  // Defaults to false so that rows may leave it out. When true, the four-lane card is used to show
  // that the rules do not depend on the port type.
  bool four_lane = false;
};

class AvailableCfg : public IdentificationTest,
                     public ::testing::WithParamInterface<AvailableCfgCase> {};

// The flags are the union of what each declared standard enables, with indexes 11, 12 and 13
// always present. The test also checks that nothing is written to stderr when every read succeeds.
TEST_P(AvailableCfg, FlagsAreTheUnionOfTheDeclaredStandards) {
  const AvailableCfgCase& c = GetParam();
  TransceiverPort* port = open(c.four_lane ? hundred_gig_card() : ten_gig_card());
  compliance(module(port), c.eth, c.tengig);

  EXPECT_EQ(set_positions(hal_->getTcvEthAvailableCfg(port->limid_)), c.flags);
  EXPECT_EQ(errors(), "");
}

// Present even when no standard is declared, as the nothing_declared, infiniband_only and
// eth_high_nibble_only rows show.
const std::vector<int> kAlways = {11, 12, 13};
const std::vector<int> k1000T = {4, 11, 12, 13, 14, 15, 21, 27, 28, 29};
// Shared by base1000Sx, base1000Lx and base1000Cx. It differs from k1000T only by having 20
// instead of 14.
const std::vector<int> k1000X = {4, 11, 12, 13, 15, 20, 21, 27, 28, 29};
const std::vector<int> k10G = {6, 11, 12, 13, 15, 20};

// Mixed rows are unions. lx_and_10g_lr is k1000X plus 6, and t_and_sx is k1000T plus 20. The high
// nibble of the Ethernet byte and the InfiniBand low nibble of the 10G byte add nothing beyond
// kAlways.
INSTANTIATE_TEST_SUITE_P(
    Modules, AvailableCfg,
    ::testing::Values(
        AvailableCfgCase{"nothing_declared", 0x00, 0x00, kAlways},
        AvailableCfgCase{"base1000T", 0x08, 0x00, k1000T},
        AvailableCfgCase{"base1000Sx", 0x01, 0x00, k1000X},
        AvailableCfgCase{"base1000Lx", 0x02, 0x00, k1000X},
        AvailableCfgCase{"base1000Cx", 0x04, 0x00, k1000X},
        AvailableCfgCase{"base10gSr", 0x00, 0x10, k10G},
        AvailableCfgCase{"base10gLr", 0x00, 0x20, k10G},
        AvailableCfgCase{"base10gLrm", 0x00, 0x40, k10G},
        AvailableCfgCase{"base10gEr", 0x00, 0x80, k10G},
        AvailableCfgCase{"lx_and_10g_lr", 0x02, 0x20, {4, 6, 11, 12, 13, 15, 20, 21, 27, 28, 29}},
        AvailableCfgCase{"t_and_sx", 0x09, 0x00, {4, 11, 12, 13, 14, 15, 20, 21, 27, 28, 29}},
        AvailableCfgCase{"infiniband_only", 0x00, 0x0F, kAlways},
        AvailableCfgCase{"eth_high_nibble_only", 0xF0, 0x00, kAlways},
        AvailableCfgCase{"four_lane_port_same_rules", 0x00, 0x10, k10G, true}),
    [](const auto& info) { return std::string(info.param.label); });

struct ComplianceFailureCase {
  const char* label;
  // Status returned for the Ethernet byte read. Both -1 and the positive 5 used below count as
  // failures.
  int eth_status;
  uint8_t eth;
  int tengig_status;
  uint8_t tengig;
  std::vector<int> eth_positions;
  std::vector<int> tengig_positions;
  std::vector<int> flags;
  // Stderr text from a single read of the codes. The test expects it twice because both
  // getTcvEthAvailableCfg and getTcvInfo read the codes, and each reports its own failures.
  const char* messages;
};

class ComplianceFailure : public IdentificationTest,
                          public ::testing::WithParamInterface<ComplianceFailureCase> {};

// The double scribbles 0xFF on a failed byte, so a group built from the
// unchecked output would show every flag set.
TEST_P(ComplianceFailure, FailedByteDecodesAsAllFalse) {
  const ComplianceFailureCase& c = GetParam();
  TransceiverPort* port = open(ten_gig_card());
  doubles::Module& m = module(port);
  m.bytes["tcv_get_eth_compliance_codes"] = {c.eth_status, c.eth};
  m.bytes["tcv_get_10g_compliance_codes"] = {c.tengig_status, c.tengig};

  // The available configurations must come only from the byte that was read successfully.
  EXPECT_EQ(set_positions(hal_->getTcvEthAvailableCfg(port->limid_)), c.flags);
  const Transceiver_info_t info = hal_->getTcvInfo(port->limid_);

  EXPECT_EQ(set_positions(info.complianceEth), c.eth_positions);
  EXPECT_EQ(set_positions(info.compliance10g), c.tengig_positions);
  EXPECT_TRUE(info.valid); // compliance reads do not count
  // One copy of the messages for each of the two calls above, in call order.
  EXPECT_EQ(errors(), std::string(c.messages) + c.messages);
}

// In eth_byte, only the 10G byte 0x10 survives: it sets position 7, base10gSr, and yields k10G. In
// tengig_byte, only Ethernet 0x08 survives: it sets position 3, base1000T, and yields k1000T. When
// both reads fail, kAlways is left.
INSTANTIATE_TEST_SUITE_P(
    Reads, ComplianceFailure,
    ::testing::Values(
        ComplianceFailureCase{
            "eth_byte", -1, 0, 0, 0x10, {}, {7}, k10G, "error eth compliance codes\n"},
        ComplianceFailureCase{
            "tengig_byte", 0, 0x08, 5, 0, {3}, {}, k1000T, "error 10g eth compliance codes\n"},
        ComplianceFailureCase{"both_bytes",
                              -1,
                              0,
                              -1,
                              0,
                              {},
                              {},
                              kAlways,
                              "error eth compliance codes\n"
                              "error 10g eth compliance codes\n"}),
    [](const auto& info) { return std::string(info.param.label); });

/* ---- getTcvInfo: identification --------------------------------------------- */

TEST_F(IdentificationTest, InfoTakesEveryFieldFromItsSourceInOrder) {
  // Every field gets a distinct value, so a field copied from the wrong getter, or read in the
  // wrong order, shows up in the record or in the call list.
  TransceiverPort* port = open(ten_gig_card());
  doubles::Module& m = module(port);
  m.identifier = 0x03;
  m.connector = 0x07;
  m.extended_compliance = 0x1C;
  m.nominal_bit_rate = 103;
  m.wavelength = 1310;
  m.wavelength_fraction = 25;
  m.wavelength_float = 1550.5f; // not for single-lane ports
  const int lengths[5] = {10, 20, 30, 40, 50};
  std::copy(std::begin(lengths), std::end(lengths), m.lengths);
  // The serial number is exactly 16 characters. It fills the field and leaves only the 17th byte
  // as NUL.
  m.texts = {{"tcv_get_vendor_name", {0, "ACME OPTICS"}},
             {"tcv_get_vendor_sn", {0, "SN0123456789ABCD"}}, // all 16 characters
             {"tcv_get_vendor_part_number", {0, "PN-7"}}};
  // 0x68 has bit 3 set and bit 2 clear, which gives diagnosticType 1 (see the DiagnosticType
  // rows). A nonzero type makes getTcvInfo read the twenty thresholds as well.
  m.bytes["tcv_get_diagnostic_type"] = {0, 0x68};
  // Ethernet 0x02 is base1000Lx at position 1. 10G 0x20 is base10gLr at position 6.
  compliance(m, 0x02, 0x20);
  m.is_datacom = true;
  m.is_optical = true;

  const Transceiver_info_t info = hal_->getTcvInfo(port->limid_);

  EXPECT_EQ(info.identifier, 0x03);
  EXPECT_EQ(info.connector, 0x07);
  EXPECT_THAT(set_positions(info.complianceEth), ElementsAre(1));
  EXPECT_THAT(set_positions(info.compliance10g), ElementsAre(6));
  EXPECT_EQ(info.extendedCompliance, 0x1C);
  EXPECT_EQ(info.nominalBitRate, 103);
  EXPECT_THAT((std::vector<int>{info.lengthSm, info.lengthOm1, info.lengthOm2, info.lengthOm3,
                                info.lengthOm4Copper}),
              ElementsAre(10, 20, 30, 40, 50));
  // Eleven characters plus 6 NULs make up the 17-byte field.
  EXPECT_EQ(text_of(info.vendorName), std::string("ACME OPTICS") + std::string(6, '\0'));
  EXPECT_EQ(text_of(info.vendorSN), std::string("SN0123456789ABCD") + '\0');
  EXPECT_EQ(text_of(info.vendorPN), std::string("PN-7") + std::string(13, '\0'));
  EXPECT_EQ(info.wavelength, 1310);
  EXPECT_EQ(info.wavelengthFraction, 25);
  // A single-lane port leaves wavelengthFloat at 0 even though the double offers a value.
  EXPECT_EQ(info.wavelengthFloat, 0.0f);
  EXPECT_EQ(info.diagnosticType, 1);
  EXPECT_EQ(info.mediaType, 2);
  EXPECT_TRUE(info.datacom);
  EXPECT_TRUE(info.valid);
  EXPECT_EQ(errors(), "");

  // As in FourLaneInfoCalls, the first flag follows the four-lane card and the third follows
  // whether thresholds are read. The comparison also fixes call order and the device path in each
  // call.
  EXPECT_THAT(calls(), ElementsAreArray(hal_calls::expected(hal_calls::kInfo, {false, false, true},
                                                            "(/dev/i2c-5)")));
}

class FourLaneInfoCalls : public IdentificationTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FourLaneInfoCalls, AreTheListedOnes) {
  const bool diagnostics = GetParam();
  TransceiverPort* port = open(hundred_gig_card());
  // 0x08 sets bit 3, which enables the threshold reads; 0x00 leaves them out.
  module(port).bytes["tcv_get_diagnostic_type"] = {0,
                                                   static_cast<uint8_t>(diagnostics ? 0x08 : 0x00)};
  hal_->getTcvInfo(port->limid_);
  EXPECT_THAT(calls(), ElementsAreArray(hal_calls::expected(
                           hal_calls::kInfo, {true, false, diagnostics}, "(/dev/i2c-20)")));
}

INSTANTIATE_TEST_SUITE_P(Diagnostics, FourLaneInfoCalls, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "with" : "without"; });

// On a four-lane port only the float wavelength is read. wavelength, wavelengthFraction and
// nominalBitRate stay 0 even though the double holds values for them.
TEST_F(IdentificationTest, FourLanePortReadsTheFloatWavelengthOnly) {
  TransceiverPort* port = open(hundred_gig_card());
  doubles::Module& m = module(port);
  m.nominal_bit_rate = 255;
  m.wavelength = 1310;
  m.wavelength_fraction = 25;
  m.wavelength_float = 1550.12f;

  const Transceiver_info_t info = hal_->getTcvInfo(port->limid_);

  EXPECT_EQ(info.wavelengthFloat, 1550.12f);
  EXPECT_EQ(info.wavelength, 0);
  EXPECT_EQ(info.wavelengthFraction, 0);
  EXPECT_EQ(info.nominalBitRate, 0);
  // The "tcv_get_wavelength" prefix also matches the float getter, so the expected list shows that
  // neither the integer wavelength nor the bit rate was called. The SM length call shows that
  // lengths are still read.
  EXPECT_THAT(
      doubles::calls_starting_with(
          {"tcv_get_wavelength", "tcv_get_nominal_bit_rate", "tcv_get_sm_length"}),
      ElementsAre("tcv_get_wavelength_float(/dev/i2c-20)", "tcv_get_sm_length(/dev/i2c-20)"));
}

class VendorTextFailure : public IdentificationTest,
                          public ::testing::WithParamInterface<const char*> {};

// The double fills a failed text with 'X', which the operation has to clear.
TEST_P(VendorTextFailure, FailedTextIsAllZeroAndTheRestIsFilled) {
  // Copied into a std::string so that it can be compared with the map keys below.
  const std::string getter = GetParam();
  TransceiverPort* port = open(ten_gig_card());
  doubles::Module& m = module(port);
  m.texts = {{"tcv_get_vendor_name", {0, "NAME"}},
             {"tcv_get_vendor_sn", {0, "SN"}},
             {"tcv_get_vendor_part_number", {0, "PN"}}};
  // Only the chosen text read fails; the other two succeed.
  m.texts[getter].first = -1;
  // Unrelated fields are given values to show that the rest of the record is still filled in after
  // a text read fails.
  m.identifier = 0x11;
  m.lengths[4] = 7;
  m.bytes["tcv_get_diagnostic_type"] = {0, 0x08};
  // 36000 counts of 100 uV is 3.6 V. The 0x08 diagnostic byte above makes this threshold read at
  // all.
  m.words["voltage_high_alarm_threshold"] = {0, 36000};

  const Transceiver_info_t info = hal_->getTcvInfo(port->limid_);

  // Maps each getter to its field in the record and to the message its failure writes.
  const std::map<std::string, std::pair<std::string, std::string>> fields = {
      {"tcv_get_vendor_name", {text_of(info.vendorName), "error vendorName\n"}},
      {"tcv_get_vendor_sn", {text_of(info.vendorSN), "error vendorSN\n"}},
      {"tcv_get_vendor_part_number", {text_of(info.vendorPN), "error vendorPN\n"}}};
  // The failed field must be exactly 17 NULs, overwriting the double's 'X' fill; each of the other
  // two fields must hold its text.
  for (const auto& [name, field] : fields) {
    if (name == getter)
      EXPECT_EQ(field.first, kNoText);
    else
      EXPECT_NE(field.first, kNoText) << name;
  }
  EXPECT_EQ(errors(), fields.at(getter).second);
  // A single failed text read clears valid, even though every other read succeeded.
  EXPECT_FALSE(info.valid);
  EXPECT_EQ(info.identifier, 0x11);
  EXPECT_EQ(info.lengthOm4Copper, 7);
  EXPECT_FLOAT_EQ(info.voltage.highAlarm, 3.6f);
}

// substr(8) drops the 8-character "tcv_get_" prefix, giving names such as "vendor_name".
INSTANTIATE_TEST_SUITE_P(Texts, VendorTextFailure,
                         ::testing::Values("tcv_get_vendor_name", "tcv_get_vendor_sn",
                                           "tcv_get_vendor_part_number"),
                         [](const auto& info) { return std::string(info.param).substr(8); });

struct MediaCase {
  bool optical;
  bool datacom;
  // Expected mediaType: 2 for an optical module and 1 otherwise.
  int media_type;
};

class MediaType : public IdentificationTest, public ::testing::WithParamInterface<MediaCase> {};

// mediaType depends only on the optical answer, and the datacom answer is copied through
// unchanged. All four combinations are checked.
TEST_P(MediaType, FollowsTheOpticalAnswerAlone) {
  TransceiverPort* port = open(ten_gig_card());
  module(port).is_optical = GetParam().optical;
  module(port).is_datacom = GetParam().datacom;

  const Transceiver_info_t info = hal_->getTcvInfo(port->limid_);

  EXPECT_EQ(info.mediaType, GetParam().media_type);
  EXPECT_EQ(info.datacom, GetParam().datacom);
}

INSTANTIATE_TEST_SUITE_P(Answers, MediaType,
                         ::testing::Values(MediaCase{true, true, 2}, MediaCase{true, false, 2},
                                           MediaCase{false, true, 1}, MediaCase{false, false, 1}),
                         [](const auto& info) {
                           return std::string(info.param.optical ? "optical" : "not_optical") +
                                  (info.param.datacom ? "_datacom" : "");
                         });

/* ---- getTcvInfo: thresholds ---------------------------------------------------- */

struct DiagnosticTypeCase {
  const char* label;
  // Status of the diagnostic-type read. A failed read gives type 0 even when the byte has usable
  // bits.
  int status;
  uint8_t byte;
  int type;
};

class DiagnosticType : public IdentificationTest,
                       public ::testing::WithParamInterface<DiagnosticTypeCase> {};

TEST_P(DiagnosticType, ThresholdsAreReadOnlyWithUsableDiagnostics) {
  const DiagnosticTypeCase& c = GetParam();
  TransceiverPort* port = open(ten_gig_card());
  doubles::Module& m = module(port);
  m.bytes["tcv_get_diagnostic_type"] = {c.status, c.byte};
  // Every threshold succeeds, so that only the number of threshold reads depends on the diagnostic
  // byte.
  for (const char* word : kThresholdWords)
    m.words[word] = {0, 10000};

  const Transceiver_info_t info = hal_->getTcvInfo(port->limid_);

  EXPECT_EQ(info.diagnosticType, c.type);
  // Either none of the threshold getters is called, or all 20 are (four per group for five
  // groups).
  EXPECT_EQ(doubles::calls_starting_with({"tcv_get_temp_", "tcv_get_rx_power", "tcv_get_tx_power",
                                          "tcv_get_voltage", "tcv_get_current_bias"})
                .size(),
            c.type == 0 ? 0u : 20u);
  // A raw power value of 0 would convert to -40 dBm (see power_zero below). All-zero power fields
  // therefore show that no conversion ran, not that a zero was read.
  if (c.type == 0)
    EXPECT_THAT(thresholds(info), Each(0.0f)); // power thresholds too: nothing was read
  else
    EXPECT_FLOAT_EQ(info.rxPower.lowAlarm, 0.0f); // 10000 x 0.1 uW = 0 dBm
  EXPECT_TRUE(info.valid);
  EXPECT_EQ(errors(), "");
}

// 0xF3 has every bit except 2 and 3, so it gives type 0. Bit 3 alone gives 1. Bit 2 gives 2, and
// also wins when both bits are set (0x0C gives 2). A failed read gives 0 whatever the byte.
INSTANTIATE_TEST_SUITE_P(Bytes, DiagnosticType,
                         ::testing::Values(DiagnosticTypeCase{"none", 0, 0x00, 0},
                                           DiagnosticTypeCase{"other_bits_only", 0, 0xF3, 0},
                                           DiagnosticTypeCase{"bit3", 0, 0x08, 1},
                                           DiagnosticTypeCase{"bit2", 0, 0x04, 2},
                                           DiagnosticTypeCase{"bits2_and_3", 0, 0x0C, 2},
                                           DiagnosticTypeCase{"read_fails", -1, 0x0C, 0}),
                         [](const auto& info) { return std::string(info.param.label); });

// With type 0 no threshold is read, so a failed serial-number read is the only thing that clears
// valid here.
TEST_F(IdentificationTest, WithoutDiagnosticsValidReflectsTheTextsAlone) {
  TransceiverPort* port = open(ten_gig_card());
  module(port).texts["tcv_get_vendor_sn"] = {-1, ""};

  const Transceiver_info_t info = hal_->getTcvInfo(port->limid_);

  EXPECT_EQ(info.diagnosticType, 0);
  EXPECT_FALSE(info.valid);
  EXPECT_EQ(errors(), "error vendorSN\n");
}

TEST_F(IdentificationTest, EveryThresholdComesFromItsOwnGetter) {
  TransceiverPort* port = open(ten_gig_card());
  doubles::Module& m = module(port);
  m.bytes["tcv_get_diagnostic_type"] = {0, 0x04};
  // The units used are: temperature as signed 1/256 degC (0x0100 is 1 degC); power as 0.1 uW (10
  // is 1 uW, which is -30 dBm); voltage as 100 uV (10000 is 1 V); bias as 2 uA (1000 is 2 mA).
  const uint16_t raws[20] = {0x0100, 0x0200, 0x0300, 0x0400, // 1..4 degC
                             10,     100,    1000,   10000,  // -30..0 dBm
                             10000,  1000,   100,    10,     // 0..-30 dBm
                             10000,  20000,  30000,  40000,  // 1..4 V
                             1000,   2000,   3000,   4000};  // 2..8 mA
  for (size_t i = 0; i < 20; ++i)
    m.words[kThresholdWords[i]] = {0, raws[i]};

  const Transceiver_info_t info = hal_->getTcvInfo(port->limid_);

  // Bias lands in amperes (0.002 for 2 mA). Power is 10*log10(mW); for example, raw 100 is 10 uW,
  // or 0.01 mW, which gives -20 dBm.
  const float expected[20] = {1.0f, 2.0f, 3.0f,   4.0f,   -30.0f, -20.0f, -10.0f,
                              0.0f, 0.0f, -10.0f, -20.0f, -30.0f, 1.0f,   2.0f,
                              3.0f, 4.0f, 0.002f, 0.004f, 0.006f, 0.008f};
  const std::array<float, 20> actual = thresholds(info);
  // The getter name is streamed into each failure message, so a mismatch names the threshold that
  // moved.
  for (size_t i = 0; i < 20; ++i)
    EXPECT_FLOAT_EQ(actual[i], expected[i]) << kThresholdWords[i];
  EXPECT_TRUE(info.valid);
}

struct ThresholdConversionCase {
  const char* label;
  size_t index; // into kThresholdWords
  uint16_t raw;
  float expected;
  // Tight enough for the exact cases. The full-scale power row widens it, because the log gives an
  // inexact value there.
  float tolerance = 1e-6f;
};

class ThresholdConversion : public IdentificationTest,
                            public ::testing::WithParamInterface<ThresholdConversionCase> {};

TEST_P(ThresholdConversion, RawThresholdGivesEngineeringUnits) {
  const ThresholdConversionCase& c = GetParam();
  TransceiverPort* port = open(ten_gig_card());
  module(port).bytes["tcv_get_diagnostic_type"] = {0, 0x08};
  // Only the threshold under test gets a raw value; the row's index also selects which float is
  // compared.
  module(port).words[kThresholdWords[c.index]] = {0, c.raw};

  const Transceiver_info_t info = hal_->getTcvInfo(port->limid_);

  EXPECT_NEAR(thresholds(info)[c.index], c.expected, c.tolerance);
  EXPECT_TRUE(info.valid);
}

// Worked rows: 0xFF80 as a signed 16-bit value is -128, and -128/256 gives -0.5. 0x8000 is -32768,
// which gives -128 degC. Raw 1 is 1e-4 mW, or -40 dBm, and raw 0 is floored to the same -40. 65535
// is 6.5535 mW, giving 8.1647 dBm. 33000 gives 3.3 V. 5000 gives 10 mA, or 0.01 A.
INSTANTIATE_TEST_SUITE_P(
    Cases, ThresholdConversion,
    ::testing::Values(ThresholdConversionCase{"temp_25", 1, 0x1900, 25.0f},
                      ThresholdConversionCase{"temp_1_5", 0, 0x0180, 1.5f},
                      ThresholdConversionCase{"temp_minus_half", 2, 0xFF80, -0.5f},
                      ThresholdConversionCase{"temp_most_negative", 3, 0x8000, -128.0f},
                      ThresholdConversionCase{"power_zero", 4, 0, -40.0f},
                      ThresholdConversionCase{"power_one", 5, 1, -40.0f},
                      ThresholdConversionCase{"power_1uW", 10, 10, -30.0f},
                      ThresholdConversionCase{"power_1mW", 11, 10000, 0.0f},
                      ThresholdConversionCase{"power_full_scale", 7, 65535, 8.1647f, 1e-4f},
                      ThresholdConversionCase{"voltage", 13, 33000, 3.3f},
                      ThresholdConversionCase{"bias", 18, 5000, 0.01f}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(IdentificationTest, FailedThresholdsGetFailureValuesAndAreReportedInCallOrder) {
  TransceiverPort* port = open(ten_gig_card());
  doubles::Module& m = module(port);
  m.bytes["tcv_get_diagnostic_type"] = {0, 0x08};
  // Healthy thresholds all read as 1 of their unit (1 degC, -30 dBm, 1 V, 2 mA),
  // which no failure value equals.
  for (size_t i = 0; i < 20; ++i)
    m.words[kThresholdWords[i]] = {0, i < 4    ? uint16_t{0x0100}
                                      : i < 12 ? uint16_t{10}
                                      : i < 16 ? uint16_t{10000}
                                               : uint16_t{1000}};
  // One failing threshold in each group: temperature high alarm, rx low warning, tx high warning,
  // voltage low alarm and bias high warning.
  const size_t failing[] = {1, 6, 11, 12, 19};
  for (size_t i : failing)
    m.words[kThresholdWords[i]].first = -1;
  // A text failure as well, to show that text errors are reported before any threshold error.
  m.texts["tcv_get_vendor_part_number"] = {-1, ""};

  const Transceiver_info_t info = hal_->getTcvInfo(port->limid_);

  // A failed temperature, voltage or bias threshold reads 0.0. A failed power threshold reads -40,
  // the same as a raw 0 (indexes 6 and 11).
  EXPECT_THAT(
      thresholds(info),
      ElementsAreArray(
          {::testing::FloatEq(1.0f),   ::testing::FloatEq(0.0f),   ::testing::FloatEq(1.0f),
           ::testing::FloatEq(1.0f),   ::testing::FloatEq(-30.0f), ::testing::FloatEq(-30.0f),
           ::testing::FloatEq(-40.0f), ::testing::FloatEq(-30.0f), ::testing::FloatEq(-30.0f),
           ::testing::FloatEq(-30.0f), ::testing::FloatEq(-30.0f), ::testing::FloatEq(-40.0f),
           ::testing::FloatEq(0.0f),   ::testing::FloatEq(1.0f),   ::testing::FloatEq(1.0f),
           ::testing::FloatEq(1.0f),   ::testing::FloatEq(0.002f), ::testing::FloatEq(0.002f),
           ::testing::FloatEq(0.002f), ::testing::FloatEq(0.0f)}));
  EXPECT_FALSE(info.valid);
  // Threshold errors use the full getter name, including "tcv_get_". They appear in declaration
  // order, after the vendor part-number error.
  EXPECT_EQ(errors(), "error vendorPN\n"
                      "error tcv_get_temp_high_alarm_threshold\n"
                      "error tcv_get_rx_power_low_warning_threshold\n"
                      "error tcv_get_tx_power_high_warning_threshold\n"
                      "error tcv_get_voltage_low_alarm_threshold\n"
                      "error tcv_get_current_bias_high_warning_threshold\n");
}

TEST_F(IdentificationTest, OneFailedThresholdAloneMakesTheRecordInvalid) {
  TransceiverPort* port = open(ten_gig_card());
  doubles::Module& m = module(port);
  // Type 2 (bit 2) reads the thresholds too, so this single threshold failure is reachable and is
  // enough to clear valid.
  m.bytes["tcv_get_diagnostic_type"] = {0, 0x04};
  m.words["temp_high_alarm_threshold"] = {-1, 0};

  const Transceiver_info_t info = hal_->getTcvInfo(port->limid_);

  EXPECT_FALSE(info.valid);
  EXPECT_EQ(errors(), "error tcv_get_temp_high_alarm_threshold\n");
}

} // namespace
