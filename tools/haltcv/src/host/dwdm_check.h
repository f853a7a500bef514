// A DWDM setting checked before it is sent to the library. The library takes
// any three numbers and its state machine then holds the module in low power
// for as long as the access library refuses them, with no word to the host.
// So the tool refuses, in words, what cannot work, with the access library's
// own check (haltcv/tcv/dwdm.h): numbers that are no setting at all (a grid
// the library does not name, NaN, infinities, a fraction of a channel,
// values no module register holds), and, when the module is known, what it
// does not advertise on page 04h (the grid, the channel range on that grid,
// the output power range).
#ifndef HALTCV_TOOL_DWDM_CHECK_H
#define HALTCV_TOOL_DWDM_CHECK_H

#include <optional>
#include <string>

#include "hal_tcv_ll.h"
#include "haltcv/tcv/facts.h"

namespace haltcv::tool {

/// The grids the library's Dwdm_grid_t names, in GHz: "50 or 100".
std::string libraryGridsGhz();
/// The Dwdm_grid_t value of a grid given in GHz; nothing when the library
/// names no such grid.
std::optional<Dwdm_grid_t> libraryGrid(unsigned ghz);

/// Why the setting is no setting at all ("channel 12.5 is not a whole
/// number"), or nothing.
std::optional<std::string> dwdmSettingFault(const Dwdm_config_t& config);

/// Why the module cannot take it ("channel 999 outside -18..30 on the 100 GHz
/// grid", "not a tunable module", "power 1.5 dBm above the module's maximum
/// 1.0"), or nothing. `tunable` is what the module advertises; null for a
/// module that is not tunable.
std::optional<std::string> dwdmRefusal(const Dwdm_config_t& config, const tcv_tunable_t* tunable);

} // namespace haltcv::tool

#endif // HALTCV_TOOL_DWDM_CHECK_H
