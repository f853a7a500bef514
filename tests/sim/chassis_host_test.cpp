// The host functions a program links from haltcv_simhost, routed into the
// process-wide chassis by control device and index, and by i2c path.
#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "hal_tcv_platform.h"
#include "sim_support.h"

namespace simtest {
namespace {

// Each test starts from a cleared process-wide chassis holding two sfp_cpld cages (indexes 0 and
// 1) and one qsfp_cpld cage, each bound to its own i2c path. TearDown clears the chassis again, so
// no module outlives the test.
class HostFunctions : public ::testing::Test {
protected:
  void SetUp() override {
    chassis.clear();
    sfp0 = chassis.addCage({"sfp_cpld", 0, "/dev/i2c-10"});
    sfp1 = chassis.addCage({"sfp_cpld", 1, "/dev/i2c-11"});
    qsfp = chassis.addCage({"qsfp_cpld", 0, "/dev/i2c-20"});
  }
  void TearDown() override { chassis.clear(); }

  // The host function takes the control device name through a std::string pointer.
  uint8_t status(const char* name, uint32_t index) {
    std::string device = name;
    return UpdateTcvStatus(&device, index);
  }
  // If the read is refused, the failure names the path and the function returns 0 from its initial
  // value.
  uint8_t identifierAt(const char* path) {
    uint8_t id = 0;
    EXPECT_EQ(I2cReadCb(path, 0x50, 0, &id, 1), 0) << path;
    return id;
  }

