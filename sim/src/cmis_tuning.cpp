#include "cmis_tuning.h"

#include <cmath>

#include "cmis_map.h"

namespace haltcv::sim::cmis {

namespace {

constexpr uint32_t kBaseFrequencyMhz = 193'100'000;
constexpr double kMhzPerGhz = 1000.0;
/// The 75 and 150 GHz grids count their channels in 25 GHz steps.
constexpr double kStepMhz = 25'000.0;

} // namespace

std::optional<uint32_t> channelFrequencyMhz(const Grid& grid, int channel) {
  double offset_mhz;
  if (grid.ghz == 75.0) {
    if (channel % 3 != 0)
      return std::nullopt;
    offset_mhz = channel * kStepMhz;
  } else if (grid.ghz == 150.0) { // centred 75 GHz off the base
    offset_mhz = (channel + 3) * kStepMhz;
  } else { // the 33 GHz grid too: n/30 THz
    offset_mhz = channel * grid.spacingGhz * kMhzPerGhz;
  }
  double mhz = kBaseFrequencyMhz + offset_mhz;
  if (mhz <= 0 || mhz > 4e9)
    return std::nullopt;
  return static_cast<uint32_t>(std::llround(mhz));
}

bool gridSupported(const ModuleImage& image, const Grid& grid) {
  return image.get(pageByte(0x04, grid.advertisementByte)) & grid.advertisementBit;
}

Field channelRangeField(const Grid& grid) {
  const unsigned at = haltcv::cmis::kChannelRangeBytesPerGrid * grid.code;
  return pageField(kChannelRanges.page, static_cast<uint8_t>(kChannelRanges.offset + at),
                   haltcv::cmis::kChannelRangeBytesPerGrid);
}

std::pair<int, int> channelRange(const ModuleImage& image, const Grid& grid) {
  const Field range = channelRangeField(grid);
  return {static_cast<int16_t>(get16(image, range, 0)),
          static_cast<int16_t>(get16(image, range, 2))};
}

} // namespace haltcv::sim::cmis
