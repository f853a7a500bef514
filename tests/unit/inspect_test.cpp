// The inspection functions: what they report of a port as the poll and the
// host move it, and that asking changes nothing in the library.
#include <gmock/gmock.h>

#include <cstring>

#include "hal_fixture.h"
#include "hal_tcv_inspect.h"

using ::testing::IsEmpty;

namespace {

// The cage key has the form the fake's cage_key builds: controller name, '#', controller index.
// Flags queued under any other key are never returned to this port.
constexpr const char* kCage = "qsfp-ctrl#2";
// The fake platform finds a module by the i2c path of the port's handle, so this string must be
// the fixture port's i2c device path.
constexpr const char* kModule = "/dev/i2c-20";

class InspectTest : public HalTest {
protected:
  // forget_calls runs after the card is inserted, so each test's call list starts with its own
  // steps and not the insertion.
  void SetUp() override {
    HalTest::SetUp();
    port_ = insert(hundred_gig_card());
    forget_calls();
  }

  hal_tcv_port_state inspect(limid_t limid) {
    hal_tcv_port_state state;
    // A non-zero fill shows up any field the function leaves unwritten; the all-zero test below
    // relies on this.
    std::memset(&state, 0xA5, sizeof state); // whatever the caller's memory held
    EXPECT_EQ(hal_tcv_inspect_port(limid, &state), 0);
    return state;
  }
  hal_tcv_port_state inspect() { return inspect(port_->limid_); }

  doubles::Module& module() { return platform().modules[kModule]; }
  void poll() { hal_->UpdateTcvStatusAll(false); }
  void module_arrives() {
    // The queued value is returned once, by the next UpdateTcvStatus read. After that the fake
    // falls back to cage_flags, so later polls see PRESENT without the change flag.
    platform().cage_flag_queue[kCage].push_back(TCV_STATUS_PRESENT | TCV_STATUS_PRESENCE_CHANGED);
    platform().cage_flags[kCage] = TCV_STATUS_PRESENT;
  }

