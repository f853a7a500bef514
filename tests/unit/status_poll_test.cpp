// The status poll: presence and alarm flags, opening and closing modules,
// bounded open attempts, and which statuses the host hears about.
#include <gmock/gmock.h>

#include <cstring>

#include "hal_fixture.h"
#include "hal_operation_calls.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

// Cage and module keys for the single-lane port, then for the four-lane port; in the recorded
// calls they appear as sfp-ctrl,7 with /dev/i2c-5 and qsfp-ctrl,2 with /dev/i2c-20.
constexpr const char* kCage = "sfp-ctrl#7";
constexpr const char* kModule = "/dev/i2c-5";
constexpr const char* kQsfpCage = "qsfp-ctrl#2";
constexpr const char* kQsfpModule = "/dev/i2c-20";

constexpr uint8_t kPresent = TCV_STATUS_PRESENT;
// Arrived is present plus the change bit; left is the change bit alone, meaning the module is
// gone.
constexpr uint8_t kArrived = TCV_STATUS_PRESENT | TCV_STATUS_PRESENCE_CHANGED;
constexpr uint8_t kLeft = TCV_STATUS_PRESENCE_CHANGED;

using Changes = std::vector<std::pair<limid_t, Transceiver_status_t>>;

// The record is zeroed with memset so that the bytewise comparison in same also matches the
// padding.
Transceiver_status_t status(uint32_t presence, uint32_t diagnostic_type = 0, uint8_t copper = 0) {
  Transceiver_status_t s;
  std::memset(&s, 0, sizeof s);
  s.presence = presence;
  s.diagnosticType = diagnostic_type;
  s.copper = copper;
  return s;
}

bool same(const Transceiver_status_t& a, const Transceiver_status_t& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

class StatusPollTest : public HalTest {
protected:
  Changes poll(bool force = false) { return hal_->UpdateTcvStatusAll(force); }
  // Returns a reference into the platform map, creating the cage's entry at 0 on first use.
  uint8_t& flags(const char* cage = kCage) { return platform().cage_flags[cage]; }
  doubles::Module& module(const char* path = kModule) { return platform().modules[path]; }
  // Queues a value that a later poll reads before the steady flags; the removal and swap tests
  // queue one value and then set the steady flags.
  void queue_flags(uint8_t once, const char* cage = kCage) {
    platform().cage_flag_queue[cage].push_back(once);
  }

  /// Inserts the 10G port with an open, quiet module.
  TransceiverPort* open_quiet_port() {
    // The first poll opens the module and reports it; the second should find nothing changed;
    // forget_calls leaves only later calls visible.
    TransceiverPort* port = insert(ten_gig_card());
    flags() = kPresent;
    poll();
    poll();
    forget_calls();
    return port;
  }
};

TEST_F(StatusPollTest, EmptyRegistryYieldsNothing) {
  EXPECT_THAT(poll(), IsEmpty());
  EXPECT_THAT(calls(), IsEmpty());
}

// The absent status differs from the port's initial state, so it is reported once; no handle is
// created for an empty cage.
TEST_F(StatusPollTest, EmptyCageIsReportedOnTheFirstPollOnly) {
  TransceiverPort* port = insert(ten_gig_card());
  const Changes first = poll();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].first, port->limid_);
  EXPECT_TRUE(same(first[0].second, status(TCV_PRESENCE_ABSENT)));
  EXPECT_THAT(poll(), IsEmpty());
  EXPECT_TRUE(doubles::calls_starting_with({"tcv_create"}).empty());
}

