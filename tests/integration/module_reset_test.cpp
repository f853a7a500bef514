// Modules that reset themselves under the whole stack, without a tunable
// laser: the access library notices the reset in what the status poll reads,
// the simulator's host reports the cage as changed once, and the library
// opens the module again.
#include <gtest/gtest.h>

#include <string>

#include "hal_sim_fixture.h"

namespace integ {
namespace {

constexpr fm_port_type kQsfpCage = FM_PORT_TYPE_HUNDRED_GIGABIT_ETHERNET;

class ResetModule : public HalOnSimulator {
protected:
  /// Polls `count` times `step` apart; returns the cage's reports.
  std::vector<Transceiver_status_t> pollFor(const Cage& cage, int count, sim::Duration step) {
    Changes all;
    for (int n = 0; n < count; ++n) {
      chassis().advance(step);
      const Changes changes = poll();
      all.insert(all.end(), changes.begin(), changes.end());
    }
    return reportsFor(all, cage.limid);
  }
  static int removals(const std::vector<Transceiver_status_t>& reports) {
    int n = 0;
    for (const Transceiver_status_t& r : reports)
      n += r.presence == TCV_PRESENCE_ABSENT ? 1 : 0;
    return n;
  }
};

// A QSFP28 takes a while to have its data ready after a reset; Data_Not_Ready
// set again on an open module is the sign.
TEST_F(ResetModule, Sff8636DataNotReadyAfterAResetIsReportedOnce) {
  const Cage cage = insertCage(kQsfpCage);
  plugAndSettle(cage, "100gbase-lr4-qsfp28");
  EXPECT_EQ(removals(pollFor(cage, 5, 1s)), 0) << "a quiet module reports nothing";

  onModule(cage, [](sim::Module& module) {
    module.reset();
    module.holdDataNotReady(500ms);
  });
  const std::vector<Transceiver_status_t> reports = pollFor(cage, 40, 100ms);
  EXPECT_EQ(removals(reports), 1);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().presence, TCV_PRESENCE_PRESENT);
  EXPECT_TRUE(inspect(cage).module_open) << describe(cage);
}

// A real module's image, the 400ZR+ QSFP-DD (captured in low power, so it
// comes in as a module just powered, tuned by the host to 100 GHz channel 0):
// the library saw it ModuleReady, then finds it on its way up again with its
// state-change flag latched. It advertises up to a minute for ModulePwrUp.
TEST_F(ResetModule, ACmisImageThatResetItselfIsReportedOnce) {
  const Cage cage = insertCage(kQsfpCage);
  Dwdm_config_t config{};
  config.grid = GRID_100GHz;
  config.channel = 0;
  config.tx_power = -3.0f;
  hal_->setDwdmConfig(cage.limid, config);
  chassis().plug(cage.id,
                 std::string(HALTCV_REAL_IMAGES_DIR) + "/acacia_dp04qsdd_e30_440_400zrp.hex");
  ASSERT_TRUE(pollUntilIdle(cage, 1s, 300)) << describe(cage);
  EXPECT_EQ(removals(pollFor(cage, 15, 1s)), 0) << "a module that came up has not reset";

  onModule(cage, [](sim::Module& module) { module.reset(); });
  const std::vector<Transceiver_status_t> reports = pollFor(cage, 300, 1s);
  EXPECT_EQ(removals(reports), 1);
  EXPECT_TRUE(idle(cage)) << describe(cage);
  onModule(cage,
           [](sim::Module& module) { EXPECT_EQ(module.moduleState(), sim::ModuleState::Ready); });
}

} // namespace
} // namespace integ
