// The tunable laser of page 12h: when the module takes a new channel, what it
// reports while tuning and after, and which frequency a channel means.
//
// The profile: 100 GHz channels -18..30 and 50 GHz channels -36..60 around
// 193.1 THz, output power -10..+1 dBm, tuning takes 1.5 s, starting on
// 100 GHz channel 0.
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "sim_support.h"

namespace simtest {
namespace {

constexpr char kProfile[] = "100g-dwdm-tunable-qsfp-dd";
// The grid code sits in the high nibble of the page 12h grid byte, as the code << 4 shifts below
// show: 0x50 is code 5, 0x40 code 4, 0x70 code 7.
constexpr uint8_t k100GHz = 0x50, k50GHz = 0x40, k75GHz = 0x70;
// Bits of the latched, clear-on-read flag byte 231 of page 12h.
constexpr uint8_t kTuningComplete = 0x01, kInvalidChannel = 0x04, kNotAccepted = 0x08,
                  kPowerOutOfRange = 0x20;

// Current frequency from page 12h bytes 168..171, most significant first; the first byte is
// widened before its shift so a set top bit lands in an unsigned value.
uint32_t frequencyMhz(Module& m) {
  selectPage(m, 0x12);
  auto bytes = readBytes(m, kModuleAddress, 168, 4);
  return uint32_t(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
}

// Reading clears the latched flags, so callers also use this to discard earlier latches.
uint8_t tuningFlags(Module& m) {
  selectPage(m, 0x12);
  return readByte(m, 231);
}

// The grid byte alone starts nothing; the two-byte channel write at 136, most significant byte
// first, is what starts tuning. Channel -5 goes out as 0xFF, 0xFB.
void tune(Module& m, uint8_t grid, int16_t channel) {
  selectPage(m, 0x12);
  writeByte(m, 128, grid);
  EXPECT_EQ(writeBytes(m, kModuleAddress, 136,
                       {static_cast<uint8_t>(channel >> 8), static_cast<uint8_t>(channel)}),
            0);
}

// 6.5 s covers ModulePwrUp 1 s, DPInit 5 s and DPTxTurnOn 500 ms, so the data path ends activated.
void bringUp(Module& m) {
  m.setLpModePin(false);
  m.advance(milliseconds(6500));
}

TEST(TunableAcceptance, ChannelWritesTakeEffectOnlyWithTheLaserIdle) {
  const struct {
    const char* state;
    std::function<void(Module&)> reach;
    bool accepted;
  } cases[] = {
      {"ModuleLowPwr", [](Module&) {}, true},
      {"Ready, data path held deactivated",
       [](Module& m) {
         // This case relies on page 10h byte 128 being set to 0xFF before LPMode is released to
         // keep the data path deactivated after the 1 s power-up.
         selectPage(m, 0x10);
         writeByte(m, 128, 0xFF);
         m.setLpModePin(false);
         m.advance(milliseconds(2000));
       },
       true},
      {"Ready, data path initializing",
       [](Module& m) {
         // After exactly 1 s the module has just become ready and DPInit, which takes 5 s, is
         // under way.
         m.setLpModePin(false);
         m.advance(milliseconds(1000));
       },
       false},
      {"Ready, data path activated", bringUp, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    auto module = makeModule(kProfile);
    c.reach(*module);
    tuningFlags(*module); // clear what getting here latched
    tune(*module, k50GHz, 10);
    selectPage(*module, 0x12);
    // A refused write leaves the start values, channel 0 on the 100 GHz grid. Accepted, channel 10
    // on the 50 GHz grid is 193.1 THz + 10 × 50 GHz = 193 600 000 MHz once the 1.5 s tuning time
    // has passed.
    EXPECT_EQ(read16(*module, 136), c.accepted ? 10 : 0) << "channel register";
    EXPECT_EQ(readByte(*module, 128), c.accepted ? k50GHz : k100GHz) << "grid register";
    EXPECT_EQ(readByte(*module, 222) & 0x02, c.accepted ? 0x02 : 0x00) << "tuning in progress";
    EXPECT_EQ(tuningFlags(*module) & kNotAccepted, c.accepted ? 0 : kNotAccepted);
    module->advance(milliseconds(1500));
    EXPECT_EQ(frequencyMhz(*module), c.accepted ? 193'600'000u : 193'100'000u);
  }
}

// Tuning completes at exactly 1500 ms: at 1499 the in-progress bit 0x02 of byte 222 is still set
// and the old frequency reads. Channel -5 at 100 GHz gives 193.1 THz − 500 GHz = 192 600 000 MHz.
TEST(TunableTuning, InProgressUntilTheTuningTimeThenLatchedComplete) {
  auto module = makeModule(kProfile);
  tune(*module, k100GHz, -5);
  module->advance(milliseconds(1499));
  selectPage(*module, 0x12);
  EXPECT_EQ(readByte(*module, 222) & 0x02, 0x02);
  EXPECT_EQ(frequencyMhz(*module), 193'100'000u) << "old frequency while tuning";
  EXPECT_EQ(tuningFlags(*module) & kTuningComplete, 0);
  module->advance(milliseconds(1));
  EXPECT_EQ(readByte(*module, 222) & 0x02, 0x00);
  EXPECT_EQ(frequencyMhz(*module), 192'600'000u);
  EXPECT_EQ(tuningFlags(*module) & kTuningComplete, kTuningComplete);
  EXPECT_EQ(tuningFlags(*module) & kTuningComplete, 0) << "cleared by the read";
}

TEST(TunableTuning, GridByteAloneStartsNothing) {
  auto module = makeModule(kProfile);
  selectPage(*module, 0x12);
  writeByte(*module, 128, k50GHz);
  EXPECT_EQ(readByte(*module, 222) & 0x02, 0x00);
  module->advance(milliseconds(2000));
  EXPECT_EQ(frequencyMhz(*module), 193'100'000u);
}

// Range ends of both grids meet: 100 GHz × -18 and 50 GHz × -36 both give 191 300 000 MHz. A
// refused channel keeps 193.1 THz, sets InvalidChannel and never TuningComplete; 75 GHz is not
// among this profile's grids.
TEST(TunableFrequency, ChannelsMapToFrequenciesFrom193_1THz) {
  const struct {
    uint8_t grid;
    int16_t channel;
    std::optional<uint32_t> mhz; // empty: refused as an invalid channel
  } cases[] = {
      {k100GHz, 0, 193'100'000},   {k100GHz, -18, 191'300'000}, {k100GHz, 30, 196'100'000},
      {k50GHz, 1, 193'150'000},    {k50GHz, -36, 191'300'000},  {k50GHz, 60, 196'100'000},
      {k100GHz, 31, std::nullopt}, {k50GHz, -37, std::nullopt}, {k75GHz, 3, std::nullopt},
  };
  for (const auto& c : cases) {
    // The grid byte's high nibble is printed as its code.
    SCOPED_TRACE("grid " + std::to_string(c.grid >> 4) + " channel " + std::to_string(c.channel));
    auto module = makeModule(kProfile);
    tune(*module, c.grid, c.channel);
    module->advance(milliseconds(1500));
    const uint8_t flags = tuningFlags(*module);
    EXPECT_EQ(frequencyMhz(*module), c.mhz.value_or(193'100'000u));
    EXPECT_EQ(flags & kInvalidChannel, c.mhz ? 0 : kInvalidChannel);
    EXPECT_EQ(flags & kTuningComplete, c.mhz ? kTuningComplete : 0);
  }
}

// A module advertising every grid, channels -100..100 on each.
TEST(TunableFrequency, EveryGridSpacing) {
  // A copy, so the edits below stay out of the definition cached by shippedDefinition and shared
  // with other tests.
  ModuleDefinition definition = shippedDefinition(kProfile);
  definition.image.set({0x50, 0x04, 128, 0}, 0xFF);
  definition.image.set({0x50, 0x04, 129, 0}, 0x60); // 150 and 300 GHz
  // Ten low/high pairs at 130 + 4 × code cover codes 0 to 9; the loop stops at 170, so code 10 has
  // no range and is refused. -100 is stored as 0xFF9C.
  for (uint8_t offset = 130; offset < 170; offset += 4) {
    definition.image.set16({0x50, 0x04, offset, 0}, static_cast<uint16_t>(-100));
    definition.image.set16({0x50, 0x04, static_cast<uint8_t>(offset + 2), 0}, 100);
  }
  // Traced from the table: code 7 moves 25 GHz per channel number yet refuses channel 4, code 8
  // refuses channel 3, and code 9 moves 300 GHz per 24 numbers (192 987 500 to 193 287 500 MHz)
  // and refuses channel 12.
  const struct {
    uint8_t grid_code;
    int16_t channel;
    std::optional<uint32_t> mhz;
  } cases[] = {
      {0, 8, 193'125'000},  {1, -4, 193'075'000},  {2, 2, 193'125'000},   {3, 1, 193'125'000},
      {6, 30, 194'100'000}, {6, 1, 193'133'333},   {7, 3, 193'175'000},   {7, 4, std::nullopt},
      {8, 0, 193'175'000},  {8, 6, 193'325'000},   {8, 3, std::nullopt},  {9, 0, 192'987'500},
      {9, 24, 193'287'500}, {9, 12, std::nullopt}, {10, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("grid code " + std::to_string(c.grid_code) + " channel " +
                 std::to_string(c.channel));
    auto module = createModule(definition);
    // Shifting the code into the high nibble makes the grid byte, so code 9 becomes 0x90.
    tune(*module, static_cast<uint8_t>(c.grid_code << 4), c.channel);
    module->advance(milliseconds(1500));
    EXPECT_EQ(frequencyMhz(*module), c.mhz.value_or(193'100'000u));
    EXPECT_EQ(tuningFlags(*module) & kInvalidChannel, c.mhz ? 0 : kInvalidChannel);
  }
}

// Page 04h advertises only what the module tunes to: both ends of every
// advertised range tune, to where the grid puts them, and the channels just
// beyond do not. The test profile advertises the grids whose channel numbers
// count differently: 75 GHz (25 GHz steps), 100, 150 (CMIS 5.3), 300 GHz
// (CMIS 5.4).
TEST(TunableAdvertisement, EveryAdvertisedRangeEndTunesAndNothingBeyond) {
  // Loaded from the test profile directory rather than the shipped one, for its 75, 100, 150 and
  // 300 GHz grids.
  const ModuleDefinition definition =
      loadProfile(std::string(TEST_PROFILES_DIR) + "/coherent-bias-x4-qsfp-dd.yaml");
  const struct {
    uint8_t code;
    int16_t low, high; // as the profile states them
    uint32_t lowMhz, highMhz;
    int16_t step; // the next channel of the grid
  } grids[] = {
      {7, -72, 120, 191'300'000, 196'100'000, 3},
      {5, -18, 30, 191'300'000, 196'100'000, 1},
      {8, -66, 114, 191'525'000, 196'025'000, 6},
      {9, -72, 120, 192'087'500, 194'487'500, 24},
  };
  // Each grid gets a fresh module: page 04h at 130 + 4 × code must hold the stated ends, both ends
  // must tune to the stated frequency, and one step past either end must be refused; for code 7
  // the refused low is -72 - 3 = -75.
  for (const auto& g : grids) {
    SCOPED_TRACE("grid code " + std::to_string(g.code));
    const uint8_t grid = static_cast<uint8_t>(g.code << 4);
    auto module = createModule(definition);
    selectPage(*module, 0x04);
    // read16 is unsigned, so the cast turns 0xFFB8 back into -72.
    EXPECT_EQ(static_cast<int16_t>(read16(*module, 130 + 4 * g.code)), g.low);
    EXPECT_EQ(static_cast<int16_t>(read16(*module, 132 + 4 * g.code)), g.high);
    const struct {
      int16_t channel;
      std::optional<uint32_t> mhz;
    } tunes[] = {{g.low, g.lowMhz},
                 {g.high, g.highMhz},
                 {static_cast<int16_t>(g.low - g.step), std::nullopt},
                 {static_cast<int16_t>(g.high + g.step), std::nullopt}};
    for (const auto& t : tunes) {
      SCOPED_TRACE("channel " + std::to_string(t.channel));
      tuningFlags(*module); // clear what the last one latched
      tune(*module, grid, t.channel);
      module->advance(milliseconds(1500));
      const uint8_t flags = tuningFlags(*module);
      EXPECT_EQ(flags & kInvalidChannel, t.mhz ? 0 : kInvalidChannel);
      // Refused channels are checked by flag only; their frequency is whatever the previous tune
      // left.
      if (t.mhz) {
        EXPECT_EQ(frequencyMhz(*module), *t.mhz);
      }
    }
  }
}

// A profile cannot advertise what the module would refuse.
TEST(TunableAdvertisement, ProfilesAdvertiseOnlyChannelsOfTheirGrids) {
  // The test profile, its revision and grids replaced.
  std::ifstream file(std::string(TEST_PROFILES_DIR) + "/coherent-bias-x4-qsfp-dd.yaml");
  // Reads the whole file into one string.
  const std::string base((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto profile = [&base](const std::string& revision, const std::string& grid) {
    std::string yaml = base;
    // 14 is the length of "revision: 0x54", so only that value is swapped; std::string::replace
    // throws std::out_of_range if the text is absent.
    yaml.replace(yaml.find("revision: 0x54"), 14, "revision: " + revision);
    // Everything from the grids key up to tx_power_dbm is replaced by a fixed 100 GHz grid plus
    // the case's grid, so anything listed between those two keys is dropped.
    const std::size_t grids = yaml.find("  grids:\n");
    yaml.replace(grids, yaml.find("  tx_power_dbm:") - grids,
                 "  grids:\n    - { spacing_ghz: 100, channels: [-18, 30] }\n    - " + grid + "\n");
    return yaml;
  };
  const struct {
    const char* revision;
    const char* grid;
    const char* fault; // empty: taken
  } cases[] = {
      {"0x50", "{ spacing_ghz: 75, channels: [-72, 120] }", ""},
      {"0x50", "{ spacing_ghz: 75, channels: [-71, 120] }", "multiples of 3"},
      {"0x50", "{ spacing_ghz: 75, channels: [-72, 121] }", "multiples of 3"},
      {"0x53", "{ spacing_ghz: 150, channels: [-66, 114] }", ""},
      {"0x53", "{ spacing_ghz: 150, channels: [-63, 114] }", "multiples of 6"},
      {"0x52", "{ spacing_ghz: 150, channels: [-66, 114] }", "needs CMIS 5.3 or later"},
      {"0x54", "{ spacing_ghz: 300, channels: [-72, 120] }", ""},
      {"0x54", "{ spacing_ghz: 300, channels: [-72, 108] }", "multiples of 24"},
      {"0x53", "{ spacing_ghz: 300, channels: [-72, 120] }", "needs CMIS 5.4 or later"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.revision) + " " + c.grid);
    const std::string yaml = profile(c.revision, c.grid);
    // An empty fault means the profile must parse.
    if (*c.fault == '\0') {
      EXPECT_NO_THROW(parseProfile(yaml, "grids"));
      continue;
    }
    try {
      parseProfile(yaml, "grids");
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      // The message must name both the fault and the key path.
      EXPECT_NE(std::string(e.what()).find(c.fault), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("tunable.grids"), std::string::npos) << e.what();
    }
  }
}

TEST(TunablePower, TargetWithinTheAdvertisedRangeSetsTheOutput) {
  auto module = makeModule(kProfile);
  selectPage(*module, 0x12);
  // Byte 200 takes the target power as a signed big-endian count of 0.01 dBm: 0x0064 is 100 and
  // 0x0065 is 101, one step over the +1 dBm maximum.
  EXPECT_EQ(writeBytes(*module, kModuleAddress, 200, {0x00, 0x64}), 0); // +1.00 dBm: the maximum
  EXPECT_EQ(tuningFlags(*module) & kPowerOutOfRange, 0);
  EXPECT_EQ(writeBytes(*module, kModuleAddress, 200, {0x00, 0x65}), 0); // +1.01 dBm
  EXPECT_EQ(tuningFlags(*module) & kPowerOutOfRange, kPowerOutOfRange);
  // 0xFE0C is -500, set in low power and applied once bringUp finishes; 10^(-0.5) mW ≈ 316.2 uW
  // reads as 3162 at page 11h byte 154.
  EXPECT_EQ(writeBytes(*module, kModuleAddress, 200, {0xFE, 0x0C}), 0); // -5.00 dBm
  bringUp(*module);
  selectPage(*module, 0x11);
  EXPECT_NEAR(read16(*module, 154), 3162, 1) << "-5 dBm in 0.1 uW";
}

// 0xFF38 is -200, and 10^(-0.2) mW ≈ 631.0 uW reads as 6310; NotAccepted stays clear though the
// data path is activated.
TEST(TunablePower, TargetPowerChangesInServiceWithoutRetuning) {
  auto module = makeModule(kProfile);
  bringUp(*module);
  tuningFlags(*module); // clear what getting here latched
  selectPage(*module, 0x12);
  EXPECT_EQ(writeBytes(*module, kModuleAddress, 200, {0xFF, 0x38}), 0); // -2.00 dBm
  EXPECT_EQ(tuningFlags(*module) & kNotAccepted, 0);
  EXPECT_EQ(readByte(*module, 222) & 0x02, 0x00) << "no tuning for a power change";
  selectPage(*module, 0x11);
  EXPECT_NEAR(read16(*module, 154), 6310, 1) << "-2 dBm in 0.1 uW";
}

} // namespace
} // namespace simtest
