// `haltcv hexdump INTERFACE`, `haltcv write INTERFACE --offset O VALUE...` and
// `haltcv module reset|low-power on|off INTERFACE` (console/memory_actions.h).
// Writes are gated as `haltcv firmware` gates them: --allow-write on i2c-dev,
// and a question on the terminal unless --yes; without a terminal to ask on,
// a usage error.
#ifndef HALTCV_TOOL_MEMORY_COMMANDS_H
#define HALTCV_TOOL_MEMORY_COMMANDS_H

#include <functional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "core/memory_words.h"
#include "session/session.h"

namespace haltcv::tool {

struct MemoryOptions {
  std::vector<std::string> words; // hexdump: INTERFACE; write: INTERFACE VALUE...
  MemoryWords memory;
  bool json = false;
  bool yes = false;
};

struct ModuleOptions {
  std::vector<std::string> words; // reset INTERFACE, low-power on|off INTERFACE
  bool yes = false;
};

CLI::App* addHexdumpCommand(CLI::App& app, MemoryOptions& options);
CLI::App* addWriteCommand(CLI::App& app, MemoryOptions& options);
CLI::App* addModuleCommand(CLI::App& app, ModuleOptions& options);

/// What needs no session: the words, and --allow-write on i2c-dev for the
/// commands that write. UsageError otherwise.
void checkHexdumpOptions(const MemoryOptions& options);
void checkWriteOptions(const MemoryOptions& options, bool hardware, bool allow_write);
void checkModuleOptions(const ModuleOptions& options, bool hardware, bool allow_write);

int runHexdump(Session& session, const MemoryOptions& options);
int runWrite(Session& session, const MemoryOptions& options);
/// `controlling` is called once the control is about to be made.
int runModule(Session& session, const ModuleOptions& options,
              const std::function<void()>& controlling);

} // namespace haltcv::tool

#endif // HALTCV_TOOL_MEMORY_COMMANDS_H
