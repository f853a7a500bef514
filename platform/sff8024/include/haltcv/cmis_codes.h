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
///
/// A channel number n counts steps of channelGhz from the anchor frequency:
/// channel n lies at 193.1 THz + (n + channelOffset) x channelGhz, and only
/// multiples of channelMultiple are channels. The 75 GHz grid counts in 25 GHz
/// steps (n a multiple of 3); the 150 GHz grid likewise, shifted by three
/// steps so that its channels sit between those of the 75 GHz grid (n a
/// multiple of 6); the 300 GHz grid counts in 12.5 GHz steps, shifted by -9
/// (n a multiple of 24). Every other grid counts whole spacings.
struct Grid {
  uint8_t code;              // page 12h byte 128+n bits 7-4
  double ghz;                // the name a caller or a profile gives it: 33 for the 33 GHz grid
  double spacingGhz;         // the exact spacing: 100/3 GHz for the 33 GHz grid
  uint8_t advertisementByte; // page 04h byte whose bit says the module supports the grid
  uint8_t advertisementBit;
  uint8_t sinceRevision; // the CMIS revision (lower byte 1) that defines the bit; 0: every
  bool settable;         // tcv_set_dwdm_channel takes it by its whole GHz
  int8_t hostGrid;       // the HAL's Dwdm_grid_t value for it (hal_tcv_ll.h); -1: none
  double channelGhz;     // what one channel number counts
  int8_t channelOffset;
  uint8_t channelMultiple;
};

/// The HAL's Dwdm_grid_t values (include/hal_tcv_ll.h), repeated here as
/// numbers so that this header needs no HAL header.
inline constexpr int8_t kNoHostGrid = -1;
inline constexpr int8_t kHostGrid50Ghz = 0;
inline constexpr int8_t kHostGrid100Ghz = 1;

/// CMIS revisions (lower byte 1) that added grids: page 04h byte 129 bits 6
/// and 5 are reserved before them.
inline constexpr uint8_t kCmis53 = 0x53;
inline constexpr uint8_t kCmis54 = 0x54;

/// Narrowest first.
inline constexpr Grid kGrids[] = {
    {0, 3.125, 3.125, 128, 0x01, 0, false, kNoHostGrid, 3.125, 0, 1},
    {1, 6.25, 6.25, 128, 0x02, 0, false, kNoHostGrid, 6.25, 0, 1},
    {2, 12.5, 12.5, 128, 0x04, 0, false, kNoHostGrid, 12.5, 0, 1},
    {3, 25.0, 25.0, 128, 0x08, 0, true, kNoHostGrid, 25.0, 0, 1},
    {6, 33.0, 100.0 / 3.0, 128, 0x40, 0, true, kNoHostGrid, 100.0 / 3.0, 0, 1},
    {4, 50.0, 50.0, 128, 0x10, 0, true, kHostGrid50Ghz, 50.0, 0, 1},
    {7, 75.0, 75.0, 128, 0x80, 0, true, kNoHostGrid, 25.0, 0, 3},
    {5, 100.0, 100.0, 128, 0x20, 0, true, kHostGrid100Ghz, 100.0, 0, 1},
    // Read from a module that advertises them; tcv_set_dwdm_channel names
    // only the grids of its own time.
    {8, 150.0, 150.0, 129, 0x40, kCmis53, false, kNoHostGrid, 25.0, 3, 6},
    {9, 300.0, 300.0, 129, 0x20, kCmis54, false, kNoHostGrid, 12.5, -9, 24},
};

/// Page 04h holds the grids' channel ranges in code order from byte 130,
/// each a signed 16-bit lowest channel number at its first byte and the
/// highest two bytes on.
inline constexpr uint8_t kFirstChannelRangeByte = 130;
inline constexpr uint8_t kChannelRangeBytesPerGrid = 4;
inline constexpr uint8_t kHighChannelOffset = 2;

/// Page 04h byte of the grid's signed 16-bit lowest channel number.
constexpr uint8_t lowChannelByte(const Grid& grid) {
  return static_cast<uint8_t>(kFirstChannelRangeByte + kChannelRangeBytesPerGrid * grid.code);
}

/// The frequency channels are counted from.
inline constexpr double kAnchorThz = 193.1;

/// Whether n is a channel number of the grid at all.
constexpr bool isChannel(const Grid& grid, long n) {
  return n % grid.channelMultiple == 0;
}

/// Where channel n of the grid lies, in THz (in MHz: times 1e6, rounded).
constexpr double channelThz(const Grid& grid, long n) {
  return kAnchorThz + static_cast<double>(n + grid.channelOffset) * grid.channelGhz / 1000.0;
}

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
