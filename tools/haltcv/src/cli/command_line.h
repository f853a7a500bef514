// What haltcv's command line says when it is used wrongly, in the tool's own
// words and with the usage exit status: an unknown command or option names
// the nearest one, a value that is not allowed lists those that are. And
// `haltcv help [COMMAND]`.
#ifndef HALTCV_TOOL_COMMAND_LINE_H
#define HALTCV_TOOL_COMMAND_LINE_H

#include <stdexcept>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace haltcv::tool {

/// A wrong command line found after parsing (a port the chassis does not
/// have, an option that does not fit the others): exit status 2.
class UsageError : public std::runtime_error {
public:
  /// `command`: the command whose help says more (the tool's when empty).
  explicit UsageError(const std::string& what, std::string command = {})
      : std::runtime_error(what), command_(std::move(command)) {}
  const std::string& command() const { return command_; }

private:
  std::string command_;
};

/// Says a usage error in the tool's form: "haltcv: [COMMAND: ]MESSAGE" and
/// where to read more.
void printUsageError(const std::string& message, const std::string& command);

/// The tool's commands as help lists them (hidden ones left out).
std::vector<std::string> commandNames(const CLI::App& app);

/// The first word of `args` (argv without the program name) that is neither
/// an option nor an option's value, when it names no command: the message
/// "unknown command 'shwo'; did you mean 'show'?". Empty otherwise.
std::string unknownCommand(const CLI::App& app, const std::vector<std::string>& args);

/// Reports a parse error: help and --version print and give 0; anything
/// else is said on standard error as "haltcv: ..." with a hint where to
/// look, and gives the usage status.
int reportParseError(const CLI::App& app, const CLI::ParseError& error);

/// Prints `haltcv help [COMMAND]`: the tool's help, or the command's.
/// Throws UsageError for an unknown command.
void printHelp(const CLI::App& app, const std::string& command);

} // namespace haltcv::tool

#endif // HALTCV_TOOL_COMMAND_LINE_H
