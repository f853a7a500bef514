// What `watch` looks at on one cage at one moment: presence, LOS and TX fault
// per lane, every reading with where it stands against the module's own
// thresholds, the module's own alarm and warning flags, the library's state
// machine and the CMIS module state. Read through the views' PortView, so a
// reading and its level are the ones `show dom` shows.
#ifndef HALTCV_TOOL_WATCH_SAMPLE_H
#define HALTCV_TOOL_WATCH_SAMPLE_H

#include <optional>
#include <string>
#include <vector>

#include "core/monitor_names.h"
#include "haltcv/tcv/flags.h"
#include "session/session.h"
#include "views/port_view.h"

namespace haltcv::tool {

/// One monitor of one lane (lane 0: temperature and Vcc).
struct MonitorSample {
  tcv_monitor_t monitor = TCV_MONITOR_TEMPERATURE;
  unsigned lane = 0;
  std::optional<double> value; // degC, V, mA, mW
  int error = 0;               // without a value: -ENOTSUP never shows here, else a read error
  Level level = Level::Unknown;
};

/// One VDM observable's flags as one look found them (latched since the last).
struct VdmFlagSample {
  uint16_t instance = 0;
  std::string observable; // "eSNR", "type 200"
  uint8_t location = 0;   // 0-7 lane 1-8, 15 module
  uint8_t flags = 0;      // bit n: threshold n crossed (haltcv/tcv/vdm.h)
  std::optional<double> value;
  std::string unit;
};

struct PortSample {
  std::string interface;
  std::string presence;                // PortView::presenceWord(); empty before the first look
  std::string fsm;                     // the library's state machine, "" when the card is out
  std::string module_state;            // CMIS module state name, "" otherwise
  std::vector<bool> rx_los;            // per lane, while a module is present
  std::vector<bool> tx_fault;          // per lane
  std::vector<MonitorSample> monitors; // the implemented ones
  /// The module's own flags, when it gives them; flags_error otherwise
  /// (-ENOTSUP: it gives none).
  std::optional<tcv_monitor_flags_t> flags;
  int flags_error = -ENOTSUP;
  /// VDM observables of a module that has them, in instance order.
  std::vector<VdmFlagSample> vdm;
};

/// Reads the cage now. The library's status is what the polls reported last.
PortSample samplePort(Session& session, PortState& port);

/// The worst level among the readings of `samples`.
Level worstLevel(const std::vector<PortSample>& samples);

} // namespace haltcv::tool

#endif // HALTCV_TOOL_WATCH_SAMPLE_H
