// Every shipped profile, checked against what a host would decode from the
// module's bytes. Offsets are spelled out here on purpose: they come from the
// standards, not from the simulator's own tables, so a wrong table shows up.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <set>

#include <gtest/gtest.h>

#include "sim_support.h"

namespace simtest {
namespace {

// One row holds the values a host should decode for a shipped profile. A zero wavelength or rate
// means the field is not advertised or not decoded; decode never fills rate_mbd for CMIS, so those
// rows hold 0.
struct ShippedProfile {
  const char* name;
  MemoryStandard standard;
  uint8_t identifier;
  uint8_t connector;
  const char* vendor_pn;
  double wavelength_nm; // 0: none advertised
  double rate_mbd;      // per lane; 0: not in this interface's identity
  bool diagnostics;     // monitors and thresholds present
  double temperature_c; // live value as the host decodes it
  std::size_t lanes;
  bool phy;
};

// Each row becomes one instance of the parameterized tests below, and TableCoversEveryProfileFile
// requires exactly one row per profile file.
const ShippedProfile kShipped[] = {
    {"1000base-t-copper-sfp", MemoryStandard::Sff8472, 0x03, 0x22, "HT-SFP-1G-T", 0, 1300, false, 0,
     1, true},
    {"1000base-lx-sfp", MemoryStandard::Sff8472, 0x03, 0x07, "HT-SFP-1G-LX", 1310, 1300, true, 41.0,
     1, false},
    {"gpon-olt-class-c-plus-sfp", MemoryStandard::Sff8472, 0x03, 0x01, "HT-GPON-OLT-C+", 1490, 2500,
     true, 48.0, 1, false},
    {"xgs-pon-olt-sfp-plus", MemoryStandard::Sff8472, 0x03, 0x01, "HT-XGSPON-OLT-N1", 1577, 10000,
     true, 52.5, 1, false},
    {"10gbase-lr-sfp-plus", MemoryStandard::Sff8472, 0x03, 0x07, "HT-SFPP-10G-LR", 1310, 10300,
     true, 36.5, 1, false},
    {"external-cal-sfp", MemoryStandard::Sff8472, 0x03, 0x07, "HT-SFP-1G-SX-EC", 850, 1300, true,
     33.0, 1, false},
    {"25gbase-sr-sfp28", MemoryStandard::Sff8472, 0x03, 0x07, "HT-SFP28-25G-SR", 850, 25750, true,
     39.0, 1, false},
    {"no-diagnostics-sfp", MemoryStandard::Sff8472, 0x03, 0x07, "HT-SFP-1G-SX-ND", 850, 1300, false,
     0, 1, false},
    {"40gbase-lr4-qsfp-plus", MemoryStandard::Sff8636, 0x0D, 0x07, "HT-QSFP-40G-LR4", 1301, 10300,
     true, 44.0, 4, false},
    {"100gbase-lr4-qsfp28", MemoryStandard::Sff8636, 0x11, 0x07, "HT-QSFP28-LR4", 1304.6, 25750,
     true, 47.5, 4, false},
    {"100g-dwdm-tunable-qsfp-dd", MemoryStandard::Cmis, 0x18, 0x07, "HT-QDD-100G-DWDM", 1552.52, 0,
     true, 51.0, 4, false},
    {"400zr-coherent-qsfp-dd", MemoryStandard::Cmis, 0x18, 0x07, "HT-QDD-400ZR", 1547.70, 0, true,
     55.0, 8, false},
};

// googletest calls this overload to print a failing parameter, so the profile's name is shown
// instead of the struct's raw bytes.
void PrintTo(const ShippedProfile& profile, std::ostream* out) {
  *out << profile.name;
}

// A checksum: the low 8 bits of the sum of count bytes starting at first must equal the byte at
// stored.
struct Sum {
  ByteAddress first;
  unsigned count;
  ByteAddress stored;
};

// The brace order is device, page, offset, bank: device 50h page 0 is A0h, or the lower memory of
// a paged module.
ByteAddress a0(uint8_t offset) {
  return {0x50, 0, offset, 0};
}
ByteAddress a2(uint8_t offset) {
  return {0x51, 0, offset, 0};
}
ByteAddress pg(uint8_t page, uint8_t offset) {
  return {0x50, page, offset, 0};
}

// The checksum ranges each standard defines. On SFF-8472, A0h 0-62 is stored at 63 and 64-94 at
// 95, and A2h 0-94 at 95 only when diagnostics exist. On SFF-8636, page 00h 128-190 is stored at
// 191 and 192-222 at 223. On CMIS, page 00h 128-221 is stored at 222 and page 01h 130-254 at 255.
// The return after the switch covers an enum value outside the cases.
std::vector<Sum> checksumsOfStandard(MemoryStandard standard, bool diagnostics) {
  switch (standard) {
  case MemoryStandard::Sff8472: {
    std::vector<Sum> sums{{a0(0), 63, a0(63)}, {a0(64), 31, a0(95)}};
    if (diagnostics)
      sums.push_back({a2(0), 95, a2(95)});
    return sums;
  }
  case MemoryStandard::Sff8636:
    return {{pg(0, 128), 63, pg(0, 191)}, {pg(0, 192), 31, pg(0, 223)}};
  case MemoryStandard::Cmis:
    return {{pg(0, 128), 94, pg(0, 222)}, {pg(1, 130), 125, pg(1, 255)}};
  }
  return {};
}

// The bytes are read as characters and trailing spaces are trimmed. For example, "HT-SFP-1G-LX"
// padded with four spaces to 16 comes back as its 12 characters. An all-space field gives npos + 1
// = 0 and so an empty string.
std::string text(const ModuleImage& image, ByteAddress at, unsigned length) {
  std::string result;
  for (unsigned i = 0; i < length; ++i, ++at.offset)
    result += static_cast<char>(image.get(at));
  return result.substr(0, result.find_last_not_of(' ') + 1);
}

struct Decoded {
  uint8_t connector;
  std::string vendor_pn;
  double wavelength_nm;
  double rate_mbd;
  bool diagnostics;
  double temperature_c;
};

// What a host decodes, using the offsets of each standard.
Decoded decode(const ModuleImage& image, MemoryStandard standard) {
  // Value-initialised so fields a standard never sets, such as rate_mbd on CMIS, stay 0 and match
  // the table's zeros.
  Decoded d{};
  switch (standard) {
  case MemoryStandard::Sff8472: {
    d.connector = image.get(a0(2));
    d.vendor_pn = text(image, a0(40), 16);
    d.wavelength_nm = image.get16(a0(60));
    // Byte 12 counts 100 MBd, and 0xFF there means byte 66 in units of 250 MBd. For example, 10300
    // is byte 12 = 103, and 25750 is 0xFF with byte 66 = 103.
    d.rate_mbd = image.get(a0(12)) == 0xFF ? image.get(a0(66)) * 250.0 : image.get(a0(12)) * 100.0;
    d.diagnostics = image.get(a0(92)) & 0x40;
    // The raw value is signed in 1/256 degC. With external calibration (A0h 92 bit 4), the slope
    // at A2h 84 is applied in 1/256 units and the signed offset at 86 is added before scaling.
    double raw = static_cast<int16_t>(image.get16(a2(96)));
    if (image.get(a0(92)) & 0x10) // externally calibrated
      raw = image.get16(a2(84)) / 256.0 * raw + static_cast<int16_t>(image.get16(a2(86)));
    d.temperature_c = d.diagnostics ? raw / 256.0 : 0;
    break;
  }
  case MemoryStandard::Sff8636:
    d.connector = image.get(pg(0, 130));
    d.vendor_pn = text(image, pg(0, 168), 16);
    // The wavelength is in units of 0.05 nm, so 1304.6 nm is stored as 26092.
    d.wavelength_nm = image.get16(pg(0, 186)) * 0.05;
    d.rate_mbd = image.get(pg(0, 140)) == 0xFF ? image.get(pg(0, 222)) * 250.0
                                               : image.get(pg(0, 140)) * 100.0;
    // Diagnostics count as present only when page 03h exists and byte 220 is nonzero; a module
    // lacking either decodes as having none.
    d.diagnostics = image.has(PageKey::upperPage(3)) && image.get(pg(0, 220)) != 0;
    d.temperature_c = static_cast<int16_t>(image.get16(a0(22))) / 256.0;
    break;
  case MemoryStandard::Cmis:
    d.connector = image.get(pg(0, 203));
    d.vendor_pn = text(image, pg(0, 148), 16);
    d.wavelength_nm = image.get16(pg(1, 138)) * 0.05;
    // Diagnostics count as present exactly when lower byte 2 bit 7 is clear.
    d.diagnostics = !(image.get(a0(2)) & 0x80);
    d.temperature_c = static_cast<int16_t>(image.get16(a0(14))) / 256.0;
    break;
  }
  return d;
}

class ShippedProfileTest : public ::testing::TestWithParam<ShippedProfile> {};

// The tolerances are one count of each encoding: 0.05 nm for wavelength and 1/256 degC for
// temperature. Rates are built from whole multiples, so they are compared exactly.
TEST_P(ShippedProfileTest, ImageDecodesToTheProfile) {
  const ShippedProfile& expected = GetParam();
  const ModuleDefinition& definition = shippedDefinition(expected.name);
  const ModuleImage& image = definition.image;

  EXPECT_EQ(image.standard(), expected.standard);
  EXPECT_EQ(image.get(a0(0)), expected.identifier);
  const Decoded d = decode(image, expected.standard);
  EXPECT_EQ(d.connector, expected.connector);
  EXPECT_EQ(d.vendor_pn, expected.vendor_pn);
  EXPECT_NEAR(d.wavelength_nm, expected.wavelength_nm, 0.05);
  EXPECT_EQ(d.rate_mbd, expected.rate_mbd);
  EXPECT_EQ(d.diagnostics, expected.diagnostics);
  EXPECT_NEAR(d.temperature_c, expected.temperature_c, 1.0 / 256);
  for (const Sum& sum : checksumsOfStandard(expected.standard, expected.diagnostics)) {
    // Summing into an unsigned int cannot overflow for at most 125 bytes; only the low 8 bits are
    // compared.
    unsigned total = 0;
    ByteAddress at = sum.first;
    for (unsigned i = 0; i < sum.count; ++i, ++at.offset)
      total += image.get(at);
    EXPECT_EQ(image.get(sum.stored), total & 0xFF)
        << "checksum at " << toString(sum.stored.key()) << " byte " << int(sum.stored.offset);
  }
}

// A2h answers only on an SFF-8472 module with diagnostics, and every other profile returns -ENXIO
// there. The PHY address answers, and phy() is non-null, only for rows with phy set.
TEST_P(ShippedProfileTest, ModuleAnswersAsAdvertised) {
  const ShippedProfile& expected = GetParam();
  auto module = makeModule(expected.name);
  EXPECT_EQ(module->laneCount(), expected.lanes);
  EXPECT_EQ(readByte(*module, 0), expected.identifier);
  uint8_t byte;
  const bool has_a2 = expected.standard == MemoryStandard::Sff8472 && expected.diagnostics;
  EXPECT_EQ(module->read(kDiagnosticsAddress, 0, &byte, 1), has_a2 ? 0 : -ENXIO);
  uint8_t phy_id[2];
  EXPECT_EQ(module->read(kPhyAddress, 2, phy_id, 2), expected.phy ? 0 : -ENXIO);
  EXPECT_EQ(module->phy() != nullptr, expected.phy);
}

// Any character that is not alphanumeric becomes '_' so each instance gets a valid test name;
// "100g-dwdm-tunable-qsfp-dd" becomes "100g_dwdm_tunable_qsfp_dd".
INSTANTIATE_TEST_SUITE_P(Shipped, ShippedProfileTest, ::testing::ValuesIn(kShipped),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c)))
                               c = '_';
                           return name;
                         });

