// What a shipped module profile says, in the terms a host sees: the
// engineering values are read from the YAML file itself, the memory interface
// from the simulator's own parser. Tests compare the library's answers with
// these, so a profile edited later keeps the tests honest.
#ifndef HALTCV_INTEGRATION_PROFILE_FACTS_H
#define HALTCV_INTEGRATION_PROFILE_FACTS_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hal_tcv_ll.h"
#include "haltcv/sim/types.h"

namespace integ {

/// Alarm and warning levels of one monitor, in the profile's units.
struct Levels {
  double high_alarm = 0;
  double low_alarm = 0;
  double high_warning = 0;
  double low_warning = 0;
};

struct LaneMonitors {
  double tx_bias_ma = 0;
  double tx_power_dbm = 0;
  double rx_power_dbm = 0;
};

/// Cable and fibre reaches in metres; 0 when the profile names none.
struct Reaches {
  int smf = 0, om1 = 0, om2 = 0, om3 = 0, om4 = 0, copper = 0;
};

struct ProfileFacts {
  std::string name;
  haltcv::sim::MemoryStandard standard = haltcv::sim::MemoryStandard::Sff8472;
  int identifier = 0;
  int connector = 0;
  std::array<uint8_t, 8> compliance{}; // the profile's compliance bytes, first one first
  int extended_compliance = 0;
  int nominal_rate_mbd = 0;
  std::string vendor_name, vendor_pn, vendor_sn;
  double wavelength_nm = 0;
  Reaches reach;

  bool diagnostics = false; // monitors and thresholds exist
  bool rx_power_oma = false;
  double bias_multiplier = 1;
  double temperature_c = 0;
  double vcc_v = 0;
  std::array<LaneMonitors, 4> lanes{}; // lanes the profile leaves out repeat the last one
  Levels temperature, vcc, tx_bias_ma, tx_power_dbm, rx_power_dbm;

  /// Tunable modules: the grid, channel and power they start on.
  std::optional<Dwdm_config_t> tunable_initial;

  /// 10G Ethernet / InfiniBand and gigabit Ethernet compliance bytes, where
  /// the memory interface has them.
  std::optional<uint8_t> tenGigByte() const;
  std::optional<uint8_t> gigabitByte() const;
};

/// Reads `<profiles dir>/<name>.yaml`.
ProfileFacts readProfile(const std::string& name);

/// Every profile shipped in sim/profiles, by name, sorted.
std::vector<std::string> shippedProfileNames();

} // namespace integ

#endif // HALTCV_INTEGRATION_PROFILE_FACTS_H
