/*
 * Test helpers that run the haltcv tool, or any program, in a child process and collect its exit
 * code and output. They also provide temporary directories, scoped environment variables, a
 * one-port chassis builder and parsers for the tool's text output. runTool and runProgram both go
 * through runArgv, which forks, sends the child's standard streams to files in a fresh TempDir,
 * execs, waits, and reads those files back before the directory is removed. eventLines and
 * jsonAfter take the collected text apart after the run.
 */
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace haltcv::test {

namespace {

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

} // namespace

TempDir::TempDir() {
  // mkdtemp replaces the trailing Xs in place, so after the call pattern holds the name of the
  // directory it created.
  std::string pattern = (std::filesystem::temp_directory_path() / "haltcv-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // Errors while removing are ignored, so the destructor never throws.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::write(const std::string& name, const std::string& text) const {
  const auto file = path_ / name;
  // Creating the parent directories first lets name contain subdirectories such as "a/b.yaml".
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
  return file;
}

namespace {

// argv_text is taken by value because execv needs mutable char pointers into strings that stay
// alive until the exec. When out is given, stdout goes to that file and run.out is left empty.
ToolRun runArgv(std::vector<std::string> argv_text, const std::string& input,
                const std::filesystem::path& dir, const std::filesystem::path& out) {
  // Files rather than pipes: nothing to deadlock on, however much is printed.
  const TempDir io;
  const auto in_file = io.write("stdin", input);
  const auto out_file = out.empty() ? io.path() / "stdout" : out;
  const auto err_file = io.path() / "stderr";

  std::vector<char*> argv;
  for (auto& arg : argv_text)
    argv.push_back(arg.data());
  // execv needs the argument array to end in a null pointer.
  argv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0)
    throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int in = ::open(in_file.c_str(), O_RDONLY);
    const int to = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Exit code 126 marks a failed redirect or chdir in the child and 127 a failed exec, so these
    // can be told apart from the program's own failures.
    if (in < 0 || to < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(to, 1) < 0 || ::dup2(err, 2) < 0)
      ::_exit(126);
    if (!dir.empty() && ::chdir(dir.c_str()) != 0)
      ::_exit(126);
    // A home of its own: the console keeps its history there.
    ::setenv("HOME", io.path().c_str(), 1);
    ::unsetenv("NO_COLOR");
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  // waitpid is retried until it succeeds, for instance after a wait interrupted by a signal.
  while (::waitpid(pid, &status, 0) < 0) {
  }
  ToolRun run;
  // A child killed by a signal is reported as 128 plus the signal number, the shell's convention:
  // a SIGKILL (9) gives 137.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (out.empty())
    run.out = slurp(out_file);
  run.err = slurp(err_file);
  return run;
}

} // namespace

ToolRun runTool(const std::vector<std::string>& args, const std::string& input,
                const std::filesystem::path& dir, const std::filesystem::path& out) {
  // HALTCV_TOOL_PATH serves both as argv[0] and as the file execv runs.
  std::vector<std::string> argv = {HALTCV_TOOL_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return runArgv(std::move(argv), input, dir, out);
}

ToolRun runProgram(const std::vector<std::string>& argv, const std::filesystem::path& dir) {
  // execv does not search PATH, so argv[0] must be a path to the program.
  return runArgv(argv, {}, dir, {});
}

// Only the pointer is kept, so name must outlive this object; an existing value is overwritten.
ScopedEnvironment::ScopedEnvironment(const char* name, const char* value) : name_(name) {
  ::setenv(name, value, 1);
}

// Removes the variable when the object goes out of scope.
ScopedEnvironment::~ScopedEnvironment() {
  ::unsetenv(name_);
}

std::filesystem::path profileDir() {
  return HALTCV_PROFILE_DIR;
}

// One card in slot 1 with one port of the given type. When more is not empty, its fields are added
// after a comma inside the same device-map braces.
std::string onePortChassis(const std::string& type, const std::string& more) {
  return "cards:\n"
         "  - slot: 1\n"
         "    ports: [{number: 1, type: " +
         type +
         "}]\n"
         "    device-map:\n"
         "      - {port: 1, control-device: cpld, index: 0, i2c-device: i2c-1, sff-index: 1" +
         (more.empty() ? "" : ", " + more) + "}\n";
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    out.push_back(line);
  return out;
}

std::vector<EventLine> eventLines(const std::string& output) {
  // An event line is a time with three decimals, "s", two spaces, a one-word kind and the rest,
  // e.g. "  1.000s  State  ...".
  static const std::regex event(R"(^\s*(\d+\.\d{3})s  (\w+)\s+(.*)$)");
  // The subject is a type and numbers such as "hundred-gigabit-ethernet 1/3/1"; the middle number
  // may be negative.
  static const std::regex subject(R"(^([a-z-]+ \d+/-?\d+/\d+)\s+(.*)$)");
  std::vector<EventLine> out;
  for (const std::string& line : lines(output)) {
    std::smatch m;
    // Lines that are not in event form are skipped.
    if (!std::regex_match(line, m, event))
      continue;
    EventLine e;
    e.seconds = std::stod(m[1]);
    e.kind = m[2];
    const std::string rest = m[3];
    std::smatch s;
    if (std::regex_match(rest, s, subject)) {
      e.subject = s[1];
      e.text = s[2];
    } else {
      e.text = rest;
    }
    out.push_back(e);
  }
  return out;
}

nlohmann::json jsonAfter(const std::string& output, const std::string& marker) {
  // A missing marker is reported as a failure, but the search still goes on from npos.
  const std::size_t at = output.find(marker);
  EXPECT_NE(at, std::string::npos) << output;
  // The JSON is taken from the first line starting with "{" after the marker, through the next
  // line that is just "}". Nested closing braces are indented, so they do not end it early.
  const std::size_t open = output.find("\n{", at);
  const std::size_t close = output.find("\n}\n", open);
  EXPECT_NE(close, std::string::npos) << output;
  // The substring starts at open + 1, the "{", and has length close - open + 1, so it ends at
  // close + 1, the final "}".
  return nlohmann::json::parse(output.substr(open + 1, close - open + 1));
}

} // namespace haltcv::test
