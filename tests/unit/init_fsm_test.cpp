// The initialisation state machine on its own: each step's calls and records.
#include <gmock/gmock.h>

#include "hal_fixture.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Key of the module double in platform().modules, and the path that appears in every module call
// string.
constexpr const char* kPath = "/dev/dwdm";

class InitFsmTest : public HalTest {
protected:
  // Records are prefixed "[5:9]", which are the last two fields of the user port given here.
  // Identifier 0x18 is the module type that the tests below treat as needing DWDM configuration;
  // 0x11 and 0x03 do not. forget_calls drops whatever construction recorded.
  void SetUp() override {
    HalTest::SetUp();
    category_ = zlog_get_category("hal-tcv-ll");
    // The machine gets handle_'s address, so plug() and unplug() change what it sees without
    // building a new machine.
    fsm_ = std::make_unique<TcvInitFsm>(category_, "ctrl", 3, &handle_, HalTcvUserPort{1, 2, 5, 9});
    module().identifier = 0x18;
    forget_calls();
  }
  // The machine is reset before the handle whose address it holds is destroyed. Both happen before
  // the base teardown clears the ports.
  void TearDown() override {
    fsm_.reset();
    tcv_destroy(handle_);
    HalTest::TearDown();
  }

  // Created on first access through operator[]. Setting fields before plug() shapes what the next
  // tcv_create opens.
  doubles::Module& module() { return platform().modules[kPath]; }
  void plug() { handle_ = tcv_create(kPath, I2cReadCb, I2cWriteCb); }
  // Nulling the handle is what the machine sees as an absent module.
  void unplug() {
    tcv_destroy(handle_);
    handle_ = nullptr;
  }
  /// Calls to the module and the cage, without the bookkeeping of plug().
  std::vector<std::string> actions() {
    // Leaves out calls made by plug() itself.
    return doubles::calls_starting_with({"tcv_get_", "tcv_set_", "LpMode"});
  }

  zlog_category_s* category_ = nullptr;
  tcv_t* handle_ = nullptr;
  std::unique_ptr<TcvInitFsm> fsm_;
};

// Until init() runs, execute() neither touches the module nor records anything, and the state
// stays APPLY_LOW_POWER.
TEST_F(InitFsmTest, DoesNothingBeforeInitEvenWithAModule) {
  plug();
  fsm_->execute();
  fsm_->execute();
  EXPECT_EQ(fsm_->state_, APPLY_LOW_POWER);
  EXPECT_THAT(actions(), IsEmpty());
  EXPECT_THAT(doubles::record_texts(), IsEmpty());
}

// A 0x18 module with no configuration holds the cage in low power. The last argument of LpMode is
// 1 here, and 0 when low power is released. Each later execute() asserts low power again and
// records why.
TEST_F(InitFsmTest, DwdmModuleWithoutConfigurationWaitsInLowPower) {
  plug();
  fsm_->init();
  EXPECT_EQ(fsm_->state_, SET_DWDM_CONFIG);
  EXPECT_TRUE(fsm_->dwdm_required_);
  EXPECT_THAT(actions(), ElementsAre("tcv_get_identifier(/dev/dwdm)", "LpMode(ctrl,3,1)"));
  EXPECT_THAT(doubles::record_texts(), ElementsAre("[5:9] config_.get_exists() == false.",
                                                   "[5:9] SET_DWDM_CONFIG low power applied."));
  forget_calls();
  fsm_->execute();
  EXPECT_EQ(fsm_->state_, SET_DWDM_CONFIG);
  EXPECT_THAT(actions(), ElementsAre("LpMode(ctrl,3,1)"));
  EXPECT_THAT(doubles::record_texts(),
              ElementsAre("[5:9] state is SET_DWDM_CONFIG", "[5:9] config_.get_exists() == false.",
                          "[5:9] SET_DWDM_CONFIG low power applied."));
}

// Any other identifier releases low power during init and goes to IDLE. Configurations that arrive
// later are only recorded; they are never written.
TEST_F(InitFsmTest, OtherModulesAreReleasedAtOnceAndNeverConfigured) {
  module().identifier = 0x11;
  plug();
  fsm_->init();
  EXPECT_EQ(fsm_->state_, IDLE);
  EXPECT_FALSE(fsm_->dwdm_required_);
  EXPECT_THAT(actions(), ElementsAre("tcv_get_identifier(/dev/dwdm)", "LpMode(ctrl,3,0)"));
  EXPECT_THAT(doubles::record_texts(),
              ElementsAre("[5:9] RELEASE_LOW_POWER low power released.",
                          "[5:9] doesn't require DWDM config, next InitFsm state is IDLE."));

  forget_calls();
  fsm_->init(Dwdm_config_t{GRID_100GHz, 12.0f, 1.5f});
  fsm_->execute();
  fsm_->execute();
  EXPECT_EQ(fsm_->state_, IDLE);
  EXPECT_THAT(actions(), IsEmpty());
  EXPECT_THAT(doubles::record_texts(),
              ElementsAre("[5:9] dwdm_config(100, 12.00, 1.50) received."));
}

