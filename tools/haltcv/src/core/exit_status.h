// The exit statuses of haltcv. One table: the tool returns these constants,
// and its --help footer, and with it the manual page, prints the table.
#ifndef HALTCV_TOOL_EXIT_STATUS_H
#define HALTCV_TOOL_EXIT_STATUS_H

#include <cstddef>
#include <string>

namespace haltcv::tool {

/// The command did what was asked (and, with --fail-on, no reading reached
/// the level given).
inline constexpr int kExitOk = 0;
/// Something failed: a file, a bus, a module, a console command, or writing
/// to standard output.
inline constexpr int kExitError = 1;
/// The command line is wrong: an unknown command, option or value, a missing
/// argument, a port the chassis does not have.
inline constexpr int kExitUsage = 2;
/// --fail-on warning: a reading is in a warning state.
inline constexpr int kExitWarning = 3;
/// --fail-on warning or alarm: a reading is in an alarm state.
inline constexpr int kExitAlarm = 4;

struct ExitStatusRow {
  int status;
  const char* meaning;
};

inline constexpr ExitStatusRow kExitStatuses[] = {
    {kExitOk, "fine: the command did what was asked"},
    {kExitError, "error: a file, a bus, a module or a console command failed, or standard output "
                 "could not be written"},
    {kExitUsage, "usage: an unknown command, option or value, a missing argument, or a port the "
                 "chassis does not have"},
    {kExitWarning, "warning: with --fail-on warning, a reading is in a warning state"},
    {kExitAlarm, "alarm: with --fail-on warning or alarm, a reading is in an alarm state"},
};

/// The table as --help prints it: "Exit status:" and a paragraph per status,
/// its lines at most 79 columns wide.
inline std::string exitStatusText() {
  constexpr std::size_t kWidth = 79;
  const std::string indent(5, ' ');
  std::string text = "Exit status:\n";
  for (const ExitStatusRow& row : kExitStatuses) {
    std::string line = "  " + std::to_string(row.status) + "  ";
    const std::string meaning = row.meaning;
    for (std::size_t start = 0; start < meaning.size();) {
      std::size_t end = meaning.find(' ', start);
      if (end == std::string::npos)
        end = meaning.size();
      const std::string word = meaning.substr(start, end - start);
      if (line.size() + word.size() > kWidth) {
        text += line.substr(0, line.size() - 1) + "\n";
        line = indent;
      }
      line += word + " ";
      start = end + 1;
    }
    text += line.substr(0, line.size() - 1) + "\n";
  }
  return text;
}

} // namespace haltcv::tool

#endif // HALTCV_TOOL_EXIT_STATUS_H
