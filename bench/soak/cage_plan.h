// What the soak's chassis holds: the cages of each card, the shipped modules
// that fit each kind of cage, and the DWDM settings the host may send, from
// what the tunable modules advertise.
#ifndef HALTCV_SOAK_CAGE_PLAN_H
#define HALTCV_SOAK_CAGE_PLAN_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hal_tcv_ll.h"
#include "haltcv/sim/sim.h"

namespace soak {

namespace sim = haltcv::sim;

/// The form of a cage, which decides the modules it takes.
enum class CageKind {
  Sfp,    // SFP, SFP+, SFP28: SFF-8472 modules
  Qsfp,   // QSFP+, QSFP28: SFF-8636 modules
  QsfpDd, // QSFP-DD: CMIS modules, and QSFP modules, which fit it too
};

std::string_view toString(CageKind kind);

/// A run of cages of one port type on a card.
struct CageBlock {
  fm_port_type type;
  CageKind kind;
  std::size_t count;
};

constexpr std::size_t kCagesPerCard = 128;

/// The cages of every card, in port order; they add up to kCagesPerCard.
const std::vector<CageBlock>& cardLayout();

/// One grid of the library's (50 and 100 GHz) with the channels the module
/// takes on it.
struct TunableGrid {
  Dwdm_grid_t grid;
  int spacing_ghz;
  int low_channel;
  int high_channel;
};

/// What a tunable module advertises on CMIS page 04h, cut to the grids the
/// library can name.
struct TunableRange {
  std::vector<TunableGrid> grids;
  int min_centi_dbm = 0; // programmable output power, 0.01 dBm
  int max_centi_dbm = 0;
};

struct ShippedModule {
  std::string name;
  sim::ModuleDefinition definition;
  sim::MemoryStandard standard;
  std::optional<TunableRange> tunable;
};

/// Every shipped profile, loaded once, and where each fits.
class Catalog {
public:
  /// Throws std::runtime_error when a profile fits no cage of the layout or a
  /// tunable module advertises nothing the library can send.
  static Catalog load();

  const std::vector<ShippedModule>& modules() const { return modules_; }
  const ShippedModule& module(std::size_t index) const { return modules_[index]; }
  /// Indexes of the modules a cage of `kind` takes.
  const std::vector<std::size_t>& fitting(CageKind kind) const;
  /// Indexes of the tunable modules.
  const std::vector<std::size_t>& tunable() const { return tunable_; }
  /// The settings every tunable module takes: what the host may send to any
  /// DWDM port, whichever tunable module it holds.
  const TunableRange& hostRange() const { return host_range_; }

private:
  std::vector<ShippedModule> modules_;
  std::vector<std::size_t> fitting_[3];
  std::vector<std::size_t> tunable_;
  TunableRange host_range_;
};

} // namespace soak

#endif // HALTCV_SOAK_CAGE_PLAN_H