// The byte 0x68 from tcv_get_diagnostic_type is expected to give diagnostic type 1 in the reported
// status.
TEST_F(StatusPollTest, PresentModuleIsOpenedOnTheFirstPoll) {
  TransceiverPort* port = insert(ten_gig_card());
  module().bytes["tcv_get_diagnostic_type"] = {0, 0x68};
  flags() = kPresent;
  forget_calls();

  const Changes changes = poll();

  ASSERT_EQ(changes.size(), 1u);
  EXPECT_TRUE(same(changes[0].second, status(TCV_PRESENCE_PRESENT, 1)));
  // Single-lane order: status read, create, init with 0, identifier, low-power mode off,
  // diagnostic type, then connector.
  EXPECT_THAT(calls(), ElementsAre("UpdateTcvStatus(sfp-ctrl,7)", "tcv_create(/dev/i2c-5)",
                                   "tcv_init(/dev/i2c-5,0)", "tcv_get_identifier(/dev/i2c-5)",
                                   "LpMode(sfp-ctrl,7,0)", "tcv_get_diagnostic_type(/dev/i2c-5)",
                                   "tcv_get_connector(/dev/i2c-5)"));
  // The reported status is also stored as last_status_, which is why the next poll yields nothing.
  EXPECT_NE(port->tcv_, nullptr);
  EXPECT_TRUE(same(port->last_status_, changes[0].second));
  EXPECT_THAT(poll(), IsEmpty());
}

// For four-lane ports the ready wait comes before the handle is created, and init gets 1 instead
// of 0.
TEST_F(StatusPollTest, FourLaneModulesAreOpenedWithTheMultiLaneFlagAfterTheReadyWait) {
  insert(hundred_gig_card());
  flags(kQsfpCage) = kPresent;
  poll();
  EXPECT_THAT(
      doubles::calls_starting_with({"wait_ready", "tcv_create", "tcv_init"}),
      ElementsAre("wait_ready(qsfp-ctrl,2)", "tcv_create(/dev/i2c-20)", "tcv_init(/dev/i2c-20,1)"));
}

// A failed ready wait only adds a warning line naming the interface; the module is still opened
// and reported.
TEST_F(StatusPollTest, CageNotReadyIsWarnedAboutAndOpenedAllTheSame) {
  insert(hundred_gig_card());
  platform().wait_ready_answer = false;
  flags(kQsfpCage) = kPresent;
  EXPECT_EQ(poll().size(), 1u);
  EXPECT_EQ(errors(), "Warning: transceiver not ready on hundred-gigabit-ethernet 1/4/1\n");
  EXPECT_THAT(doubles::calls_starting_with({"tcv_init"}), ElementsAre("tcv_init(/dev/i2c-20,1)"));
}

struct QuietChange {
  const char* label;
  uint8_t new_flags;
  uint8_t diagnostic_byte;
  Transceiver_status_t expected;
};

class QuietPortChange : public StatusPollTest, public ::testing::WithParamInterface<QuietChange> {};

// The port opens with diagnostic byte 0x08; then exactly one of flags or byte changes, which must
// give one entry on this poll and none on the next.
TEST_P(QuietPortChange, OneChangedFieldGivesExactlyOneEntry) {
  const QuietChange& c = GetParam();
  module().bytes["tcv_get_diagnostic_type"] = {0, 0x08};
  TransceiverPort* port = open_quiet_port();

  flags() = c.new_flags;
  module().bytes["tcv_get_diagnostic_type"] = {0, c.diagnostic_byte};
  const Changes changes = poll();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].first, port->limid_);
  EXPECT_TRUE(same(changes[0].second, c.expected));
  EXPECT_THAT(poll(), IsEmpty()) << "the change is reported once";
}

// A present status with the diagnostic type and alarms set on lane 0 only.
Transceiver_status_t with_alarms(uint8_t tx_fault, uint8_t rx_los, uint32_t diagnostic_type) {
  Transceiver_status_t s = status(TCV_PRESENCE_PRESENT, diagnostic_type);
  s.txFault[0] = tx_fault;
  s.rxLos[0] = rx_los;
  return s;
}

