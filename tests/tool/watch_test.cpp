// `haltcv watch` on the simulator: a scripted plug, loss of signal, readings
// crossing the module's thresholds and a removal give their JSON lines, in
// order, with the simulator's time; --once with --fail-on gives the exit
// status a monitoring script reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tool_runner.h"

namespace haltcv::test {
namespace {

using nlohmann::ordered_json;

// The 10GBASE-LR profile's RX power thresholds: low warning -16 dBm, low
// alarm -18 dBm.
constexpr const char* kScenario = R"(interval: 1s
end: 8s
steps:
  - {at: 1s, do: plug 1/3/6 10gbase-lr-sfp-plus}
  - {at: 3s, do: fault 1/3/6 rx-los on}
  - {at: 4s, do: set 1/3/6 rx-power -17}
  - {at: 5s, do: set 1/3/6 rx-power -20}
  - {at: 6s, do: set 1/3/6 rx-power -7}
  - {at: 6s, do: fault 1/3/6 rx-los off}
  - {at: 7s, do: unplug 1/3/6}
)";

// Each line is parsed as ordered_json, whose object equality compares keys in order. The
// comparison against kExpected therefore checks key order as well as values.
std::vector<ordered_json> jsonLines(const std::string& out) {
  std::vector<ordered_json> events;
  for (const std::string& line : lines(out))
    events.push_back(ordered_json::parse(line));
  return events;
}

TEST(Watch, ScriptedPlugLosThresholdsAndRemovalAsJsonLines) {
  TempDir dir;
  const auto scenario = dir.write("watch.yaml", kScenario);
  // Runs the scenario on the simulator for its whole 8 s, with no terminal, so the output is only
  // JSON lines.
  const ToolRun run = runTool({"watch", "1/3/6", "--scenario", scenario.string(), "--for", "8s"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // Each step shows up in the line stamped one interval later, and the first look reports from
  // null. At -17 dBm the reading is -16.99, a low warning only. value_mw is 10^(dBm/10) rounded:
  // -17 gives 0.02, -20 gives 0.01, and -7 gives 0.1995. Each threshold event is followed by a
  // module-flags event at the same time.
  const char* const kExpected[] = {
      R"({"schema_version":1,"time_s":1.0,"interface":"ten-gigabit-ethernet 1/3/6","event":"presence","from":null,"to":"absent"})",
      R"({"schema_version":1,"time_s":1.0,"interface":"ten-gigabit-ethernet 1/3/6","event":"state","from":null,"to":"APPLY_LOW_POWER"})",
      R"({"schema_version":1,"time_s":2.0,"interface":"ten-gigabit-ethernet 1/3/6","event":"presence","from":"absent","to":"present"})",
      R"({"schema_version":1,"time_s":2.0,"interface":"ten-gigabit-ethernet 1/3/6","event":"state","from":"APPLY_LOW_POWER","to":"IDLE"})",
      R"({"schema_version":1,"time_s":4.0,"interface":"ten-gigabit-ethernet 1/3/6","event":"rx-los","lane":1,"on":true})",
      R"({"schema_version":1,"time_s":5.0,"interface":"ten-gigabit-ethernet 1/3/6","event":"threshold","quantity":"rx_power","lane":1,"from":"ok","to":"low-warning","value":-16.99,"value_mw":0.02,"unit":"dBm"})",
      R"({"schema_version":1,"time_s":5.0,"interface":"ten-gigabit-ethernet 1/3/6","event":"module-flags","quantity":"rx_power","lane":1,"flags":["low-warning"],"latched":false})",
      R"({"schema_version":1,"time_s":6.0,"interface":"ten-gigabit-ethernet 1/3/6","event":"threshold","quantity":"rx_power","lane":1,"from":"low-warning","to":"low-alarm","value":-20.0,"value_mw":0.01,"unit":"dBm"})",
      R"({"schema_version":1,"time_s":6.0,"interface":"ten-gigabit-ethernet 1/3/6","event":"module-flags","quantity":"rx_power","lane":1,"flags":["low-alarm","low-warning"],"latched":false})",
      R"({"schema_version":1,"time_s":7.0,"interface":"ten-gigabit-ethernet 1/3/6","event":"rx-los","lane":1,"on":false})",
      R"({"schema_version":1,"time_s":7.0,"interface":"ten-gigabit-ethernet 1/3/6","event":"threshold","quantity":"rx_power","lane":1,"from":"low-alarm","to":"ok","value":-7.0,"value_mw":0.1995,"unit":"dBm"})",
      R"({"schema_version":1,"time_s":7.0,"interface":"ten-gigabit-ethernet 1/3/6","event":"module-flags","quantity":"rx_power","lane":1,"flags":[],"latched":false})",
      R"({"schema_version":1,"time_s":8.0,"interface":"ten-gigabit-ethernet 1/3/6","event":"presence","from":"present","to":"absent"})"};
  const std::vector<ordered_json> events = jsonLines(run.out);
  // The counts are compared first, so the index loop below stays within kExpected.
  ASSERT_EQ(events.size(), std::size(kExpected)) << run.out;
  for (std::size_t i = 0; i < events.size(); ++i)
    EXPECT_EQ(events[i], ordered_json::parse(kExpected[i])) << "line " << i + 1;
}

// The low warning is -16 dBm and the low alarm -18 dBm. A reading of -7 passes, -17 is a warning
// only and -20 is an alarm. A failing warning exits 3 and a failing alarm exits 4. "--fail-on
// alarm" ignores warnings, so -17 exits 0 there.
TEST(Watch, OnceWithFailOnGivesTheExitStatusOfTheWorstReading) {
  struct Row {
    const char* rx_power;
    const char* fail_on;
    int exit_code;
  };
  const Row rows[] = {
      {"-7", "warning", 0},  {"-17", "warning", 3}, {"-17", "alarm", 0},
      {"-20", "warning", 4}, {"-20", "alarm", 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.rx_power) + " dBm, --fail-on " + row.fail_on);
    TempDir dir;
    // A bare step list with no interval or end, setting the reading at 0 s. Port 1/3/5 needs no
    // plug step.
    const auto scenario = dir.write("s.yaml", std::string("- {at: 0s, do: set 1/3/5 rx-power ") +
                                                  row.rx_power + "}\n");
    const ToolRun run = runTool(
        {"watch", "1/3/5", "--once", "--scenario", scenario.string(), "--fail-on", row.fail_on});
    EXPECT_EQ(run.exit_code, row.exit_code) << run.err;
    // --once still prints its reading whatever the exit status.
    EXPECT_FALSE(run.out.empty());
  }
}

// A chassis whose 1/3/5 holds the 10GBASE-LR profile receiving `rx_dbm`.
std::filesystem::path chassisReceiving(const TempDir& dir, const std::string& rx_dbm) {
  // The stock profile's text is edited so its receive power reading becomes `rx_dbm`.
  std::ifstream in(profileDir() / "10gbase-lr-sfp-plus.yaml");
  std::stringstream text;
  text << in.rdbuf();
  std::string profile = text.str();
  // This exact text must occur in the profile, or find gives npos and replace throws. Only its
  // first occurrence is replaced.
  const std::string reading = "rx_power_dbm: -7.2";
  profile.replace(profile.find(reading), reading.size(), "rx_power_dbm: " + rx_dbm);
  const auto module = dir.write("receiving.yaml", profile);
  // The default chassis text comes from the tool itself. Its first reference to the profile by
  // name is swapped for the path of the edited copy.
  std::string chassis = runTool({"chassis", "--print-default"}).out;
  const std::string named = "module: 10gbase-lr-sfp-plus";
  chassis.replace(chassis.find(named), named.size(), "module: " + module.string());
  return dir.write("chassis.yaml", chassis);
}

// The same readings and levels as the watch table, through `show dom` and `show status` on a
// chassis file. -7.2 dBm is the profile's own reading left unchanged.
TEST(Watch, ShowDomAndStatusFailOnTheSameLevels) {
  struct Row {
    const char* rx_power;
    const char* view;
    const char* fail_on;
    int exit_code;
  };
  const Row rows[] = {
      {"-7.2", "dom", "warning", 0},   {"-17", "dom", "warning", 3}, {"-17", "status", "alarm", 0},
      {"-20", "status", "warning", 4}, {"-20", "dom", "alarm", 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.rx_power) + " dBm, show " + row.view + " --fail-on " +
                 row.fail_on);
    TempDir dir;
    const auto chassis = chassisReceiving(dir, row.rx_power);
    const ToolRun run =
        runTool({"--chassis", chassis.string(), "show", row.view, "--fail-on", row.fail_on});
    EXPECT_EQ(run.exit_code, row.exit_code) << run.err;
    EXPECT_NE(run.out.find("1/3/5"), std::string::npos); // the view is shown all the same
  }
}

} // namespace
} // namespace haltcv::test
