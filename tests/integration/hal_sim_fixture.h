// Fixture of the whole-stack tests: the library's process-wide instance, the
// in-memory chassis model and the simulated chassis, wired the way an element
// wires them. A card described here gets one simulated cage per port under the
// same control-device name, index and i2c path, so what the library looks up
// in the feature model is what the simulator answers.
//
// All three are process-wide, so every test starts from an empty model and an
// empty simulator and leaves the library's registry empty behind it, by
// removing its cards as an element does. The tests see the library as a host
// does, plus what the inspection functions (hal_tcv_inspect.h) and the
// simulator show. The simulator's clock is the process's only clock: the
// library's and the access library's waits advance it. The simulated cages'
// IntL is the access library's IntL source, as on a host whose control
// devices show it.
#ifndef HALTCV_INTEGRATION_HAL_SIM_FIXTURE_H
#define HALTCV_INTEGRATION_HAL_SIM_FIXTURE_H

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "hal_tcv_inspect.h"
#include "hal_tcv_ll.h"
#include "haltcv/chassis/chassis_model.h"
#include "haltcv/sim/sim.h"

namespace integ {

namespace sim = haltcv::sim;
using namespace std::chrono_literals;

using Changes = std::vector<std::pair<limid_t, Transceiver_status_t>>;

/// One port of an inserted card, as the library and the simulator know it.
struct Cage {
  limid_t limid = 0;
  sim::CageId id = 0;
};

/// Options of the card a test inserts.
struct CardOptions {
  uint8_t slot = 3;
  uint8_t line_card = 1; // line-card number of the slot record
  bool copper_sfp_sleep = false;
  /// The software runs on an MPU in slot 1 rather than on the card itself:
  /// the MPU reaches the card's cages under "lc<n>/" names.
  bool seen_from_mpu = false;
};

class HalOnSimulator : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  /// Describes a card with one cage per port type (port numbers 1, 2, ...),
  /// adds the matching simulated cages, makes it (or an MPU) the local card,
  /// inserts it into the library and returns its cages in order.
  std::vector<Cage> insertCard(const std::vector<fm_port_type>& types, CardOptions options = {});
  Cage insertCage(fm_port_type type, CardOptions options = {}) {
    return insertCard({type}, options).front();
  }

  Changes poll(bool force = false) { return hal_->UpdateTcvStatusAll(force); }
  /// Polls until `done()` holds, advancing the virtual clock by `step` after
  /// each poll that leaves it false; false when `max_polls` were not enough.
  bool pollUntil(const std::function<bool()>& done, sim::Duration step = 100ms,
                 int max_polls = 300);
  /// Polls until the port has a module open and its state machine rests in IDLE.
  bool pollUntilIdle(const Cage& cage, sim::Duration step = 100ms, int max_polls = 300);
  /// Plugs the module and polls until the port rests with it open (a fatal
  /// failure otherwise); a tunable module is given the channel it starts on.
  void plugAndBringUp(const Cage& cage, const char* profile);
  /// plugAndBringUp, then a poll a second later that reports nothing.
  void plugAndSettle(const Cage& cage, const char* profile);

  /// What the library holds for the cage's port.
  static hal_tcv_port_state inspect(const Cage& cage);
  /// "state IDLE, 30 attempts left", for failure messages.
  static std::string describe(const Cage& cage);
  static bool idle(const Cage& cage) {
    const hal_tcv_port_state state = inspect(cage);
    return state.module_open && state.fsm_state == HAL_TCV_FSM_IDLE;
  }
  /// The statuses reported for one port, in order.
  static std::vector<Transceiver_status_t> reportsFor(const Changes& changes, limid_t limid);

  sim::Chassis& chassis() { return sim::processChassis(); }
  /// Runs `f(sim::Module&)` on the module in the cage.
  template <typename F> decltype(auto) onModule(const Cage& cage, F&& f) {
    return chassis().withModule(cage.id, std::forward<F>(f));
  }

  HalTcvLL* hal_ = nullptr;

private:
  std::vector<container_id_t> cards_;
  bool capturing_ = false;
};

} // namespace integ

#endif // HALTCV_INTEGRATION_HAL_SIM_FIXTURE_H
