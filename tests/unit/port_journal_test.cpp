// What the library keeps of each port for the inspection functions: the last
// failure of its state machine or of its module's opening (operation, status,
// reason, with the access library's refusal when there is one), the state
// machine's transitions with their causes, and that a removed card takes
// its ports' journals along.
#include <gmock/gmock.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "hal_fixture.h"
#include "hal_tcv_inspect.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// The helpers below assume the fixture's port sits on cage index 2 of "qsfp-ctrl" with its module
// at /dev/i2c-20, as the expected reasons ("module on /dev/i2c-20 ...") show; the cage key follows
// the "<ctrl name>#<idx>" form the doubles use for cage flags.
constexpr const char* kCage = "qsfp-ctrl#2";
constexpr const char* kModule = "/dev/i2c-20";
constexpr uint8_t kDwdm = 0x18;

// Builds what the fake's tcv_ext_last_refusal answers. The "%s" format copies each text into its
// fixed-size field, cutting it short if needed and always ending it with a terminator. The cases
// below show the library takes the refusal's reason only when its sequence is new and its
// operation and error match the failed call.
tcv_refusal_t refusal(uint64_t sequence, int error, const char* operation, const char* reason) {
  tcv_refusal_t r{};
  r.sequence = sequence;
  r.error = error;
  std::snprintf(r.operation, sizeof r.operation, "%s", operation);
  std::snprintf(r.reason, sizeof r.reason, "%s", reason);
  return r;
}

// Public: the cases of the table below drive it through its helpers.
class PortJournalTest : public HalTest {
public:
  // The call log is cleared after the card is inserted, so each test sees only its own calls. The
  // port's creation transition stays in its journal.
  void SetUp() override {
    HalTest::SetUp();
    port_ = insert(hundred_gig_card());
    forget_calls();
  }

  // The map's operator[] creates the module with default answers on first use, so a test can set
  // answers before the module arrives.
  doubles::Module& module() { return platform().modules[kModule]; }
  void poll() { hal_->UpdateTcvStatusAll(false); }
  // The queued flags are consumed once, by the next cage read, and report a presence change; after
  // that, cage_flags keeps the cage present. Calling this again without module_leaves makes the
  // next poll see a fresh arrival.
  void module_arrives() {
    platform().cage_flag_queue[kCage].push_back(TCV_STATUS_PRESENT | TCV_STATUS_PRESENCE_CHANGED);
    platform().cage_flags[kCage] = TCV_STATUS_PRESENT;
  }
  // Mirrors module_arrives: one read reports the change with the present bit clear, then the cage
  // stays empty.
  void module_leaves() {
    platform().cage_flag_queue[kCage].push_back(TCV_STATUS_PRESENCE_CHANGED);
    platform().cage_flags[kCage] = 0;
  }
  // The defaults are what the expected reasons print, e.g. "channel 12.00 on the 100 GHz grid" and
  // "transmit power 1.50".
  void configure(Dwdm_grid_t grid = GRID_100GHz, float channel = 12.0f, float power = 1.5f) {
    hal_->setDwdmConfig(port_->limid_, {grid, channel, power});
  }
  /// A tunable module, configured, tuned in low power and watched until IDLE.
  void reach_idle() {
    module().identifier = kDwdm;
    // The first state read takes 1; every later read repeats 3, the last entry.
    module().module_states = {1, 3};
    configure();
    module_arrives();
    // The first poll opens and tunes the module and releases low power; the second sees it ready
    // and moves to IDLE (see TransitionsCarryTheirCauses).
    poll();
    poll();
    // An ASSERT inside a helper returns only from the helper, so the calling test keeps running
    // after this fails.
    ASSERT_EQ(port_->init_fsm_->state_, IDLE);
  }

  static hal_tcv_failure failure_of(limid_t limid) {
    hal_tcv_failure failure;
    // The 0xA5 fill shows any byte the inspection call leaves unwritten.
    // UnknownInterfaceGivesZeroedRecords relies on this to prove the call clears the whole record.
    std::memset(&failure, 0xA5, sizeof failure); // whatever the caller's memory held
    // This uses EXPECT rather than ASSERT, so the record is still returned and checked even if the
    // call fails.
    EXPECT_EQ(hal_tcv_inspect_last_failure(limid, &failure), 0);
    return failure;
  }
  hal_tcv_failure failure() { return failure_of(port_->limid_); }