// The sets are compared as a whole, so a profile file without a row and a row without a file both
// fail.
TEST(ShippedProfiles, TableCoversEveryProfileFile) {
  std::set<std::string> listed;
  const std::vector<std::string> names = profileNames(kProfilesDir);
  const std::set<std::string> files(names.begin(), names.end());
  for (const ShippedProfile& profile : kShipped)
    listed.insert(profile.name);
  EXPECT_EQ(files, listed) << "each profile of sim/profiles/ has its row of expected values in "
                              "kShipped (tests/sim/profile_table_test.cpp)";
}

// The host applies slope and offset (and the RX polynomial) to counts; the
// decoded values must be the engineering values the profile states, and the
// values a test sets later.
TEST(ExternalCalibration, CountsDecodeToEngineeringValues) {
  auto module = makeModule("external-cal-sfp");
  const ModuleImage& image = shippedDefinition("external-cal-sfp").image;
  // This is the linear calibration: the slope at cal is in 1/256 units, the signed offset is at
  // cal + 2, and the result is calibrated counts.
  auto linear = [&](uint8_t cal, uint8_t value) {
    return image.get16(a2(cal)) / 256.0 * image.get16(a2(value)) +
           static_cast<int16_t>(image.get16(a2(cal + 2)));
  };
  // There are five big-endian IEEE floats. i = 0 reads 72-75, the constant term, and i = 4 reads
  // 56-59, the count^4 term, with power multiplied by count on each pass. The sum is in 0.1 uW, so
  // dividing by 10000 gives mW before the dBm conversion.
  auto rx_dbm = [&](uint8_t value) {
    double sum = 0, power = 1;
    const double count = image.get16(a2(value));
    for (int i = 0; i < 5; ++i, power *= count) {
      uint32_t bits = 0;
      for (int b = 0; b < 4; ++b)
        bits = bits << 8 | image.get(a2(static_cast<uint8_t>(72 - 4 * i + b)));
      float coefficient;
      std::memcpy(&coefficient, &bits, sizeof coefficient);
      sum += coefficient * power;
    }
    return 10 * std::log10(sum / 10000.0);
  };
  // The units per count are 1/256 degC, 100 uV (10000 per V), 2 uA (500 per mA) and 0.1 uW; the
  // thresholds at A2h 0 and 34 decode through the same calibration as the live values.
  EXPECT_NEAR(linear(84, 96) / 256.0, 33.0, 0.01);                     // temperature
  EXPECT_NEAR(linear(88, 98) / 10000.0, 3.30, 0.001);                  // Vcc
  EXPECT_NEAR(linear(76, 100) / 500.0, 7.5, 0.01);                     // TX bias, mA
  EXPECT_NEAR(10 * std::log10(linear(80, 102) / 10000.0), -4.5, 0.01); // TX power
  EXPECT_NEAR(rx_dbm(104), -9.0, 0.01);
  EXPECT_NEAR(linear(84, 0) / 256.0, 80.0, 0.01); // temperature high alarm
  EXPECT_NEAR(rx_dbm(34), -18.0, 0.01);           // RX power low alarm
  // The stored counts really are counts: the sensor reads 5 degC high.
  EXPECT_NEAR(static_cast<int16_t>(image.get16(a2(96))) / 256.0, 38.0, 0.01);

  // The setters must store counts that decode through the profile's calibration. The check uses
  // the live image, because the shipped image keeps the profile's original readings.
  module->setTemperature(50.0);
  module->setRxPower(0, -12.5);
  module->setTxPower(0, -3.0);
  const ModuleImage& live = module->image();
  auto live_linear = [&](uint8_t cal, uint8_t value) {
    return live.get16(a2(cal)) / 256.0 * live.get16(a2(value)) +
           static_cast<int16_t>(live.get16(a2(cal + 2)));
  };
  EXPECT_NEAR(live_linear(84, 96) / 256.0, 50.0, 0.01);
  EXPECT_NEAR(10 * std::log10(live_linear(80, 102) / 10000.0), -3.0, 0.01);
  double count = live.get16(a2(104));
  EXPECT_NEAR(10 * std::log10((0.5 * count + 1.0e-5 * count * count) / 10000.0), -12.5, 0.01)
      << "the profile's polynomial: 0.5 x count + 1e-5 x count^2";
}

} // namespace
} // namespace simtest