// In the last case, flag bits 0x0F change nothing; only the byte's change to 0x00 (diagnostic type
// 0) is reported.
INSTANTIATE_TEST_SUITE_P(
    Fields, QuietPortChange,
    ::testing::Values(
        QuietChange{"tx_fault", kPresent | TCV_STATUS_TX_FAULT, 0x08, with_alarms(1, 0, 1)},
        QuietChange{"rx_los", kPresent | TCV_STATUS_RX_LOS, 0x08, with_alarms(0, 1, 1)},
        QuietChange{"diagnostic_type", kPresent, 0x04, with_alarms(0, 0, 2)},
        QuietChange{"unused_flag_bits_change_nothing_but_type", kPresent | 0x0F, 0x00,
                    with_alarms(0, 0, 0)}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(StatusPollTest, UnchangedQuietPortYieldsNothingAndOpensNothing) {
  open_quiet_port();
  EXPECT_THAT(poll(), IsEmpty());
  EXPECT_TRUE(doubles::calls_starting_with({"tcv_create", "tcv_destroy"}).empty());
}

// Four-lane alarms ignore the cage flags and read the low four mask bits: 0xF5 gives 1,0,1,0 and
// 0x0A gives 0,1,0,1; copper stays 0 and the connector is not read.
TEST_F(StatusPollTest, FourLaneAlarmsComeFromTheModuleLaneMasks) {
  insert(hundred_gig_card());
  flags(kQsfpCage) = kPresent | TCV_STATUS_TX_FAULT | TCV_STATUS_RX_LOS; // ignored on four lanes
  module(kQsfpModule).tx_fault_mask = 0xF5;                              // bits above 3 ignored
  module(kQsfpModule).rx_los_mask = 0x0A;
  const Changes changes = poll();
  ASSERT_EQ(changes.size(), 1u);
  const Transceiver_status_t& s = changes[0].second;
  EXPECT_THAT(s.txFault, ElementsAre(1, 0, 1, 0));
  EXPECT_THAT(s.rxLos, ElementsAre(0, 1, 0, 1));
  EXPECT_EQ(s.copper, 0);
  EXPECT_TRUE(doubles::calls_starting_with({"tcv_get_connector"}).empty());
}

struct CopperCase {
  int connector;
  bool has_optical_connector;
  uint8_t copper;
  bool asks_for_optical_connector;
};

class CopperDecision : public StatusPollTest, public ::testing::WithParamInterface<CopperCase> {};

TEST_P(CopperDecision, FollowsTheConnectorCode) {
  const CopperCase& c = GetParam();
  insert(ten_gig_card());
  module().connector = c.connector;
  module().has_optical_connector = c.has_optical_connector;
  flags() = kPresent;
  const Changes changes = poll();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].second.copper, c.copper);
  EXPECT_EQ(doubles::calls_starting_with({"sfft_transceiver_has_optical_connector"}).size(),
            c.asks_for_optical_connector ? 1u : 0u);
}

// 0x22 is copper without further reads; 0x00 asks the optical-connector query, and the port is
// copper only when that query says no; 0x07 and 0x21 are never copper.
INSTANTIATE_TEST_SUITE_P(Connectors, CopperDecision,
                         ::testing::Values(CopperCase{0x22, true, 1, false},
                                           CopperCase{0x00, false, 1, true},
                                           CopperCase{0x00, true, 0, true},
                                           CopperCase{0x07, false, 0, false},
                                           CopperCase{0x21, false, 0, false}),
                         [](const auto& info) {
                           // The name carries the connector in decimal, for example
                           // connector_34_optical for 0x22.
                           return "connector_" + std::to_string(info.param.connector) +
                                  (info.param.has_optical_connector ? "_optical" : "_no_optical");
                         });

struct StatusCallsCase {
  const char* label;
  bool four_lane;
  int connector;
};

class StatusCalls : public StatusPollTest, public ::testing::WithParamInterface<StatusCallsCase> {};

TEST_P(StatusCalls, AreTheListedOnes) {
  const StatusCallsCase& c = GetParam();
  const char* path = c.four_lane ? kQsfpModule : kModule;
  TransceiverPort* port = insert(c.four_lane ? hundred_gig_card() : ten_gig_card());
  module(path).connector = c.connector;
  flags(c.four_lane ? kQsfpCage : kCage) = kPresent;
  poll();
  forget_calls();

  hal_->getTcvStatus(port->limid_);

  // The expected list is built from the kStatus table using the lane count and whether the
  // connector is 0, with the module path appended as the argument.
  EXPECT_THAT(calls(), ElementsAreArray(hal_calls::expected(hal_calls::kStatus,
                                                            {c.four_lane, c.connector == 0, false},
                                                            std::string("(") + path + ")")));
}

