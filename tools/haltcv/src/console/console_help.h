// The console's commands as help describes them: one table, from which
// `help` prints the summary, `help COMMAND` one command, and the console
// takes the names it completes and suggests.
#ifndef HALTCV_TOOL_CONSOLE_HELP_H
#define HALTCV_TOOL_CONSOLE_HELP_H

#include <optional>
#include <string>
#include <vector>

namespace haltcv::tool {

/// Every command word the console takes, aliases (exit, ?) included.
std::vector<std::string> consoleCommandNames();

/// The summary of every command.
std::string consoleHelp();

/// What one command does and takes; nothing for a word that is no command.
std::optional<std::string> consoleCommandHelp(const std::string& name);

} // namespace haltcv::tool

#endif // HALTCV_TOOL_CONSOLE_HELP_H
