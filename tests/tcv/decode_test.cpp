// Every getter against hand-built modules of each memory map, read the way
// the HAL reads them: the info pass, the diagnostics pass, the thresholds.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "support.h"

namespace tcvtest {
namespace {

// Getter values are unsigned bytes or words, so -1 can never be a real result.
constexpr int kFails = -1; // the getter returned non-zero

// Expected results of the info getters; the int fields can hold kFails where a getter must refuse.
struct Info {
  int identifier;
  int connector;
  int ethCompliance;
  int tenGigCompliance;
  int extendedCompliance;
  const char* vendorName;
  const char* vendorSn;
  const char* vendorPn;
  int wavelength;
  int wavelengthFraction;
  float wavelengthFloat;
  int nominalBitRate;
  std::array<int, 5> lengths; // sm, om1, om2, om3, om4/copper (metres)
  int diagnosticType;
  bool datacom;
  bool optical;
  bool opticalConnector;
};

/// temperature, voltage, rx1..4, tx1..4, bias1..4
using Monitors = std::array<int, 14>;
/// temp, rx power, tx power, voltage, bias; each low alarm, high alarm, low
/// warning, high warning
using Thresholds = std::array<int, 20>;

struct Case {
  const char* name;
  void (*build)(FakeBus&);
  // Passed as the second argument when the module is opened; the single-lane SFP cases pass 0,
  // every other case 1.
  uint8_t multiLane;
  Info info;
  Monitors monitors;
  Thresholds thresholds;
};

// 0xA5 is placed in the output first, so a getter that reports success without writing shows up as
// 165 rather than as a plausible 0.
int byteOr(int (*getter)(tcv_t*, uint8_t*), tcv_t* h) {
  uint8_t value = 0xA5;
  return getter(h, &value) == 0 ? value : kFails;
}

// Same as byteOr for 16-bit getters, with 0xA5A5 as the marker.
int wordOr(int (*getter)(tcv_t*, uint16_t*), tcv_t* h) {
  uint16_t value = 0xA5A5;
  return getter(h, &value) == 0 ? value : kFails;
}

// 17 bytes hold the 16 text bytes plus a terminator; a failing getter yields "<fails>", which no
// case expects by mistake.
std::string textOr(int (*getter)(tcv_t*, char*), tcv_t* h) {
  char text[17];
  return getter(h, text) == 0 ? std::string(text) : std::string("<fails>");
}

// Order matches the Monitors alias: temperature, voltage, rx1-4, tx1-4, bias1-4.
Monitors readMonitors(tcv_t* h) {
  return {wordOr(tcv_get_temperature, h), wordOr(tcv_get_voltage, h), wordOr(tcv_get_rx1_pwr, h),
          wordOr(tcv_get_rx2_pwr, h),     wordOr(tcv_get_rx3_pwr, h), wordOr(tcv_get_rx4_pwr, h),
          wordOr(tcv_get_tx1_pwr, h),     wordOr(tcv_get_tx2_pwr, h), wordOr(tcv_get_tx3_pwr, h),
          wordOr(tcv_get_tx4_pwr, h),     wordOr(tcv_get_tx1_cur, h), wordOr(tcv_get_tx2_cur, h),
          wordOr(tcv_get_tx3_cur, h),     wordOr(tcv_get_tx4_cur, h)};
}

// Order matches the Thresholds alias: four values per quantity, low alarm, high alarm, low
// warning, high warning.
Thresholds readThresholds(tcv_t* h) {
  return {wordOr(tcv_get_temp_low_alarm_threshold, h),
          wordOr(tcv_get_temp_high_alarm_threshold, h),
          wordOr(tcv_get_temp_low_warning_threshold, h),
          wordOr(tcv_get_temp_high_warning_threshold, h),
          wordOr(tcv_get_rx_power_low_alarm_threshold, h),
          wordOr(tcv_get_rx_power_high_alarm_threshold, h),
          wordOr(tcv_get_rx_power_low_warning_threshold, h),
          wordOr(tcv_get_rx_power_high_warning_threshold, h),
          wordOr(tcv_get_tx_power_low_alarm_threshold, h),
          wordOr(tcv_get_tx_power_high_alarm_threshold, h),
          wordOr(tcv_get_tx_power_low_warning_threshold, h),
          wordOr(tcv_get_tx_power_high_warning_threshold, h),
          wordOr(tcv_get_voltage_low_alarm_threshold, h),
          wordOr(tcv_get_voltage_high_alarm_threshold, h),
          wordOr(tcv_get_voltage_low_warning_threshold, h),
          wordOr(tcv_get_voltage_high_warning_threshold, h),
          wordOr(tcv_get_current_bias_low_alarm_threshold, h),
          wordOr(tcv_get_current_bias_high_alarm_threshold, h),
          wordOr(tcv_get_current_bias_low_warning_threshold, h),
          wordOr(tcv_get_current_bias_high_warning_threshold, h)};
}

constexpr Thresholds kNoThresholds = {kFails, kFails, kFails, kFails, kFails, kFails, kFails,
                                      kFails, kFails, kFails, kFails, kFails, kFails, kFails,
                                      kFails, kFails, kFails, kFails, kFails, kFails};
constexpr Monitors kNoMonitors = {kFails, kFails, kFails, kFails, kFails, kFails, kFails,
                                  kFails, kFails, kFails, kFails, kFails, kFails, kFails};

// The single-lane SFP rows expect lanes 2-4 to fail, modules without diagnostics expect every
// monitor to fail, and the two direct-attach rows differ: the QSFP28 one reads 0 for every
// monitor, the CMIS one reads 0 only for temperature and voltage and fails the lanes. The tunable
// row's wavelength 1550 with fraction 10 is expected as 1550.1, so the fraction counts hundredths.
const Case kCases[] = {
    {"sfp_10g_lr",
     sfp10gLr,
     0,
     {0x03,
      0x07,
      0x00,
      0x20,
      0x00,
      "ACME OPTICS",
      "LR12345678",
      "SFP-10G-LR",
      1310,
      0,
      1310.0F,
      10300,
      {10000, 0, 0, 0, 0},
      0x68,
      true,
      true,
      true},
     {0x1A80, 33000, 3981, kFails, kFails, kFails, 5012, kFails, kFails, kFails, 15000, kFails,
      kFails, kFails},
     {0xFB00, 0x4B00, 0x0000, 0x4600, 10,    10000, 16,   7943,  1000, 31623,
      1259,   25119,  30000,  36000,  31000, 35000, 1000, 42000, 2000, 40000}},
    {"sfp_1000base_t",
     sfp1000BaseT,
     0,
     {0x03,
      0x22,
      0x08,
      0x00,
      0x00,
      "ACME OPTICS",
      "T0000000042",
      "SFP-1G-T",
      0,
      0,
      0.0F,
      1300,
      {0, 0, 0, 0, 100},
      0x00,
      true,
      false,
      false},
     kNoMonitors,
     kNoThresholds},
    {"sfp_direct_attach",
     sfpDirectAttach,
     0,
     {0x03,
      0x21,
      0x00,
      0x00,
      0x00,
      "ACME OPTICS",
      "DAC0001",
      "SFP-H10GB-CU3M",
      0,
      0,
      0.0F,
      10300,
      {0, 0, 0, 0, 3},
      0x00,
      true,
      false,
      false},
     kNoMonitors,
     kNoThresholds},
    {"sfp_gpon",
     sfpGpon,
     0,
     {0x03,
      0x01,
      0x00,
      0x00,
      0x00,
      "ACME OPTICS",
      "PON0000001",
      "GPON-OLT-C+",
      1490,
      0,
      1490.0F,
      2500,
      {20000, 0, 0, 0, 0},
      0x00,
      false,
      true,
      true},
     kNoMonitors,
     kNoThresholds},
    {"qsfp28_sr4",
     qsfp28Sr4,
     1,
     {0x11,
      0x0C,
      0x00,
      0x00, // byte 131 is 0x80, "see the extended code": nothing in the SFF-8472 layout
      0x02,
      "ACME OPTICS",
      "SR4SERIAL001",
      "QSFP-100G-SR4",
      850,
      0,
      850.0F,
      25750,
      {0, 0, 0, 70, 100},
      0x68,
      true,
      true,
      true},
     {0x2000, 32900, 4000, 4100, 4200, 4300, 5000, 5100, 5200, 5300, 3000, 3100, 3200, 3300},
     {0xFB00, 0x4B00, 0x0000, 0x4600, 355,   34674, 708,  17378, 1000, 31623,
      1259,   25119,  30000,  36000,  31000, 35000, 1000, 6000,  1500, 5500}},
    // Flat memory: no page 03h, and byte 220 names no monitor.
    {"qsfp28_direct_attach",
     qsfp28DirectAttach,
     1,
     {0x11,
      0x23,
      0x00,
      0x00,
      0x0B,
      "ACME CABLES",
      "CU3M0001",
      "QSFP-100G-CU3M",
      0,
      0,
      0.0F,
      25750,
      {0, 0, 0, 0, 3},
      0x00,
      true,
      false,
      false},
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     kNoThresholds},
    // Bias and its thresholds doubled by the page 01h multiplier.
    {"qsfp_dd_tunable",
     qsfpDdTunable,
     1,
     {0x18,
      0x07,
      kFails,
      kFails,
      0x00,
      "ACME OPTICS",
      "ZR0000001",
      "QDD-400G-ZR",
      1550,
      10,
      1550.1F,
      0,
      {16000, 0, 0, 0, 0},
      0x68,
      true,
      true,
      true},
     {0x2380, 33100, 7000, 7100, 7200, 7300, 6000, 6100, 6200, 6300, 20000, 20200, 20400, 20600},
     {0xFB00, 0x5000, 0x0000, 0x4B00, 50,    25000, 100,  20000, 500,  20000,
      800,    15000,  29700,  36300,  31350, 34650, 2000, 60000, 4000, 50000}},
    {"cmis_direct_attach",
     cmisDirectAttach,
     1,
     {0x1E,
      0x23,
      kFails,
      kFails,
      0x00,
      "ACME CABLES",
      "CU5M0001",
      "QSFP-CMIS-CU5M",
      0,
      0,
      0.0F,
      0,
      {0, 0, 0, 0, 5},
      0x00,
      true,
      false,
      false},
     {0, 0, kFails, kFails, kFails, kFails, kFails, kFails, kFails, kFails, kFails, kFails, kFails,
      kFails},
     kNoThresholds},
};

// Lets gtest print a case by its name in failure messages instead of dumping the struct's bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class Decode : public ::testing::TestWithParam<Case> {};

TEST_P(Decode, InfoMatchesTheImage) {
  const Case& c = GetParam();
  OpenModule m(c.build, c.multiLane);
  ASSERT_EQ(m.initResult, 0);
  tcv_t* h = m.handle;
  const Info& want = c.info;
  EXPECT_EQ(tcv_get_identifier(h), want.identifier);
  EXPECT_EQ(tcv_get_connector(h), want.connector);
  EXPECT_EQ(byteOr(tcv_get_eth_compliance_codes, h), want.ethCompliance);
  EXPECT_EQ(byteOr(tcv_get_10g_compliance_codes, h), want.tenGigCompliance);
  // Returned directly, not through an output pointer, so no kFails marker is needed.
  EXPECT_EQ(tcv_get_extended_compliance_codes(h), want.extendedCompliance);
  EXPECT_EQ(textOr(tcv_get_vendor_name, h), want.vendorName);
  EXPECT_EQ(textOr(tcv_get_vendor_sn, h), want.vendorSn);
  EXPECT_EQ(textOr(tcv_get_vendor_part_number, h), want.vendorPn);
  EXPECT_EQ(tcv_get_wavelength(h), want.wavelength);
  EXPECT_EQ(tcv_get_wavelength_fraction(h), want.wavelengthFraction);
  EXPECT_FLOAT_EQ(tcv_get_wavelength_float(h), want.wavelengthFloat);
  EXPECT_EQ(tcv_get_nominal_bit_rate(h), want.nominalBitRate);
  const std::array<int, 5> lengths = {tcv_get_sm_length(h), tcv_get_om1_length(h),
                                      tcv_get_om2_length(h), tcv_get_om3_length(h),
                                      tcv_get_om4_copper_length(h)};
  EXPECT_EQ(lengths, want.lengths);
  EXPECT_EQ(byteOr(tcv_get_diagnostic_type, h), want.diagnosticType);
  EXPECT_EQ(sfft_transceiver_is_datacom(h), want.datacom);
  EXPECT_EQ(sfft_tcv_is_optical(h), want.optical);
  EXPECT_EQ(sfft_transceiver_has_optical_connector(h), want.opticalConnector);
}

// Monitors are read once in bulk, then through the single-lane getters after the clock moves on by
// 100 ms.
TEST_P(Decode, MonitorsMatchTheImage) {
  const Case& c = GetParam();
  OpenModule m(c.build, c.multiLane);
  ASSERT_EQ(m.initResult, 0);
  EXPECT_EQ(readMonitors(m.handle), c.monitors);
  // The single-lane getters are lane 1 on every map.
  const Monitors& want = c.monitors;
  m.now += milliseconds(100);
  // Indices 2, 6 and 10 are rx1, tx1 and bias1 in the Monitors order.
  EXPECT_EQ(wordOr(tcv_get_rx_pwr, m.handle), want[2]);
  EXPECT_EQ(wordOr(tcv_get_tx_pwr, m.handle), want[6]);
  EXPECT_EQ(wordOr(tcv_get_tx_cur, m.handle), want[10]);
}

TEST_P(Decode, ThresholdsMatchTheImage) {
  const Case& c = GetParam();
  OpenModule m(c.build, c.multiLane);
  ASSERT_EQ(m.initResult, 0);
  EXPECT_EQ(readThresholds(m.handle), c.thresholds);
}

// Each instance is named after its case, such as Modules/Decode.InfoMatchesTheImage/qsfp28_sr4.
INSTANTIATE_TEST_SUITE_P(Modules, Decode, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Vendor texts as modules really pad them.
TEST(DecodeText, TrailingPaddingIsDroppedAndUnprintableBytesShown) {
  struct Row {
    const char* raw; // 16 bytes
    const char* shown;
  };
  // Trailing spaces and NULs are dropped even when mixed, as in the third row; leading spaces
  // stay; each byte outside printable ASCII, such as the two bytes after the first A in the sixth
  // row, shows as one '?'; all spaces give an empty string.
  const Row rows[] = {
      {"ACME            ", "ACME"},      {"ACME\0\0\0\0\0\0\0\0\0\0\0\0", "ACME"},
      {"AC\x01ME \0 \0      ", "AC?ME"}, {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP"},
      {"  LEADING       ", "  LEADING"}, {"A\xC3\xA9Z            ", "A??Z"},
      {"                ", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.shown);
    OpenModule m(sfp10gLr);
    // The vendor name occupies A0h bytes 20 to 35, inside the 0..62 checksum span redone below.
    for (int i = 0; i < 16; ++i)
      m.bus.at(kA0, 0, static_cast<uint8_t>(20 + i)) = static_cast<uint8_t>(row.raw[i]);
    Image(m.bus, kA0, 0).checksum(0, 62, 63);
    ASSERT_EQ(tcv_init(m.handle, 0), 0);
    char name[17];
    // Filling with 'x' makes a missing terminator show up as extra text instead of passing by
    // chance.
    std::fill(std::begin(name), std::end(name), 'x');
    ASSERT_EQ(tcv_get_vendor_name(m.handle, name), 0);
    EXPECT_STREQ(name, row.shown);
  }
}

// Pass-through numbers whose decoding depends on more than one byte.
TEST(DecodeNumbers, BitRateAndLengthEncodings) {
  struct Poke {
    int page;
    uint8_t offset;
    uint8_t value;
  };
  struct Row {
    const char* name;
    void (*build)(FakeBus&);
    std::vector<Poke> pokes;
    int (*getter)(tcv_t*);
    int expected;
  };
  // SFP byte 12 = FFh moves the rate to byte 66 in 250 Mb/s steps (103 × 250 = 25750). CMIS
  // lengths use their top two bits as a multiplier: 0x0A at 132 is 10 × 100 m, but 0x8A sets 10b,
  // which that field treats as reserved and reports 0; at 202 the same 10b means 10 m, so 0x83
  // gives 30, while 0x05 is 5 × 0.1 m, 0.5 m rounded up to 1.
  const Row rows[] = {
      {"sfp bit rate beyond 25.4 Gb/s",
       sfp10gLr,
       {{0, 12, 0xFF}, {0, 66, 103}},
       tcv_get_nominal_bit_rate,
       25750},
      {"sfp single mode in 100 m steps",
       sfp10gLr,
       {{0, 14, 0}, {0, 15, 25}},
       tcv_get_sm_length,
       2500},
      {"sfp multimode in 10 m steps", sfp10gLr, {{0, 19, 30}}, tcv_get_om3_length, 300},
      {"sfp om4 in 10 m steps on optics", sfp10gLr, {{0, 18, 40}}, tcv_get_om4_copper_length, 400},
      {"qsfp bit rate in 100 Mb/s steps",
       qsfp28Sr4,
       {{0x00, 140, 103}},
       tcv_get_nominal_bit_rate,
       10300},
      {"qsfp single mode in km", qsfp28Sr4, {{0x00, 142, 2}}, tcv_get_sm_length, 2000},
      {"qsfp om1 and om2 in metres", qsfp28Sr4, {{0x00, 145, 33}}, tcv_get_om1_length, 33},
      {"cmis single mode in 100 m steps",
       qsfpDdTunable,
       {{0x01, 132, 0x0A}},
       tcv_get_sm_length,
       1000},
      {"cmis reserved multiplier", qsfpDdTunable, {{0x01, 132, 0x8A}}, tcv_get_sm_length, 0},
      {"cmis om3 in 2 m steps", qsfpDdTunable, {{0x01, 135, 50}}, tcv_get_om3_length, 100},
      {"cmis cable in 0.1 m steps, rounded",
       cmisDirectAttach,
       {{0x00, 202, 0x05}},
       tcv_get_om4_copper_length,
       1},
      {"cmis cable in 10 m steps",
       cmisDirectAttach,
       {{0x00, 202, 0x83}},
       tcv_get_om4_copper_length,
       30},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OpenModule m(row.build);
    for (const Poke& poke : row.pokes)
      m.bus.at(kA0, poke.page, poke.offset) = poke.value;
    // Init runs after the pokes, so the getter decodes the altered bytes.
    ASSERT_EQ(tcv_init(m.handle, 1), 0);
    EXPECT_EQ(row.getter(m.handle), row.expected);
  }
}

// The 10G byte is handed out in the SFF-8472 layout whatever the memory map.
TEST(DecodeCompliance, TenGigByteInTheSff8472Layout) {
  struct Row {
    const char* name;
    void (*build)(FakeBus&);
    int page;
    uint8_t offset;
    uint8_t raw;
    uint8_t expected;
  };
  // QSFP byte 131 is masked to bits 4-6: 0xFF gives 0x70, dropping both the extended-code bit 7
  // and the 40G bits 0-3, while SFP byte 3 passes through unchanged.
  const Row rows[] = {
      {"sfp byte 3 as it is", sfp10gLr, 0, 3, 0xFF, 0xFF},
      {"qsfp 10GBASE-LRM/LR/SR kept", qsfp28Sr4, 0x00, 131, 0x70, 0x70},
      {"qsfp extended-code bit is not 10GBASE-ER", qsfp28Sr4, 0x00, 131, 0x80, 0x00},
      {"qsfp 40G codes are not InfiniBand", qsfp28Sr4, 0x00, 131, 0x0F, 0x00},
      {"qsfp every bit", qsfp28Sr4, 0x00, 131, 0xFF, 0x70},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OpenModule m(row.build);
    m.bus.at(kA0, row.page, row.offset) = row.raw;
    ASSERT_EQ(tcv_init(m.handle, 1), 0);
    uint8_t codes = 0;
    ASSERT_EQ(tcv_get_10g_compliance_codes(m.handle, &codes), 0);
    EXPECT_EQ(codes, row.expected);
  }
}

} // namespace
} // namespace tcvtest
