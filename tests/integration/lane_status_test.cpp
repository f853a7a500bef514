// Transmitter faults and receiver losses: single-lane modules show them on
// the cage's signals, four-lane modules in latched flags of their memory.
// The poll reports each change once, and latched flags keep a fault that
// came and went between two polls.
#include <ostream>
#include <string>
#include <vector>

#include "hal_sim_fixture.h"

namespace integ {
namespace {

struct LaneCase {
  const char* label;
  const char* profile;
  fm_port_type port;
  std::size_t lane; // where the condition appears, 0 = lane 1
  bool latched;     // read from clear-on-read flags rather than live signals
};

void PrintTo(const LaneCase& c, std::ostream* out) {
  *out << c.label;
}

class LaneStatus : public HalOnSimulator, public ::testing::WithParamInterface<LaneCase> {
protected:
  void SetUp() override {
    HalOnSimulator::SetUp();
    cage_ = insertCage(GetParam().port);
    plugAndSettle(cage_, GetParam().profile);
  }

  void setConditions(const sim::LaneConditions& conditions) {
    onModule(cage_,
             [&](sim::Module& module) { module.setLaneConditions(GetParam().lane, conditions); });
  }

  /// Reports of the next `polls` polls, the clock moving between them.
  std::vector<Transceiver_status_t> reportsOf(int polls) {
    std::vector<Transceiver_status_t> reports;
    for (int n = 0; n < polls; ++n) {
      chassis().advance(100ms);
      for (const Transceiver_status_t& status : reportsFor(poll(), cage_.limid))
        reports.push_back(status);
    }
    return reports;
  }

  /// Lanes with a fault and lanes with a loss, as 4-character strings ("0100").
  static std::string lanes(const uint8_t (&flags)[4]) {
    std::string text;
    for (uint8_t flag : flags)
      text += flag ? '1' : '0';
    return text;
  }
  std::string onlyOurLane() const {
    std::string text = "0000";
    text[GetParam().lane] = '1';
    return text;
  }

  Cage cage_;
};

TEST_P(LaneStatus, FaultAndLossAreReportedOnceAndClearedOnce) {
  setConditions({true, true, false});
  const auto raised = reportsOf(3);
  ASSERT_EQ(raised.size(), 1u);
  EXPECT_EQ(lanes(raised[0].txFault), onlyOurLane());
  EXPECT_EQ(lanes(raised[0].rxLos), onlyOurLane());
  EXPECT_EQ(raised[0].presence, TCV_PRESENCE_PRESENT);
  EXPECT_EQ(lanes(hal_->getTcvStatus(cage_.limid).txFault), onlyOurLane());

  setConditions({});
  const auto cleared = reportsOf(3);
  ASSERT_EQ(cleared.size(), 1u);
  EXPECT_EQ(lanes(cleared[0].txFault), "0000");
  EXPECT_EQ(lanes(cleared[0].rxLos), "0000");
}

TEST_P(LaneStatus, FaultBetweenTwoPollsIsNotLostWhereLatched) {
  setConditions({true, false, false});
  chassis().advance(10ms);
  setConditions({});
  const auto reports = reportsOf(3);
  if (!GetParam().latched) {
    // A live signal that is gone by the next poll was never there for the host.
    EXPECT_TRUE(reports.empty());
    return;
  }
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(lanes(reports[0].txFault), onlyOurLane());
  EXPECT_EQ(lanes(reports[1].txFault), "0000");
}

INSTANTIATE_TEST_SUITE_P(Modules, LaneStatus,
                         ::testing::Values(LaneCase{"sfp_plus", "10gbase-lr-sfp-plus",
                                                    FM_PORT_TYPE_TEN_GIGABIT_ETHERNET, 0, false},
                                           LaneCase{"xgs_pon_sfp", "xgs-pon-olt-sfp-plus",
                                                    FM_PORT_TYPE_XGSPON, 0, false},
                                           LaneCase{"qsfp28_lane3", "100gbase-lr4-qsfp28",
                                                    FM_PORT_TYPE_HUNDRED_GIGABIT_ETHERNET, 2, true},
                                           LaneCase{"qsfp_plus_lane1", "40gbase-lr4-qsfp-plus",
                                                    FM_PORT_TYPE_FORTY_GIGABIT_ETHERNET, 0, true},
                                           LaneCase{"qsfp_dd_lane2", "100g-dwdm-tunable-qsfp-dd",
                                                    FM_PORT_TYPE_HUNDRED_GIGABIT_ETHERNET, 1,
                                                    true}),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace
} // namespace integ
