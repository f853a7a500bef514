// What the page tools and the module controls do on one cage, for `haltcv
// hexdump|write|module` and the console's commands of the same names: read
// any bytes of the module through the tool's access-library handle, write
// host controls the memory maps name (core/register_rules.h), reset a module
// or change its low-power request through the standard registers and show
// what the library's state machine does about it.
#ifndef HALTCV_TOOL_MEMORY_ACTIONS_H
#define HALTCV_TOOL_MEMORY_ACTIONS_H

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/memory_words.h"
#include "session/session.h"

namespace haltcv::tool {

/// Prints the bytes as `hexdump -C` does, under a line naming what they are,
/// or as one JSON document. CommandError when they cannot be read.
void showMemory(Session& session, PortState& port, const MemoryRange& range, bool json,
                std::FILE* out);

/// A write checked against the rules, with what the bytes hold now.
struct WritePlan {
  MemoryStandard standard = MemoryStandard::None;
  MemoryRange range;
  std::vector<uint8_t> values;
  std::vector<uint8_t> current;
};

/// Reads the bytes and checks the write: CommandError naming the register and
/// why when it is refused.
WritePlan planWrite(Session& session, PortState& port, MemoryRange range,
                    std::vector<uint8_t> values);
/// "write 0x10 to CMIS lower byte 26 of hundred-gigabit-ethernet 1/3/11".
std::string writeSummary(const PortState& port, const WritePlan& plan);
/// Writes, reads back and says "CMIS lower byte 26: 0x00 -> 0x10".
void applyWrite(Session& session, PortState& port, const WritePlan& plan, std::FILE* out);

enum class ModuleControl { Reset, LowPowerOn, LowPowerOff };

/// reset, low-power on, low-power off.
std::optional<ModuleControl> moduleControl(const std::string& action,
                                           const std::string& on_off = {});
const char* moduleControlName(ModuleControl control);

/// The register write the control makes, checked: CommandError when the
/// module has none, or when the library holds the module in low power and
/// `low-power off` would undo it.
WritePlan planModuleControl(Session& session, PortState& port, ModuleControl control);
/// Writes it, then polls as watch does and prints the port's state before,
/// at each change and after.
void applyModuleControl(Session& session, PortState& port, ModuleControl control,
                        const WritePlan& plan, std::FILE* out);

} // namespace haltcv::tool

#endif // HALTCV_TOOL_MEMORY_ACTIONS_H