INSTANTIATE_TEST_SUITE_P(Ports, StatusCalls,
                         ::testing::Values(StatusCallsCase{"four_lane", true, 0x07},
                                           StatusCallsCase{"single_lane_lc", false, 0x07},
                                           StatusCallsCase{"single_lane_unspecified", false, 0}),
                         [](const auto& info) { return std::string(info.param.label); });

// A second port with an empty cage is added. In each forced round the open module is destroyed and
// recreated, and both ports are reported even though nothing changed.
TEST_F(StatusPollTest, ForceReopensPresentModulesAndReportsEmptyCages) {
  doubles::Card card = ten_gig_card();
  card.ports.push_back({FM_PORT_TYPE_TEN_GIGABIT_ETHERNET, 6, "LC"});
  card.devmap.push_back(doubles::row("sfp-ctrl", 6, 8, "i2c-6", 2, 12));
  insert(card);
  flags() = kPresent;
  poll();
  forget_calls();

  for (int round = 0; round < 2; ++round) {
    const Changes changes = poll(true);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].second.presence, TCV_PRESENCE_PRESENT);
    EXPECT_EQ(changes[1].second.presence, TCV_PRESENCE_ABSENT);
  }
  EXPECT_THAT(doubles::calls_starting_with({"tcv_create", "tcv_destroy"}),
              ElementsAre("tcv_destroy(/dev/i2c-5)", "tcv_create(/dev/i2c-5)",
                          "tcv_destroy(/dev/i2c-5)", "tcv_create(/dev/i2c-5)"));
}

// The queued "left" value is read first and then the steady flags stay 0; the handle is destroyed
// and set to null, and the absence is reported once.
TEST_F(StatusPollTest, RemovedModuleIsClosedAndReportedOnce) {
  TransceiverPort* port = open_quiet_port();
  queue_flags(kLeft);
  flags() = 0;
  const Changes changes = poll();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_TRUE(same(changes[0].second, status(TCV_PRESENCE_ABSENT)));
  EXPECT_EQ(port->tcv_, nullptr);
  EXPECT_THAT(doubles::calls_starting_with({"tcv_destroy"}),
              ElementsAre("tcv_destroy(/dev/i2c-5)"));
  EXPECT_THAT(poll(), IsEmpty());
  EXPECT_THAT(poll(), IsEmpty());
}

// A queued "arrived" on an open port gives two entries, the removal and then the fresh status,
// whose diagnostic type 2 comes from the new byte 0x04.
TEST_F(StatusPollTest, SwappedModuleGivesTheRemovalThenTheFreshStatus) {
  module().bytes["tcv_get_diagnostic_type"] = {0, 0x08};
  open_quiet_port();
  module().bytes["tcv_get_diagnostic_type"] = {0, 0x04};
  queue_flags(kArrived);
  const Changes changes = poll();
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_TRUE(same(changes[0].second, status(TCV_PRESENCE_ABSENT)));
  EXPECT_TRUE(same(changes[1].second, status(TCV_PRESENCE_PRESENT, 2)));
  EXPECT_THAT(doubles::calls_starting_with({"tcv_create", "tcv_destroy"}),
              ElementsAre("tcv_destroy(/dev/i2c-5)", "tcv_create(/dev/i2c-5)"));
}

// A failed reopen (init -5) leaves only the removal entry and logs one error line.
TEST_F(StatusPollTest, SwappedModuleThatFailsToOpenGivesTheRemovalAlone) {
  open_quiet_port();
  module().init_results = {-5};
  queue_flags(kArrived);
  const Changes changes = poll();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_TRUE(same(changes[0].second, status(TCV_PRESENCE_ABSENT)));
  EXPECT_EQ(errors(), "tcv_init error, port 5\n");
}

