// `haltcv dump`: a module's memory in the simulator's dump format, taken from
// a cage (over the simulator or i2c-dev) or made from a shipped profile.
#ifndef HALTCV_TOOL_DUMP_COMMAND_H
#define HALTCV_TOOL_DUMP_COMMAND_H

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "session/session.h"

namespace haltcv::tool {

struct DumpOptions {
  std::vector<std::string> interface;
  std::string output; // empty: standard output
  std::string profile;
};

CLI::App* addDumpCommand(CLI::App& app, DumpOptions& options);

/// `dump --profile NAME`: the module's memory at insertion; needs no chassis.
int runProfileDump(const DumpOptions& options);
/// `dump INTERFACE`: reads the module in the session's cage; the cards stay
/// out of the library, so nothing but the capture touches the module.
/// Returns 1, after writing what was read, when advertised pages are missing.
int runDump(Session& session, const DumpOptions& options);

} // namespace haltcv::tool

#endif // HALTCV_TOOL_DUMP_COMMAND_H
