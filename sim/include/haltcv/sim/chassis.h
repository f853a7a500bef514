// The simulated chassis: cages with their signals and buses, the modules in
// them, the virtual clock, bus faults and bus accounting.
//
// A cage is named the way the card's transceiver device map names it: by its
// control device and cage index (for the status and signal functions) and by
// its i2c device path (for module access). The host functions of
// hal_tcv_platform.h (library haltcv_simhost) route into processChassis().
//
// Every member function is safe to call from any thread; withModule() holds
// the chassis lock while its function runs.
#ifndef HALTCV_SIM_CHASSIS_H
#define HALTCV_SIM_CHASSIS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "haltcv/sim/bus.h"
#include "haltcv/sim/module.h"
#include "haltcv/sim/power_on.h"
#include "haltcv/sim/types.h"

namespace haltcv::sim {

struct CageConfig {
  std::string ctrl_dev_name;   // control device, as the device map names it
  uint32_t ctrl_dev_index = 0; // cage index on the control device
  std::string i2c_path;        // e.g. "/dev/i2c-10"
  bool lp_mode = true;         // LPMode at start: boards pull it up until software releases it
  bool tx_disable = false;     // TX_DISABLE at start
};

using CageId = std::size_t;

/// Where the virtual clock ends: 100 years, far short of what a Duration
/// holds, so that the times modules count from it cannot overflow either.
inline constexpr Duration kClockEnd = std::chrono::hours(24 * 365 * 100);

/// UpdateTcvStatus flag bits (the TCV_STATUS_* values of hal_tcv_platform.h).
inline constexpr uint8_t kStatusIntL = 0x08; // QSFP and CMIS modules: IntL asserted
inline constexpr uint8_t kStatusTxFault = 0x10;
inline constexpr uint8_t kStatusPresenceChanged = 0x20;
inline constexpr uint8_t kStatusPresent = 0x40;
inline constexpr uint8_t kStatusRxLos = 0x80;

/// Receives a CMIS state transition of the module in a cage; `change.at` is on
/// the chassis clock.
using StateChangeListener = std::function<void(CageId cage, const StateChange& change)>;

/// One host transaction, as recorded while tracing is on.
struct BusTransaction {
  CageId cage = 0;
  Duration at{}; // virtual time when issued
  bool write = false;
  uint8_t device = 0;
  uint8_t reg = 0;
  uint32_t length = 0;
  int result = 0;
};

class Chassis {
public:
  Chassis();
  ~Chassis();
  Chassis(const Chassis&) = delete;
  Chassis& operator=(const Chassis&) = delete;

  /// Removes every cage and module; zeroes the clock, statistics and options.
  /// State-change subscriptions stay.
  void clear();

  // ---- cages -------------------------------------------------------------
  /// std::invalid_argument when the name/index pair or the i2c path is taken.
  CageId addCage(const CageConfig& config);
  std::size_t cageCount() const;
  CageConfig cageConfig(CageId cage) const;
  std::optional<CageId> findCage(std::string_view ctrl_dev_name, uint32_t ctrl_dev_index) const;
  std::optional<CageId> findCageByPath(std::string_view i2c_path) const;

  // ---- modules -----------------------------------------------------------
  /// Inserts a module (profile or dump, see findModuleFile). Plugging into an
  /// occupied cage swaps the module; either way the presence-changed latch is set.
  /// A dump (ModuleDefinition::captured) comes in as a module just powered:
  /// its volatile controls at their power-on values (power_on.h). Returns the
  /// control bytes so set back; none for a profile.
  std::vector<ControlReset> plug(CageId cage, std::string_view name_or_path);
  std::vector<ControlReset> plug(CageId cage, const ModuleDefinition& definition);
  /// Plugs a module taken out before (see unplug) back in: it powers up anew,
  /// keeping its flash (firmware banks), as a module moved between cages does.
  void plug(CageId cage, std::unique_ptr<Module> module);
  /// Removes the module and hands it over (null for an empty cage): dropping
  /// it is pulling it out for good, plugging it in again keeps its flash.
  std::unique_ptr<Module> unplug(CageId cage);
  /// The cage's power drops and returns: the module resets with its time
  /// since insertion starting again (Module::powerCycle); a download in
  /// progress is lost. Nothing happens on an empty cage.
  void powerCycle(CageId cage);
  bool present(CageId cage) const;

  /// Runs `f(Module&)` under the chassis lock; std::logic_error on an empty cage.
  template <typename F> decltype(auto) withModule(CageId cage, F&& f) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return f(moduleIn(cage));
  }

  /// Signals as the cage drives them.
  bool lpModeAsserted(CageId cage) const;
  bool txDisableAsserted(CageId cage) const;

