#include "cmis_tuning.h"

#include <cmath>

#include "cmis_map.h"

namespace haltcv::sim::cmis {

namespace {

constexpr uint32_t kBaseFrequencyMhz = 193'100'000;

constexpr Grid kGrids[] = {
    {0, 3.125, 128, 0x01, 130}, {1, 6.25, 128, 0x02, 134}, {2, 12.5, 128, 0x04, 138},
    {3, 25.0, 128, 0x08, 142},  {4, 50.0, 128, 0x10, 146}, {5, 100.0, 128, 0x20, 150},
    {6, 33.0, 128, 0x40, 154},  {7, 75.0, 128, 0x80, 158}, {8, 150.0, 129, 0x40, 162},
};

} // namespace

std::optional<Grid> gridByCode(uint8_t code) {
  for (const Grid& grid : kGrids)
    if (grid.code == code)
      return grid;
  return std::nullopt;
}

std::optional<Grid> gridBySpacing(double spacing_ghz) {
  for (const Grid& grid : kGrids)
    if (std::fabs(grid.spacing_ghz - spacing_ghz) < 1e-6)
      return grid;
  return std::nullopt;
}

std::optional<uint32_t> channelFrequencyMhz(const Grid& grid, int channel) {
  double offset_mhz;
  switch (grid.code) {
  case 6: // 33 GHz grid: n/30 THz
    offset_mhz = channel * 1e6 / 30.0;
    break;
  case 7: // 75 GHz grid: channel numbers count 25 GHz steps
    if (channel % 3 != 0)
      return std::nullopt;
    offset_mhz = channel * 25'000.0;
    break;
  case 8: // 150 GHz grid: centred 75 GHz off the base
    offset_mhz = (channel + 3) * 25'000.0;
    break;
  default:
    offset_mhz = channel * grid.spacing_ghz * 1000.0;
    break;
  }
  double mhz = kBaseFrequencyMhz + offset_mhz;
  if (mhz <= 0 || mhz > 4e9)
    return std::nullopt;
  return static_cast<uint32_t>(std::llround(mhz));
}

bool gridSupported(const ModuleImage& image, const Grid& grid) {
  return image.get(pageByte(0x04, grid.support_byte)) & grid.support_mask;
}

std::pair<int, int> channelRange(const ModuleImage& image, const Grid& grid) {
  auto low = static_cast<int16_t>(image.get16(pageByte(0x04, grid.range_offset)));
  auto high = static_cast<int16_t>(image.get16(pageByte(0x04, grid.range_offset + 2)));
  return {low, high};
}

} // namespace haltcv::sim::cmis
