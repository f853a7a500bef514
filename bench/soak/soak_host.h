// The soak's host: it drives the library as an element's control software
// does (cards, polls, queries, commands) while it plays the hardware's part
// on the simulator (hot-plug, silent modules, bus errors, line conditions),
// and keeps what it sent and what the library reported, for the checks.
#ifndef HALTCV_SOAK_SOAK_HOST_H
#define HALTCV_SOAK_SOAK_HOST_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_support.h"
#include "cage_plan.h"

namespace soak {

struct Settings {
  uint64_t seed = 1;
  std::size_t cards = 1;
  int64_t polls = 3000;                                    // of the phase with faults
  sim::Duration interval = std::chrono::milliseconds(100); // virtual time between polls
  double i2c_error_rate = 0.05;                            // per transaction, every cage
  double activity = 0.01;                          // host and hardware actions per cage and poll
  double reseat_rate = 0.001;                      // a card reseated with its modules, per poll
  sim::Duration settle = std::chrono::seconds(30); // fault-free, before the checks
  int64_t heap_window = 300;                       // polls in each heap window
};

/// What happened, counted.
struct Activity {
  uint64_t polls = 0;
  uint64_t forced_polls = 0;
  uint64_t reports = 0; // (limid, status) entries the polls returned
  uint64_t plugs = 0;
  uint64_t unplugs = 0;
  uint64_t swaps = 0;
  uint64_t silences = 0;          // modules that fell silent while plugged
  uint64_t silent_insertions = 0; // modules silent from the moment they were plugged
  uint64_t line_changes = 0;
  uint64_t dwdm_configs = 0;
  uint64_t power_only_configs = 0; // same grid and channel, another power
  uint64_t tx_commands = 0;
  uint64_t queries = 0;
  uint64_t unknown_limid_queries = 0;
  uint64_t card_reseats = 0;
  uint64_t not_ready_answers = 0;         // the QSFP wait-until-ready operation said "not ready"
  std::vector<uint64_t> plugs_per_module; // by catalog index
};

/// An answer of the library that no correct one can be, counted with the first seen.
struct Anomalies {
  uint64_t count = 0;
  std::string first;
  void add(const std::string& what);
};

/// One cage: where it is, what it holds, what the host sent and was told.
struct SoakPort {
  bench::BenchCage cage;
  uint8_t slot = 0;
  CageKind kind = CageKind::Sfp;

  // The hardware.
  std::optional<std::size_t> module; // catalog index of the module plugged
  int64_t silent_until = -1;         // poll at which the module answers again; -1: it answers
  bool silent_at_insertion = false;  // since it was plugged
  bool silenced = false;             // at any time since it was plugged

  // The host.
  bool reported = false; // a poll has reported the port since its card was inserted
  Transceiver_status_t reported_status{}; // as the last report had it
  std::optional<Dwdm_config_t> dwdm;      // the configuration sent last
  // That configuration changed grid or channel against the one before it (or
  // was the first the port's state machine got): only then does the library
  // retune a module that it finds out of low power.
  bool dwdm_moves_laser = false;
  bool tx_disabled = false; // the host switched the transmitter off last
};

class SoakHost {
public:
  SoakHost(const Settings& settings, const Catalog& catalog);
  ~SoakHost();
  SoakHost(const SoakHost&) = delete;
  SoakHost& operator=(const SoakHost&) = delete;

  /// Inserts the cards, plugs most cages, provisions the DWDM ports, turns the
  /// faults on.
  void setUp();
  /// One poll with faults: hardware events and host actions, then the poll.
  void chaosPoll();
  /// Bus errors off, silent modules answer again, every cage ready; and the
  /// host switches every transmitter on (a tunable module whose output stays
  /// disabled never reaches DPActivated, which the library waits for).
  void stopFaults();
  void quietPolls(int64_t count);
  /// Present modules whose port has used up its open attempts.
  std::vector<std::size_t> givenUp() const;
  /// Takes each module out and puts it back, between two polls.
  void replug(const std::vector<std::size_t>& ports);
  /// `polls` polls of work that leaves the chassis as it found it: a forced
  /// poll, every DWDM configuration sent again, every query on every port,
  /// transmitters off and on again, then quiet polls.
  void heapWindow(int64_t polls);
  /// Removes every card from the library; empties the simulator.
  void tearDown();

  const std::vector<SoakPort>& ports() const { return ports_; }
  const Activity& activity() const { return activity_; }
  const Anomalies& anomalies() const { return anomalies_; }
  int openAttemptBudget() const { return open_attempt_budget_; }
  const Catalog& catalog() const { return catalog_; }

private:
  enum class Action { HotPlug, Swap, Silence, LineChange, Dwdm, TxDisable, Query };
  struct ActionWeight {
    Action action;
    int weight;
  };
  static const ActionWeight kActions[];

  uint64_t below(uint64_t n) { return rng_() % n; }
  bool chance(double p) { return static_cast<double>(rng_() >> 11) * 0x1.0p-53 < p; }

  void poll(bool force = false);
  void act(Action action);
  void recoverSilences();
  /// A random port holding a module, if any.
  std::optional<std::size_t> occupiedPort();
  std::size_t pickModule(CageKind kind);
  void plug(SoakPort& port, std::size_t module, bool may_be_silent);
  void unplug(SoakPort& port);
  void silence(SoakPort& port, int64_t polls);
  void changeLine(SoakPort& port);
  void sendDwdm(SoakPort& port);
  void sendDwdm(SoakPort& port, const Dwdm_config_t& config);
  Dwdm_config_t randomDwdm();
  void query(const SoakPort& port, int operation);
  void queryUnknown();
  void reseat(uint8_t slot);

  const Settings settings_;
  const Catalog& catalog_;
  HalTcvLL* hal_;
  std::mt19937_64 rng_;
  std::vector<SoakPort> ports_;
  std::unordered_map<limid_t, std::size_t> by_limid_;
  std::vector<uint8_t> slots_;
  int open_attempt_budget_ = 0;
  int action_weights_ = 0;
  int64_t poll_index_ = 0;
  Activity activity_;
  Anomalies anomalies_;
};

} // namespace soak

#endif // HALTCV_SOAK_SOAK_HOST_H
