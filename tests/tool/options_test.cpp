// The tool's global options: logging, the bus, and the combinations it refuses.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "tool_runner.h"

namespace haltcv::test {
namespace {

std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// With no logging options, `show status` must succeed and leave standard error empty.
TEST(Logging, QuietByDefault) {
  // Had the library looked for a configuration of its own and found none, it
  // would have said so on standard error.
  const ToolRun run = runTool({"show", "status"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
}

// Each level writes to a relative `hal.log` in its own directory. Only "progress" may let in the
// library's records: the `[hal-tcv-ll]` tag and the "Added" record for gpon 1/3/1, a port that
// exists in the run without `--chassis`.
TEST(Logging, LevelsSelectTheLibrarysRecords) {
  struct Case {
    const char* level;
    bool progress; // "Added '...'" records, level 10
  };
  for (const Case& c : {Case{"off", false}, Case{"failure", false}, Case{"progress", true}}) {
    SCOPED_TRACE(c.level);
    // A fresh directory for each level, so a log left by an earlier level cannot satisfy or spoil
    // the next level's checks.
    const TempDir dir;
    const ToolRun run = runTool({"--log-level", c.level, "--log-file", "hal.log", "show", "status"},
                                {}, dir.path());
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string log = slurp(dir.path() / "hal.log");
    // Comparing the search result with `c.progress` checks both ways: the record is present when
    // expected and absent when not.
    EXPECT_EQ(log.find("[hal-tcv-ll]") != std::string::npos, c.progress) << log;
    EXPECT_EQ(log.find("Added 'gpon 1/3/1'") != std::string::npos, c.progress) << log;
  }
}

// Without `--log-file`, progress records go to standard error and never into standard output,
// which stays the command's own.
TEST(Logging, ProgressGoesToStandardErrorWithoutAFile) {
  const ToolRun run = runTool({"--log-level", "progress", "show", "status"});
  ASSERT_EQ(run.exit_code, 0);
  EXPECT_NE(run.err.find("[hal-tcv-ll]"), std::string::npos);
  EXPECT_EQ(run.out.find("[hal-tcv-ll]"), std::string::npos);
}

// The same script runs at two levels. It configures the tunable port before plugging, polls so the
// state machine starts waiting, then makes the module unresponsive and polls again so that read
// fails.
TEST(Logging, FailureLevelKeepsFailuresAndLeavesProgressOut) {
  // A tunable module that stops answering while the state machine waits for
  // it to power up: the state machine's reads fail.
  const std::string script = "dwdm 1/3/11 100 12 0\nplug 1/3/11 100g-dwdm-tunable-qsfp-dd\npoll\n"
                             "fault 1/3/11 unresponsive on\npoll\n";
  // At "failure" level the failed state-machine read is logged with the FAIL prefix, and no TRACE
  // record gets through.
  const ToolRun failure = runTool({"--log-level", "failure", "console"}, script);
  ASSERT_EQ(failure.exit_code, 0);
  EXPECT_NE(failure.err.find("FAIL  [hal-tcv-ll] [5:11] tcv_get_module_state() failed!"),
            std::string::npos)
      << failure.err;
  EXPECT_EQ(failure.err.find("TRACE"), std::string::npos) << failure.err;

  // At "progress" level the same run also logs the state machine's TRACE steps, such as releasing
  // low power.
  const ToolRun progress = runTool({"--log-level", "progress", "console"}, script);
  EXPECT_NE(progress.err.find("TRACE [hal-tcv-ll] [5:11] RELEASE_LOW_POWER low power released."),
            std::string::npos)
      << progress.err;
}

// An unopenable log file is a failure once started (exit 1, not 2), and the message names the
// path.
TEST(Logging, LogFileThatCannotBeOpenedIsRefused) {
  const ToolRun run = runTool(
      {"--log-level", "progress", "--log-file", "/nonexistent/dir/hal.log", "show", "status"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("cannot log to /nonexistent/dir/hal.log"), std::string::npos) << run.err;
}

// Pairs refused arguments with a fragment that standard error must contain.
struct Refusal {
  std::vector<std::string> args;
  const char* message;
};

// Exit status 2 marks arguments refused before any work, unlike the 1 of failures met while
// running. Only fragments are matched; an unknown `--bus` value is checked by "--bus" alone, and
// an empty argument list by "no command given".
TEST(Options, CombinationsThatCannotWorkAreRefused) {
  const std::vector<Refusal> cases = {
      {{"--bus", "i2c-dev", "show", "status"}, "--bus i2c-dev needs --chassis FILE"},
      {{"--allow-write", "show", "status"}, "--allow-write applies to --bus i2c-dev only"},
      {{"--interval", "0s", "show", "status"}, "--interval 0s"},
      {{"--interval", "soon", "demo"}, "--interval soon"},
      {{"--bus", "can", "show", "status"}, "--bus"},
      {{"show", "everything"}, "view"},
      {{}, "no command given"},
  };
  for (const Refusal& c : cases) {
    const ToolRun run = runTool(c.args);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

// Even with `--chassis` present, which satisfies `--bus i2c-dev`, `demo` is refused with status 2.
TEST(Options, DemoRefusesRealHardware) {
  const TempDir dir;
  dir.write("hw.yaml", "cards: [{slot: 1}]\n");
  const ToolRun run = runTool({"--bus", "i2c-dev", "--chassis", "hw.yaml", "demo"}, {}, dir.path());
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.err.find("the demo runs on the simulator"), std::string::npos) << run.err;
}

// The help text must name the commands, the write option, the i2c-dev bus and what works without
// hardware.
TEST(Options, HelpSaysWhatNeedsHardware) {
  const ToolRun run = runTool({"--help"});
  EXPECT_EQ(run.exit_code, 0);
  for (const char* part : {"demo", "show", "console", "--allow-write", "i2c-dev",
                           "Without hardware", "fake device layer"})
    EXPECT_NE(run.out.find(part), std::string::npos) << part;
}

// Two cages whose buses cannot be used: one path does not exist, and the other is a regular file
// behind a mux. Both must show presence "unknown" with a reason pointing to `modprobe i2c-dev`,
// and the JSON view is still printed although the exit status is 1.
TEST(I2cDev, BusesThatCannotBeUsedAreErrorsAndTheirCagesUnknown) {
  const TempDir dir;
  dir.write("not-a-device", "");
  dir.write("hw.yaml", R"(cards:
  - slot: 1
    ports: [{number: 1, type: ten-gigabit-ethernet}, {number: 2, type: hundred-gigabit-ethernet}]
    device-map:
      - {port: 1, control-device: cpld, index: 0, i2c-device: i2c-1, sff-index: 1,
         bus: /nonexistent/i2c-1}
      - {port: 2, control-device: cpld, index: 1, i2c-device: i2c-2, sff-index: 2,
         bus: not-a-device, mux: {address: 0x71, channel: 3}}
)");
  const ToolRun run = runTool(
      {"--bus", "i2c-dev", "--chassis", "hw.yaml", "--interval", "1ms", "show", "status", "--json"},
      {}, dir.path());
  EXPECT_EQ(run.exit_code, 1) << run.err;
  const auto view = nlohmann::json::parse(run.out);
  EXPECT_EQ(view["backend"], "i2c-dev");
  ASSERT_EQ(view["ports"].size(), 2u);
  for (const auto& port : view["ports"]) {
    EXPECT_EQ(port["presence"], "unknown") << port["interface"];
    EXPECT_NE(port["state_machine_reason"].get<std::string>().find("modprobe i2c-dev"),
              std::string::npos);
  }
  for (const char* part : {"i2c bus /nonexistent/i2c-1 does not exist",
                           "i2c bus not-a-device is not a character device", "modprobe i2c-dev"})
    EXPECT_NE(run.err.find(part), std::string::npos) << part << "\n" << run.err;
  // Standard error also carries the note about low-power pins wired to the card's control device.
  EXPECT_NE(run.err.find("low-power mode pins are wired to the card's control device"),
            std::string::npos)
      << run.err;
}

// The `chassis` command checks each bus. /dev/null is reported with its device numbers and
// rejected without being opened, giving exit status 1.
TEST(I2cDev, ChassisChecksTheBuses) {
  const TempDir dir;
  dir.write("hw.yaml", onePortChassis("ten-gigabit-ethernet", "bus: /dev/null"));
  const ToolRun run =
      runTool({"--bus", "i2c-dev", "--chassis", "hw.yaml", "chassis"}, {}, dir.path());
  EXPECT_EQ(run.exit_code, 1) << run.err;
  // /dev/null is a character device, but not of i2c-dev: it is not even opened.
  EXPECT_NE(run.out.find("is not an i2c-dev node (character device 1:3)"), std::string::npos)
      << run.out;
  EXPECT_NE(run.err.find("i2c bus /dev/null is not an i2c-dev node"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("modprobe i2c-dev"), std::string::npos) << run.err;
}

} // namespace
} // namespace haltcv::test
