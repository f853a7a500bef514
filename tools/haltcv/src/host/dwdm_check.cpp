/*
 * Turns a DWDM setting into the reason it cannot be used, or nothing. It maps the library's grid
 * value to GHz through cmis::kGrids and passes the numbers to the access library's checks.
 * dwdmSettingFault judges the numbers alone. dwdmRefusal repeats that check and only then asks
 * whether the module's advertised tunable range takes the setting. Both checks write their reason
 * into a fixed stack buffer, and refusal copies it into a string only on a nonzero return code.
 */
#include "host/dwdm_check.h"

#include <fmt/format.h>

#include "haltcv/cmis_codes.h"
#include "haltcv/tcv/dwdm.h"

namespace haltcv::tool {

namespace {

// Long enough for every reason the access library gives.
constexpr std::size_t kReasonSize = 160;

// A zero code means the setting was accepted and the buffer is never read. Any other code turns
// the text the check wrote into the reason.
std::optional<std::string> refusal(int rc, const char* reason) {
  return rc == 0 ? std::nullopt : std::optional<std::string>(reason);
}

} // namespace

// Joins the GHz of every grid that has a host grid value and skips those marked kNoHostGrid. For
// grids of 50 and 100 this gives "50 or 100", and {:g} leaves no trailing ".0".
std::string libraryGridsGhz() {
  std::string text;
  for (const cmis::Grid& grid : cmis::kGrids)
    if (grid.hostGrid != cmis::kNoHostGrid)
      text += fmt::format("{}{:g}", text.empty() ? "" : " or ", grid.ghz);
  return text;
}

// A grid known in GHz but without a host grid value is treated like an unknown one, so only grids
// the library's enum names come back.
std::optional<Dwdm_grid_t> libraryGrid(unsigned ghz) {
  const cmis::Grid* grid = cmis::findGridByGhz(ghz);
  if (grid == nullptr || grid->hostGrid == cmis::kNoHostGrid)
    return std::nullopt;
  return static_cast<Dwdm_grid_t>(grid->hostGrid);
}

std::optional<std::string> dwdmSettingFault(const Dwdm_config_t& config) {
  const cmis::Grid* grid = cmis::findHostGrid(config.grid);
  // The enum value is printed as a number, since it matches none of the grids the library names.
  if (grid == nullptr)
    return fmt::format("grid {} is none of the library's grids ({} GHz)",
                       static_cast<int>(config.grid), libraryGridsGhz());
  char reason[kReasonSize];
  return refusal(tcv_ext_check_dwdm_setting(static_cast<int>(grid->ghz), config.channel,
                                            config.tx_power, reason, sizeof reason),
                 reason);
}

std::optional<std::string> dwdmRefusal(const Dwdm_config_t& config, const tcv_tunable_t* tunable) {
  if (auto fault = dwdmSettingFault(config))
    return fault;
  // dwdmSettingFault has just returned nothing, which it does only after findHostGrid found this
  // grid, so the lookup here is not null.
  const int ghz = static_cast<int>(cmis::findHostGrid(config.grid)->ghz);
  char reason[kReasonSize];
  return refusal(tcv_ext_check_dwdm_advertised(tunable, ghz, config.channel, config.tx_power,
                                               reason, sizeof reason),
                 reason);
}

} // namespace haltcv::tool