// A configuration given before the module arrives applies low power at once. Module states are
// read in turn (1 ModuleLowPwr, 2 ModulePwrUp, 3 ModuleReady), and so are data-path states (2
// DataPathInit, 4 DataPathActivated).
TEST_F(InitFsmTest, ConfigurationIsWrittenInLowPowerThenTheModuleIsWatchedUntilActive) {
  fsm_->init(Dwdm_config_t{GRID_100GHz, 12.0f, 1.5f}); // before the module arrives
  EXPECT_THAT(actions(), ElementsAre("LpMode(ctrl,3,1)"));
  plug();
  module().module_states = {1, 2, 3, 3};
  module().datapath_states = {2, 4};
  forget_calls();

  // With the module already in low power, init reads the identifier, checks the state, writes
  // channel then power, and moves to RELEASE_LOW_POWER.
  fsm_->init();
  EXPECT_EQ(fsm_->state_, RELEASE_LOW_POWER);
  EXPECT_TRUE(fsm_->config_.is_applied());
  EXPECT_THAT(actions(),
              ElementsAre("tcv_get_identifier(/dev/dwdm)", "tcv_get_module_state(/dev/dwdm)",
                          "tcv_set_dwdm_channel(/dev/dwdm,100,12.00)",
                          "tcv_set_dwdm_tx_power(/dev/dwdm,1.50)"));
  EXPECT_THAT(doubles::record_texts(), ElementsAre("[5:9] init== true || need_low_power== true.",
                                                   "[5:9] dwdm_config(100, 12.00, 1.50) applied."));

  forget_calls();
  fsm_->execute(); // module powering up
  EXPECT_EQ(fsm_->state_, RELEASE_LOW_POWER);
  EXPECT_THAT(actions(), ElementsAre("LpMode(ctrl,3,0)", "tcv_get_module_state(/dev/dwdm)"));
  EXPECT_THAT(doubles::record_texts(),
              ElementsAre("[5:9] state is RELEASE_LOW_POWER",
                          "[5:9] RELEASE_LOW_POWER low power released.",
                          "[5:9] waiting TCV module state 'ModuleReady state', state is "
                          "'ModulePwrUp state'."));

  forget_calls();
  fsm_->execute(); // ready, data path still initialising
  EXPECT_EQ(fsm_->state_, RELEASE_LOW_POWER);
  EXPECT_THAT(doubles::record_texts(),
              ElementsAre("[5:9] state is RELEASE_LOW_POWER",
                          "[5:9] RELEASE_LOW_POWER low power released.",
                          "[5:9] waiting TCV module state 'ModuleReady state', state is "
                          "'ModuleReady state'.",
                          "[5:9] waiting TCV datapath state 'DataPathActivated state', state is "
                          "'DataPathInit State'."));

  forget_calls();
  // IDLE is reached only when the module is ready and the data path is activated on the same poll.
  fsm_->execute(); // ready and active on the same poll
  EXPECT_EQ(fsm_->state_, IDLE);
  EXPECT_EQ(doubles::record_texts().back(), "[5:9] release low power finished.");

  forget_calls();
  fsm_->execute(); // configuration applied: IDLE stays silent
  EXPECT_THAT(actions(), IsEmpty());
  EXPECT_THAT(doubles::record_texts(), IsEmpty());
}

// A failed state read neither advances the machine nor falls back to an earlier state. Failure
// records are at level 12.
TEST_F(InitFsmTest, ReadFailuresWhileReleasingKeepTheMachineWaiting) {
  plug();
  fsm_->init(Dwdm_config_t{GRID_50GHz, 3.0f, 0.0f});
  module().module_states = {1};
  fsm_->init();
  ASSERT_EQ(fsm_->state_, RELEASE_LOW_POWER);

  module().module_state_status = -1;
  forget_calls();
  fsm_->execute();
  EXPECT_EQ(fsm_->state_, RELEASE_LOW_POWER);
  EXPECT_EQ(doubles::record_texts().back(), "[5:9] tcv_get_module_state() failed!");
  EXPECT_EQ(platform().records.back().level, 12);

  module().module_state_status = 0;
  module().module_states = {3};
  // The module is ready, but the data-path read fails. The module-state record comes first, then
  // the failure, both recorded by release_low_power.
  module().datapath_state_status = -1;
  forget_calls();
  fsm_->execute();
  EXPECT_EQ(fsm_->state_, RELEASE_LOW_POWER);
  const auto texts = doubles::record_texts();
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[texts.size() - 2],
            "[5:9] waiting TCV module state 'ModuleReady state', state is 'ModuleReady state'.");
  EXPECT_EQ(texts.back(), "[5:9] tcv_get_datapath_state() failed!");
  EXPECT_EQ(platform().records.back().function, "release_low_power");
}

// When only the power changes, IDLE moves to SET_DWDM_CONFIG. The next pass writes only the power:
// it makes no LpMode call and no module-state read, and then returns to RELEASE_LOW_POWER.
TEST_F(InitFsmTest, SameGridAndChannelInIdleRewritesOnlyThePower) {
  plug();
  module().module_states = {1, 3};
  fsm_->init(Dwdm_config_t{GRID_50GHz, 7.0f, 1.0f});
  fsm_->init();
  fsm_->execute();
  ASSERT_EQ(fsm_->state_, IDLE);

  // In IDLE, a new configuration is noticed on the next execute(), not inside init().
  fsm_->init(Dwdm_config_t{GRID_50GHz, 7.0f, -2.0f});
  EXPECT_EQ(fsm_->state_, IDLE);
  forget_calls();
  fsm_->execute();
  EXPECT_EQ(fsm_->state_, SET_DWDM_CONFIG);
  EXPECT_THAT(doubles::record_texts(),
              ElementsAre("[5:9] IDLE, TCV state is 'ModuleReady state'.",
                          "[5:9] IDLE, TCV datapath state is 'DataPathActivated state'.",
                          "[5:9] new config detected, next InitFsm state is SET_DWDM_CONFIG."));
  EXPECT_EQ(platform().records[0].function, "trace_tcv_state_and_datapath");

  forget_calls();
  fsm_->execute();
  EXPECT_EQ(fsm_->state_, RELEASE_LOW_POWER);
  EXPECT_THAT(actions(), ElementsAre("tcv_set_dwdm_tx_power(/dev/dwdm,-2.00)"));
  EXPECT_THAT(doubles::record_texts(), ElementsAre("[5:9] state is SET_DWDM_CONFIG",
                                                   "[5:9] dwdm_config(50, 7.00, -2.00) applied."));
}

// Grid value 5 is written to the channel as 50, and the substitution is recorded as a level-12
// warning. The applied record shows the grid as -1.
TEST_F(InitFsmTest, UnknownGridIsProgrammedAs50GHz) {
  plug();
  fsm_->init(Dwdm_config_t{static_cast<Dwdm_grid_t>(5), 20.0f, 0.5f});
  forget_calls();
  fsm_->init();
  EXPECT_EQ(fsm_->state_, RELEASE_LOW_POWER);
  EXPECT_THAT(doubles::calls_starting_with({"tcv_set_dwdm_channel"}),
              ElementsAre("tcv_set_dwdm_channel(/dev/dwdm,50,20.00)"));
  EXPECT_THAT(doubles::record_texts(),
              ElementsAre("[5:9] init== true || need_low_power== true.",
                          "[5:9] received unknown grid 5, using GRID_50GHz!",
                          "[5:9] dwdm_config(-1, 20.00, 0.50) applied."));
  EXPECT_EQ(platform().records[1].level, 12);
}

struct WriteFailure {
  const char* label;
  // Status of the module-state read made before writing. A nonzero value stops the write.
  int module_state_status;
  int module_state;
  int channel_result;
  int power_result;
  // Records expected from init(). Every failing row ends with low power applied again.
  std::vector<std::string> records;
};

class InitFsmWriteFailure : public InitFsmTest,
                            public ::testing::WithParamInterface<WriteFailure> {};

