// `haltcv chassis --probe`: the i2c buses and optoe EEPROM devices this
// system has (host/bus_probe.h), and which cages of the chassis file each one
// serves, for writing a chassis file from a board's cabling.
#ifndef HALTCV_TOOL_CHASSIS_PROBE_H
#define HALTCV_TOOL_CHASSIS_PROBE_H

#include <string>

#include "core/chassis_file.h"

namespace haltcv::tool {

/// Prints what was found below `root` (bus_probe.h) and returns the exit status.
int runChassisProbe(const ChassisDescription& chassis, const std::string& root, bool colour);

} // namespace haltcv::tool

#endif // HALTCV_TOOL_CHASSIS_PROBE_H
