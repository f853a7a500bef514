// CMIS code tables beside the SFF-8024 ones: the grid spacings of tunable
// lasers (page 12h grid codes, page 04h advertisement bits, and the grids the
// HAL's host interface names), and the names of the module and data-path
// states.
//
// This is the only place these codes are written down. The access library
// reads and checks grids with it, the simulator models them with it, the HAL
// turns its host-facing grid values into GHz with it, and the tool and the
// benchmarks name states and grids from it.
#ifndef HALTCV_CMIS_CODES_H
#define HALTCV_CMIS_CODES_H

#include <cmath>
#include <cstdint>
#include <string>

#include "haltcv/sff8024.h"

namespace haltcv::cmis {

// ---- grid spacings ------------------------------------------------------------

/// A grid spacing of a tunable laser.
struct Grid {
  uint8_t code;              // page 12h byte 128+n bits 7-4
  double ghz;                // the name a caller or a profile gives it: 33 for the 33 GHz grid
  double spacingGhz;         // the exact spacing: 100/3 GHz for the 33 GHz grid
  uint8_t advertisementByte; // page 04h byte whose bit says the module supports the grid
  uint8_t advertisementBit;
  bool advertisementSettled; // false: the bit is not confirmed, so the access library ignores it
  int8_t hostGrid;           // the HAL's Dwdm_grid_t value for it (hal_tcv_ll.h); -1: none
};

/// The HAL's Dwdm_grid_t values (include/hal_tcv_ll.h), repeated here as
/// numbers so that this header needs no HAL header.
inline constexpr int8_t kNoHostGrid = -1;
inline constexpr int8_t kHostGrid50Ghz = 0;
inline constexpr int8_t kHostGrid100Ghz = 1;

/// Narrowest first.
inline constexpr Grid kGrids[] = {
    {0, 3.125, 3.125, 128, 0x01, true, kNoHostGrid},
    {1, 6.25, 6.25, 128, 0x02, true, kNoHostGrid},
    {2, 12.5, 12.5, 128, 0x04, true, kNoHostGrid},
    {3, 25.0, 25.0, 128, 0x08, true, kNoHostGrid},
    {6, 33.0, 100.0 / 3.0, 128, 0x40, true, kNoHostGrid},
    {4, 50.0, 50.0, 128, 0x10, true, kHostGrid50Ghz},
    {7, 75.0, 75.0, 128, 0x80, true, kNoHostGrid},
    {5, 100.0, 100.0, 128, 0x20, true, kHostGrid100Ghz},
    // CMIS 5.3 and later; the bit has not been seen on a module yet.
    {8, 150.0, 150.0, 129, 0x40, false, kNoHostGrid},
};

/// Page 04h holds the grids' channel ranges in code order from byte 130,
/// each a signed 16-bit lowest then highest channel number.
inline constexpr uint8_t kChannelRangeBytesPerGrid = 4;

constexpr const Grid* findGridByCode(unsigned code) {
  return code <= UINT8_MAX ? sff8024::findCode(kGrids, static_cast<uint8_t>(code)) : nullptr;
}

/// By the name a caller gives the grid (33 for the 33 GHz grid).
inline const Grid* findGridByGhz(double ghz) {
  for (const Grid& grid : kGrids)
    if (std::fabs(grid.ghz - ghz) < 1e-6)
      return &grid;
  return nullptr;
}

/// The grid a Dwdm_grid_t value selects, or null for a value the HAL does
/// not know (it programs those as 50 GHz and reports them).
constexpr const Grid* findHostGrid(int32_t hostGrid) {
  for (const Grid& grid : kGrids)
    if (grid.hostGrid != kNoHostGrid && grid.hostGrid == hostGrid)
      return &grid;
  return nullptr;
}

/// How every display names the grid of a Dwdm_grid_t value: "100 GHz grid".
/// A value the table lacks is shown as "unknown grid 7", with its number,
/// never as a spacing guessed for it (the HAL programs it as 50 GHz, but what
/// was sent is shown, not what became of it); in JSON its GHz are null.
inline std::string hostGridText(int32_t hostGrid) {
  if (const Grid* grid = findHostGrid(hostGrid))
    return std::to_string(static_cast<int>(grid->ghz)) + " GHz grid";
  return "unknown grid " + std::to_string(hostGrid);
}

// ---- module and data-path states ----------------------------------------------

struct StateName {
  uint8_t code;
  const char* name;
};

/// CMIS module states, lower byte 3 bits 3-1.
namespace module_state {
inline constexpr uint8_t kLowPwr = 1;
inline constexpr uint8_t kPwrUp = 2;
inline constexpr uint8_t kReady = 3;
inline constexpr uint8_t kPwrDn = 4;
inline constexpr uint8_t kFault = 5;
} // namespace module_state

/// CMIS data-path states, one nibble per lane on page 11h.
namespace data_path_state {
inline constexpr uint8_t kDeactivated = 1;
inline constexpr uint8_t kInit = 2;
inline constexpr uint8_t kDeinit = 3;
inline constexpr uint8_t kActivated = 4;
inline constexpr uint8_t kTxTurnOn = 5;
inline constexpr uint8_t kTxTurnOff = 6;
inline constexpr uint8_t kInitialized = 7;
} // namespace data_path_state

inline constexpr StateName kModuleStates[] = {
    {module_state::kLowPwr, "ModuleLowPwr"}, {module_state::kPwrUp, "ModulePwrUp"},
    {module_state::kReady, "ModuleReady"},   {module_state::kPwrDn, "ModulePwrDn"},
    {module_state::kFault, "ModuleFault"},
};

inline constexpr StateName kDataPathStates[] = {
    {data_path_state::kDeactivated, "DPDeactivated"}, {data_path_state::kInit, "DPInit"},
    {data_path_state::kDeinit, "DPDeinit"},           {data_path_state::kActivated, "DPActivated"},
    {data_path_state::kTxTurnOn, "DPTxTurnOn"},       {data_path_state::kTxTurnOff, "DPTxTurnOff"},
    {data_path_state::kInitialized, "DPInitialized"},
};

template <std::size_t N>
constexpr const char* stateName(const StateName (&rows)[N], unsigned code) {
  const StateName* row =
      code <= UINT8_MAX ? sff8024::findCode(rows, static_cast<uint8_t>(code)) : nullptr;
  return row != nullptr ? row->name : nullptr;
}

/// The state's name, or null for a code CMIS reserves.
constexpr const char* moduleStateName(unsigned code) {
  return stateName(kModuleStates, code);
}
constexpr const char* dataPathStateName(unsigned code) {
  return stateName(kDataPathStates, code);
}

/// How every display shows a state: its name, or "reserved state 6" for a
/// code CMIS reserves, so a module reporting one is seen doing so.
inline std::string stateText(const char* name, unsigned code) {
  return name != nullptr ? std::string(name) : "reserved state " + std::to_string(code);
}
inline std::string moduleStateText(unsigned code) {
  return stateText(moduleStateName(code), code);
}
inline std::string dataPathStateText(unsigned code) {
  return stateText(dataPathStateName(code), code);
}

} // namespace haltcv::cmis

#endif // HALTCV_CMIS_CODES_H