  static std::vector<hal_tcv_transition> transitions_of(limid_t limid, size_t capacity = 16) {
    std::vector<hal_tcv_transition> kept(capacity);
    // The count starts at 99, not 0, so a call that fails to write it is noticed.
    size_t count = 99;
    EXPECT_EQ(hal_tcv_inspect_transitions(limid, kept.data(), capacity, &count), 0);
    // The vector is shrunk to the number of records the call reports.
    kept.resize(count);
    return kept;
  }
  /// "FROM -> TO: cause" of each transition kept.
  std::vector<std::string> moves() {
    std::vector<std::string> texts;
    for (const hal_tcv_transition& t : transitions_of(port_->limid_))
      texts.push_back(std::string(t.from_name) + " -> " + t.to_name + ": " + t.cause);
    return texts;
  }

  TransceiverPort* port_ = nullptr;
};

bool all_zero(const void* record, size_t size) {
  // Every byte is checked, padding included. So this holds only if the inspection call cleared the
  // whole record over the 0xA5 fill.
  const auto* bytes = static_cast<const unsigned char*>(record);
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] != 0)
      return false;
  }
  return true;
}

/* ---- the last failure --------------------------------------------------------- */

struct FailurePath {
  const char* label;
  // Takes a fresh fixture into one failure path.
  std::function<void(PortJournalTest&)> run;
  const char* operation;
  // Expected status. For "execute" it is the bad state value itself.
  int status;
  const char* reason;
  bool refused; // the reason is the access library's
};

// Inherits both the fixture's helpers and GetParam for the table of cases.
class FailurePaths : public PortJournalTest, public ::testing::WithParamInterface<FailurePath> {};