  TransceiverPort* port_ = nullptr;
};

TEST_F(InspectTest, UnknownInterfaceIsNotRegisteredAndAllZero) {
  // The fixture registers only one port, so the next limid has nothing behind it.
  const hal_tcv_port_state state = inspect(port_->limid_ + 1);

  hal_tcv_port_state zero;
  std::memset(&zero, 0, sizeof zero);
  zero.fsm_state = HAL_TCV_FSM_NONE;
  // memcmp covers the whole record, padding included. Because the record was pre-filled with a
  // non-zero pattern, this passes only if the function clears every byte and sets only fsm_state.
  EXPECT_EQ(std::memcmp(&state, &zero, sizeof state), 0);
  EXPECT_EQ(errors(), "");
}

TEST_F(InspectTest, NullRecordIsRefused) {
  EXPECT_EQ(hal_tcv_inspect_port(port_->limid_, nullptr), -1);
  EXPECT_EQ(hal_tcv_format_port_state(nullptr, nullptr, 0), -1);
}

TEST_F(InspectTest, FollowsTheDwdmRoad) {
  // Configured while the cage is empty.
  hal_->setDwdmConfig(port_->limid_, {GRID_100GHz, 12.0f, 1.5f});
  hal_tcv_port_state state = inspect();
  EXPECT_TRUE(state.registered);
  EXPECT_FALSE(state.module_open);
  EXPECT_EQ(state.fsm_state, HAL_TCV_FSM_APPLY_LOW_POWER);
  EXPECT_STREQ(state.fsm_state_name, "APPLY_LOW_POWER");
  EXPECT_FALSE(state.dwdm_required);
  EXPECT_TRUE(state.dwdm_config_present);
  EXPECT_TRUE(state.dwdm_config_pending);
  EXPECT_FALSE(state.dwdm_config_applied);
  EXPECT_EQ(state.dwdm_config.grid, GRID_100GHz);
  EXPECT_EQ(state.dwdm_config.channel, 12.0f);
  EXPECT_EQ(state.dwdm_config.tx_power, 1.5f);
  // No open has been tried yet, so the full count is still left.
  EXPECT_EQ(state.open_attempts_left, 30);

  // A tunable module arrives in ModuleLowPwr and is configured at once.
  module().identifier = 0x18;
  module().module_states = {1, 2};
  module_arrives();
  poll();
  state = inspect();
  EXPECT_TRUE(state.module_open);
  EXPECT_TRUE(state.dwdm_required);
  EXPECT_EQ(state.fsm_state, HAL_TCV_FSM_RELEASE_LOW_POWER);
  EXPECT_STREQ(state.fsm_state_name, "RELEASE_LOW_POWER");
  // The same poll that opened the module also wrote the stored configuration, so nothing is left
  // pending.
  EXPECT_FALSE(state.dwdm_config_pending);
  EXPECT_TRUE(state.dwdm_config_applied);
  EXPECT_EQ(state.last_open_result, 0);

  module().module_states = {3};
  poll();
  EXPECT_EQ(inspect().fsm_state, HAL_TCV_FSM_IDLE);

  // A new configuration is pending until the machine writes it.
  hal_->setDwdmConfig(port_->limid_, {GRID_50GHz, -3.0f, 0.0f});
  state = inspect();
  EXPECT_TRUE(state.dwdm_config_pending);
  EXPECT_EQ(state.dwdm_config.grid, GRID_50GHz);
  // setDwdmConfig only stores the request. Until a poll runs, the record shows the new grid as
  // pending while the machine stays in IDLE.
  EXPECT_EQ(state.fsm_state, HAL_TCV_FSM_IDLE);
}

TEST_F(InspectTest, FailedOpensCountDown) {
  module().init_results = {-5};
  module_arrives();
  poll();
  poll();

  const hal_tcv_port_state state = inspect();
  EXPECT_FALSE(state.module_open);
  // init_results holds only -5, and next_of repeats the last entry, so every open fails. The test
  // expects one attempt per poll: 30 - 2 = 28.
  EXPECT_EQ(state.open_attempts_left, 28);
  EXPECT_EQ(state.last_open_result, -5);
}

TEST_F(InspectTest, AskingChangesNothing) {
  module().identifier = 0x18;
  module_arrives();
  poll();
  const size_t names = port_type_name_map.size();
  const TcvInitFsmSt_t fsm_state = port_->init_fsm_->state_;
  const int32_t retries = port_->init_retries_;
  // The snapshot is taken after a real poll, so the checks below compare against a port in a live
  // state and not a fresh one.
  forget_calls();

  inspect();
  inspect(port_->limid_ + 1);
  char text[512];
  hal_tcv_port_state state = inspect();
  hal_tcv_format_port_state(&state, text, sizeof text);

  EXPECT_THAT(calls(), IsEmpty());
  EXPECT_THAT(platform().records, IsEmpty());
  EXPECT_EQ(errors(), "");
  EXPECT_EQ(port_type_name_map.size(), names);
  EXPECT_EQ(port_->init_fsm_->state_, fsm_state);
  EXPECT_EQ(port_->init_retries_, retries);
}

// One formatting scenario. applied only counts when present is set; the test derives the pending
// and applied flags from it.
struct FormatCase {
  const char* label;
  bool registered;
  Dwdm_grid_t grid;
  bool present;
  bool applied;
  const char* expected;
};

class Format : public ::testing::TestWithParam<FormatCase> {};

TEST_P(Format, NamesEveryField) {
  const FormatCase& c = GetParam();
  hal_tcv_port_state state;
  std::memset(&state, 0, sizeof state);
  state.registered = c.registered;
  state.module_open = true;
  state.fsm_state = HAL_TCV_FSM_SET_DWDM_CONFIG;
  std::strcpy(state.fsm_state_name, "SET_DWDM_CONFIG");
  state.dwdm_required = true;
  state.dwdm_config_present = c.present;
  // Both flags are derived from present, so they are never true together, and neither is true when
  // no configuration is present.
  state.dwdm_config_applied = c.present && c.applied;
  state.dwdm_config_pending = c.present && !c.applied;
  state.dwdm_config = {c.grid, 12.5f, -1.25f};
  state.open_attempts_left = 29;
  state.last_open_result = -5;

  char text[512];
  const int length = hal_tcv_format_port_state(&state, text, sizeof text);
  EXPECT_EQ(text, std::string(c.expected));
  EXPECT_EQ(length, static_cast<int>(std::strlen(c.expected)));

  // Cut short, the text stays terminated and the full length is still told.
  char small[8];
  EXPECT_EQ(hal_tcv_format_port_state(&state, small, sizeof small), length);
  // With 8 bytes the text holds 7 characters and a terminator, for example "Registe", while the
  // return value is still the untruncated length.
  EXPECT_EQ(std::string(small), std::string(c.expected).substr(0, 7));
}

// Each instance is named by its label. Grid 7 is cast in to reach the fallback text for a grid the
// formatter does not name.
INSTANTIATE_TEST_SUITE_P(
    Records, Format,
    ::testing::Values(
        FormatCase{"not_registered", false, GRID_50GHz, false, false, "Registered: no\n"},
        FormatCase{"applied", true, GRID_100GHz, true, true,
                   "Registered: yes\nModule open: yes\nState machine: SET_DWDM_CONFIG (1)\n"
                   "DWDM required: yes\n"
                   "DWDM configuration: applied, 100 GHz grid, channel 12.50, -1.25 dBm\n"
                   "Open attempts left: 29\nLast open result: -5\n"},
        FormatCase{"pending_unknown_grid", true, static_cast<Dwdm_grid_t>(7), true, false,
                   "Registered: yes\nModule open: yes\nState machine: SET_DWDM_CONFIG (1)\n"
                   "DWDM required: yes\n"
                   "DWDM configuration: pending, unknown grid 7, channel 12.50, -1.25 dBm\n"
                   "Open attempts left: 29\nLast open result: -5\n"},
        FormatCase{"none", true, GRID_50GHz, false, false,
                   "Registered: yes\nModule open: yes\nState machine: SET_DWDM_CONFIG (1)\n"
                   "DWDM required: yes\nDWDM configuration: none\n"
                   "Open attempts left: 29\nLast open result: -5\n"}),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace
