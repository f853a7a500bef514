// Everything the views show of one cage, read once per view: the library's
// records (status, information) and state, the tool's own facts about the
// module (module_handle.h), and live readings as a column first asks for
// them. Nothing is read that no column of the view needs.
#ifndef HALTCV_TOOL_PORT_VIEW_H
#define HALTCV_TOOL_PORT_VIEW_H

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "session/session.h"

namespace haltcv::tool {

/// What a column or a view needs of a cage before it has anything to show.
enum class Needs {
  Nothing,     // every cage
  Card,        // the card is in the library
  Module,      // the library holds an open module
  Diagnostics, // and the module implements a monitor
  Vdm,         // and the module describes VDM observables (CMIS pages 20h-2Fh)
};

/// Where a reading stands against the module's own thresholds.
enum class Level { Ok, LowWarning, HighWarning, LowAlarm, HighAlarm, Unknown };
std::string_view levelName(Level level);
/// 0 within thresholds (or not known), 1 a warning, 2 an alarm.
int severity(Level level);

class PortView {
public:
  /// Takes the library's records of the port: its state, the status the
  /// polls reported last, its identity.
  PortView(Session& session, PortState& port);

  Session& session;
  PortState& port;
  bool card_in = false;             // the library has a port for the cage
  std::optional<std::string> fault; // its presence cannot be known (bus fault)
  bool present = false;
  bool opened = false; // the library holds an open module
  hal_tcv_port_state library{};
  Transceiver_status_t status{};
  Transceiver_info_t info{};

  /// Whether the cage has what `needs` asks for.
  bool has(Needs needs) const;
  /// What the cage shows instead of a row, when it lacks what `needs` asks
  /// for ("card out", "unknown", "empty", "not readable", "no diagnostics").
  std::optional<std::string> condition(Needs needs) const;
  /// "present", "absent", "unreadable", "card-out", "unknown".
  std::string presenceWord() const;

  /// The tool's facts of the module; null when its own handle did not open.
  const ModuleFacts* facts() const { return module_ != nullptr ? &module_->facts() : nullptr; }
  /// Media lanes of the module (its facts), else of the cage's port type.
  unsigned lanes() const;
  /// A live reading, read on first use: degC, V, mA, mW.
  const Reading& reading(tcv_monitor_t monitor, unsigned lane);
  /// Against the module's own thresholds (Unknown unless all four are known).
  Level level(tcv_monitor_t monitor, double value) const;
  const Eth_available_cfg_t& availableConfigurations();
  /// The module's own flags, read on first use (every column of a view shows
  /// the same read: the latched ones are taken by it); -EIO without the
  /// tool's handle.
  int flags(const tcv_monitor_flags_t*& flags);
  /// The module's own state (haltcv/tcv/module_status.h), read on first use.
  int moduleStatus(const tcv_module_status_t*& status);
  /// One VDM look, on first use (every column shows the same look: its
  /// latched flags are taken by it); -ENOTSUP without VDM, -EIO without the
  /// tool's handle.
  int vdm(const std::vector<tcv_vdm_observable_t>*& observables);

private:
  template <typename T> struct Read {
    int error = -EIO;
    T value{};
  };
  ModuleHandle* module_ = nullptr;
  std::map<std::pair<int, unsigned>, Reading> readings_;
  std::optional<Eth_available_cfg_t> cfg_;
  std::optional<Read<tcv_monitor_flags_t>> flags_;
  std::optional<Read<tcv_module_status_t>> module_status_;
  std::optional<Read<std::vector<tcv_vdm_observable_t>>> vdm_;
};

} // namespace haltcv::tool

#endif // HALTCV_TOOL_PORT_VIEW_H
