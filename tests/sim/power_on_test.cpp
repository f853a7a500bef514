// A dump plugged into the chassis is a module just powered: its volatile
// controls at their power-on values, everything else (latched flags,
// readings, status, advertisement) as captured.
#include <set>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "sim_support.h"

namespace simtest {
namespace {

const std::filesystem::path kZrImage =
    std::filesystem::path(REAL_IMAGES_DIR) / "acacia_dp04qsdd_e30_440_400zrp.hex";

using Place = std::tuple<uint8_t, bool, uint8_t, uint8_t>; // device, upper, page, offset

Place placeOf(const PageKey& key, unsigned offset) {
  return {key.device, key.upper, key.page, static_cast<uint8_t>(offset)};
}

// The 400ZR+ module was captured in low power (byte 26: LowPwrRequestSW),
// every data path held in DPDeinit, lane 1's transmitter and every receiver
// output disabled, with page 11h selected.
TEST(PowerOn, TheCapturedZrImageGetsItsControlsBackAndKeepsTheRest) {
  const ModuleImage captured = loadDump(kZrImage).image;
  ModuleImage powered = captured;
  const std::vector<ControlReset> resets = resetControlsToPowerOn(powered);
  EXPECT_EQ(describeResets(resets),
            "lower bytes 26, 36, 127, page 10h bytes 128, 130, 139, 156, 157, 158, 159");
  const struct {
    ByteAddress at;
    uint8_t captured;
    uint8_t powerOn;
  } wanted[] = {
      {lowerByte(26), 0x10, 0x40},       // LowPwrRequestSW off, LowPwrAllowRequestHW on
      {lowerByte(36), 0x03, 0x00},       // custom masks: CMIS 4.1 leaves them clear
      {lowerByte(127), 0x11, 0x00},      // page select
      {pageByte(0x10, 128), 0xFF, 0x00}, // DPDeinit
      {pageByte(0x10, 130), 0x01, 0x00}, // OutputDisableTx
      {pageByte(0x10, 156), 0x66, 0x00}, // staged input equalizer: as the active set has it
  };
  for (const auto& w : wanted) {
    SCOPED_TRACE(std::to_string(w.at.page) + ":" + std::to_string(w.at.offset));
    EXPECT_EQ(captured.get(w.at), w.captured);
    EXPECT_EQ(powered.get(w.at), w.powerOn);
  }
  // Every other byte as captured: flags, readings, states, advertisement.
  std::set<Place> reset;
  for (const ControlReset& r : resets)
    reset.insert(placeOf(r.at.key(), r.at.offset));
  ASSERT_EQ(powered.pages().size(), captured.pages().size());
  for (const auto& [key, bytes] : captured.pages())
    for (unsigned i = 0; i < bytes.size(); ++i) {
      const unsigned offset = key.upper ? 128 + i : i;
      if (reset.count(placeOf(key, offset)) == 0) {
        EXPECT_EQ(powered.page(key)[i], bytes[i]) << toString(key) << " byte " << offset;
      }
    }
  EXPECT_EQ(powered.get(pageByte(0x11, 147)), 0x01) << "RX LOS stays latched";
}

// Controls set as a host would, on a module of each memory map; the status
// bits sharing a control byte stay.
TEST(PowerOn, EachStandardsControls) {
  const struct {
    const char* profile;
    std::vector<std::pair<ByteAddress, uint8_t>> set; // what the host had written
    std::vector<std::pair<ByteAddress, uint8_t>> powerOn;
    const char* described;
  } cases[] = {
      {"100gbase-lr4-qsfp28",
       {{lowerByte(86), 0x0F},
        {lowerByte(93), 0x03},
        {lowerByte(100), 0xFF},
        {lowerByte(127), 0x03},
        {pageByte(0x03, 242), 0xFF}},
       {{lowerByte(86), 0},
        {lowerByte(93), 0},
        {lowerByte(100), 0},
        {lowerByte(127), 0},
        {pageByte(0x03, 242), 0}},
       "lower bytes 86, 93, 100, 127, page 03h byte 242"},
      {"10gbase-lr-sfp-plus",
       {{{kDiagnosticsAddress, 0, 110, 0}, 0x40 | 0x02}, {{kDiagnosticsAddress, 0, 118, 0}, 0x0B}},
       {{{kDiagnosticsAddress, 0, 110, 0}, 0x02}, {{kDiagnosticsAddress, 0, 118, 0}, 0x02}},
       "A2h bytes 110, 118"},
      {"100g-dwdm-tunable-qsfp-dd",
       {{lowerByte(26), 0x10},
        {lowerByte(36), 0x00},
        {pageByte(0x10, 128), 0x0F},
        {pageByte(0x10, 213), 0xFF},
        {pageByte(0x12, 239), 0x00}},
       {{lowerByte(26), 0x40},
        {lowerByte(36), 0xFF},
        {pageByte(0x10, 128), 0},
        {pageByte(0x10, 213), 0},
        {pageByte(0x12, 239), 0xFF}},
       "lower bytes 26, 36, page 10h bytes 128, 213, page 12h byte 239"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    ModuleImage image = shippedDefinition(c.profile).image;
    ModuleImage untouched = image;
    EXPECT_TRUE(resetControlsToPowerOn(untouched).empty()) << "a profile is a module just powered";
    for (const auto& [at, value] : c.set)
      image.set(at, value);
    EXPECT_EQ(describeResets(resetControlsToPowerOn(image)), c.described);
    for (const auto& [at, value] : c.powerOn)
      EXPECT_EQ(image.get(at), value) << int(at.offset);
  }
}

// Soft rate select powers up set where the rate identifier (A0h 13) is 0Eh.
TEST(PowerOn, SoftRateSelectFollowsTheRateIdentifier) {
  ModuleImage image = shippedDefinition("10gbase-lr-sfp-plus").image;
  image.set(lowerByte(13), 0x0E);
  const std::vector<ControlReset> resets = resetControlsToPowerOn(image);
  ASSERT_EQ(resets.size(), 1U);
  EXPECT_EQ(image.get({kDiagnosticsAddress, 0, 110, 0}) & 0x08, 0x08);
}

// Plugged, the captured 400ZR+ image leaves low power and brings its data
// paths up on its own; plugged as a module definition from a profile, nothing
// is set back.
TEST(PowerOn, PluggedTheZrImageComesUp) {
  Chassis chassis;
  const CageId cage = chassis.addCage({"qsfp", 1, "/dev/i2c-40", false}); // LPMode released
  const std::vector<ControlReset> resets = chassis.plug(cage, kZrImage.string());
  EXPECT_FALSE(resets.empty());
  // It advertises up to a minute for ModulePwrUp and another for DPInit.
  chassis.advance(std::chrono::minutes(3));
  chassis.withModule(cage, [](Module& module) {
    EXPECT_EQ(module.moduleState(), ModuleState::Ready);
    for (std::size_t lane = 0; lane < module.laneCount(); ++lane)
      EXPECT_EQ(module.dataPathState(lane), DataPathState::Activated) << "lane " << lane + 1;
  });
  EXPECT_TRUE(chassis.plug(cage, shippedDefinition("100g-dwdm-tunable-qsfp-dd")).empty());
}

} // namespace
} // namespace simtest
