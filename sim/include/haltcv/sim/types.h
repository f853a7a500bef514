// Vocabulary shared by every part of the module and chassis simulator.
#ifndef HALTCV_SIM_TYPES_H
#define HALTCV_SIM_TYPES_H

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace haltcv::sim {

/// The simulator's virtual time. Nothing in the simulator sleeps: time passes
/// only when a program advances the clock (or, when enabled, as the bus is used).
using Duration = std::chrono::nanoseconds;

/// 7-bit I2C addresses a module answers on.
inline constexpr uint8_t kModuleAddress = 0x50;      // A0h: lower memory and upper pages
inline constexpr uint8_t kDiagnosticsAddress = 0x51; // A2h of SFF-8472 modules
inline constexpr uint8_t kPhyAddress = 0x56;         // clause-22 PHY of copper SFPs

/// The management interface of a module, chosen by its identifier byte.
enum class MemoryStandard { Sff8472, Sff8636, Cmis };

std::string_view toString(MemoryStandard standard);
/// "sff8472", "sff8636" or "cmis".
std::optional<MemoryStandard> parseStandard(std::string_view text);
/// The interface SFF-8024 identifier codes imply; empty for codes the simulator lacks.
std::optional<MemoryStandard> standardForIdentifier(uint8_t identifier);

/// CMIS module states, as lower memory byte 3 bits 3-1 report them.
enum class ModuleState : uint8_t { LowPwr = 1, PwrUp = 2, Ready = 3, PwrDn = 4, Fault = 5 };

/// CMIS data-path states, one nibble per lane on page 11h.
enum class DataPathState : uint8_t {
  Deactivated = 1,
  Init = 2,
  Deinit = 3,
  Activated = 4,
  TxTurnOn = 5,
  TxTurnOff = 6,
  Initialized = 7,
};

std::string_view toString(ModuleState state);
std::string_view toString(DataPathState state);

} // namespace haltcv::sim

#endif // HALTCV_SIM_TYPES_H
