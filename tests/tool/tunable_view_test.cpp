// `show tunable` and the inventory's vendor details, held against the module
// profiles the simulator builds the modules from.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "tool_runner.h"

namespace haltcv::test {
namespace {

using nlohmann::json;

/// The JSON a console script's last command printed (the text from its first
/// '{' to the end).
json lastJson(const std::string& out) {
  return json::parse(out.substr(out.find("{\n")));
}

TEST(TunableView, AdvertisedRangesTuningAndDataPathsOfTheDwdmModule) {
  // Shown twice: the tool's own handle reads page 12h again after the
  // library's polls have had page 11h selected in between.
  const ToolRun run = runTool({"--color", "never", "console"},
                              "plug 1/3/11 100g-dwdm-tunable-qsfp-dd\ndwdm 1/3/11 100 12 -2\n"
                              "poll 12\nshow tunable 1/3/11\npoll\nshow tunable 1/3/11 --json\n");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const json port = lastJson(run.out)["ports"][0];
  // The profile: 100 GHz channels -18..30, 50 GHz -36..60, -10..1 dBm; tuned
  // as configured to 100 GHz channel 12 (194.3 THz) at -2 dBm.
  EXPECT_EQ(port["grids"], json::parse(R"([
      {"spacing_ghz": 50.0, "low_channel": -36, "high_channel": 60},
      {"spacing_ghz": 100.0, "low_channel": -18, "high_channel": 30}])"));
  EXPECT_EQ(port["output_power_range"], json::parse(R"({"min_dbm": -10.0, "max_dbm": 1.0})"));
  EXPECT_EQ(port["grid_ghz"], 100.0);
  EXPECT_EQ(port["channel"], 12);
  EXPECT_EQ(port["frequency_thz"], 194.3);
  EXPECT_EQ(port["target_power_dbm"], -2.0);
  ASSERT_FALSE(port["lanes"].empty());
  for (const json& lane : port["lanes"])
    EXPECT_EQ(lane["data_path_state"], "DPActivated") << lane.dump();
}

TEST(TunableView, OtherModulesAreNotTunable) {
  const ToolRun run = runTool({"show", "tunable", "1/3/5", "--json"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const json port = json::parse(run.out)["ports"][0];
  EXPECT_TRUE(port["grids"].is_null());
  EXPECT_EQ(port["grids_reason"], "not tunable");
  const ToolRun table = runTool({"--color", "never", "show", "tunable", "1/3/5"});
  EXPECT_NE(table.out.find("not tunable"), std::string::npos) << table.out;
}

TEST(Inventory, VendorRevisionOuiAndDateCodeAsTheProfilesSay) {
  struct Row {
    const char* port;
    const char* revision;
    const char* oui;
    const char* date;
  };
  // 10gbase-lr-sfp-plus (SFF-8472), 100gbase-lr4-qsfp28 (SFF-8636).
  const Row rows[] = {{"1/3/5", "A2", "00:1b:21", "240115"}, {"1/3/9", "B2", "00:1b:21", "240618"}};
  for (const Row& row : rows) {
    const ToolRun run = runTool({"show", "inventory", row.port, "--json"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const json port = json::parse(run.out)["ports"][0];
    EXPECT_EQ(port["vendor_revision"], row.revision);
    EXPECT_EQ(port["vendor_oui"], row.oui);
    EXPECT_EQ(port["date_code"], row.date);
  }
}

TEST(Show, SeveralInterfacesInTheOrderNamed) {
  const ToolRun run = runTool({"show", "dom", "1/3/9", "ten-gigabit-ethernet", "1/3/5", "--json"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const json ports = json::parse(run.out)["ports"];
  ASSERT_EQ(ports.size(), 2U);
  EXPECT_EQ(ports[0]["interface"], "hundred-gigabit-ethernet 1/3/9");
  EXPECT_EQ(ports[1]["interface"], "ten-gigabit-ethernet 1/3/5");
}

} // namespace
} // namespace haltcv::test