  Chassis& chassis = processChassis();
  CageId sfp0{}, sfp1{}, qsfp{};
};

TEST_F(HostFunctions, RouteByControlDeviceAndByPath) {
  chassis.plug(sfp1, "10gbase-lr-sfp-plus");
  chassis.plug(qsfp, "100g-dwdm-tunable-qsfp-dd");
  // The first poll after a plug carries the presence-changed bit. Polling once here consumes it,
  // so the checks below compare steady status.
  status("sfp_cpld", 1);
  status("qsfp_cpld", 0);

  EXPECT_EQ(status("sfp_cpld", 0), 0);
  EXPECT_EQ(status("sfp_cpld", 1), TCV_STATUS_PRESENT);
  // A CMIS module comes up with ModuleStateChanged latched, hence IntL.
  EXPECT_EQ(status("qsfp_cpld", 0), TCV_STATUS_PRESENT | TCV_STATUS_INTL);
  EXPECT_EQ(identifierAt("/dev/i2c-11"), 0x03);
  EXPECT_EQ(identifierAt("/dev/i2c-20"), 0x18);

  uint8_t byte = 0;
  // A known path with an empty cage gives -ENXIO, while an unknown or null path gives -ENODEV. An
  // unknown or null device reads status 0, but TxDis and LpMode refuse it with -ENODEV.
  EXPECT_EQ(I2cReadCb("/dev/i2c-10", 0x50, 0, &byte, 1), -ENXIO) << "empty cage";
  EXPECT_EQ(I2cReadCb("/dev/i2c-99", 0x50, 0, &byte, 1), -ENODEV);
  EXPECT_EQ(I2cWriteCb(nullptr, 0x50, 0, &byte, 1), -ENODEV);
  std::string unknown = "nowhere";
  EXPECT_EQ(UpdateTcvStatus(&unknown, 0), 0);
  EXPECT_EQ(TxDis(&unknown, 0, true), -ENODEV);
  EXPECT_EQ(LpMode(&unknown, 0, 1), -ENODEV);
  EXPECT_EQ(UpdateTcvStatus(nullptr, 0), 0);
}

// Each case reruns SetUp for empty cages, changes cage sfp0, then polls. The change bit shows only
// on the first poll. A plug followed by an unplug reports a change with no presence, and two plugs
// between polls report a single change.
TEST_F(HostFunctions, PresenceChangedIsReportedOnceAfterEachChange) {
  constexpr uint8_t P = TCV_STATUS_PRESENT, C = TCV_STATUS_PRESENCE_CHANGED;
  const struct {
    const char* what;
    std::function<void(Chassis&, CageId)> change;
    std::vector<uint8_t> polls;
  } cases[] = {
      {"insertion", [](Chassis& c, CageId id) { c.plug(id, "1000base-lx-sfp"); }, {P | C, P, P}},
      {"removal",
       [](Chassis& c, CageId id) {
         c.plug(id, "1000base-lx-sfp");
         c.unplug(id);
       },
       {C, 0}},
      {"swap between two polls",
       [](Chassis& c, CageId id) {
         c.plug(id, "1000base-lx-sfp");
         c.plug(id, "external-cal-sfp");
       },
       {P | C, P}},
      {"nothing", [](Chassis&, CageId) {}, {0, 0}},
      {"unplugging an empty cage", [](Chassis& c, CageId id) { c.unplug(id); }, {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    c.change(chassis, sfp0);
    for (std::size_t poll = 0; poll < c.polls.size(); ++poll)
      EXPECT_EQ(status("sfp_cpld", 0), c.polls[poll]) << "poll " << poll;
    EXPECT_EQ(status("sfp_cpld", 1), 0) << "the neighbour saw nothing";
  }
}

TEST_F(HostFunctions, SingleLaneModulesReportFaultAndLosThroughTheCage) {
  chassis.plug(sfp0, "10gbase-lr-sfp-plus");
  chassis.plug(qsfp, "100gbase-lr4-qsfp28");
  const LaneConditions faulty{true, true, false};
  chassis.withModule(sfp0, [&](Module& m) { m.setLaneConditions(0, faulty); });
  chassis.withModule(qsfp, [&](Module& m) { m.setLaneConditions(0, faulty); });
  // The presence-changed bit is masked out because these are the first polls since insertion.
  EXPECT_EQ(status("sfp_cpld", 0) & ~TCV_STATUS_PRESENCE_CHANGED,
            TCV_STATUS_PRESENT | TCV_STATUS_TX_FAULT | TCV_STATUS_RX_LOS);
  EXPECT_EQ(status("qsfp_cpld", 0) & ~TCV_STATUS_PRESENCE_CHANGED,
            TCV_STATUS_PRESENT | TCV_STATUS_INTL)
      << "a four-lane module raises IntL instead";
  uint8_t latched[2];
  ASSERT_EQ(I2cReadCb("/dev/i2c-20", 0x50, 3, latched, 2), 0);
  EXPECT_EQ(latched[0] & 0x01, 0x01) << "lane 1 RX LOS in byte 3";
  EXPECT_EQ(latched[1] & 0x01, 0x01) << "lane 1 TX fault in byte 4";
}

TEST_F(HostFunctions, TxDisableReachesTheModule) {
  chassis.plug(sfp0, "10gbase-lr-sfp-plus");
  std::string device = "sfp_cpld";
  uint8_t status_byte = 0, power[2];
  EXPECT_EQ(TxDis(&device, 0, true), 0);
  EXPECT_TRUE(chassis.txDisableAsserted(sfp0));
  // The effects are read back through the i2c path as a host would see them, not only from the
  // cage pin.
  ASSERT_EQ(I2cReadCb("/dev/i2c-10", 0x51, 110, &status_byte, 1), 0);
  EXPECT_EQ(status_byte & 0x80, 0x80) << "TX_DISABLE state";
  ASSERT_EQ(I2cReadCb("/dev/i2c-10", 0x51, 102, power, 2), 0);
  EXPECT_EQ(power[0] | power[1], 0) << "no light";
  EXPECT_EQ(TxDis(&device, 0, false), 0);
  ASSERT_EQ(I2cReadCb("/dev/i2c-10", 0x51, 102, power, 2), 0);
  EXPECT_NE(power[0] | power[1], 0);
}

// LpMode on an empty cage succeeds and its value is kept by the cage. The module plugged
// afterwards therefore starts released: it is in PwrUp at once and Ready after 1000 ms. Asserting
// LPMode then brings it to LowPwr within another 1000 ms.
TEST_F(HostFunctions, LpModeDrivesCmisStatesAndHoldsAcrossInsertion) {
  std::string device = "qsfp_cpld";
  EXPECT_EQ(LpMode(&device, 0, 0), 0) << "on an empty cage";
  chassis.plug(qsfp, "100g-dwdm-tunable-qsfp-dd");
  auto state = [&] {
    uint8_t byte = 0;
    EXPECT_EQ(I2cReadCb("/dev/i2c-20", 0x50, 3, &byte, 1), 0);
    // The module state is bits 3-1 of lower byte 3.
    return static_cast<ModuleState>((byte >> 1) & 7);
  };
  EXPECT_EQ(state(), ModuleState::PwrUp) << "released before insertion";
  chassis.advance(milliseconds(1000));
  EXPECT_EQ(state(), ModuleState::Ready);
  EXPECT_EQ(LpMode(&device, 0, 1), 0);
  EXPECT_TRUE(chassis.lpModeAsserted(qsfp));
  chassis.advance(milliseconds(1000));
  EXPECT_EQ(state(), ModuleState::LowPwr);
}

// Adding a cage fails if either its device/index pair or its path is already taken. withModule on
// an empty cage throws logic_error.
TEST_F(HostFunctions, CageNamesAndPathsAreUnique) {
  EXPECT_THROW(chassis.addCage({"sfp_cpld", 0, "/dev/i2c-30"}), std::invalid_argument);
  EXPECT_THROW(chassis.addCage({"sfp_cpld", 2, "/dev/i2c-10"}), std::invalid_argument);
  EXPECT_EQ(chassis.findCage("qsfp_cpld", 0), qsfp);
  EXPECT_EQ(chassis.findCageByPath("/dev/i2c-11"), sfp1);
  EXPECT_FALSE(chassis.findCage("qsfp_cpld", 1));
  EXPECT_THROW(chassis.withModule(sfp0, [](Module&) {}), std::logic_error);
}

} // namespace
} // namespace simtest
