// Names the watch events and the views give the access library's monitors
// and the module's own flags (haltcv/tcv/readings.h, flags.h).
#ifndef HALTCV_TOOL_MONITOR_NAMES_H
#define HALTCV_TOOL_MONITOR_NAMES_H

#include <cstdint>
#include <string>
#include <vector>

#include "haltcv/tcv/flags.h"

namespace haltcv::tool {

/// "temperature", "vcc", "tx_bias", "tx_power", "rx_power".
const char* monitorKey(tcv_monitor_t monitor);

/// "high-alarm", "low-alarm", "high-warning", "low-warning" of TCV_FLAG_* bits.
std::vector<std::string> flagNames(uint8_t flags);

/// CMIS auxiliary monitors: "aux1", "aux2", "aux3", "custom".
const char* auxMonitorKey(tcv_aux_monitor_t monitor);

/// A lane's status flags (TCV_LANE_FLAG_*): "data-path-state-changed",
/// "tx-fault", "tx-los", "tx-cdr-lol", "tx-adaptive-eq-fail", "rx-los",
/// "rx-cdr-lol", "rx-output-status-changed".
std::vector<std::string> laneFlagNames(uint8_t flags);
/// The failures among them (TX fault, LOS, loss of lock, EQ failure), as
/// opposed to the changes they report.
bool laneFlagsFail(uint8_t flags);

/// The module's status flags (TCV_MODULE_FLAG_*): "module-state-changed",
/// "module-firmware-error", "data-path-firmware-error", "abnormal-firmware",
/// "cdb1-complete", "cdb2-complete".
std::vector<std::string> moduleFlagNames(uint8_t flags);
/// The errors among them (firmware errors).
bool moduleFlagsFail(uint8_t flags);

} // namespace haltcv::tool

#endif // HALTCV_TOOL_MONITOR_NAMES_H
