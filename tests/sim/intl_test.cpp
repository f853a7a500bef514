// IntL: asserted while a latched flag of the module is unread (and, on
// SFF-8636 modules, while Data_Not_Ready is set), released when the flags are
// read clear. The memory's status bit and the cage's flags byte say the same,
// and the chassis answers it by i2c path.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hal_tcv_platform.h"
#include "sim_support.h"

namespace simtest {
namespace {

/// Reads every latched flag of the module, as a host serving IntL does.
void readAllFlags(Module& module) {
  if (module.standard() == MemoryStandard::Sff8636) {
    readBytes(module, kModuleAddress, 3, 12);
    return;
  }
  readBytes(module, kModuleAddress, 8, 5);
  selectPage(module, 0x11);
  readBytes(module, kModuleAddress, 134, 20);
  selectPage(module, 0x12);
  readBytes(module, kModuleAddress, 231, 8);
}

/// IntL as the memory shows it: SFF-8636 byte 2 bit 1 is the pin's level (low
/// while asserted), CMIS byte 3 bit 0 reads 1 while it is deasserted.
bool assertedInMemory(Module& module) {
  if (module.standard() == MemoryStandard::Sff8636)
    return (readByte(module, 2) & 0x02) == 0;
  return (readByte(module, 3) & 0x01) == 0;
}

struct FlagCase {
  const char* what;
  const char* profile;
  std::function<void(Module&, bool)> condition;
};

const FlagCase kFlagCases[] = {
    {"SFF-8636 RX LOS lane 2", "100gbase-lr4-qsfp28",
     [](Module& m, bool on) {
       m.setLaneConditions(1, {false, on, false});
     }},
    {"SFF-8636 TX fault lane 1", "40gbase-lr4-qsfp-plus",
     [](Module& m, bool on) {
       m.setLaneConditions(0, {on, false, false});
     }},
    {"SFF-8636 temperature alarm", "40gbase-lr4-qsfp-plus",
     [](Module& m, bool on) { m.setTemperature(on ? 80.0 : 44.0); }},
    {"CMIS RX LOS lane 3", "100g-dwdm-tunable-qsfp-dd",
     [](Module& m, bool on) {
       m.setLaneConditions(2, {false, on, false});
     }},
    {"CMIS temperature alarm", "100g-dwdm-tunable-qsfp-dd",
     [](Module& m, bool on) { m.setTemperature(on ? 85.0 : 51.0); }},
};

TEST(IntL, LatchedFlagHoldsItUntilReadClear) {
  for (const FlagCase& c : kFlagCases) {
    SCOPED_TRACE(c.what);
    auto module = makeModule(c.profile);
    readAllFlags(*module);
    EXPECT_EQ(module->intL(), false);
    EXPECT_FALSE(assertedInMemory(*module));

    c.condition(*module, true);
    c.condition(*module, false); // gone before anyone looked
    EXPECT_EQ(module->intL(), true) << "the event is latched";
    EXPECT_TRUE(assertedInMemory(*module)) << "and reading the status does not clear it";
    readAllFlags(*module);
    EXPECT_EQ(module->intL(), false);
    EXPECT_FALSE(assertedInMemory(*module));
  }
}

// A real module captured with flags latched (RX LOS and CDR LOL, RX power low
// alarm and warning on all four lanes; no threshold page): plugged as a dump,
// its flags read as captured, IntL asserted, until a host reads them, and
// nothing else raises one.
TEST(IntL, ADumpKeepsTheFlagsItWasCapturedWith) {
  auto module = createModule(loadDump(std::filesystem::path(REAL_IMAGES_DIR) /
                                      "onl_innolight_tr_vc13t_n00_100g_psm4.hex"));
  module->advance(std::chrono::seconds(5));
  EXPECT_EQ(module->intL(), true);
  EXPECT_TRUE(assertedInMemory(*module));
  const std::vector<uint8_t> captured = {0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00,
                                         0x55, 0x55, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(readBytes(*module, kModuleAddress, 3, 12), captured) << "lower bytes 3-14";
  EXPECT_EQ(module->intL(), false);
  EXPECT_EQ(readBytes(*module, kModuleAddress, 3, 12), std::vector<uint8_t>(12, 0));
}

TEST(IntL, ConditionThatLastsKeepsItAsserted) {
  for (const FlagCase& c : kFlagCases) {
    SCOPED_TRACE(c.what);
    auto module = makeModule(c.profile);
    c.condition(*module, true);
    readAllFlags(*module);
    EXPECT_EQ(module->intL(), true) << "the flag latched again at once";
    c.condition(*module, false);
    readAllFlags(*module);
    EXPECT_EQ(module->intL(), false);
  }
}

TEST(IntL, Sff8636DataNotReadyAssertsIt) {
  auto module = makeModule("40gbase-lr4-qsfp-plus");
  readAllFlags(*module);
  module->holdDataNotReady(milliseconds(300));
  EXPECT_EQ(module->intL(), true);
  EXPECT_TRUE(assertedInMemory(*module));
  readAllFlags(*module);
  EXPECT_EQ(module->intL(), true) << "not a flag that reading clears";
  module->advance(milliseconds(300));
  EXPECT_EQ(module->intL(), false);
}

// Transitions on the clock latch their flags without any read in between.
TEST(IntL, CmisStateChangesOnTheClockAssertIt) {
  auto module = makeModule("100g-dwdm-tunable-qsfp-dd");
  EXPECT_EQ(module->intL(), true) << "ModuleStateChanged on the way to ModuleLowPwr";
  readAllFlags(*module);
  EXPECT_EQ(module->intL(), false);
  module->setLpModePin(false); // ModulePwrUp: no flag
  EXPECT_EQ(module->intL(), false);
  module->advance(milliseconds(1000));
  ASSERT_EQ(module->moduleState(), ModuleState::Ready);
  EXPECT_EQ(module->intL(), true) << "ModuleStateChanged on reaching ModuleReady";
}

TEST(IntL, SfpsHaveNone) {
  auto module = makeModule("10gbase-lr-sfp-plus");
  module->setLaneConditions(0, {true, true, false});
  EXPECT_FALSE(module->intL().has_value());
}

TEST(IntL, TheCageAnswersItByPathAndInItsFlags) {
  Chassis& chassis = processChassis();
  chassis.clear();
  const CageId sfp = chassis.addCage({"cpld", 0, "/dev/i2c-1"});
  const CageId qsfp = chassis.addCage({"cpld", 1, "/dev/i2c-2"});
  std::string device = "cpld";
  const auto flags = [&](uint32_t index) { return UpdateTcvStatus(&device, index); };

  EXPECT_FALSE(chassis.intL("/dev/i2c-2").has_value()) << "empty cage";
  EXPECT_FALSE(chassis.intL("/dev/i2c-9").has_value()) << "no such path";
  EXPECT_FALSE(chassis.intL(nullptr).has_value());
  chassis.plug(sfp, "10gbase-lr-sfp-plus");
  chassis.plug(qsfp, "100gbase-lr4-qsfp28");
  EXPECT_FALSE(chassis.intL("/dev/i2c-1").has_value()) << "an SFP";
  EXPECT_EQ(flags(0) & TCV_STATUS_INTL, 0);

  chassis.withModule(qsfp, [](Module& m) { m.setLaneConditions(0, {false, true, false}); });
  chassis.withModule(qsfp, [](Module& m) { m.setLaneConditions(0, {}); });
  EXPECT_EQ(chassis.intL("/dev/i2c-2"), true);
  EXPECT_EQ(flags(1) & TCV_STATUS_INTL, TCV_STATUS_INTL);
  uint8_t latched[12];
  ASSERT_EQ(I2cReadCb("/dev/i2c-2", 0x50, 3, latched, sizeof latched), 0);
  EXPECT_EQ(chassis.intL("/dev/i2c-2"), false);
  EXPECT_EQ(flags(1) & TCV_STATUS_INTL, 0);
  chassis.clear();
}

TEST(IntL, AKeyFoundOnceAnswersLikeThePathUntilTheCagesAreRebuilt) {
  Chassis& chassis = processChassis();
  chassis.clear();
  chassis.addCage({"cpld", 0, "/dev/i2c-1"});
  const CageId qsfp = chassis.addCage({"cpld", 1, "/dev/i2c-2"});
  EXPECT_FALSE(chassis.intLKey("/dev/i2c-9").has_value());
  EXPECT_FALSE(chassis.intLKey(nullptr).has_value());
  const std::optional<uint64_t> key = chassis.intLKey("/dev/i2c-2");
  ASSERT_TRUE(key.has_value());
  EXPECT_FALSE(chassis.intLAt(*key).has_value()) << "empty cage";

  chassis.plug(qsfp, "100gbase-lr4-qsfp28");
  chassis.withModule(qsfp, [](Module& m) { m.setLaneConditions(0, {false, true, false}); });
  EXPECT_EQ(chassis.intLAt(*key), true);
  EXPECT_EQ(chassis.intLAt(*key), chassis.intL("/dev/i2c-2"));

  chassis.clear(); // the same path, another cage
  chassis.addCage({"cpld", 1, "/dev/i2c-2"});
  chassis.plug(0, "100gbase-lr4-qsfp28");
  EXPECT_FALSE(chassis.intLAt(*key).has_value()) << "a key of the cages before";
  EXPECT_FALSE(chassis.intLAt(*key + 5).has_value());
  EXPECT_TRUE(chassis.intLAt(*chassis.intLKey("/dev/i2c-2")).has_value());
  chassis.clear();
}

} // namespace
} // namespace simtest
