// Tunable-laser arithmetic of CMIS pages 04h and 12h: grid codes, the
// channel ranges a module advertises, and channel numbers to frequencies.
#ifndef HALTCV_SIM_CMIS_TUNING_H
#define HALTCV_SIM_CMIS_TUNING_H

#include <cstdint>
#include <optional>

#include "haltcv/sim/image.h"

namespace haltcv::sim::cmis {

/// Grid spacings by the code of page 12h byte 128+n bits 7-4.
struct Grid {
  uint8_t code;
  double spacing_ghz;
  uint8_t support_byte; // page 04h byte advertising it
  uint8_t support_mask; // bit in that byte
  uint8_t range_offset; // page 04h: signed 16-bit low channel, then high channel
};

/// The grid of a code, or of a spacing in GHz; empty when there is none.
std::optional<Grid> gridByCode(uint8_t code);
std::optional<Grid> gridBySpacing(double spacing_ghz);

/// Laser frequency of a channel, MHz, from 193.1 THz. Empty when the channel
/// number cannot exist on that grid (75 GHz channels are multiples of 3).
std::optional<uint32_t> channelFrequencyMhz(const Grid& grid, int channel);

/// Whether page 04h of the image advertises the grid, and its channel range.
bool gridSupported(const ModuleImage& image, const Grid& grid);
std::pair<int, int> channelRange(const ModuleImage& image, const Grid& grid);

} // namespace haltcv::sim::cmis

#endif // HALTCV_SIM_CMIS_TUNING_H