TEST_P(FailurePaths, LeaveTheirOperationStatusAndReason) {
  const FailurePath& c = GetParam();
  // The fake clock is fixed before the failure, so time_ns can be compared exactly. Reading it is
  // not logged as a call.
  platform().clock_ns = 4'000'000'123;
  // A sequence of 0 means the port has no failure yet.
  ASSERT_EQ(failure().sequence, 0u) << "nothing failed yet";
  c.run(*this);

  const hal_tcv_failure f = failure();
  EXPECT_STREQ(f.operation, c.operation);
  EXPECT_EQ(f.status, c.status);
  EXPECT_STREQ(f.reason, c.reason);
  // refusal_sequence is nonzero exactly when the reason is the access library's text rather than
  // the library's own.
  EXPECT_EQ(f.refusal_sequence != 0, c.refused);
  EXPECT_NE(f.sequence, 0u);
  // The failure's poll field equals the poll count now, so it was recorded during the run's last
  // poll.
  EXPECT_EQ(f.poll, hal_tcv_inspect_poll_count()) << "it happened during the last poll";
  EXPECT_EQ(f.time_ns, 4'000'000'123);
}

// Sequence 41 is shared by channel_refused, refusal_with_another_result and
// EachFailureIsNewerThanTheOneBefore.
const tcv_refusal_t kChannelRefusal =
    refusal(41, -ERANGE, "tcv_set_dwdm_channel", "channel 12 outside -18..10 on the 100 GHz grid");

// The label becomes the test-name suffix through the last lambda, so every label must be unique
// and a valid identifier.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailurePaths,
    ::testing::Values(
        FailurePath{"open_fails",
                    [](PortJournalTest& t) {
                      // A single entry repeats, so every tcv_init fails.
                      t.module().init_results = {-EIO};
                      t.module_arrives();
                      t.poll();
                    },
                    "tcv_init", -EIO, "module on /dev/i2c-20 did not initialise", false},
        FailurePath{"open_refused",
                    [](PortJournalTest& t) {
                      // The refusal's operation and error both match the failed tcv_init, so its
                      // reason replaces the library's own.
                      t.module().init_results = {-ENODEV};
                      t.module().refusal =
                          refusal(7, -ENODEV, "tcv_init",
                                  "identifier 0x1A (SFP-DD) has no memory map this library reads");
                      t.module_arrives();
                      t.poll();
                    },
                    "tcv_init", -ENODEV,
                    "identifier 0x1A (SFP-DD) has no memory map this library reads", true},
        FailurePath{"no_handle",
                    [](PortJournalTest& t) {
                      // With no handle there is no refusal to consult, and the status recorded is
                      // -1.
                      t.module().create_fails = true;
                      t.module_arrives();
                      t.poll();
                    },
                    "tcv_create", -1, "no handle for /dev/i2c-20", false},
        FailurePath{"module_state_before_tuning",
                    [](PortJournalTest& t) {
                      t.module().identifier = kDwdm;
                      // The tunable path reads the module state before tuning; its failure is
                      // recorded under the getter's name.
                      t.module().module_state_status = -EIO;
                      t.configure();
                      t.module_arrives();
                      t.poll();
                    },
                    "tcv_get_module_state", -EIO, "module state not read before tuning", false},
        FailurePath{"unknown_grid",
                    [](PortJournalTest& t) {
                      t.module().identifier = kDwdm;
                      // Grid 7 is outside the enum's named values. The expected reason shows the
                      // library still tunes, on the 50 GHz grid, and records -EINVAL.
                      t.configure(static_cast<Dwdm_grid_t>(7));
                      t.module_arrives();
                      t.poll();
                    },
                    "dwdm_config", -EINVAL, "unknown grid 7, tuned on the 50 GHz grid", false},
        FailurePath{"channel_not_written",
                    [](PortJournalTest& t) {
                      t.module().identifier = kDwdm;
                      // The refusal is left zeroed, so the library's own text is the reason.
                      t.module().set_channel_result = -EIO;
                      t.configure();
                      t.module_arrives();
                      t.poll();
                    },
                    "tcv_set_dwdm_channel", -EIO, "channel 12.00 on the 100 GHz grid not written",
                    false},
        FailurePath{"channel_refused",
                    [](PortJournalTest& t) {
                      t.module().identifier = kDwdm;
                      t.module().set_channel_result = -ERANGE;
                      // The operation and error (-ERANGE) both match the failed channel write, so
                      // the refusal's reason is taken.
                      t.module().refusal = kChannelRefusal;
                      t.configure();
                      t.module_arrives();
                      t.poll();
                    },
                    "tcv_set_dwdm_channel", -ERANGE,
                    "channel 12 outside -18..10 on the 100 GHz grid", true},
        // The handle's last refusal belongs to another call, or ended
        // otherwise: it is not this failure's reason.
        FailurePath{"refusal_of_another_call",
                    [](PortJournalTest& t) {
                      t.module().identifier = kDwdm;
                      t.module().set_channel_result = -ERANGE;
                      // Same sequence and error as kChannelRefusal, but a different operation, so
                      // it is ignored.
                      t.module().refusal = refusal(41, -ERANGE, "tcv_get_tx1_cur",
                                                   "CMIS value 70000 does not fit the 16-bit word");
                      t.configure();
                      t.module_arrives();
                      t.poll();
                    },
                    "tcv_set_dwdm_channel", -ERANGE,
                    "channel 12.00 on the 100 GHz grid not written", false},
        FailurePath{"refusal_with_another_result",
                    [](PortJournalTest& t) {
                      t.module().identifier = kDwdm;
                      t.module().set_channel_result = -EIO;
                      // The operation matches but the error (-ERANGE) differs from the call's
                      // -EIO, so it is ignored.
                      t.module().refusal = kChannelRefusal;
                      t.configure();
                      t.module_arrives();
                      t.poll();
                    },
                    "tcv_set_dwdm_channel", -EIO, "channel 12.00 on the 100 GHz grid not written",
                    false},
        FailurePath{"power_refused",
                    [](PortJournalTest& t) {
                      t.module().identifier = kDwdm;
                      // The channel write succeeds and the power write fails, so the failure names
                      // tcv_set_dwdm_tx_power.
                      t.module().set_tx_power_result = -ERANGE;
                      t.module().refusal =
                          refusal(42, -ERANGE, "tcv_set_dwdm_tx_power",
                                  "power 1.50 dBm outside the module's -10.00..1.00 dBm");
                      t.configure();
                      t.module_arrives();
                      t.poll();
                    },
                    "tcv_set_dwdm_tx_power", -ERANGE,
                    "power 1.50 dBm outside the module's -10.00..1.00 dBm", true},
        FailurePath{"power_not_written",
                    [](PortJournalTest& t) {
                      t.module().identifier = kDwdm;
                      t.module().set_tx_power_result = -EIO;
                      t.configure();
                      t.module_arrives();
                      t.poll();
                    },
                    "tcv_set_dwdm_tx_power", -EIO, "transmit power 1.50 not written", false},
        FailurePath{"module_state_while_releasing",
                    [](PortJournalTest& t) {
                      t.module().identifier = kDwdm;
                      t.configure();
                      t.module_arrives();
                      t.poll(); // tuned, low power released
                      // The state read is broken only after the first poll has tuned the module,
                      // so it fails while waiting for readiness.
                      t.module().module_state_status = -EIO;
                      t.poll();
                    },
                    "tcv_get_module_state", -EIO,
                    "module state not read while waiting for ModuleReady", false},
        FailurePath{"data_path_while_releasing",
                    [](PortJournalTest& t) {
                      t.module().identifier = kDwdm;
                      // On the second poll the module state reads as ready, so the data-path read
                      // is the one that fails.
                      t.module().module_states = {1, 3};
                      t.module().datapath_state_status = -EIO;
                      t.configure();
                      t.module_arrives();
                      t.poll();
                      t.poll();
                    },
                    "tcv_get_datapath_state", -EIO,
                    "data path state not read while waiting for DataPathActivated", false},
        FailurePath{"module_state_in_idle",
                    [](PortJournalTest& t) {
                      t.reach_idle();
                      t.module().module_state_status = -EIO;
                      // A new channel makes IDLE read the module state again, and that read fails.
                      t.configure(GRID_100GHz, 13.0f);
                      t.poll();
                    },
                    "tcv_get_module_state", -EIO, "module state not read in IDLE", false},
        FailurePath{"data_path_in_idle",
                    [](PortJournalTest& t) {
                      t.reach_idle();
                      t.module().datapath_state_status = -EIO;
                      t.configure(GRID_100GHz, 13.0f);
                      t.poll();
                    },
                    "tcv_get_datapath_state", -EIO, "data path state not read in IDLE", false},
        FailurePath{"unexpected_state",
                    [](PortJournalTest& t) {
                      t.module().identifier = 0x11;
                      t.module_arrives();
                      t.poll();
                      // Writes a state value outside the enum straight into the machine. The next
                      // poll records it as status 9 under "execute" and moves to
                      // RELEASE_LOW_POWER.
                      t.port_->init_fsm_->state_ = static_cast<TcvInitFsmSt_t>(9);
                      t.poll();
                    },
                    "execute", 9, "unexpected state 9, forced to RELEASE_LOW_POWER", false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(PortJournalTest, EachFailureIsNewerThanTheOneBefore) {
  module().identifier = kDwdm;
  module().set_channel_result = -ERANGE;
  module().refusal = kChannelRefusal;
  configure();
  module_arrives();
  poll();
  const hal_tcv_failure first = failure();
  // The first failure took the refusal with sequence 41.
  ASSERT_EQ(first.refusal_sequence, 41u);

  // The state machine retries on the next poll; the access library has not
  // refused again (same sequence), so the refusal is not this failure's.
  poll();
  const hal_tcv_failure second = failure();
  // Sequences grow with each failure, even when operation and status repeat.
  EXPECT_GT(second.sequence, first.sequence);
  EXPECT_GT(second.poll, first.poll);
  EXPECT_EQ(second.refusal_sequence, 0u);
  EXPECT_STREQ(second.reason, "channel 12.00 on the 100 GHz grid not written");

  // Refused afresh: the reason is the access library's again.
  module().refusal.sequence = 57;
  poll();
  EXPECT_EQ(failure().refusal_sequence, 57u);
  EXPECT_STREQ(failure().reason, "channel 12 outside -18..10 on the 100 GHz grid");
}

TEST_F(PortJournalTest, FailureOutlivesTheModuleUntilThePortGoes) {
  // The first tcv_init fails; the second and every later one succeed.
  module().init_results = {-EIO, 0};
  module_arrives();
  poll(); // fails
  poll(); // opens
  ASSERT_NE(port_->tcv_, nullptr);
  EXPECT_STREQ(failure().operation, "tcv_init") << "a success does not clear it";

  // Removing and reinserting the module does not touch the failure record either.
  module_leaves();
  poll();
  module().init_results = {0};
  module_arrives();
  poll();
  EXPECT_STREQ(failure().operation, "tcv_init") << "nor does a new module";
}

/* ---- transitions ----------------------------------------------------------- */

TEST_F(PortJournalTest, TransitionsCarryTheirCauses) {
  // The creation transition is recorded when the card is inserted, before any poll.
  EXPECT_THAT(moves(), ElementsAre(" -> APPLY_LOW_POWER: port created, cage held in low power"));
  const uint64_t created_at = hal_tcv_inspect_poll_count();

  configure(); // nothing open: the cage stays in low power, no move
  module().identifier = kDwdm;
  module().module_states = {1, 3};
  module_arrives();
  poll();
  poll();
  configure(GRID_100GHz, 12.0f, -1.0f); // the power alone
  poll();                               // IDLE sees it
  poll();                               // written
  module().module_states = {2};         // powering up again when it goes
  module_leaves();
  poll();
  configure(); // no module: back to low power

  EXPECT_THAT(moves(),
              ElementsAre(" -> APPLY_LOW_POWER: port created, cage held in low power",
                          "APPLY_LOW_POWER -> RELEASE_LOW_POWER: module in ModuleLowPwr, "
                          "configuration written",
                          "RELEASE_LOW_POWER -> IDLE: ModuleReady and DataPathActivated",
                          "IDLE -> SET_DWDM_CONFIG: new configuration",
                          "SET_DWDM_CONFIG -> RELEASE_LOW_POWER: transmit power written, channel "
                          "unchanged",
                          "RELEASE_LOW_POWER -> APPLY_LOW_POWER: configuration received, module "
                          "absent"));

  const std::vector<hal_tcv_transition> kept = transitions_of(port_->limid_);
  // HAL_TCV_FSM_NONE is the from state of the creation record.
  EXPECT_EQ(kept[0].from, HAL_TCV_FSM_NONE);
  EXPECT_EQ(kept[0].poll, created_at);
  EXPECT_EQ(kept[1].from, HAL_TCV_FSM_APPLY_LOW_POWER);
  EXPECT_EQ(kept[1].to, HAL_TCV_FSM_RELEASE_LOW_POWER);
  // The first poll after creation is created_at + 1, and the second is + 2.
  EXPECT_EQ(kept[1].poll, created_at + 1);
  EXPECT_EQ(kept[2].poll, created_at + 2);
  // The sixth transition comes from configure() after five polls, so its poll field is created_at
  // + 5, not a later poll.
  EXPECT_EQ(kept[5].poll, created_at + 5) << "between polls: the count of polls so far";
}

TEST_F(PortJournalTest, FailuresAndWaitsAreCausesToo) {
  module().identifier = kDwdm;
  module_arrives();
  poll(); // no configuration yet
  // The state read on the next poll takes 3, which is not low power, so tuning waits. Later reads
  // repeat 1.
  module().module_states = {3, 1};
  configure();
  poll(); // the module is not in low power yet
  module().set_channel_result = -EIO;
  module_leaves();
  poll();
  module().module_states = {1};
  module_arrives();
  poll(); // in low power, but the channel is not written

  // Only three entries: neither the wait at the second poll nor the module leaving at the third
  // adds a transition.
  EXPECT_THAT(moves(),
              ElementsAre(" -> APPLY_LOW_POWER: port created, cage held in low power",
                          "APPLY_LOW_POWER -> SET_DWDM_CONFIG: no DWDM configuration yet",
                          "SET_DWDM_CONFIG -> SET_DWDM_CONFIG: tcv_set_dwdm_channel failed"));
}

TEST_F(PortJournalTest, EveryOpenStartsOverEvenInTheSameState) {
  module().identifier = 0x11;
  module_arrives();
  poll();
  module_arrives(); // swapped between two polls
  poll();

  // The second arrival restarts from IDLE and is recorded as a self-transition with the same
  // cause.
  EXPECT_THAT(moves(), ElementsAre(" -> APPLY_LOW_POWER: port created, cage held in low power",
                                   "APPLY_LOW_POWER -> IDLE: module needs no DWDM configuration",
                                   "IDLE -> IDLE: module needs no DWDM configuration"));
}

TEST_F(PortJournalTest, KeepsTheLatestTransitions) {
  module().identifier = 0x11;
  // One poll per open. With the creation record, there are 12 transitions.
  for (int i = 0; i < 11; ++i) {
    module_arrives();
    poll();
  }
  // Created, then 11 opens: the first 4 are gone.
  std::vector<hal_tcv_transition> kept = transitions_of(port_->limid_);
  // 12 recorded, the first 4 dropped, so 8 remain: HAL_TCV_TRANSITIONS_KEPT.
  ASSERT_EQ(kept.size(), size_t{HAL_TCV_TRANSITIONS_KEPT});
  const uint64_t last_poll = hal_tcv_inspect_poll_count();
  for (size_t i = 0; i < kept.size(); ++i)
    EXPECT_EQ(kept[i].poll, last_poll - (kept.size() - 1 - i)) << i;

  // A smaller room gets the latest ones.
  kept = transitions_of(port_->limid_, 3);
  // With room for 3, the newest three come back, from last_poll - 2 up to last_poll, not the
  // oldest three.
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0].poll, last_poll - 2);
  EXPECT_EQ(kept[2].poll, last_poll);
}

/* ---- ports that are not there ------------------------------------------------ */

TEST_F(PortJournalTest, UnknownInterfaceGivesZeroedRecords) {
  module().init_results = {-EIO};
  module_arrives();
  poll();
  // With one card inserted, the next limid belongs to no port.
  const limid_t unknown = port_->limid_ + 1;
  const hal_tcv_failure f = failure_of(unknown);
  EXPECT_TRUE(all_zero(&f, sizeof f));
  EXPECT_THAT(transitions_of(unknown), IsEmpty());
}

TEST_F(PortJournalTest, NullArgumentsAreRefused) {
  size_t count = 0;
  hal_tcv_transition one;
  EXPECT_EQ(hal_tcv_inspect_last_failure(port_->limid_, nullptr), -1);
  EXPECT_EQ(hal_tcv_inspect_transitions(port_->limid_, nullptr, 1, &count), -1);
  EXPECT_EQ(hal_tcv_inspect_transitions(port_->limid_, &one, 1, nullptr), -1);
  // A null buffer is accepted when capacity is 0; count is then written as 0.
  EXPECT_EQ(hal_tcv_inspect_transitions(port_->limid_, nullptr, 0, &count), 0);
  EXPECT_EQ(count, 0u);
}

TEST_F(PortJournalTest, EveryPollIsCountedEvenWithoutPorts) {
  const uint64_t before = hal_tcv_inspect_poll_count();
  // Removing the card in slot 4 leaves no ports, yet each poll still advances the count.
  hal_->cardPhysRemoved(doubles::card_id(1, 4));
  ASSERT_TRUE(hal_->ports_.empty());
  poll();
  poll();
  EXPECT_EQ(hal_tcv_inspect_poll_count(), before + 2);
}

TEST_F(PortJournalTest, AskingChangesNothing) {
  module().init_results = {-EIO};
  module_arrives();
  poll();
  const hal_tcv_failure before = failure();
  forget_calls();

  // Each inspection function is called once with the call log cleared. None of them may make an
  // imported call or write a zlog record.
  failure();
  transitions_of(port_->limid_);
  hal_tcv_inspect_poll_count();

  EXPECT_THAT(calls(), IsEmpty());
  EXPECT_THAT(platform().records, IsEmpty());
  const hal_tcv_failure after = failure();
  // A byte-for-byte comparison: asking repeatedly returns the same record.
  EXPECT_EQ(std::memcmp(&after, &before, sizeof before), 0);
}

TEST_F(PortJournalTest, RemovedCardTakesItsPortsJournalsAlong) {
  // A second card beside the first, both failing to open their modules.
  insert(ten_gig_card());
  // The newly inserted card's port is the last one in ports_.
  TransceiverPort* other = hal_->ports_.back();
  ASSERT_NE(other, port_);
  // Its module, at /dev/i2c-5 on cage sfp-ctrl#7, arrives and fails to open in the same poll as
  // the first port's.
  platform().modules["/dev/i2c-5"].init_results = {-EIO};
  platform().cage_flag_queue["sfp-ctrl#7"].push_back(TCV_STATUS_PRESENT |
                                                     TCV_STATUS_PRESENCE_CHANGED);
  platform().cage_flags["sfp-ctrl#7"] = TCV_STATUS_PRESENT;
  module().init_results = {-EIO};
  module_arrives();
  poll();
  const limid_t gone = port_->limid_;
  const limid_t kept = other->limid_;
  ASSERT_NE(failure_of(gone).sequence, 0u);
  ASSERT_NE(failure_of(kept).sequence, 0u);
  const size_t kept_moves = transitions_of(kept).size();

  // Only the card in slot 4 is removed. The other card's failure and transition count must stay as
  // they were.
  hal_->cardPhysRemoved(doubles::card_id(1, 4));
  const hal_tcv_failure f = failure_of(gone);
  EXPECT_TRUE(all_zero(&f, sizeof f));
  EXPECT_THAT(transitions_of(gone), IsEmpty());
  EXPECT_STREQ(failure_of(kept).reason, "module on /dev/i2c-5 did not initialise");
  EXPECT_EQ(transitions_of(kept).size(), kept_moves);

  // Back in: a new port, a new journal.
  port_ = insert(hundred_gig_card());
  port_ = hal_->ports_.back();
  EXPECT_EQ(failure().sequence, 0u);
  // The fresh port's journal holds only its creation transition.
  EXPECT_EQ(transitions_of(port_->limid_).size(), 1u);
}

} // namespace