// The retry count starts at 30 and each failed init lowers it. Polls 1 to 29 report nothing, poll
// 30 reports the port as present with nothing read, and after that neither a plain nor a forced
// poll tries again.
TEST_F(StatusPollTest, OpenAttemptsAreBoundedAndTheExhaustedPortIsReportedOnce) {
  TransceiverPort* port = insert(ten_gig_card());
  module().init_results = {-1};
  flags() = kPresent;

  for (int attempt = 1; attempt <= 29; ++attempt)
    ASSERT_THAT(poll(), IsEmpty()) << "attempt " << attempt;
  const Changes last = poll();
  ASSERT_EQ(last.size(), 1u);
  // A present module without handle: nothing is read through the null handle.
  EXPECT_TRUE(same(last[0].second, status(TCV_PRESENCE_PRESENT)));
  EXPECT_EQ(port->init_retries_, 0);
  EXPECT_EQ(port->tcv_, nullptr);
  EXPECT_THAT(poll(), IsEmpty());
  EXPECT_THAT(poll(true), IsEmpty()) << "force does not revive an exhausted port";

  std::string expected;
  for (int i = 0; i < 30; ++i)
    expected += "tcv_init error, port 5\n";
  EXPECT_EQ(errors(), expected);
  EXPECT_EQ(doubles::calls_starting_with({"tcv_init"}).size(), 30u);
  EXPECT_EQ(doubles::calls_starting_with({"tcv_get_diagnostic_type", "tcv_get_connector"}).size(),
            0u);

  // A new module restores the attempts.
  module().init_results = {0};
  // An arrival restores the count to 30 and reports the removal entry before the opened module.
  queue_flags(kArrived);
  const Changes revived = poll();
  ASSERT_EQ(revived.size(), 2u) << "removal record, then the new module";
  EXPECT_EQ(revived[1].second.presence, TCV_PRESENCE_PRESENT);
  EXPECT_EQ(port->init_retries_, 30);
}

// A failed create lowers the count like a failed init (30 to 29), logs the same line and skips
// tcv_init.
TEST_F(StatusPollTest, HandleThatCannotBeCreatedCountsAsAFailedOpen) {
  TransceiverPort* port = insert(ten_gig_card());
  module().create_fails = true;
  flags() = kPresent;
  EXPECT_THAT(poll(), IsEmpty());
  EXPECT_EQ(port->init_retries_, 29);
  EXPECT_TRUE(doubles::calls_starting_with({"tcv_init"}).empty());
  EXPECT_EQ(errors(), "tcv_init error, port 5\n");

  module().create_fails = false;
  EXPECT_EQ(poll().size(), 1u) << "the next poll tries again";
}

// Init result 1 gets reported, but the next poll destroys and recreates the handle and reports
// again; init 0 then leaves the port quiet.
TEST_F(StatusPollTest, PositiveInitResultIsReportedButReopenedOnTheNextPoll) {
  insert(ten_gig_card());
  module().init_results = {1, 0};
  flags() = kPresent;
  EXPECT_EQ(poll().size(), 1u);
  const Changes again = poll();
  EXPECT_EQ(again.size(), 1u);
  EXPECT_THAT(
      doubles::calls_starting_with({"tcv_create", "tcv_destroy"}),
      ElementsAre("tcv_create(/dev/i2c-5)", "tcv_destroy(/dev/i2c-5)", "tcv_create(/dev/i2c-5)"));
  EXPECT_THAT(poll(), IsEmpty());
}

// getTcvStatus answers from the flags cached by the last poll and does not read the cage itself.
TEST_F(StatusPollTest, GetTcvStatusUsesTheFlagsOfTheLastPoll) {
  TransceiverPort* port = open_quiet_port();
  flags() = 0; // not polled yet
  const Transceiver_status_t s = hal_->getTcvStatus(port->limid_);
  EXPECT_EQ(s.presence, TCV_PRESENCE_PRESENT);
  EXPECT_TRUE(doubles::calls_starting_with({"UpdateTcvStatus"}).empty());
}

} // namespace
