// The PHY of 1000BASE-T SFPs: register sequences, two-byte transfers, and a
// reset poll that ends however the PHY behaves.
#include <gtest/gtest.h>

#include <numeric>

#include "copper_phy.h"
#include "support.h"

namespace tcvtest {
namespace {

// Bus address the PHY answers on; every transaction logged during these tests is expected to go to
// it.
constexpr uint8_t kPhy = 0x56;

// One 16-bit PHY register access; reads carry value 0 so that two reads of the same register
// compare equal.
struct Access {
  bool write;
  uint8_t reg;
  uint16_t value; // written value; reads leave 0
  bool operator==(const Access& o) const {
    return write == o.write && reg == o.reg && value == o.value;
  }
};

std::ostream& operator<<(std::ostream& os, const Access& a) {
  return os << (a.write ? "write " : "read ") << int(a.reg) << " 0x" << std::hex << a.value;
}

// Turns the bus log into register accesses while checking each is a two-byte transfer to kPhy;
// written bytes 0x91, 0x40 become 0x9140.
std::vector<Access> phyAccesses(const FakeBus& bus) {
  std::vector<Access> accesses;
  for (const Transaction& t : bus.log) {
    EXPECT_EQ(t.device, kPhy);
    EXPECT_EQ(t.length, 2U) << "one register per transfer, MSB first";
    const uint16_t value = t.write ? static_cast<uint16_t>(t.data[0] << 8 | t.data[1]) : 0;
    accesses.push_back({t.write, t.reg, value});
  }
  return accesses;
}

// Register 27 is read and rewritten with 0x8484, page 0 is selected through register 22, then
// register 0 is rewritten with reset bit 15 set and polled until that bit clears.
TEST(CopperPhy, InitSelectsSgmiiAndResetsUntilDone) {
  OpenModule m(sfp1000BaseT);
  ASSERT_EQ(m.initResult, 0);
  m.bus.clearLog();
  // The first two polls still see the reset bit, so the third ends the loop: three poll reads and
  // three waits.
  m.bus.resetBusyReads = 2;
  ASSERT_EQ(sfft_phy_init(m.handle), 0);
  const std::vector<Access> expected = {
      {false, 27, 0},     {true, 27, 0x8484}, // hardware mode: SGMII without clock, copper
      {true, 22, 0x0000},                     // page 0
      {false, 0, 0},      {true, 0, 0x9140},  // soft reset, auto-negotiation kept on
      {false, 0, 0},      {false, 0, 0},      {false, 0, 0},
  };
  EXPECT_EQ(phyAccesses(m.bus), expected);
  EXPECT_EQ(m.sleeps.size(), 3U) << "one wait before each poll";
  // Init returns only once the reset bit has cleared.
  EXPECT_EQ(m.bus.phy[0] & 0x8000, 0);
}

// 0x0160 becomes 0x0360, so only bit 9 (0x0200) is added and the other energy-detect bits are
// kept; the same reset follows.
TEST(CopperPhy, SleepModeSetsEnergyDetectWithPulsesThenResets) {
  OpenModule m(sfp1000BaseT);
  ASSERT_EQ(m.initResult, 0);
  m.bus.phy[16] = 0x0160; // energy detect: sense only
  m.bus.clearLog();
  ASSERT_EQ(sfft_copper_sfp_enable_sleep(m.handle), 0);
  const std::vector<Access> expected = {
      {false, 16, 0}, {true, 16, 0x0360}, {false, 0, 0}, {true, 0, 0x9140}, {false, 0, 0},
  };
  EXPECT_EQ(phyAccesses(m.bus), expected);
}

// However long the PHY stays in reset, both commands stop after haltcv::tcv::kResetPolls waits,
// 600 ms at most in total, and return -ETIMEDOUT.
TEST(CopperPhy, AResetThatNeverEndsIsGivenUpInBoundedTime) {
  for (auto command : {sfft_phy_init, sfft_copper_sfp_enable_sleep}) {
    OpenModule m(sfp1000BaseT);
    // Far more busy reads than any poll limit, so only the limit can end the loop.
    m.bus.resetBusyReads = 1 << 20;
    EXPECT_EQ(command(m.handle), -ETIMEDOUT);
    EXPECT_EQ(m.sleeps.size(), static_cast<size_t>(haltcv::tcv::kResetPolls));
    const milliseconds waited = std::accumulate(m.sleeps.begin(), m.sleeps.end(), milliseconds(0));
    EXPECT_LE(waited, milliseconds(600));
  }
}

// `answered` transfers succeed and the next one fails; answered + 1 transfers means the failed
// transfer is the last one, for each failure point from the first read of register 27 to the first
// poll.
TEST(CopperPhy, ABusFailureStopsTheSequence) {
  for (size_t answered = 0; answered < 5; ++answered) {
    SCOPED_TRACE(answered);
    OpenModule m(sfp1000BaseT);
    m.bus.clearLog();
    m.bus.failAfter(answered);
    EXPECT_NE(sfft_phy_init(m.handle), 0);
    EXPECT_EQ(m.bus.count(), answered + 1) << "nothing after the failed transfer";
  }
}

// Every other module type must refuse both commands before any bus transaction.
TEST(CopperPhy, OnlyGigabitCopperSfpsHaveThePhy) {
  const std::pair<const char*, void (*)(FakeBus&)> others[] = {{"optical SFP", sfp10gLr},
                                                               {"direct attach", sfpDirectAttach},
                                                               {"QSFP", qsfp28Sr4},
                                                               {"CMIS copper", cmisDirectAttach}};
  for (const auto& [name, build] : others) {
    SCOPED_TRACE(name);
    OpenModule m(build);
    m.bus.clearLog();
    EXPECT_NE(sfft_phy_init(m.handle), 0);
    EXPECT_NE(sfft_copper_sfp_enable_sleep(m.handle), 0);
    EXPECT_EQ(m.bus.count(), 0U);
  }
  // 10GBASE-T SFP+ modules speak clause 45 and are left alone.
  OpenModule m(sfp1000BaseT);
  // A0h byte 36 is set to 0x16 and the checksum over 0..62 into 63 is redone before re-init, so
  // the module is still accepted and only its PHY commands are refused.
  Image(m.bus, kA0, 0).byte(36, 0x16).checksum(0, 62, 63);
  ASSERT_EQ(tcv_init(m.handle, 0), 0);
  m.bus.clearLog();
  EXPECT_NE(sfft_phy_init(m.handle), 0);
  EXPECT_EQ(m.bus.count(), 0U);
}

} // namespace
} // namespace tcvtest
