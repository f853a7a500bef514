// The chassis passes every CMIS state transition of the modules in its cages
// on to its subscribers: which cage, what changed, and when on its clock.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim_support.h"

namespace simtest {
namespace {

using namespace std::chrono_literals;

struct Heard {
  CageId cage;
  std::string what;
  Duration at;
  bool operator==(const Heard& o) const { return cage == o.cage && what == o.what && at == o.at; }
};

std::ostream& operator<<(std::ostream& out, const Heard& h) {
  return out << "cage " << h.cage << " " << h.what << " at " << h.at.count() / 1000000 << " ms";
}

class StateChanges : public ::testing::Test {
protected:
  void SetUp() override {
    sfp = chassis.addCage({"cpld", 0, "/dev/i2c-1"});
    qsfp_dd = chassis.addCage({"cpld", 1, "/dev/i2c-2"});
    subscription = chassis.subscribeStateChanges([this](CageId cage, const StateChange& change) {
      // Lanes move together; the first lane's data path stands for them here.
      if (change.machine == StateChange::Machine::Module || change.lane == 0)
        heard.push_back({cage, describe(change), change.at});
    });
  }

  Chassis chassis;
  CageId sfp{}, qsfp_dd{};
  std::size_t subscription = 0;
  std::vector<Heard> heard;
};

TEST_F(StateChanges, AreHeardWithTheCageAndTheChassisTime) {
  chassis.advance(10s); // the clock runs before the module arrives
  chassis.plug(qsfp_dd, "100g-dwdm-tunable-qsfp-dd");
  chassis.plug(sfp, "10gbase-lr-sfp-plus"); // no CMIS state machines: nothing to hear
  EXPECT_TRUE(heard.empty()) << "insertion is no transition";

  chassis.setLpMode("cpld", 1, false);
  chassis.advance(7s);

  // ModulePwrUp 1 s, DPInit 5 s, DPTxTurnOn 500 ms, as the profile advertises.
  EXPECT_EQ(heard, (std::vector<Heard>{
                       {qsfp_dd, "ModuleLowPwr -> ModulePwrUp", 10s},
                       {qsfp_dd, "ModulePwrUp -> ModuleReady", 11s},
                       {qsfp_dd, "lane 1 DPDeactivated -> DPInit", 11s},
                       {qsfp_dd, "lane 1 DPInit -> DPInitialized", 16s},
                       {qsfp_dd, "lane 1 DPInitialized -> DPTxTurnOn", 16s},
                       {qsfp_dd, "lane 1 DPTxTurnOn -> DPActivated", 16500ms},
                   }));
}

TEST_F(StateChanges, ResetIsHeardAsTheReturnToLowPower) {
  chassis.plug(qsfp_dd, "100g-dwdm-tunable-qsfp-dd");
  chassis.setLpMode("cpld", 1, false);
  chassis.advance(7s);
  heard.clear();

  chassis.withModule(qsfp_dd, [](Module& module) { module.reset(); });
  // LPMode is still released, so the module powers up again at once.
  EXPECT_EQ(heard, (std::vector<Heard>{{qsfp_dd, "lane 1 DPActivated -> DPDeactivated", 7s},
                                       {qsfp_dd, "ModuleReady -> ModuleLowPwr", 7s},
                                       {qsfp_dd, "ModuleLowPwr -> ModulePwrUp", 7s}}));
}

TEST_F(StateChanges, StopAfterUnsubscribing) {
  std::vector<CageId> second;
  const std::size_t other = chassis.subscribeStateChanges(
      [&](CageId cage, const StateChange&) { second.push_back(cage); });
  chassis.plug(qsfp_dd, "100g-dwdm-tunable-qsfp-dd");
  chassis.unsubscribeStateChanges(subscription);
  chassis.setLpMode("cpld", 1, false);

  EXPECT_TRUE(heard.empty());
  EXPECT_EQ(second, std::vector<CageId>{qsfp_dd});
  chassis.unsubscribeStateChanges(other);
}

TEST_F(StateChanges, ReplacedModuleIsHeardOnItsOwnTime) {
  chassis.plug(qsfp_dd, "100g-dwdm-tunable-qsfp-dd");
  chassis.advance(3s);
  chassis.plug(qsfp_dd, "100g-dwdm-tunable-qsfp-dd"); // swapped at 3 s
  chassis.setLpMode("cpld", 1, false);
  chassis.advance(1s);
  EXPECT_EQ(heard, (std::vector<Heard>{{qsfp_dd, "ModuleLowPwr -> ModulePwrUp", 3s},
                                       {qsfp_dd, "ModulePwrUp -> ModuleReady", 4s},
                                       {qsfp_dd, "lane 1 DPDeactivated -> DPInit", 4s}}));
}

} // namespace
} // namespace simtest