// Any failure before or during the write leaves SET_DWDM_CONFIG with the configuration unapplied,
// and the last cage action asserts low power again.
TEST_P(InitFsmWriteFailure, HoldsLowPowerAndTriesAgainNextPoll) {
  const WriteFailure& c = GetParam();
  plug();
  fsm_->init(Dwdm_config_t{GRID_50GHz, 12.0f, 1.0f});
  module().module_state_status = c.module_state_status;
  module().module_states = {c.module_state};
  module().set_channel_result = c.channel_result;
  module().set_tx_power_result = c.power_result;
  forget_calls();

  fsm_->init();
  EXPECT_EQ(fsm_->state_, SET_DWDM_CONFIG);
  EXPECT_FALSE(fsm_->config_.is_applied());
  EXPECT_EQ(actions().back(), "LpMode(ctrl,3,1)");
  EXPECT_EQ(doubles::record_texts(), c.records);
}

// Module state 3 is ready rather than low power, and 8 has no name, so it is shown as UNKNOWN(8).
// Status -22 refuses the channel write in one row and the power write in the next.
INSTANTIATE_TEST_SUITE_P(
    Cases, InitFsmWriteFailure,
    ::testing::Values(WriteFailure{"module_state_unreadable",
                                   -1,
                                   1,
                                   0,
                                   0,
                                   {"[5:9] init== true || need_low_power== true.",
                                    "[5:9] tcv_get_module_state() failed.",
                                    "[5:9] SET_DWDM_CONFIG low power applied."}},
                      WriteFailure{"not_in_low_power",
                                   0,
                                   3,
                                   0,
                                   0,
                                   {"[5:9] init== true || need_low_power== true.",
                                    "[5:9] tcv_module_state is not low power (ModuleReady state)!",
                                    "[5:9] SET_DWDM_CONFIG low power applied."}},
                      WriteFailure{"unnamed_module_state",
                                   0,
                                   8,
                                   0,
                                   0,
                                   {"[5:9] init== true || need_low_power== true.",
                                    "[5:9] tcv_module_state is not low power (UNKNOWN(8))!",
                                    "[5:9] SET_DWDM_CONFIG low power applied."}},
                      WriteFailure{"channel_refused",
                                   0,
                                   1,
                                   -22,
                                   0,
                                   {"[5:9] init== true || need_low_power== true.",
                                    "[5:9] tcv_set_dwdm_channel(50, 12.00) failed!",
                                    "[5:9] SET_DWDM_CONFIG low power applied."}},
                      WriteFailure{"power_refused",
                                   0,
                                   1,
                                   0,
                                   -22,
                                   {"[5:9] init== true || need_low_power== true.",
                                    "[5:9] tcv_set_dwdm_tx_power(1.00) failed!",
                                    "[5:9] SET_DWDM_CONFIG low power applied."}}),
    [](const auto& info) { return std::string(info.param.label); });

// At init the module reports state 3, so nothing is written. On the next poll it reports 1, and
// both grid/channel and power are written.
TEST_F(InitFsmTest, ModuleOutsideLowPowerIsProgrammedOnALaterPoll) {
  plug();
  fsm_->init(Dwdm_config_t{GRID_50GHz, 12.0f, 1.0f});
  module().module_states = {3, 1};
  fsm_->init();
  ASSERT_EQ(fsm_->state_, SET_DWDM_CONFIG);

  // The first configuration still needs low power: grid and channel are written.
  forget_calls();
  fsm_->execute();
  EXPECT_EQ(fsm_->state_, RELEASE_LOW_POWER);
  EXPECT_THAT(doubles::calls_starting_with({"tcv_set"}),
              ElementsAre("tcv_set_dwdm_channel(/dev/dwdm,50,12.00)",
                          "tcv_set_dwdm_tx_power(/dev/dwdm,1.00)"));
}

