// DWDM configuration through the public interface, from the host's
// configuration to the module settling, with the poll driving the machine.
#include <gmock/gmock.h>

#include "hal_fixture.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

constexpr const char* kCage = "qsfp-ctrl#2";
constexpr const char* kModule = "/dev/i2c-20";
constexpr uint8_t kPresent = TCV_STATUS_PRESENT;
constexpr uint8_t kArrived = TCV_STATUS_PRESENT | TCV_STATUS_PRESENCE_CHANGED;
constexpr uint8_t kLeft = TCV_STATUS_PRESENCE_CHANGED;

class DwdmRoadTest : public HalTest {
protected:
  void SetUp() override {
    HalTest::SetUp();
    port_ = insert(hundred_gig_card());
    module().identifier = 0x18;
    module().module_states = {1};
    module().datapath_states = {4};
    forget_calls();
  }

  doubles::Module& module() { return platform().modules[kModule]; }
  std::vector<std::pair<limid_t, Transceiver_status_t>> poll() {
    return hal_->UpdateTcvStatusAll(false);
  }
  void module_arrives() {
    platform().cage_flag_queue[kCage].push_back(kArrived);
    platform().cage_flags[kCage] = kPresent;
  }
  void module_leaves() {
    platform().cage_flag_queue[kCage].push_back(kLeft);
    platform().cage_flags[kCage] = 0;
  }
  void send(Dwdm_config_t config) { hal_->setDwdmConfig(port_->limid_, config); }
  TcvInitFsmSt_t state() const { return port_->init_fsm_->state_; }
  std::vector<std::string> writes() {
    return doubles::calls_starting_with({"tcv_set_dwdm", "LpMode"});
  }

  TransceiverPort* port_ = nullptr;
};

TEST_F(DwdmRoadTest, ModulePluggedIntoACageWhoseConfigurationWasSent) {
  // The host has already sent the configuration; the empty cage stays in low power.
  send({GRID_100GHz, 12.0f, 1.5f});
  EXPECT_EQ(state(), APPLY_LOW_POWER);
  poll(); // the empty cage is reported on the first poll
  forget_calls();

  // 1. Next poll: presence changed and present; nothing is open yet for the machine.
  module_arrives();
  // 3. The module reports ModuleLowPwr, then powers up and activates its data path.
  module().module_states = {1, 2, 3};
  module().datapath_states = {4};
  const auto changes = poll();

  // 2. The poll waits for the cage, opens the module with the multi-lane flag.
  EXPECT_THAT(
      doubles::calls_starting_with({"wait_ready", "tcv_create", "tcv_init"}),
      ElementsAre("wait_ready(qsfp-ctrl,2)", "tcv_create(/dev/i2c-20)", "tcv_init(/dev/i2c-20,1)"));
  // 3. init() writes grid and channel, then power, and the configuration is applied.
  EXPECT_THAT(writes(), ElementsAre("tcv_set_dwdm_channel(/dev/i2c-20,100,12.00)",
                                    "tcv_set_dwdm_tx_power(/dev/i2c-20,1.50)"));
  EXPECT_TRUE(port_->init_fsm_->config_.is_applied());
  EXPECT_EQ(state(), RELEASE_LOW_POWER);
  // 4. The host hears of the port.
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].first, port_->limid_);
  EXPECT_EQ(changes[0].second.presence, TCV_PRESENCE_PRESENT);

  // 5. Following polls release low power and wait for ModuleReady and DataPathActivated,
  //    without reporting the unchanged port.
  forget_calls();
  EXPECT_THAT(poll(), IsEmpty()); // ModulePwrUp
  EXPECT_EQ(state(), RELEASE_LOW_POWER);
  EXPECT_THAT(poll(), IsEmpty()); // ModuleReady, DataPathActivated
  EXPECT_EQ(state(), IDLE);
  EXPECT_THAT(writes(), ElementsAre("LpMode(qsfp-ctrl,2,0)", "LpMode(qsfp-ctrl,2,0)"));
}

TEST_F(DwdmRoadTest, ConfigurationSentAfterTheModuleArrived) {
  module().module_states = {1, 3};
  module_arrives();
  poll();
  EXPECT_EQ(state(), SET_DWDM_CONFIG); // waits in low power for a configuration
  send({GRID_50GHz, -3.0f, 0.0f});
  poll();
  EXPECT_EQ(state(), RELEASE_LOW_POWER);
  poll();
  EXPECT_EQ(state(), IDLE);
  EXPECT_THAT(doubles::calls_starting_with({"tcv_set_dwdm"}),
              ElementsAre("tcv_set_dwdm_channel(/dev/i2c-20,50,-3.00)",
                          "tcv_set_dwdm_tx_power(/dev/i2c-20,0.00)"));
}