  // ---- host side (what the host functions call) --------------------------
  /// kStatus* flags; reading clears the presence-changed latch. 0 for an
  /// unknown cage. TX fault and LOS come from single-lane modules only, IntL
  /// from the others (see Module::intL).
  uint8_t updateStatus(std::string_view ctrl_dev_name, uint32_t ctrl_dev_index);
  /// The IntL signal of the cage at this i2c path: true while asserted; empty
  /// for an unknown path, an empty cage and a module without the signal.
  std::optional<bool> intL(const char* i2c_path);
  /// The same by a key found once for the path: a host asking for every
  /// cage at each poll skips the path look-up. Keys made before clear() name
  /// no cage. Empty for an unknown path.
  std::optional<uint64_t> intLKey(const char* i2c_path) const;
  std::optional<bool> intLAt(uint64_t key);
  /// 0, or -ENODEV for an unknown cage. Signals hold on empty cages too.
  int setTxDisable(std::string_view ctrl_dev_name, uint32_t ctrl_dev_index, bool disable);
  int setLpMode(std::string_view ctrl_dev_name, uint32_t ctrl_dev_index, bool low_power);
  /// Module results (see module.h), -ENODEV for an unknown path, -ENXIO for an
  /// empty cage, -EIO for an injected bus error (the module never sees it).
  int i2cRead(const char* i2c_path, uint8_t device, uint8_t reg, uint8_t* buf, uint32_t len);
  int i2cWrite(const char* i2c_path, uint8_t device, uint8_t reg, const uint8_t* buf, uint32_t len);

  // ---- virtual clock -----------------------------------------------------
  /// std::overflow_error, the clock unchanged, when `elapsed` would take it
  /// past kClockEnd.
  void advance(Duration elapsed);
  Duration now() const;
  /// When set, every transaction also advances the clock by its modelled bus
  /// time at that speed, so a host polling a state without advancing the
  /// clock itself still sees time pass (and stops at kClockEnd). Off by default.
  void setBusClocking(std::optional<BusSpeed> speed);

  // ---- state changes -----------------------------------------------------
  /// Every module- and data-path-state transition of every CMIS module, in
  /// the order they happen, goes to each subscriber; returns the id that
  /// unsubscribes. Listeners run under the chassis lock, on the thread that
  /// caused the transition (a bus write, a pin change or the clock); they may
  /// call the chassis but must not wait for another thread that does.
  std::size_t subscribeStateChanges(StateChangeListener listener);
  void unsubscribeStateChanges(std::size_t id);

  // ---- faults ------------------------------------------------------------
  /// Transactions on the cage fail with -EIO at this rate (0..1), drawn from a
  /// PRNG seeded with `seed`: the same seed gives the same failures.
  void setI2cErrorRate(CageId cage, double rate, uint64_t seed = 1);

  // ---- accounting --------------------------------------------------------
  BusStats stats(CageId cage) const;
  BusStats totalStats() const;
  void resetStats();
  /// Records every transaction while on; takeTrace() hands them over.
  void setTracing(bool on);
  std::vector<BusTransaction> takeTrace();

private:
  struct Cage;
  /// A cage's control-device name and index; the name views the cage's own
  /// configuration, which lives as long as the cage.
  struct CageName {
    std::string_view ctrl_dev_name;
    uint32_t ctrl_dev_index;
    bool operator==(const CageName& other) const {
      return ctrl_dev_index == other.ctrl_dev_index && ctrl_dev_name == other.ctrl_dev_name;
    }
  };
  struct CageNameHash {
    std::size_t operator()(const CageName& name) const {
      return std::hash<std::string_view>()(name.ctrl_dev_name) * 31 + name.ctrl_dev_index;
    }
  };

  Module& moduleIn(CageId cage);
  Cage& cageAt(CageId cage) const;
  Cage* cageNamed(std::string_view ctrl_dev_name, uint32_t ctrl_dev_index) const;
  Cage* cageOnPath(const char* i2c_path) const;
  void insert(Cage& cage, std::unique_ptr<Module> module);
  void publish(const Cage& cage, const StateChange& change);
  void advanceLocked(Duration elapsed);
  int transact(const char* i2c_path, bool write, uint8_t device, uint8_t reg, uint8_t* read_buf,
               const uint8_t* write_buf, uint32_t len);

  mutable std::recursive_mutex mutex_;
  std::vector<std::unique_ptr<Cage>> cages_;
  // The host functions find a cage on every call: by name and index for the
  // signals, by path for each transaction. Both look-ups take constant time,
  // whatever the size of the chassis.
  std::unordered_map<CageName, Cage*, CageNameHash> by_name_;
  std::unordered_map<std::string_view, Cage*> by_path_;
  uint32_t layout_ = 0; // counts clear(); the high half of an IntL key
  Duration now_{};
  std::optional<BusSpeed> bus_clocking_;
  bool tracing_ = false;
  std::vector<BusTransaction> trace_;
  std::vector<std::pair<std::size_t, StateChangeListener>> state_listeners_;
  std::size_t next_listener_id_ = 1;
};

/// The chassis the host functions work on.
Chassis& processChassis();

} // namespace haltcv::sim

#endif // HALTCV_SIM_CHASSIS_H
