// Shared by the bench programs: a chassis of simulated cages described to the
// library the way an element describes its cards, shipped profiles by name,
// and bringing modules up to rest. The programs see the library as a host
// does, plus the inspection functions (hal_tcv_inspect.h); the simulator's
// clock is the process's only clock.
#ifndef HALTCV_BENCH_SUPPORT_H
#define HALTCV_BENCH_SUPPORT_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hal_tcv_ll.h"
#include "haltcv/sim/sim.h"

namespace bench {

namespace sim = haltcv::sim;

/// One port as the library and the simulator know it.
struct BenchCage {
  limid_t limid = 0;
  sim::CageId id = 0;
  std::string i2c_path;      // where the library opens the module
  std::string ctrl_dev_name; // where the host reads the cage's signals
  uint32_t ctrl_dev_index = 0;
  bool four_lanes = false;
};

/// Sends the library's logging to a configuration that keeps only failures,
/// makes the simulator's clock the process's time source and its cages' IntL
/// the access library's IntL source.
void quietLogging();

/// Removes the inserted cards from the library, empties the simulator and the
/// chassis model.
void clearAll();

/// Per-card settings of the feature model.
struct CardOptions {
  bool copper_sfp_sleep = false; // copper SFPs sleep between link pulses
  bool qsfp_wait_ready = false;  // the card offers the QSFP wait-until-ready operation
};

/// Describes a card in `slot` with one cage per port type, adds the matching
/// simulated cages, inserts the card and returns its cages in order.
std::vector<BenchCage> insertCard(uint8_t slot, const std::vector<fm_port_type>& types,
                                  const CardOptions& options = {});
/// Pulls the card in `slot` out of the library and the chassis model and puts
/// it back as it was described; its cages and their modules stay in the
/// simulator, as when a card is reseated with its modules in place.
void reseatCard(uint8_t slot);

/// Every shipped profile, sorted by name.
std::vector<std::string> shippedProfiles();
/// The memory interface of a profile, by the simulator's own parser.
sim::MemoryStandard standardOf(const std::string& profile);
/// A port type that takes the module: single-lane for SFPs, 100G otherwise.
fm_port_type portTypeFor(sim::MemoryStandard standard);
/// What a tunable module starts on, as its profile says; empty for others.
std::optional<Dwdm_config_t> tunableInitial(const std::string& profile);

/// Plugs the profile, provisioning a tunable module's port with the
/// channel it starts on first, as an element provisions DWDM ports.
void plug(const BenchCage& cage, const std::string& profile);
bool idle(const BenchCage& cage);
/// Polls, advancing the virtual clock between polls, until every cage rests
/// with its module open; false when `max_polls` were not enough.
bool bringUp(const std::vector<BenchCage>& cages, int max_polls = 400);

} // namespace bench

#endif // HALTCV_BENCH_SUPPORT_H
