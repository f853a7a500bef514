// The lane flags of four- and eight-lane modules behind the cage's IntL, on
// the simulator: a quiet module costs no transaction per poll, and the gate
// loses nothing. A loss that came and went between two polls is still
// reported (the module latched it and asserted IntL), a failed read leaves
// the flag to the next poll, and a module swapped in never answers with what
// was read from the one before.
#include <ostream>
#include <string>

#include "hal_sim_fixture.h"
#include "hal_tcv_platform.h"
#include "haltcv/sim/host_intl.h"

namespace integ {
namespace {

struct GateCase {
  const char* label;
  const char* profile;
  fm_port_type port;
};

void PrintTo(const GateCase& c, std::ostream* out) {
  *out << c.label;
}

const GateCase kGateCases[] = {
    {"qsfp_plus", "40gbase-lr4-qsfp-plus", FM_PORT_TYPE_FORTY_GIGABIT_ETHERNET},
    {"qsfp28", "100gbase-lr4-qsfp28", FM_PORT_TYPE_HUNDRED_GIGABIT_ETHERNET},
    {"qsfp_dd_tunable", "100g-dwdm-tunable-qsfp-dd", FM_PORT_TYPE_HUNDRED_GIGABIT_ETHERNET},
};

constexpr std::size_t kLane = 1; // lane 2

class IntLGate : public HalOnSimulator, public ::testing::WithParamInterface<GateCase> {
protected:
  void SetUp() override {
    HalOnSimulator::SetUp();
    cage_ = insertCage(GetParam().port);
    plugAndSettle(cage_, GetParam().profile);
  }

  void setLoss(bool on) {
    onModule(cage_, [&](sim::Module& module) {
      module.setLaneConditions(kLane, {false, on, false});
    });
  }

  /// The cage's transactions during one poll, the clock moving first.
  uint64_t transactionsOfPoll(std::vector<Transceiver_status_t>* reports = nullptr) {
    chassis().advance(100ms);
    const uint64_t before = chassis().stats(cage_.id).transactions;
    const Changes changes = poll();
    if (reports != nullptr)
      *reports = reportsFor(changes, cage_.limid);
    return chassis().stats(cage_.id).transactions - before;
  }

  std::vector<Transceiver_status_t> reportsOfPoll() {
    std::vector<Transceiver_status_t> reports;
    transactionsOfPoll(&reports);
    return reports;
  }

  Cage cage_;
};

TEST_P(IntLGate, QuietPollsCostNoTransaction) {
  for (int n = 0; n < 5; ++n)
    EXPECT_EQ(transactionsOfPoll(), 0u) << "poll " << n;

  sim::useNoIntL(); // a host that cannot see IntL reads the flags at each poll
  EXPECT_GT(transactionsOfPoll(), 0u);
  EXPECT_GT(transactionsOfPoll(), 0u);
}

TEST_P(IntLGate, LossBetweenTwoPollsIsReportedAndCleared) {
  setLoss(true);
  chassis().advance(10ms);
  setLoss(false);

  const auto raised = reportsOfPoll();
  ASSERT_EQ(raised.size(), 1u);
  EXPECT_EQ(raised[0].rxLos[kLane], 1);
  const auto cleared = reportsOfPoll();
  ASSERT_EQ(cleared.size(), 1u);
  EXPECT_EQ(cleared[0].rxLos[kLane], 0);
  EXPECT_EQ(transactionsOfPoll(), 0u) << "quiet again";
}

TEST_P(IntLGate, LossThatLastsIsReportedOnceAndReadEachPoll) {
  setLoss(true);
  const auto raised = reportsOfPoll();
  ASSERT_EQ(raised.size(), 1u);
  EXPECT_EQ(raised[0].rxLos[kLane], 1);
  for (int n = 0; n < 3; ++n) {
    std::vector<Transceiver_status_t> reports;
    EXPECT_GT(transactionsOfPoll(&reports), 0u) << "IntL stays asserted";
    EXPECT_TRUE(reports.empty()) << "poll " << n;
  }
  setLoss(false);
  // The flag latched again at the last read: one more poll shows it.
  EXPECT_TRUE(reportsOfPoll().empty());
  const auto cleared = reportsOfPoll();
  ASSERT_EQ(cleared.size(), 1u);
  EXPECT_EQ(cleared[0].rxLos[kLane], 0);
  EXPECT_EQ(transactionsOfPoll(), 0u) << "quiet again";
}

TEST_P(IntLGate, FailedReadLeavesTheFlagToTheNextPoll) {
  setLoss(true);
  chassis().advance(10ms);
  setLoss(false);

  chassis().setI2cErrorRate(cage_.id, 1.0);
  EXPECT_TRUE(reportsOfPoll().empty()) << "nothing read, nothing to report";
  EXPECT_TRUE(reportsOfPoll().empty());
  chassis().setI2cErrorRate(cage_.id, 0.0);

  const auto raised = reportsOfPoll();
  ASSERT_EQ(raised.size(), 1u) << "the module kept the flag latched";
  EXPECT_EQ(raised[0].rxLos[kLane], 1);
  const auto cleared = reportsOfPoll();
  ASSERT_EQ(cleared.size(), 1u);
  EXPECT_EQ(cleared[0].rxLos[kLane], 0);
}

TEST_P(IntLGate, SwappedModuleStartsWithNothingCached) {
  setLoss(true);
  const auto raised = reportsOfPoll();
  ASSERT_EQ(raised.size(), 1u);
  ASSERT_EQ(raised[0].rxLos[kLane], 1);

  chassis().plug(cage_.id, GetParam().profile); // the same kind, with light
  ASSERT_TRUE(pollUntilIdle(cage_)) << describe(cage_);
  chassis().advance(1s);
  poll();
  EXPECT_EQ(hal_->getTcvStatus(cage_.limid).rxLos[kLane], 0);
  EXPECT_EQ(transactionsOfPoll(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Modules, IntLGate, ::testing::ValuesIn(kGateCases),
                         [](const auto& info) { return std::string(info.param.label); });

// The access library alone over a cage the library does not poll: a flag read
// with its sibling waits in its slot for its getter, and opening the handle
// again on a new module drops it.
TEST_F(HalOnSimulator, OpeningAgainAfterASwapDropsTheFlagsRead) {
  for (const char* profile : {"100gbase-lr4-qsfp28", "100g-dwdm-tunable-qsfp-dd"}) {
    SCOPED_TRACE(profile);
    const sim::CageId cage = chassis().addCage({"bare-cpld", 0, "/dev/i2c-bare"});
    chassis().plug(cage, profile);
    tcv_t* tcv = tcv_create("/dev/i2c-bare", I2cReadCb, I2cWriteCb);
    ASSERT_NE(tcv, nullptr);
    ASSERT_EQ(tcv_init(tcv, 1), 0);
    tcv_get_tx_fault(tcv);
    tcv_get_rx_los(tcv); // every flag read: IntL released
    ASSERT_EQ(chassis().intL("/dev/i2c-bare"), false);

    chassis().withModule(cage, [](sim::Module& m) {
      m.setLaneConditions(kLane, {false, true, false});
      m.setLaneConditions(kLane, {});
    });
    chassis().advance(1s);
    tcv_get_tx_fault(tcv); // reads the loss with the fault flags
    chassis().plug(cage, profile);
    ASSERT_EQ(tcv_init(tcv, 1), 0);
    EXPECT_EQ(tcv_get_rx_los(tcv), 0) << "the loss was the other module's";
    tcv_destroy(tcv);
    chassis().clear();
  }
}

} // namespace
} // namespace integ
