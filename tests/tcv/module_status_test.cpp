// Where the module itself stands: the CMIS module and data-path states with
// what holds a data path back, and the SFF-8636 initialisation flags, the
// one-shot ones as seen since the module came without taking the monitor
// flags that share their byte.
#include <gtest/gtest.h>

#include <cerrno>

#include "haltcv/cmis_codes.h"
#include "haltcv/tcv/flags.h"
#include "haltcv/tcv/module_status.h"
#include "support.h"

namespace tcvtest {
namespace {

namespace dp = haltcv::cmis::data_path_state;

TEST(ModuleStatus, CmisStatesDeinitBitsAndLowPowerRequest) {
  OpenModule m(qsfpDdTunable);
  ASSERT_EQ(m.initResult, 0);
  m.bus.at(kA0, kLower, 3) = 0x06; // bits 3-1: 3 ModuleReady; bit 0 IntL asserted
  m.bus.at(kA0, 0x11, 128) = 0x44; // lanes 1, 2 DPActivated
  m.bus.at(kA0, 0x11, 129) = 0x34; // lane 3 DPActivated, lane 4 DPDeinit
  m.bus.at(kA0, 0x11, 130) = 0x17; // lane 5 DPInitialized, lane 6 DPDeactivated
  m.bus.at(kA0, 0x11, 131) = 0x11;
  m.bus.at(kA0, 0x10, 128) = 0x08;  // DPDeinit lane 4
  m.bus.at(kA0, kLower, 26) = 0x50; // LowPwrAllowRequestHW, LowPwrRequestSW
  tcv_module_status_t status{};
  ASSERT_EQ(tcv_ext_read_module_status(m.handle, &status), 0);
  EXPECT_TRUE(status.cmis);
  EXPECT_EQ(status.module_state, haltcv::cmis::module_state::kReady);
  ASSERT_EQ(status.lanes, 8);
  const uint8_t states[8] = {dp::kActivated,   dp::kActivated,   dp::kActivated,
                             dp::kDeinit,      dp::kInitialized, dp::kDeactivated,
                             dp::kDeactivated, dp::kDeactivated};
  for (unsigned lane = 0; lane < 8; ++lane)
    EXPECT_EQ(status.data_path_state[lane], states[lane]) << "lane " << lane + 1;
  EXPECT_EQ(status.data_path_deinit, 0x08);
  EXPECT_TRUE(status.low_power_request_sw);
  EXPECT_TRUE(status.low_power_allow_request_hw);

  m.bus.at(kA0, kLower, 26) = 0x00;
  m.now += milliseconds(100);
  ASSERT_EQ(tcv_ext_read_module_status(m.handle, &status), 0);
  EXPECT_FALSE(status.low_power_request_sw);
  EXPECT_FALSE(status.low_power_allow_request_hw);
}

TEST(ModuleStatus, Sff8636InitialisationFlagsSinceInsertionLeavingTheMonitorFlags) {
  OpenModule m(qsfp28Sr4, 1);
  ASSERT_EQ(m.initResult, 0);
  m.bus.at(kA0, kLower, 6) = 0x81; // temperature high alarm, initialization complete
  tcv_module_status_t status{};
  ASSERT_EQ(tcv_ext_read_module_status(m.handle, &status), 0);
  EXPECT_FALSE(status.cmis);
  EXPECT_FALSE(status.data_not_ready);
  EXPECT_TRUE(status.init_complete);
  EXPECT_FALSE(status.tc_ready);
  EXPECT_EQ(m.bus.at(kA0, kLower, 6), 0) << "read, so cleared in the module";

  tcv_monitor_flags_t flags{};
  ASSERT_EQ(tcv_ext_read_monitor_flags(m.handle, &flags), 0);
  EXPECT_EQ(flags.flags[0][TCV_MONITOR_TEMPERATURE], TCV_FLAG_HIGH_ALARM)
      << "the status read left it for the flags";

  // One-shot: the module never sets it again, but it was seen.
  m.bus.at(kA0, kLower, 2) = 0x01; // Data_Not_Ready
  ASSERT_EQ(tcv_ext_read_module_status(m.handle, &status), 0);
  EXPECT_TRUE(status.init_complete);
  EXPECT_TRUE(status.data_not_ready);
}

TEST(ModuleStatus, RefusalsAndBusFaults) {
  EXPECT_EQ(tcv_ext_read_module_status(nullptr, nullptr), -ENODEV);
  OpenModule cmis(qsfpDdTunable);
  EXPECT_EQ(tcv_ext_read_module_status(cmis.handle, nullptr), -EINVAL);
  tcv_module_status_t status{};
  status.module_state = 0xEE;
  cmis.bus.absent = true;
  EXPECT_EQ(tcv_ext_read_module_status(cmis.handle, &status), -EIO);
  EXPECT_EQ(status.module_state, 0xEE) << "written only on success";
  OpenModule sfp(sfp10gLr);
  EXPECT_EQ(tcv_ext_read_module_status(sfp.handle, &status), -ENOTSUP);
}

} // namespace
} // namespace tcvtest