// A module opened while the host's configuration needs no retuning (it was
// sent again unchanged) still has grid and channel written before it is
// released: it may have come up on any channel of its own.
TEST_F(InitFsmTest, ReplacedModuleOutsideLowPowerIsGivenTheChannelOnTheNextPoll) {
  // The first configuration is written while the module is in low power. Sending it again
  // unchanged leaves need_low_power false.
  plug();
  module().module_states = {1};
  fsm_->init(Dwdm_config_t{GRID_50GHz, 12.0f, 1.0f});
  fsm_->init();
  fsm_->init(Dwdm_config_t{GRID_50GHz, 12.0f, 1.0f}); // the same again: nothing to retune
  ASSERT_FALSE(fsm_->config_.get_need_low_power());

  // The replacement has powered up on its own before it is opened.
  unplug();
  plug();
  // The same double serves the new handle, so its state list is set again for the replacement
  // module.
  module().module_states = {3, 1};
  fsm_->init();
  ASSERT_EQ(fsm_->state_, SET_DWDM_CONFIG);
  forget_calls();
  fsm_->execute();
  EXPECT_EQ(fsm_->state_, RELEASE_LOW_POWER);
  EXPECT_THAT(doubles::calls_starting_with({"tcv_set"}),
              ElementsAre("tcv_set_dwdm_channel(/dev/dwdm,50,12.00)",
                          "tcv_set_dwdm_tx_power(/dev/dwdm,1.00)"));
  // The record shows that init, not need_low_power, caused the full write.
  EXPECT_THAT(doubles::record_texts(),
              ::testing::Contains("[5:9] init== true || need_low_power== false."));

  // Once written, later passes are as before: the power alone.
  fsm_->init(Dwdm_config_t{GRID_50GHz, 12.0f, 2.0f});
  // The state is forced so that the next pass writes straight away. Because the init write is
  // done, only the power is written.
  fsm_->state_ = SET_DWDM_CONFIG;
  forget_calls();
  fsm_->execute();
  EXPECT_THAT(doubles::calls_starting_with({"tcv_set"}),
              ElementsAre("tcv_set_dwdm_tx_power(/dev/dwdm,2.00)"));
}

// A power-only write that is refused leaves the machine in SET_DWDM_CONFIG. The "tcv_" filter
// shows that the module state is not even read before the write.
TEST_F(InitFsmTest, PowerOnlyRetryAfterARefusedPowerWriteSkipsTheChannel) {
  plug();
  module().module_states = {1};
  fsm_->init(Dwdm_config_t{GRID_50GHz, 12.0f, 1.0f});
  fsm_->init();
  fsm_->init(Dwdm_config_t{GRID_50GHz, 12.0f, 2.0f}); // power change only
  module().set_tx_power_result = -1;
  fsm_->state_ = SET_DWDM_CONFIG;
  forget_calls();
  fsm_->execute();
  EXPECT_THAT(doubles::calls_starting_with({"tcv_"}),
              ElementsAre("tcv_set_dwdm_tx_power(/dev/dwdm,2.00)"));
  EXPECT_EQ(fsm_->state_, SET_DWDM_CONFIG);
}

// With no module, execute() makes no call at all and keeps its state. A new configuration still
// puts the cage in low power and moves the machine to APPLY_LOW_POWER.
TEST_F(InitFsmTest, AbsentModuleFreezesTheStateAndConfigurationsAssertLowPower) {
  plug();
  module().module_states = {1};
  fsm_->init(Dwdm_config_t{GRID_50GHz, 12.0f, 1.0f});
  fsm_->init();
  ASSERT_EQ(fsm_->state_, RELEASE_LOW_POWER);
  unplug();
  forget_calls();
  fsm_->execute();
  EXPECT_EQ(fsm_->state_, RELEASE_LOW_POWER);
  EXPECT_THAT(calls(), IsEmpty());

  fsm_->init(Dwdm_config_t{GRID_50GHz, 13.0f, 1.0f});
  EXPECT_EQ(fsm_->state_, APPLY_LOW_POWER);
  EXPECT_THAT(calls(), ElementsAre("LpMode(ctrl,3,1)"));
  EXPECT_THAT(doubles::record_texts(),
              ElementsAre("[5:9] low power applied, lingering on APPLY_LOW_POWER."));

  forget_calls();
  fsm_->init(); // the poll gave up on the module
  EXPECT_EQ(fsm_->state_, APPLY_LOW_POWER);
  EXPECT_THAT(calls(), ElementsAre("LpMode(ctrl,3,1)"));
}

struct UnexpectedState {
  int32_t state;
  const char* name;
};

class InitFsmUnexpectedState : public InitFsmTest,
                               public ::testing::WithParamInterface<UnexpectedState> {};

// A non-DWDM module reaches IDLE first. The state is then forced to a value the machine does not
// name. One execute() records the value at level 12, forces RELEASE_LOW_POWER, and ends in IDLE.
TEST_P(InitFsmUnexpectedState, IsNamedAndForcedToRelease) {
  module().identifier = 0x03;
  plug();
  fsm_->init(); // not a DWDM module
  fsm_->state_ = static_cast<TcvInitFsmSt_t>(GetParam().state);
  EXPECT_EQ(fsm_->get_fsm_state(), GetParam().name);
  forget_calls();
  fsm_->execute();
  EXPECT_EQ(fsm_->state_, IDLE);
  const auto texts = doubles::record_texts();
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[0], std::string("[5:9] state is ") + GetParam().name);
  EXPECT_EQ(texts[1], "[5:9] at unexpected state " + std::to_string(GetParam().state) +
                          ", forcing RELEASE_LOW_POWER.");
  EXPECT_EQ(platform().records[1].level, 12);
}

