// The tool's zlog set-up. The tool initialises zlog before the library is
// first used, so the library takes the tool's configuration and never looks
// for /etc/zlog.conf.
#ifndef HALTCV_TOOL_LOGGING_H
#define HALTCV_TOOL_LOGGING_H

#include <optional>
#include <string>
#include <string_view>

namespace haltcv::tool {

/// How much of the library's log to keep: nothing (the default), its failure
/// records, or its progress records as well.
enum class LogLevel { Off, Failure, Progress };

std::optional<LogLevel> parseLogLevel(std::string_view text);

/// The configuration text: the shipped base with the rules for `level`,
/// writing to `file` (through the tool's own output; standard error when
/// empty).
std::string zlogConfiguration(LogLevel level, const std::string& file);

/// Initialises zlog with that configuration and registers the output through
/// which the session takes the library's records (library_records.h). Throws std::runtime_error
/// when zlog refuses it (a log file that cannot be opened, for one).
void initLogging(LogLevel level, const std::string& file);

/// Empty while every record reached the log file; else the first failure,
/// said once on standard error when it happened ("cannot write the log to
/// /dev/full: No space left on device"). It makes the run's exit status 1.
std::string logFileFault();

} // namespace haltcv::tool

#endif // HALTCV_TOOL_LOGGING_H
