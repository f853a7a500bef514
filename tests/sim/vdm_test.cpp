// VDM pages of a simulated CMIS module: where descriptors, thresholds and
// flags sit, the freeze handshake of page 2Fh, flags and IntL, and what a
// host sees of pages the module does not support (its own profiles and the
// captured 400ZR+ image).
//
// The profile 400zr-coherent-qsfp-dd lists, in instance order: 1 pre-FEC BER
// current, 2 min, 3 max, 4 avg, 5 FERC current, 6 OSNR, 7 eSNR, 8 CD,
// 9 CFO, 10 laser frequency error, 11 laser temperature, 12 Tx power,
// 13 Rx total power, 14 Rx signal power; OSNR 32 dB.
#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "haltcv/vdm_types.h"
#include "sim_support.h"

namespace simtest {
namespace {

using haltcv::vdm::decodeValue;
using haltcv::vdm::findObservableType;

constexpr char kProfile[] = "400zr-coherent-qsfp-dd";
constexpr uint8_t kFreezeDone = 0x80, kUnfreezeDone = 0x40;

std::unique_ptr<Module> poweredUp() {
  auto m = makeModule(kProfile);
  m->setLpModePin(false);
  m->advance(milliseconds(20000));
  return m;
}

/// Instance k's sample, decoded by its type.
double sample(Module& m, unsigned instance, uint8_t type) {
  selectPage(m, static_cast<uint8_t>(0x24 + (instance - 1) / 64));
  return decodeValue(*findObservableType(type),
                     read16(m, static_cast<uint8_t>(128 + 2 * ((instance - 1) % 64))));
}

void writeFreeze(Module& m, bool freeze) {
  selectPage(m, 0x2F);
  writeByte(m, 144, freeze ? 0x80 : 0x00);
}

uint8_t freezeStatus(Module& m) {
  selectPage(m, 0x2F);
  return readByte(m, 145);
}

/// Reads the module's other latched flags, which keep IntL asserted after
/// power-up (state changes), so that what remains is VDM's.
void clearOtherFlags(Module& m) {
  readBytes(m, kModuleAddress, 8, 5);
  selectPage(m, 0x11);
  readBytes(m, kModuleAddress, 134, 20);
  selectPage(m, 0x12);
  readBytes(m, kModuleAddress, 231, 8);
}

/// The flag nibble of instance k (page 2Ch; reading clears the byte).
uint8_t flagNibble(Module& m, unsigned instance) {
  selectPage(m, 0x2C);
  const uint8_t byte = readByte(m, static_cast<uint8_t>(128 + (instance - 1) / 2));
  return instance % 2 ? byte & 0x0F : byte >> 4;
}

TEST(VdmPages, AdvertisedWithDescriptorsAndThresholdSetsWhereTheProfileSays) {
  auto m = poweredUp();
  selectPage(*m, 0x01);
  EXPECT_EQ(readByte(*m, 142) & 0x40, 0x40);
  selectPage(*m, 0x2F);
  EXPECT_EQ(readByte(*m, 128) & 0x03, 0); // one group
  EXPECT_EQ(read16(*m, 129), 10);         // 1 ms in 0.1 ms
  selectPage(*m, 0x20);
  EXPECT_EQ(readByte(*m, 129), 15);   // instance 1: BER current
  EXPECT_EQ(readByte(*m, 128), 0x00); // set 0, lane 1
  EXPECT_EQ(readByte(*m, 151), 143);  // instance 12: Tx power
  const uint8_t tx_set = readByte(*m, 150) >> 4;
  EXPECT_EQ(readByte(*m, 150) & 0x0F, 0);
  EXPECT_EQ(readByte(*m, 156), 0); // slot 15 unused
  EXPECT_EQ(readByte(*m, 157), 0);
  // Tx power 0 / -18 / -2 / -16 dBm in 0.01 dBm.
  selectPage(*m, 0x28);
  const auto words = readBytes(*m, kModuleAddress, static_cast<uint8_t>(128 + 8 * tx_set), 8);
  EXPECT_EQ(words, (std::vector<uint8_t>{0x00, 0x00, 0xF8, 0xF8, 0xFF, 0x38, 0xF9, 0xC0}));
  // BER min (instance 2) has no thresholds: F16 largest / zero.
  selectPage(*m, 0x20);
  const uint8_t none_set = readByte(*m, 130) >> 4;
  selectPage(*m, 0x28);
  EXPECT_EQ(readBytes(*m, kModuleAddress, static_cast<uint8_t>(128 + 8 * none_set), 8),
            (std::vector<uint8_t>{0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00}));
  // Masks start set for the group.
  selectPage(*m, 0x2D);
  EXPECT_EQ(readByte(*m, 128), 0xFF);
  EXPECT_EQ(readByte(*m, 159), 0xFF);
}

TEST(VdmPages, AnInstanceBeyondSixtyFourGoesToTheSecondGroup) {
  std::string yaml = R"(identity:
  identifier: 0x18
  revision: 0x50
  applications: [{ host: 0x11, media: 0x3E, host_lanes: 8, media_lanes: 1 }]
thresholds:
  temperature_c: { high_alarm: 80, low_alarm: -5, high_warning: 75, low_warning: 0 }
  vcc_v: { high_alarm: 3.6, low_alarm: 3.0, high_warning: 3.5, low_warning: 3.1 }
  tx_bias_ma: { high_alarm: 300, low_alarm: 20, high_warning: 280, low_warning: 30 }
  tx_power_dbm: { high_alarm: 3, low_alarm: -18, high_warning: 2, low_warning: -16 }
  rx_power_dbm: { high_alarm: 3, low_alarm: -21, high_warning: 2, low_warning: -18 }
vdm:
  observables:
)";
  for (int i = 0; i < 64; ++i)
    yaml += "    - { type: 143, lane: 1, value: -3.0 }\n";
  yaml += "    - { type: 139, lane: module, value: 21.5, thresholds: { low_alarm: 25 } }\n";
  auto m = createModule(parseProfile(yaml, "two-groups"));
  selectPage(*m, 0x2F);
  EXPECT_EQ(readByte(*m, 128) & 0x03, 1);
  selectPage(*m, 0x21);
  EXPECT_EQ(readByte(*m, 127), 0x21);
  EXPECT_EQ(readByte(*m, 128), 0x0F); // set 0 of its group, the module
  EXPECT_EQ(readByte(*m, 129), 139);
  EXPECT_NEAR(sample(*m, 65, 139), 21.5, 1e-9);
  // Instance 65 (odd): low nibble of 2Ch byte 160; below its low alarm.
  EXPECT_EQ(flagNibble(*m, 65), 0x2);
  EXPECT_EQ(flagNibble(*m, 64), 0x0);
}

TEST(VdmPages, PagesTheModuleLacksReadAsPage00h) {
  auto m = poweredUp();
  selectPage(*m, 0x00);
  const auto upper00 = readBytes(*m, kModuleAddress, 128, 128);
  for (uint8_t page : {0x21, 0x22, 0x25, 0x29, 0x2E}) {
    SCOPED_TRACE(int(page));
    selectPage(*m, page);
    EXPECT_EQ(readByte(*m, 127), 0x00);
    EXPECT_EQ(readBytes(*m, kModuleAddress, 128, 128), upper00);
  }
}

TEST(VdmFreeze, StatisticsHoldWhileFrozenAndCurrentValuesStayLive) {
  auto m = poweredUp();
  EXPECT_EQ(freezeStatus(*m), 0); // neither, before a first freeze
  writeFreeze(*m, true);
  EXPECT_EQ(freezeStatus(*m), 0);
  m->advance(milliseconds(4));
  EXPECT_EQ(freezeStatus(*m), 0);
  m->advance(milliseconds(1));
  EXPECT_EQ(freezeStatus(*m), kFreezeDone);

  const double good_ber = sample(*m, 1, 15);
  const double frozen_max = sample(*m, 3, 11);
  EXPECT_NEAR(frozen_max, good_ber, good_ber * 1e-3);

  VdmLine line = m->vdmLine();
  line.osnr_db = 20.0;
  m->setVdmLine(line);
  m->advance(milliseconds(1000));
  const double bad_ber = sample(*m, 1, 15);
  EXPECT_GT(bad_ber, good_ber * 100); // the current value moved at once
  EXPECT_EQ(sample(*m, 3, 11), frozen_max);
  EXPECT_EQ(freezeStatus(*m), kFreezeDone);

  writeFreeze(*m, false);
  EXPECT_EQ(freezeStatus(*m), 0);
  m->advance(milliseconds(5));
  EXPECT_EQ(freezeStatus(*m), kUnfreezeDone);
  // Live: the interval since the freeze, the worse line included.
  EXPECT_NEAR(sample(*m, 3, 11), bad_ber, bad_ber * 1e-3);
  EXPECT_NEAR(sample(*m, 2, 9), good_ber, good_ber * 1e-3);
  const double average = sample(*m, 4, 13);
  EXPECT_GT(average, good_ber);
  EXPECT_LT(average, bad_ber);

  // The next freeze ends that interval and starts a new one at the line as it is.
  writeFreeze(*m, true);
  m->advance(milliseconds(5));
  EXPECT_NEAR(sample(*m, 3, 11), bad_ber, bad_ber * 1e-3);
  writeFreeze(*m, false);
  m->advance(milliseconds(5));
  EXPECT_NEAR(sample(*m, 2, 9), bad_ber, bad_ber * 1e-3);
}

TEST(VdmLine, LowerOsnrLowersEsnrAndRaisesBer) {
  auto m = poweredUp();
  double last_esnr = 1e9, last_ber = 0;
  for (double osnr : {30.0, 26.0, 22.0, 17.0}) {
    SCOPED_TRACE(osnr);
    VdmLine line = m->vdmLine();
    line.osnr_db = osnr;
    m->setVdmLine(line);
    EXPECT_NEAR(sample(*m, 6, 139), osnr, 0.05);
    const double esnr = sample(*m, 7, 140);
    const double ber = sample(*m, 1, 15);
    EXPECT_LT(esnr, last_esnr);
    EXPECT_GT(ber, last_ber);
    last_esnr = esnr;
    last_ber = ber;
  }
}

TEST(VdmFlags, CrossingsLatchPerNibbleAndRaiseIntLOnlyWhenUnmasked) {
  auto m = poweredUp();
  for (unsigned k = 1; k <= 14; ++k)
    EXPECT_EQ(flagNibble(*m, k), 0) << k;
  EXPECT_EQ(readByte(*m, 4) & 0x08, 0);

  clearOtherFlags(*m);
  EXPECT_EQ(m->intL(), std::optional<bool>(false));
  VdmLine line = m->vdmLine();
  line.osnr_db = 17.0; // eSNR 10 dB: BER past the FEC, frames lost
  m->setVdmLine(line);
  EXPECT_EQ(readByte(*m, 4) & 0x08, 0x08);
  EXPECT_EQ(m->intL(), std::optional<bool>(false)); // masked

  // Unmask instance 6 (OSNR): high nibble of 2Dh byte 130.
  selectPage(*m, 0x2D);
  writeByte(*m, 130, 0x0F);
  EXPECT_EQ(m->intL(), std::optional<bool>(true));

  EXPECT_EQ(flagNibble(*m, 1), 0x1 | 0x4); // BER: high alarm, high warning
  EXPECT_EQ(flagNibble(*m, 5), 0x1);       // FERC above 0
  EXPECT_EQ(flagNibble(*m, 7), 0x2 | 0x8); // eSNR: low alarm, low warning

  // Conditions gone: the flags read once more, then clear, and IntL releases.
  line.osnr_db = 32.0;
  m->setVdmLine(line);
  EXPECT_EQ(flagNibble(*m, 6), 0x2 | 0x8);
  EXPECT_EQ(flagNibble(*m, 6), 0);
  EXPECT_EQ(m->intL(), std::optional<bool>(false));
}

TEST(VdmFlags, AModuleWithoutVdmHasNoLine) {
  auto m = makeModule("100g-dwdm-tunable-qsfp-dd");
  EXPECT_THROW(m->vdmLine(), std::logic_error);
  selectPage(*m, 0x01);
  EXPECT_EQ(readByte(*m, 142) & 0x40, 0);
}

TEST(VdmProfiles, FaultsNameTheKey) {
  const std::string head = R"(identity:
  identifier: 0x18
  applications: [{ host: 0x11, media: 0x3E, host_lanes: 8, media_lanes: 1 }]
vdm:
  observables:
)";
  const char* bad[] = {
      "    - { type: 200, lane: 1, value: 1 }\n",
      "    - { type: 143, lane: 9, value: 1 }\n",
      "    - { type: 143, lane: 1 }\n",
      "    - { type: 143, lane: 1, value: 1, follows: line }\n",
      "    - { type: 143, lane: 1, follows: line }\n",
      "    - { type: 143, lane: 1, value: 1, thresholds: { high: 3 } }\n",
  };
  for (const char* entry : bad) {
    SCOPED_TRACE(entry);
    EXPECT_THROW(parseProfile(head + entry, "bad"), std::invalid_argument);
  }
}

TEST(VdmDump, TheCapturedImageServesItsPagesAndTreatsAliasesAsUnsupported) {
  auto m = createModule(
      loadDump(std::filesystem::path(REAL_IMAGES_DIR) / "acacia_dp04qsdd_e30_440_400zrp.hex"));
  selectPage(*m, 0x21);
  EXPECT_EQ(readByte(*m, 127), 0x21);
  EXPECT_EQ(readByte(*m, 129), 128); // instance 65: modulator bias X/I
  selectPage(*m, 0x29);
  EXPECT_EQ(readByte(*m, 127), 0x29);
  for (uint8_t page : {0x22, 0x23, 0x2A, 0x2B}) {
    SCOPED_TRACE(int(page));
    selectPage(*m, page);
    EXPECT_EQ(readByte(*m, 127), 0x00);
  }
  for (uint8_t page : {0x24, 0x25, 0x2F}) {
    SCOPED_TRACE(int(page));
    selectPage(*m, page);
    uint8_t byte = 0;
    EXPECT_EQ(m->read(kModuleAddress, 128, &byte, 1), -ENODATA);
  }
}

} // namespace
} // namespace simtest
