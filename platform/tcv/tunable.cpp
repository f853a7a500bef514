#include "tunable.h"

#include <cerrno>
#include <cmath>

#include "report.h"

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
  const char* path = module.path().c_str();
  const double wanted = channel;
  // Page 04h exists only on tunable CMIS modules.
  if (!module.has(Field::GridsSupported)) {
    TCV_REPORT(Report::Refusal, "tcv %s: channel %g refused: not a tunable module", path, wanted);
    return -ENOTSUP;
  }
  const GridSpacing* grid = findGridSpacing(gridGhz);
  if (grid == nullptr || !std::isfinite(channel) || channel != std::trunc(channel)) {
    TCV_REPORT(Report::Refusal, "tcv %s: channel %g on a %d GHz grid refused: not a channel number",
               path, wanted, gridGhz);
    return -EINVAL;
  }
  int32_t low = 0;
  int32_t high = 0;
  if ((module.numberOr(Field::GridsSupported, 0) & grid->supportedBit) == 0 ||
      module.number(grid->lowChannel, low) != 0 || module.number(grid->highChannel, high) != 0) {
    TCV_REPORT(Report::Refusal, "tcv %s: channel %g refused: the %d GHz grid is not advertised",
               path, wanted, gridGhz);
    return -ENOTSUP;
  }
  if (channel < static_cast<float>(low) || channel > static_cast<float>(high)) {
    TCV_REPORT(Report::Refusal, "tcv %s: channel %g outside %d..%d on the %d GHz grid", path,
               wanted, static_cast<int>(low), static_cast<int>(high), gridGhz);
    return -ERANGE;
  }
  // Fine tuning off: a stale offset would move the laser off the channel.
  if (const int rc = module.store(Field::GridSpacingLane1, grid->code << 4); rc != 0)
    return rc;
  return module.store(Field::ChannelLane1, static_cast<int32_t>(channel));
}

int setTargetOutputPower(Module& module, float dBm) {
  const char* path = module.path().c_str();
  const double wanted = dBm;
  int32_t low = 0;
  int32_t high = 0;
  if (!module.has(Field::GridsSupported) ||
      module.numberOr(Field::ProgrammableOutputPower, 0) == 0 ||
      module.number(Field::MinOutputPower, low) != 0 ||
      module.number(Field::MaxOutputPower, high) != 0) {
    TCV_REPORT(Report::Refusal, "tcv %s: power %g dBm refused: output power not programmable", path,
               wanted);
    return -ENOTSUP;
  }
  if (!std::isfinite(dBm)) {
    TCV_REPORT(Report::Refusal, "tcv %s: power %g dBm refused: not a number", path, wanted);
    return -EINVAL;
  }
  // The register counts 0.01 dBm: -10.3f is -10.30000019 and means -1030.
  const double centiDbm = std::round(static_cast<double>(dBm) * kCentiDbmPerDbm);
  if (centiDbm < low || centiDbm > high) {
    TCV_REPORT(Report::Refusal, "tcv %s: power %.2f dBm outside the module's %.2f..%.2f dBm", path,
               wanted, low / kCentiDbmPerDbm, high / kCentiDbmPerDbm);
    return -ERANGE;
  }
  return module.store(Field::TargetOutputPowerLane1, static_cast<int32_t>(centiDbm));
}

} // namespace haltcv::tcv
