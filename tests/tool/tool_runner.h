// Runs haltcv as a user would: a separate process with arguments, a working
// directory, standard input, and its output and exit status collected.
#ifndef HALTCV_TESTS_TOOL_RUNNER_H
#define HALTCV_TESTS_TOOL_RUNNER_H

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace haltcv::test {

struct ToolRun {
  int exit_code = -1; // or 128 + signal
  std::string out;
  std::string err;
};

/// A fresh directory for one test's files, removed with the object.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  /// Writes `text` to `name` inside the directory and returns its path.
  std::filesystem::path write(const std::string& name, const std::string& text) const;

private:
  std::filesystem::path path_;
};

/// Runs the tool with `args` in `dir` (the test's working directory when
/// empty), feeding it `input` on standard input. Its standard output goes to
/// `out` when given (/dev/full, say), and `out` of the result stays empty.
ToolRun runTool(const std::vector<std::string>& args, const std::string& input = {},
                const std::filesystem::path& dir = {}, const std::filesystem::path& out = {});

/// Runs any program (`argv` with its path first) as runTool runs the tool.
ToolRun runProgram(const std::vector<std::string>& argv, const std::filesystem::path& dir = {});

/// Sets an environment variable for the tool runs of one test (the tool
/// inherits the test's environment) and unsets it again.
class ScopedEnvironment {
public:
  ScopedEnvironment(const char* name, const char* value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
  const char* name_;
};

/// The source tree's module profiles.
std::filesystem::path profileDir();

/// A chassis file of one card in slot 1 with one port, 1/1/1, of `type` (a
/// chassis port type) on cpld index 0 and i2c-1; `more` goes into the port's
/// device-map entry ("bus: /dev/null", "module: bad.hex").
std::string onePortChassis(const std::string& type, const std::string& more = {});

/// The console's output from the line after `marker` on, as JSON: the
/// document whose first line is "{"; a test failure when there is none.
nlohmann::json jsonAfter(const std::string& output, const std::string& marker);

/// Lines of a text, without their line ends.
std::vector<std::string> lines(const std::string& text);

/// One event line of the demo or the console:
///     3.000s  status  ten-gigabit-ethernet 1/3/6     module inserted: ...
struct EventLine {
  double seconds = 0;
  std::string kind; // status, state, do, hal, note
  std::string subject;
  std::string text;
};
/// The event lines of an output, in order; other lines are left out.
std::vector<EventLine> eventLines(const std::string& output);

} // namespace haltcv::test

#endif // HALTCV_TESTS_TOOL_RUNNER_H
