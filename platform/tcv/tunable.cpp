#include "tunable.h"

#include <cerrno>
#include <cmath>

namespace haltcv::tcv {
namespace {

// 3.125, 6.25 and 12.5 GHz cannot be named in whole GHz; 150 GHz's
// advertisement bit is not settled yet.
constexpr GridSpacing kGridSpacings[] = {
    {25, 0x08, 3, Field::Grid25GhzLowChannel, Field::Grid25GhzHighChannel},
    {33, 0x40, 6, Field::Grid33GhzLowChannel, Field::Grid33GhzHighChannel},
    {50, 0x10, 4, Field::Grid50GhzLowChannel, Field::Grid50GhzHighChannel},
    {75, 0x80, 7, Field::Grid75GhzLowChannel, Field::Grid75GhzHighChannel},
    {100, 0x20, 5, Field::Grid100GhzLowChannel, Field::Grid100GhzHighChannel},
};

constexpr double kCentiDbmPerDbm = 100.0;

} // namespace

const GridSpacing* findGridSpacing(int ghz) {
  for (const GridSpacing& g : kGridSpacings)
    if (g.ghz == ghz)
      return &g;
  return nullptr;
}

int setChannel(Module& module, int gridGhz, float channel) {
  // Page 04h exists only on tunable CMIS modules.
  if (!module.has(Field::GridsSupported))
    return -ENOTSUP;
  const GridSpacing* grid = findGridSpacing(gridGhz);
  if (grid == nullptr || !std::isfinite(channel) || channel != std::trunc(channel))
    return -EINVAL;
  if ((module.numberOr(Field::GridsSupported, 0) & grid->supportedBit) == 0)
    return -ENOTSUP;
  int32_t low = 0;
  int32_t high = 0;
  if (module.number(grid->lowChannel, low) != 0 || module.number(grid->highChannel, high) != 0)
    return -ENOTSUP;
  if (channel < static_cast<float>(low) || channel > static_cast<float>(high))
    return -ERANGE;
  // Fine tuning off: a stale offset would move the laser off the channel.
  if (const int rc = module.store(Field::GridSpacingLane1, grid->code << 4); rc != 0)
    return rc;
  return module.store(Field::ChannelLane1, static_cast<int32_t>(channel));
}

int setTargetOutputPower(Module& module, float dBm) {
  if (!module.has(Field::GridsSupported) || module.numberOr(Field::ProgrammableOutputPower, 0) == 0)
    return -ENOTSUP;
  if (!std::isfinite(dBm))
    return -EINVAL;
  int32_t low = 0;
  int32_t high = 0;
  if (module.number(Field::MinOutputPower, low) != 0 ||
      module.number(Field::MaxOutputPower, high) != 0)
    return -ENOTSUP;
  // The register counts 0.01 dBm: -10.3f is -10.30000019 and means -1030.
  const double centiDbm = std::round(static_cast<double>(dBm) * kCentiDbmPerDbm);
  if (centiDbm < low || centiDbm > high)
    return -ERANGE;
  return module.store(Field::TargetOutputPowerLane1, static_cast<int32_t>(centiDbm));
}

} // namespace haltcv::tcv