namespace simtest {
namespace {

// A profile mistake must fail with the key that holds it, never build a
// module that quietly differs from what the file says.
TEST(ProfileErrors, NameTheOffendingKey) {
  // A profile with only an identifier must parse, so the failures below come from the keys each
  // case adds.
  EXPECT_NO_THROW(parseProfile("identity: { identifier: 0x03 }", "minimal"));
  const struct {
    const char* yaml;
    const char* key;
  } cases[] = {
      {"identity: { identifier: 0x03 }\nmonitor: {}", "monitor: unknown key"},
      {"identity: { identifier: 0x03, vendr_pn: X }", "identity.vendr_pn: unknown key"},
      {"identity: { identifier: 0x03, vendor_pn: ABCDEFGHIJKLMNOPQ }", "identity.vendor_pn"},
      {"identity: { identifier: 0x7F }", "identity.identifier"},
      {"identity: { identifier: 0x03, connector: 0x1G }", "identity.connector"},
      {"identity: { identifier: 0x03, connector: 256 }", "identity.connector"},
      {"identity: { identifier: 0x03, compliance: [1, 2, 3] }", "identity.compliance"},
      {"standard: cmis\nidentity: { identifier: 0x03 }", "standard"},
      {"identity: { identifier: 0x03 }\ndiagnostics: { type: internal }",
       "thresholds.temperature_c"},
      {"identity: { identifier: 0x03 }\ndiagnostics: { type: calibrated }", "diagnostics.type"},
      {"identity: { identifier: 0x18 }", "identity.applications"},
      {"identity: { identifier: 0x18, applications: [{ host: 0x0B, media: 0x0D, host_lanes: 4, "
       "media_lanes: 4 }],"
       " firmware: [3] }",
       "identity.firmware: expected [major, minor]"},
      {"identity: { identifier: 0x18, applications: [{ host: 0x0B, media: 0x0D, host_lanes: 4, "
       "media_lanes: 4 }],"
       " hardware_revision: [1, 256] }",
       "identity.hardware_revision"},
      {"identity: { identifier: 0x18, applications: [{ host: 0x0B, media: 0x0D, host_lanes: 4, "
       "media_lanes: 4 }],"
       " firmware_inactive: [1, 0] }\nmemory: { flat: true }",
       "identity.firmware_inactive: a flat-memory module has no page 01h"},
      {"identity: { identifier: 0x03 }\nquirks: { crossing_read: sometimes }",
       "quirks.crossing_read"},
      {"identity: { identifier: 0x03 }\nmonitors: { lanes: [{}, {}] }", "monitors.lanes"},
      {"identity: [0x03]", "identity: expected a mapping"},
  };
  // Each broken profile must throw invalid_argument. Its message must contain the offending key
  // and begin with "profile 'broken': ", the name passed to parseProfile. A parse that returns
  // adds a failure.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    try {
      parseProfile(c.yaml, "broken");
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.key), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).rfind("profile 'broken': ", 0), 0u) << e.what();
    }
  }
}

} // namespace
} // namespace simtest
