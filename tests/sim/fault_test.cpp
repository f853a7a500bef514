// Injected faults: bus errors at a seeded rate, silent modules, modules stuck
// in power-up or failed, data-not-ready windows and corrupted checksums.
#include <algorithm>
#include <cerrno>

#include <gtest/gtest.h>

#include "sim_support.h"

namespace simtest {
namespace {

// The fixture plugs one SFP into a cage on /dev/i2c-1. `failures(n)` makes n one-byte reads of A0h
// byte 0 and records which ones returned nonzero, giving a pattern that can be compared between
// seeds.
class BusErrors : public ::testing::Test {
protected:
  void SetUp() override {
    cage = chassis.addCage({"sfp_cpld", 0, "/dev/i2c-1"});
    chassis.plug(cage, "1000base-lx-sfp");
  }
  std::vector<bool> failures(int reads) {
    std::vector<bool> failed;
    uint8_t byte;
    for (int i = 0; i < reads; ++i)
      failed.push_back(chassis.i2cRead("/dev/i2c-1", 0x50, 0, &byte, 1) != 0);
    return failed;
  }

  Chassis chassis;
  CageId cage{};
};

TEST_F(BusErrors, SameSeedSameFailures) {
  // Setting the same seed again restarts the same sequence, so the second 400 reads fail at the
  // same positions. A rate of 0.25 over 400 reads expects 100 failures, and the 60–140 bounds
  // leave room for chance.
  chassis.setI2cErrorRate(cage, 0.25, 7);
  const auto first = failures(400);
  chassis.setI2cErrorRate(cage, 0.25, 7);
  EXPECT_EQ(failures(400), first);
  chassis.setI2cErrorRate(cage, 0.25, 8);
  EXPECT_NE(failures(400), first);
  const auto count = std::count(first.begin(), first.end(), true);
  EXPECT_GT(count, 60);
  EXPECT_LT(count, 140);
}

TEST_F(BusErrors, RateZeroNeverFailsAndRateOneAlwaysDoes) {
  chassis.setI2cErrorRate(cage, 0.0);
  const auto none = failures(100);
  EXPECT_EQ(std::count(none.begin(), none.end(), true), 0);
  chassis.setI2cErrorRate(cage, 1.0);
  const auto all = failures(100);
  EXPECT_EQ(std::count(all.begin(), all.end(), true), 100);
  // A rate above 1 is refused rather than clamped.
  EXPECT_THROW(chassis.setI2cErrorRate(cage, 1.5), std::invalid_argument);
}

TEST_F(BusErrors, AFailedTransactionNeverReachesTheModule) {
  const CageId qsfp = chassis.addCage({"qsfp_cpld", 0, "/dev/i2c-2"});
  chassis.plug(qsfp, "100g-dwdm-tunable-qsfp-dd");
  chassis.setI2cErrorRate(qsfp, 1.0);
  // Bit 0 of byte 8 is a latched flag. The failed read must not clear it, so the first successful
  // read still sees it set.
  uint8_t flags = 0;
  EXPECT_EQ(chassis.i2cRead("/dev/i2c-2", 0x50, 8, &flags, 1), -EIO);
  chassis.setI2cErrorRate(qsfp, 0.0);
  ASSERT_EQ(chassis.i2cRead("/dev/i2c-2", 0x50, 8, &flags, 1), 0);
  EXPECT_EQ(flags & 0x01, 0x01) << "the latched flag was not consumed by the failed read";
}

TEST(ModuleFaults, UnresponsiveModuleAnswersNoAddress) {
  auto module = makeModule("1000base-t-copper-sfp");
  // Being unresponsive covers the PHY's address too, and both reads and writes get -ENXIO.
  // Clearing it brings the answers back.
  module->setUnresponsive(true);
  uint8_t bytes[2];
  EXPECT_EQ(module->read(kModuleAddress, 0, bytes, 1), -ENXIO);
  EXPECT_EQ(module->write(kModuleAddress, 127, bytes, 1), -ENXIO);
  EXPECT_EQ(module->read(kPhyAddress, 2, bytes, 2), -ENXIO);
  module->setUnresponsive(false);
  EXPECT_EQ(module->read(kModuleAddress, 0, bytes, 1), 0);
}

TEST(ModuleFaults, HeldInPwrUpUntilReleased) {
  auto module = makeModule("100g-dwdm-tunable-qsfp-dd");
  module->holdInPwrUp(true);
  module->setLpModePin(false);
  // However far virtual time runs, the hold keeps the module in PwrUp even though LPMode is
  // released. Bits 1 to 3 of byte 3 carry the state code, which is 2 here and 5 in Fault below.
  module->advance(milliseconds(60000));
  EXPECT_EQ(module->moduleState(), ModuleState::PwrUp);
  EXPECT_EQ((readByte(*module, 3) >> 1) & 7, 2);
  module->holdInPwrUp(false);
  // The power-up time already ran out during the hold, so releasing it moves the module straight
  // to Ready.
  EXPECT_EQ(module->moduleState(), ModuleState::Ready) << "power-up time long past";
}

TEST(ModuleFaults, FaultStateIsLeftOnlyByReset) {
  auto module = makeModule("100g-dwdm-tunable-qsfp-dd");
  module->setLpModePin(false);
  module->advance(milliseconds(6500));
  // Forcing a fault puts the given cause code, 0x20, into byte 41.
  module->forceFault(0x20);
  EXPECT_EQ((readByte(*module, 3) >> 1) & 7, 5);
  EXPECT_EQ(readByte(*module, 41), 0x20);
  module->advance(milliseconds(1000));
  EXPECT_EQ(module->dataPathState(0), DataPathState::Deactivated) << "data paths shut down";
  // Neither toggling LPMode nor more virtual time leaves Fault. Only reset() does, and it also
  // clears the cause code in byte 41.
  module->setLpModePin(true);
  module->setLpModePin(false);
  module->advance(milliseconds(5000));
  EXPECT_EQ(module->moduleState(), ModuleState::Fault);
  module->reset();
  EXPECT_EQ(module->moduleState(), ModuleState::PwrUp) << "LPMode is still released";
  EXPECT_EQ(readByte(*module, 41), 0x00);
  // forceFault is refused with std::logic_error for the QSFP+ profile.
  EXPECT_THROW(makeModule("40gbase-lr4-qsfp-plus")->forceFault(1), std::logic_error);
}

// Each case names a profile and the address and register whose bit 0 is the data-not-ready flag. A
// hold of 300 ms keeps the flag set at 299 ms and clears it at exactly 300 ms.
TEST(ModuleFaults, DataNotReadyForAWindowOfVirtualTime) {
  const struct {
    const char* profile;
    uint8_t device;
    uint8_t reg;
  } cases[] = {
      {"40gbase-lr4-qsfp-plus", kModuleAddress, 2},
      {"10gbase-lr-sfp-plus", kDiagnosticsAddress, 110},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    auto module = makeModule(c.profile);
    EXPECT_EQ(readByte(*module, c.reg, c.device) & 0x01, 0);
    module->holdDataNotReady(milliseconds(300));
    EXPECT_EQ(readByte(*module, c.reg, c.device) & 0x01, 1);
    module->advance(milliseconds(299));
    EXPECT_EQ(readByte(*module, c.reg, c.device) & 0x01, 1);
    module->advance(milliseconds(1));
    EXPECT_EQ(readByte(*module, c.reg, c.device) & 0x01, 0);

    // Setting data_ready_time in a copy of the shipped definition makes a newly created module
    // raise the same flag until that time has passed.
    ModuleDefinition slow = shippedDefinition(c.profile);
    slow.data_ready_time = milliseconds(50);
    auto fresh = createModule(slow);
    EXPECT_EQ(readByte(*fresh, c.reg, c.device) & 0x01, 1) << "right after insertion";
    fresh->advance(milliseconds(50));
    EXPECT_EQ(readByte(*fresh, c.reg, c.device) & 0x01, 0);
  }
}

// checksumsOf must list exactly the checksums each image carries, in this order. In each round one
// checksum is corrupted and the module is reset; afterwards only that checksum may be invalid,
// because reset does not recompute it.
TEST(ModuleFaults, CorruptedChecksumsStayCorruptAcrossReset) {
  const struct {
    const char* profile;
    std::vector<Checksum> present;
  } cases[] = {
      {"10gbase-lr-sfp-plus", {Checksum::Base, Checksum::Extended, Checksum::Diagnostics}},
      {"no-diagnostics-sfp", {Checksum::Base, Checksum::Extended}},
      {"100gbase-lr4-qsfp28", {Checksum::Base, Checksum::Extended}},
      {"100g-dwdm-tunable-qsfp-dd", {Checksum::Base, Checksum::Advertising}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    EXPECT_EQ(checksumsOf(shippedDefinition(c.profile).image), c.present);
    for (Checksum checksum : c.present) {
      auto module = makeModule(c.profile);
      module->corruptChecksum(checksum);
      module->reset();
      for (Checksum other : c.present)
        EXPECT_EQ(checksumState(module->image(), other)->valid(), other != checksum)
            << toString(checksum) << " corrupted, " << toString(other) << " checked";
    }
    // The requested checksum is one the profile lacks: Advertising for the three-checksum SFP,
    // Diagnostics for the others. Each is refused with std::invalid_argument.
    EXPECT_THROW(makeModule(c.profile)->corruptChecksum(
                     c.present.size() == 3 ? Checksum::Advertising : Checksum::Diagnostics),
                 std::invalid_argument);
  }
}

} // namespace
} // namespace simtest
