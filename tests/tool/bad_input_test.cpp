// What haltcv does with input it must not trust: files that are not files or
// far too large, profiles with values yaml-cpp cannot convert, waits and
// scenarios past the end of the simulator's clock, and log-file names that
// zlog would read as patterns. Each is refused with a message naming the file
// and what is wrong; nothing hangs, aborts or writes where it was not asked to.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "tool_runner.h"

namespace haltcv::test {
namespace {

namespace fs = std::filesystem;

// A file of `size` bytes that takes no room on disk.
fs::path sparse(const TempDir& dir, const std::string& name, std::uintmax_t size) {
  const fs::path path = dir.write(name, "cards:\n");
  fs::resize_file(path, size);
  return path;
}

std::set<std::string> filesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
}

// `--chassis /dev/zero` read until memory ran out, and a FIFO would block.
TEST(InputFiles, OnlyRegularFilesOfAFittingSizeAreRead) {
  const TempDir dir;
  ASSERT_EQ(::mkfifo((dir.path() / "pipe.yaml").c_str(), 0600), 0);
  sparse(dir, "huge.yaml", 2u << 20);
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--chassis", "/dev/zero", "chassis"},
       "/dev/zero: cannot read the file: it is a character device, not a regular file"},
      {{"--chassis", "pipe.yaml", "show", "status"},
       "pipe.yaml: cannot read the file: it is a FIFO, not a regular file"},
      {{"--chassis", "huge.yaml", "chassis"},
       "huge.yaml: cannot read the file: it is larger than 1 MiB, the most a chassis file holds"},
      {{"demo", "--scenario", "/dev/zero"},
       "/dev/zero: cannot read the file: it is a character device, not a regular file"},
      {{"demo", "--scenario", "huge.yaml"},
       "huge.yaml: cannot read the file: it is larger than 1 MiB, the most a scenario holds"},
      {{"demo", "--scenario", "."}, ".: cannot read the file: it is a directory"},
  };
  for (const auto& c : cases) {
    const ToolRun run = runTool(c.args, {}, dir.path());
    EXPECT_EQ(run.exit_code, 1) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

// yaml-cpp's BadConversion escaped the profile parser and ended the tool
// with a message that named no key.
TEST(InputFiles, ProfileFaultsNameFileLineAndKey) {
  const TempDir dir;
  dir.write("calibrated.yaml", "identity: {identifier: 0x03}\n"
                               "diagnostics:\n"
                               "  type: external\n"
                               "  calibration: {rx_power: [.]}\n");
  dir.write("chassis.yaml", "cards:\n"
                            "  - slot: 1\n"
                            "    ports: [{number: 1, type: gpon}]\n"
                            "    device-map:\n"
                            "      - {port: 1, control-device: cpld, index: 0, i2c-device: i2c-1,\n"
                            "         sff-index: 1, module: calibrated.yaml}\n");
  const ToolRun run = runTool({"--chassis", "chassis.yaml", "chassis"}, {}, dir.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("chassis.yaml:6: module 'calibrated.yaml': calibrated.yaml:4: "
                         "diagnostics.calibration.rx_power: '.' is not a number"),
            std::string::npos)
      << run.err;
}

// `wait 1000000000s` ten times overflowed the simulator's clock.
TEST(VirtualClock, WaitsPastTheEndAreRefusedAndTheConsoleGoesOn) {
  std::string script;
  for (int i = 0; i < 10; ++i)
    script += "wait 1000000000s\n";
  script += "time\n";
  const ToolRun run = runTool({"console", "--keep-going"}, script);
  EXPECT_EQ(run.exit_code, 1) << run.err;
  // The first three fit (after the polls the console starts with).
  std::size_t refused = 0;
  for (const std::string& line : lines(run.err)) {
    EXPECT_EQ(line.rfind(std::to_string(refused + 4) +
                             ": error: the virtual clock ends at 3153600000s (100 years): it is "
                             "at 300000000",
                         0),
              0u)
        << line;
    EXPECT_NE(line.find("s and cannot advance 1000000000s"), std::string::npos) << line;
    ++refused;
  }
  EXPECT_EQ(refused, 7u) << run.err;
  EXPECT_NE(run.out.find("haltcv> time\n300000000"), std::string::npos) << run.out;
}

// A poll every nanosecond for 31 years would never finish.
TEST(VirtualClock, ScenariosOfTooManyPollsAreRefusedBeforeTheyStart) {
  const TempDir dir;
  dir.write("forever.yaml", "interval: 1ns\n"
                            "end: 1000000000s\n"
                            "steps:\n"
                            "  - {at: 0s, do: insert card 3}\n");
  const ToolRun run = runTool({"demo", "--scenario", "forever.yaml"}, {}, dir.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("forever.yaml:2: a poll every 1 ns up to 1000000000.000s makes "
                         "1000000000000000001 polls, more than the 1000000 one run may make"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.out.find("insert"), std::string::npos) << "no step ran";

  // Without its own interval and end, the option and the last step decide.
  dir.write("steps.yaml", "- {at: 0s, do: insert card 3}\n"
                          "- {at: 2000s, do: remove card 3}\n");
  const ToolRun option =
      runTool({"--interval", "1ns", "demo", "--scenario", "steps.yaml"}, {}, dir.path());
  EXPECT_EQ(option.exit_code, 1);
  EXPECT_NE(option.err.find("steps.yaml:2: a poll every 1 ns up to 2000.000s makes "
                            "2000000000003 polls"),
            std::string::npos)
      << option.err;
}

// zlog read the name as a pattern: log-%p went to log-<pid>, %E(HOME) to
// whatever $HOME holds.
TEST(LogFile, NameIsAFileNameNotAPattern) {
  for (const std::string name : {"log-%p", "%E(HOME)", "100%", "%%d"}) {
    SCOPED_TRACE(name);
    const TempDir dir;
    const ToolRun run =
        runTool({"--log-level", "progress", "--log-file", name, "show", "status"}, {}, dir.path());
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{name});
    std::ifstream log(dir.path() / name);
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Added 'gpon 1/3/1'"), std::string::npos) << text;
  }
}

TEST(LogFile, IsCheckedWhateverTheLevel) {
  for (const char* level : {"off", "failure", "progress"}) {
    SCOPED_TRACE(level);
    const ToolRun run =
        runTool({"--log-level", level, "--log-file", "/nonexistent/dir/hal.log", "show", "status"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find("cannot log to /nonexistent/dir/hal.log: No such file or directory"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.out, "");
  }
  const ToolRun control = runTool({"--log-level", "off", "--log-file", "a\nb", "show", "status"});
  EXPECT_EQ(control.exit_code, 1);
  EXPECT_NE(control.err.find("a log file name cannot hold quotes or control characters"),
            std::string::npos)
      << control.err;
}

} // namespace
} // namespace haltcv::test
