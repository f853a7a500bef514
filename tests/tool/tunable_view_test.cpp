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
      {"spacing_ghz": 50.0, "channel_step_ghz": 50.0, "channel_offset": 0, "channel_multiple": 1,
       "low_channel": -36, "high_channel": 60, "low_thz": 191.3, "high_thz": 196.1},
      {"spacing_ghz": 100.0, "channel_step_ghz": 100.0, "channel_offset": 0,
       "channel_multiple": 1, "low_channel": -18, "high_channel": 30, "low_thz": 191.3,
       "high_thz": 196.1}])"));
  EXPECT_NE(run.out.find("50 GHz grid, channel n × 50 GHz: -36..60, 191.3..196.1 THz; 100 GHz "
                         "grid, channel n × 100 GHz: -18..30, 191.3..196.1 THz"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(port["output_power_range"], json::parse(R"({"min_dbm": -10.0, "max_dbm": 1.0})"));
  EXPECT_EQ(port["grid_ghz"], 100.0);
  EXPECT_EQ(port["channel"], 12);
  EXPECT_EQ(port["frequency_thz"], 194.3);
  EXPECT_EQ(port["target_power_dbm"], -2.0);
  ASSERT_FALSE(port["lanes"].empty());
  for (const json& lane : port["lanes"])
    EXPECT_EQ(lane["data_path_state"], "DPActivated") << lane.dump();
}

// The operator's sequence: the module IDLE on channel 5 resets itself (its
// own default is channel 0). After the polls `show tunable` agrees with
// `show status` again, and the events name no lane the one-lane module lacks.
TEST(TunableView, AModuleThatResetItselfComesBackOnTheHostsChannel) {
  const ToolRun run = runTool({"--color", "never", "console"},
                              "plug 1/3/11 100g-dwdm-tunable-qsfp-dd\ndwdm 1/3/11 100 5 -2\n"
                              "poll 12\nfault 1/3/11 reset\npoll 30\nshow status 1/3/11 --json\n"
                              "show tunable 1/3/11 --json\n");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::size_t tunable_at = run.out.rfind("haltcv> show tunable");
  ASSERT_NE(tunable_at, std::string::npos) << run.out;
  const json status = lastJson(run.out.substr(0, tunable_at))["ports"][0];
  const json tunable = lastJson(run.out.substr(tunable_at))["ports"][0];
  EXPECT_EQ(status["state_machine"], "IDLE");
  EXPECT_EQ(status["dwdm"]["channel"], 5.0);
  EXPECT_EQ(status["dwdm"]["grid_ghz"], 100);
  EXPECT_EQ(tunable["grid_ghz"], 100.0);
  EXPECT_EQ(tunable["channel"], 5);
  EXPECT_EQ(tunable["frequency_thz"], 193.6);
  EXPECT_EQ(tunable["target_power_dbm"], -2.0);
  EXPECT_NE(run.out.find("module removed"), std::string::npos) << "reported as changed\n"
                                                               << run.out;
  for (const char* lanes : {"lanes 1,", "lane 2", "lane 3", "lane 4", "lanes 2", "lanes 3"})
    EXPECT_EQ(run.out.find(lanes), std::string::npos) << lanes << "\n" << run.out;
}

const std::string kCoherent =
    std::string(HALTCV_TEST_PROFILE_DIR) + "/coherent-bias-x4-qsfp-dd.yaml";

// What a channel number counts differs per grid: 25 GHz steps on the 75 and
// 150 GHz grids (the latter three steps up), 12.5 GHz steps on the 300 GHz
// grid (nine steps down).
TEST(TunableView, EachGridSaysWhatItsChannelNumbersCount) {
  const ToolRun run = runTool({"--color", "never", "console"},
                              "plug 1/3/11 " + kCoherent +
                                  "\npoll\nshow tunable 1/3/11\nshow tunable 1/3/11 --json\n");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  for (const char* shown : {
           "75 GHz grid, channel n × 25 GHz (n a multiple of 3): -72..120, 191.3..196.1 THz; ",
           "100 GHz grid, channel n × 100 GHz: -18..30, 191.3..196.1 THz; ",
           "150 GHz grid, channel (n + 3) × 25 GHz (n a multiple of 6): -66..114, "
           "191.525..196.025 THz; ",
           "300 GHz grid, channel (n - 9) × 12.5 GHz (n a multiple of 24): -72..120, "
           "192.0875..194.4875 THz",
       })
    EXPECT_NE(run.out.find(shown), std::string::npos) << shown << "\n" << run.out;
  const json grids = lastJson(run.out)["ports"][0]["grids"];
  ASSERT_EQ(grids.size(), 4U);
  EXPECT_EQ(grids[2], json::parse(R"({"spacing_ghz": 150.0, "channel_step_ghz": 25.0,
      "channel_offset": 3, "channel_multiple": 6, "low_channel": -66, "high_channel": 114,
      "low_thz": 191.525, "high_thz": 196.025})"));
  EXPECT_EQ(grids[3]["channel_offset"], -9);
  EXPECT_EQ(grids[3]["low_thz"], 192.0875);
}

// A bias range beyond the library's 16-bit word (x4 multiplier, thresholds at
// 0xFFFF): the host's record stays valid, the tool shows the true values.
TEST(Thresholds, BiasBeyondTheLibrarysWordShownInFull) {
  // Brought up (its transmitter on) on the host's channel.
  const ToolRun run = runTool({"console"}, "dwdm 1/3/11 100 0 -2\nplug 1/3/11 " + kCoherent +
                                               "\npoll 12\nshow thresholds 1/3/11 --json\n"
                                               "show dom 1/3/11 --json\n");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const json thresholds = jsonAfter(run.out, "show thresholds 1/3/11 --json");
  const json bias = thresholds["ports"][0]["tx_bias_ma_thresholds"];
  EXPECT_EQ(bias["high_alarm"], 524.28) << thresholds.dump();
  EXPECT_EQ(bias["high_warning"], 524.28);
  const json dom = jsonAfter(run.out, "show dom 1/3/11 --json");
  EXPECT_EQ(dom["ports"][0]["lanes"][0]["tx_bias_ma"], 300.0) << dom.dump();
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
