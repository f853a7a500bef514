// Flags a module latched before anyone looked: a real QSFP28 captured with
// the RX power low alarm and low warning latched on all four lanes (lower
// bytes 9-10 = 55h 55h). The library's polls read (and so clear) them before
// the tool's own handle opens, however many polls come first; the tool still
// shows them, once, in every view of the module's flags.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tool_runner.h"

namespace haltcv::test {
namespace {

using nlohmann::json;

const std::string kImage =
    std::string(HALTCV_EEPROM_DIR) + "/onl_innolight_tr_vc13t_n00_100g_psm4.hex";

/// quantity (with its lane) -> flags, of the raised flags of a dom view's port.
std::map<std::string, std::vector<std::string>> raised(const json& port) {
  std::map<std::string, std::vector<std::string>> out;
  for (const json& one : port["module_flags"]["raised"]) {
    std::string key = one["quantity"].get<std::string>();
    if (one.contains("lane"))
      key += fmt::format(" {}", one["lane"].get<int>());
    out[key] = one["flags"].get<std::vector<std::string>>();
  }
  return out;
}

const std::map<std::string, std::vector<std::string>> kCaptured = {
    {"rx_power 1", {"low-alarm", "low-warning"}},
    {"rx_power 2", {"low-alarm", "low-warning"}},
    {"rx_power 3", {"low-alarm", "low-warning"}},
    {"rx_power 4", {"low-alarm", "low-warning"}},
};

/// The JSON documents a console printed, in order.
std::vector<json> documents(const std::string& out) {
  std::vector<json> docs;
  std::string text;
  for (const std::string& line : lines(out)) {
    if (line == "{")
      text.clear();
    text += line + "\n";
    if (line == "}")
      docs.push_back(json::parse(text));
  }
  return docs;
}

TEST(LatchedFlags, ShowDomShowsThemOnceHoweverManyPollsCameFirst) {
  TempDir dir;
  const auto chassis = dir.write("empty.yaml", onePortChassis("hundred-gigabit-ethernet"));
  for (const int polls : {1, 2, 3}) {
    SCOPED_TRACE(fmt::format("{} poll(s) before the view", polls));
    const std::string script = fmt::format(
        "plug 1/1/1 {}\npoll {}\nshow dom 1/1/1 --json\nshow dom 1/1/1 --json\n", kImage, polls);
    const ToolRun run = runTool({"--chassis", chassis.string(), "console"}, script);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::vector<json> views = documents(run.out);
    ASSERT_EQ(views.size(), 2u) << run.out;
    EXPECT_EQ(raised(views[0]["ports"][0]), kCaptured);
    EXPECT_TRUE(raised(views[1]["ports"][0]).empty()) << "shown once";
  }
}

TEST(LatchedFlags, DecodeShowsThem) {
  const ToolRun run = runTool({"decode", kImage, "--json"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(raised(json::parse(run.out)["dom"]["ports"][0]), kCaptured);
}

TEST(LatchedFlags, WatchReportsThemOnce) {
  TempDir dir;
  const auto chassis = dir.write("empty.yaml", onePortChassis("hundred-gigabit-ethernet"));
  const auto scenario =
      dir.write("plug.yaml",
                fmt::format("interval: 1s\nsteps:\n  - {{at: 1s, do: plug 1/1/1 {}}}\n", kImage));
  const ToolRun run = runTool({"--chassis", chassis.string(), "watch", "1/1/1", "--scenario",
                               scenario.string(), "--for", "5s"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::map<std::string, std::vector<std::vector<std::string>>> reported; // per quantity and lane
  for (const std::string& line : lines(run.out)) {
    const json event = json::parse(line);
    if (event["event"] != "module-flags")
      continue;
    const std::string key =
        fmt::format("{} {}", event["quantity"].get<std::string>(), event["lane"].get<int>());
    reported[key].push_back(event["flags"].get<std::vector<std::string>>());
  }
  const std::vector<std::vector<std::string>> raisedThenCleared = {{"low-alarm", "low-warning"},
                                                                   {}};
  const std::map<std::string, std::vector<std::vector<std::string>>> expected = {
      {"rx_power 1", raisedThenCleared},
      {"rx_power 2", raisedThenCleared},
      {"rx_power 3", raisedThenCleared},
      {"rx_power 4", raisedThenCleared},
  };
  EXPECT_EQ(reported, expected) << run.out;
}

} // namespace
} // namespace haltcv::test
