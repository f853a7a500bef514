// `haltcv export`: the command line of the exporter (export/exporter.h).
#ifndef HALTCV_TOOL_EXPORT_COMMAND_H
#define HALTCV_TOOL_EXPORT_COMMAND_H

#include <string>

#include <CLI/CLI.hpp>

#include "session/session.h"

namespace haltcv::tool {

struct ExportCommandOptions {
  std::string listen;
  std::string duration; // --for
  std::string fail_on;  // refused: the exporter has no verdict to give
};

CLI::App* addExportCommand(CLI::App& app, ExportCommandOptions& options);

/// Usage errors that need no session: the listen address, --for and its cap
/// on the number of looks, --fail-on.
void checkExportOptions(const ExportCommandOptions& options, Duration interval);

int runExportCommand(Session& session, const ExportCommandOptions& options, Duration interval);

} // namespace haltcv::tool

#endif // HALTCV_TOOL_EXPORT_COMMAND_H