// 4 and -1 appear in names as UNKNOWN(n), the same form used for unnamed module states.
INSTANTIATE_TEST_SUITE_P(States, InitFsmUnexpectedState,
                         ::testing::Values(UnexpectedState{4, "UNKNOWN(4)"},
                                           UnexpectedState{-1, "UNKNOWN(-1)"}));

struct StateNames {
  int module_state;
  int datapath_state;
  const char* module_name;
  const char* datapath_name;
};

class IdleTrace : public InitFsmTest, public ::testing::WithParamInterface<StateNames> {};

// Forcing IDLE with a new configuration pending makes a single execute() read and name both
// states, then record the new configuration. That is three records in all.
TEST_P(IdleTrace, NamesTheStatesItReads) {
  const StateNames& c = GetParam();
  plug();
  fsm_->init(); // no configuration yet
  fsm_->dwdm_required_ = true;
  fsm_->state_ = IDLE;
  fsm_->init(Dwdm_config_t{GRID_50GHz, 1.0f, 1.0f});
  module().module_states = {c.module_state};
  module().datapath_states = {c.datapath_state};
  forget_calls();
  fsm_->execute();
  const auto texts = doubles::record_texts();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0], std::string("[5:9] IDLE, TCV state is '") + c.module_name + "'.");
  EXPECT_EQ(texts[1], std::string("[5:9] IDLE, TCV datapath state is '") + c.datapath_name + "'.");
}

// Module states 0, 6 and 7 are all named Reserved, and 8 or more is UNKNOWN. For the data path, 0
// and 8 or more are UNKNOWN and 1 to 7 are named.
INSTANTIATE_TEST_SUITE_P(
    Names, IdleTrace,
    ::testing::Values(StateNames{0, 0, "Reserved state", "UNKNOWN(0)"},
                      StateNames{1, 1, "ModuleLowPwr state", "DataPathDeactivated State"},
                      StateNames{2, 2, "ModulePwrUp state", "DataPathInit State"},
                      StateNames{4, 3, "ModulePwrDn state", "DataPathDeinit state"},
                      StateNames{5, 5, "Fault state", "DataPathTxTurnOn state"},
                      StateNames{6, 6, "Reserved state", "DataPathTxTurnOff state"},
                      StateNames{7, 7, "Reserved state", "DataPathInitialized state"},
                      StateNames{8, 8, "UNKNOWN(8)", "UNKNOWN(8)"},
                      StateNames{200, 255, "UNKNOWN(200)", "UNKNOWN(255)"}));

// Each failed read gets its own record, and the pass goes on to detect the new configuration. In
// the second pass both reads fail, so the second record is the data-path failure.
TEST_F(InitFsmTest, IdleTraceReportsEachFailedReadAndGoesOn) {
  plug();
  fsm_->init();
  fsm_->dwdm_required_ = true;
  fsm_->state_ = IDLE;
  fsm_->init(Dwdm_config_t{GRID_50GHz, 1.0f, 1.0f});
  module().module_state_status = -1;
  forget_calls();
  fsm_->execute();
  EXPECT_THAT(doubles::record_texts(),
              ElementsAre("[5:9] IDLE, tcv_get_module_state() failed!",
                          "[5:9] IDLE, TCV datapath state is 'DataPathActivated state'.",
                          "[5:9] new config detected, next InitFsm state is SET_DWDM_CONFIG."));
  module().datapath_state_status = -1;
  fsm_->state_ = IDLE;
  forget_calls();
  fsm_->execute();
  EXPECT_EQ(doubles::record_texts()[1], "[5:9] IDLE, tcv_get_datapath_state() failed!");
}

TEST_F(InitFsmTest, WithoutLevel10OnlyFailuresAreRecorded) {
  platform().zlog_level10_enabled = false;
  plug();
  fsm_->init(); // no configuration: S1 and S5 are progress records
  module().module_state_status = -1;
  fsm_->dwdm_required_ = true;
  fsm_->state_ = IDLE;
  fsm_->init(Dwdm_config_t{GRID_50GHz, 1.0f, 1.0f});
  fsm_->execute();
  // The state traces and the new-config record disappear with level 10 disabled. The level-12
  // failure record remains.
  EXPECT_THAT(doubles::record_texts(), ElementsAre("[5:9] IDLE, tcv_get_module_state() failed!"));
}

} // namespace
