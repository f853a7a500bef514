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

} // namespace haltcv::tool

#endif // HALTCV_TOOL_MONITOR_NAMES_H
