// The grids a tunable CMIS module advertises on page 04h, as
// tcv_ext_get_tunable hands them out: which grids (byte 128, and byte 129 for
// the 150 and 300 GHz grids of CMIS 5.3 and 5.4), each grid's channel range
// (its lowest channel at 130 + 4 x code, its highest two bytes on), what a
// channel number counts on it and the frequencies of the range.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "haltcv/tcv/facts.h"
#include "support.h"

namespace tcvtest {
namespace {

struct WantedGrid {
  double spacingGhz;
  int low;
  int high;
  double stepGhz; // what a channel number counts
  int offset;
  unsigned multiple;
  double lowThz;
  double highThz;
};

// Every range a distinct multiple of 24 (a channel of every grid), so that a
// range read from the wrong bytes shows: grid code c has -24 (c + 1) .. 24 (c + 2).
const WantedGrid k3125{3.125, -24, 48, 3.125, 0, 1, 193.025, 193.25};
const WantedGrid k6250{6.25, -48, 72, 6.25, 0, 1, 192.8, 193.55};
const WantedGrid k12500{12.5, -72, 96, 12.5, 0, 1, 192.2, 194.3};
const WantedGrid k25{25, -96, 120, 25, 0, 1, 190.7, 196.1};
const WantedGrid k33{100.0 / 3.0, -168, 192, 100.0 / 3.0, 0, 1, 187.5, 199.5};
const WantedGrid k50{50, -120, 144, 50, 0, 1, 187.1, 200.3};
const WantedGrid k75{75, -192, 216, 25, 0, 3, 188.3, 198.5};
const WantedGrid k100{100, -144, 168, 100, 0, 1, 178.7, 209.9};
const WantedGrid k150{150, -216, 240, 25, 3, 6, 187.775, 199.175};
const WantedGrid k300{300, -240, 264, 12.5, -9, 24, 189.9875, 196.2875};

struct Case {
  const char* name;
  uint8_t revision; // lower byte 1
  std::vector<WantedGrid> grids;
};

/// Every grid bit of bytes 128 and 129 set, with fine tuning.
void everyGridAdvertised(FakeBus& bus) {
  qsfpDdTunable(bus);
  Image p04(bus, kA0, 0x04);
  p04.byte(128, 0xFF).byte(129, 0xE0);
  for (int code = 0; code < 10; ++code) {
    const auto low = static_cast<uint8_t>(130 + 4 * code);
    p04.word(low, static_cast<uint16_t>(-24 * (code + 1)));
    p04.word(static_cast<uint8_t>(low + 2), static_cast<uint16_t>(24 * (code + 2)));
  }
}

TEST(TunableRanges, EachAdvertisedGridWithItsChannelsAndFrequencies) {
  const std::vector<WantedGrid> eight = {k3125, k6250, k12500, k25, k33, k50, k75, k100};
  std::vector<WantedGrid> nine = eight;
  nine.push_back(k150);
  std::vector<WantedGrid> ten = nine;
  ten.push_back(k300);
  const Case cases[] = {
      {"CMIS 5.4: every grid", 0x54, ten},
      {"CMIS 5.3: byte 129 bit 5 reserved", 0x53, nine},
      {"CMIS 5.0: byte 129 bits 6 and 5 reserved", 0x50, eight},
      {"CMIS 4.0", 0x40, eight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenModule m(everyGridAdvertised, 1);
    m.bus.lower()[1] = c.revision;
    ASSERT_EQ(tcv_init(m.handle, 1), 0);
    tcv_tunable_t tunable{};
    ASSERT_EQ(tcv_ext_get_tunable(m.handle, &tunable), 0);
    ASSERT_EQ(tunable.grid_count, c.grids.size());
    for (size_t i = 0; i < c.grids.size(); ++i) {
      const WantedGrid& want = c.grids[i];
      const tcv_grid_t& got = tunable.grids[i];
      SCOPED_TRACE(std::to_string(want.spacingGhz) + " GHz");
      EXPECT_NEAR(got.spacing_ghz, want.spacingGhz, 1e-9);
      EXPECT_EQ(got.low_channel, want.low);
      EXPECT_EQ(got.high_channel, want.high);
      EXPECT_NEAR(got.channel_step_ghz, want.stepGhz, 1e-9);
      EXPECT_EQ(got.channel_offset, want.offset);
      EXPECT_EQ(got.channel_multiple, want.multiple);
      EXPECT_NEAR(got.low_thz, want.lowThz, 1e-9);
      EXPECT_NEAR(got.high_thz, want.highThz, 1e-9);
    }
  }
}

TEST(TunableRanges, OnlyTheAdvertisedGrids) {
  OpenModule m(qsfpDdTunable, 1); // byte 128 0x30: 50 and 100 GHz
  ASSERT_EQ(m.initResult, 0);
  tcv_tunable_t tunable{};
  ASSERT_EQ(tcv_ext_get_tunable(m.handle, &tunable), 0);
  ASSERT_EQ(tunable.grid_count, 2U);
  EXPECT_EQ(tunable.grids[0].spacing_ghz, 50.0);
  EXPECT_NEAR(tunable.grids[0].low_thz, 191.1, 1e-9);  // channel -40
  EXPECT_NEAR(tunable.grids[0].high_thz, 196.1, 1e-9); // channel 60
  EXPECT_EQ(tunable.grids[1].spacing_ghz, 100.0);
  EXPECT_NEAR(tunable.grids[1].low_thz, 191.1, 1e-9);  // channel -20
  EXPECT_NEAR(tunable.grids[1].high_thz, 196.1, 1e-9); // channel 30
}

} // namespace
} // namespace tcvtest
