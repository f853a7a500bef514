// Tunable-laser arithmetic of CMIS pages 04h and 12h: the grids a module
// advertises, their channel ranges, and channel numbers to frequencies. The
// grid codes and advertisement bits come from haltcv/cmis_codes.h.
#ifndef HALTCV_SIM_CMIS_TUNING_H
#define HALTCV_SIM_CMIS_TUNING_H

#include <cstdint>
#include <optional>
#include <utility>

#include "field.h"
#include "haltcv/cmis_codes.h"
#include "haltcv/sim/image.h"

namespace haltcv::sim::cmis {

using Grid = haltcv::cmis::Grid;

/// Laser frequency of a channel, MHz (haltcv::cmis::channelThz). Empty when
/// the channel number cannot exist on that grid (75 GHz channels are
/// multiples of 3, 150 GHz ones of 6, 300 GHz ones of 24).
std::optional<uint32_t> channelFrequencyMhz(const Grid& grid, int channel);

/// Page 04h: the grid's signed 16-bit lowest channel, then its highest two
/// bytes on.
Field channelRangeField(const Grid& grid);

/// Whether page 04h of the image advertises the grid, and its channel range.
bool gridSupported(const ModuleImage& image, const Grid& grid);
std::pair<int, int> channelRange(const ModuleImage& image, const Grid& grid);

} // namespace haltcv::sim::cmis

#endif // HALTCV_SIM_CMIS_TUNING_H
