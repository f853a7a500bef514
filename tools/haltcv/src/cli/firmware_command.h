// `haltcv firmware show|download FILE|run|commit|abort INTERFACE`: firmware
// management of one cage's module (console/firmware_actions.h). Everything
// but show asks before it writes, unless --yes; without a terminal to ask
// on, it refuses.
#ifndef HALTCV_TOOL_FIRMWARE_COMMAND_H
#define HALTCV_TOOL_FIRMWARE_COMMAND_H

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "session/session.h"

namespace haltcv::tool {

struct FirmwareOptions {
  std::string action;
  std::vector<std::string> operands; // [FILE] INTERFACE
  bool json = false;
  bool yes = false;
  bool lpl = false;
  bool epl = false;
  std::string delay = "100ms";
};

CLI::App* addFirmwareCommand(CLI::App& app, FirmwareOptions& options);

/// Checks what needs no session (operands, options, --allow-write on
/// i2c-dev); UsageError otherwise.
void checkFirmwareOptions(const FirmwareOptions& options, bool hardware, bool allow_write);

int runFirmware(Session& session, const FirmwareOptions& options, bool colour);

} // namespace haltcv::tool

#endif // HALTCV_TOOL_FIRMWARE_COMMAND_H