TEST_F(DwdmRoadTest, NewChannelGoesThroughLowPowerAgain) {
  send({GRID_100GHz, 12.0f, 1.5f});
  module_arrives();
  module().module_states = {1, 3, 3, 3, 1};
  poll();
  poll();
  ASSERT_EQ(state(), IDLE);

  send({GRID_100GHz, 14.0f, 1.5f});
  forget_calls();
  poll(); // IDLE sees the new configuration
  EXPECT_EQ(state(), SET_DWDM_CONFIG);
  poll(); // the module is still ready: hold low power
  EXPECT_EQ(state(), SET_DWDM_CONFIG);
  poll(); // ModuleLowPwr: write
  EXPECT_EQ(state(), RELEASE_LOW_POWER);
  EXPECT_THAT(writes(),
              ElementsAre("LpMode(qsfp-ctrl,2,1)", "tcv_set_dwdm_channel(/dev/i2c-20,100,14.00)",
                          "tcv_set_dwdm_tx_power(/dev/i2c-20,1.50)"));
}

TEST_F(DwdmRoadTest, ModuleRemovedMidSequenceKeepsTheConfigurationForTheNextOne) {
  send({GRID_100GHz, 12.0f, 1.5f});
  module().module_states = {1, 2};
  module_arrives();
  poll();
  ASSERT_EQ(state(), RELEASE_LOW_POWER);

  module_leaves();
  const auto removed = poll();
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0].second.presence, TCV_PRESENCE_ABSENT);
  EXPECT_EQ(port_->tcv_, nullptr);
  EXPECT_EQ(state(), RELEASE_LOW_POWER) << "an absent module freezes the machine";

  module().module_states = {1, 3};
  forget_calls();
  module_arrives();
  poll();
  EXPECT_THAT(doubles::calls_starting_with({"tcv_set_dwdm"}),
              ElementsAre("tcv_set_dwdm_channel(/dev/i2c-20,100,12.00)",
                          "tcv_set_dwdm_tx_power(/dev/i2c-20,1.50)"));
}

TEST_F(DwdmRoadTest, NonDwdmModuleIsReleasedAndNeverConfigured) {
  module().identifier = 0x11;
  send({GRID_100GHz, 12.0f, 1.5f});
  module_arrives();
  poll();
  EXPECT_EQ(state(), IDLE);
  send({GRID_100GHz, 13.0f, 1.5f});
  poll();
  poll();
  EXPECT_THAT(doubles::calls_starting_with({"tcv_set_dwdm", "tcv_get_module_state"}), IsEmpty());
}

TEST_F(DwdmRoadTest, PowerOnlyChangeIsWrittenWithoutRetuning) {
  send({GRID_100GHz, 12.0f, 1.5f});
  module().module_states = {1, 3};
  module_arrives();
  poll();
  poll();
  ASSERT_EQ(state(), IDLE);

  send({GRID_100GHz, 12.0f, -1.0f});
  forget_calls();
  poll(); // IDLE sees it
  poll(); // power alone, without a module-state check
  EXPECT_EQ(state(), RELEASE_LOW_POWER);
  EXPECT_THAT(doubles::calls_starting_with({"tcv_set_dwdm"}),
              ElementsAre("tcv_set_dwdm_tx_power(/dev/i2c-20,-1.00)"));
}

TEST_F(DwdmRoadTest, UnknownGridIsTunedOn50GHz) {
  send({static_cast<Dwdm_grid_t>(9), 4.0f, 0.0f});
  module_arrives();
  poll();
  EXPECT_THAT(doubles::calls_starting_with({"tcv_set_dwdm_channel"}),
              ElementsAre("tcv_set_dwdm_channel(/dev/i2c-20,50,4.00)"));
  EXPECT_EQ(state(), RELEASE_LOW_POWER);
}

TEST_F(DwdmRoadTest, RefusedPowerKeepsTheCageInLowPowerUntilAccepted) {
  send({GRID_100GHz, 12.0f, 30.0f});
  module().set_tx_power_result = -1;
  module_arrives();
  poll();
  poll();
  EXPECT_EQ(state(), SET_DWDM_CONFIG);
  EXPECT_FALSE(port_->init_fsm_->config_.is_applied());

  send({GRID_100GHz, 12.0f, 1.0f});
  module().set_tx_power_result = 0;
  forget_calls();
  poll();
  EXPECT_EQ(state(), RELEASE_LOW_POWER);
  EXPECT_THAT(writes(), ElementsAre("tcv_set_dwdm_tx_power(/dev/i2c-20,1.00)"));
}

} // namespace
