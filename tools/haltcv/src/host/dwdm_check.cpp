#include "host/dwdm_check.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

namespace haltcv::tool {

namespace {

// CMIS page 12h: the channel is a signed 16-bit number, the target output
// power a signed 16-bit count of 0.01 dBm.
constexpr double kLowestChannel = std::numeric_limits<int16_t>::min();
constexpr double kHighestChannel = std::numeric_limits<int16_t>::max();
constexpr double kLowestPowerDbm = std::numeric_limits<int16_t>::min() / 100.0;
constexpr double kHighestPowerDbm = std::numeric_limits<int16_t>::max() / 100.0;

int gridGhz(Dwdm_grid_t grid) {
  switch (grid) {
  case GRID_50GHz:
    return 50;
  case GRID_100GHz:
    return 100;
  }
  return 0;
}

// 1.0, 0.55, -10.0: as many decimals as the 0.01 dBm register needs, at least one.
std::string dbm(double value) {
  std::string text = fmt::format("{:.2f}", value);
  if (text.back() == '0')
    text.pop_back();
  return text;
}

} // namespace

std::optional<std::string> dwdmSettingFault(const Dwdm_config_t& config) {
  const double channel = config.channel;
  const double power = config.tx_power;
  if (gridGhz(config.grid) == 0)
    return fmt::format("grid {} is neither the 50 nor the 100 GHz grid",
                       static_cast<int>(config.grid));
  if (std::isnan(channel))
    return std::string("channel is not a number (NaN)");
  if (std::isinf(channel))
    return fmt::format("channel {}infinity is not a channel", channel < 0 ? "-" : "");
  if (channel != std::trunc(channel))
    return fmt::format("channel {:g} is not a whole number", channel);
  if (channel < kLowestChannel || channel > kHighestChannel)
    return fmt::format("channel {:g} outside the channel numbers a module holds ({:g}..{:g})",
                       channel, kLowestChannel, kHighestChannel);
  if (std::isnan(power))
    return std::string("power is not a number (NaN)");
  if (std::isinf(power))
    return fmt::format("power {}infinity dBm is not a power", power < 0 ? "-" : "");
  if (power < kLowestPowerDbm || power > kHighestPowerDbm)
    return fmt::format("power {:g} dBm outside what a module can be set to ({}..{} dBm)", power,
                       dbm(kLowestPowerDbm), dbm(kHighestPowerDbm));
  return std::nullopt;
}

std::optional<std::string> dwdmRefusal(const Dwdm_config_t& config, const tcv_tunable_t* tunable) {
  if (auto fault = dwdmSettingFault(config))
    return fault;
  if (tunable == nullptr)
    return std::string("not a tunable module");
  const int ghz = gridGhz(config.grid);
  const tcv_grid_t* grid = nullptr;
  for (std::size_t i = 0; i < tunable->grid_count && i < std::size(tunable->grids); ++i) {
    if (tunable->grids[i].spacing_ghz == ghz)
      grid = &tunable->grids[i];
  }
  if (grid == nullptr)
    return fmt::format("the module does not advertise the {} GHz grid", ghz);
  const double channel = config.channel;
  if (channel < grid->low_channel || channel > grid->high_channel)
    return fmt::format("channel {:g} outside {}..{} on the {} GHz grid", channel, grid->low_channel,
                       grid->high_channel, ghz);
  const double power = config.tx_power;
  if (!tunable->power_programmable)
    return std::string("the module's output power is not programmable");
  // The register counts 0.01 dBm: compare in its steps, as the module will.
  const long wanted = std::lround(power * 100.0);
  if (wanted > std::lround(tunable->max_power_dbm * 100.0))
    return fmt::format("power {:g} dBm above the module's maximum {}", power,
                       dbm(tunable->max_power_dbm));
  if (wanted < std::lround(tunable->min_power_dbm * 100.0))
    return fmt::format("power {:g} dBm below the module's minimum {}", power,
                       dbm(tunable->min_power_dbm));
  return std::nullopt;
}

} // namespace haltcv::tool
