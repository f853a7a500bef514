/*
 * Maps tunable-laser channels to frequencies in MHz and reads a grid's advertised support and
 * channel range from the module image; channelRange returns the low and high channel as signed
 * 16-bit values from that grid's slice of the channel-range page.
 */
#include "cmis_tuning.h"

#include <cmath>

#include "cmis_map.h"

namespace haltcv::sim::cmis {

namespace {

constexpr double kMhzPerThz = 1e6;

} // namespace

std::optional<uint32_t> channelFrequencyMhz(const Grid& grid, int channel) {
  if (!haltcv::cmis::isChannel(grid, channel))
    return std::nullopt;
  const double mhz = haltcv::cmis::channelThz(grid, channel) * kMhzPerThz;
  // Rejects non-positive values and anything above 4e9 MHz, which stays below the uint32_t limit
  // so the cast cannot overflow.
  if (mhz <= 0 || mhz > 4e9)
    return std::nullopt;
  return static_cast<uint32_t>(std::llround(mhz));
}

bool gridSupported(const ModuleImage& image, const Grid& grid) {
  return image.get(pageByte(0x04, grid.advertisementByte)) & grid.advertisementBit;
}

Field channelRangeField(const Grid& grid) {
  return pageField(kChannelRanges.page, haltcv::cmis::lowChannelByte(grid),
                   haltcv::cmis::kChannelRangeBytesPerGrid);
}

std::pair<int, int> channelRange(const ModuleImage& image, const Grid& grid) {
  const Field range = channelRangeField(grid);
  return {static_cast<int16_t>(get16(image, range, 0)),
          static_cast<int16_t>(get16(image, range, haltcv::cmis::kHighChannelOffset))};
}

} // namespace haltcv::sim::cmis
