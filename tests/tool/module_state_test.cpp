// What CMIS modules say of their lanes and of themselves, on the simulator
// and on real modules' images: the lane flags of page 11h in `show dom`,
// `decode` and `watch` (each once, though the library's polls read the same
// bytes for RX LOS and TX fault), and the module's own state in `show status`.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tool_runner.h"

namespace haltcv::test {
namespace {

using nlohmann::json;

const std::string kEeproms = HALTCV_EEPROM_DIR;
// Captured with RX LOS latched on its one media lane, in low power with
// every DPDeinit bit set.
const std::string kZr = kEeproms + "/acacia_dp04qsdd_e30_440_400zrp.hex";
// Eight lanes, RX LOS advertised, nothing latched.
const std::string kDr4 = kEeproms + "/eoptolink_eold_168hg_10_1_qsfpdd.hex";

std::vector<json> laneFlags(const json& port) {
  std::vector<json> out;
  for (const json& lane : port["lanes"])
    out.push_back(lane["lane_flags"]);
  return out;
}

TEST(LaneFlags, DecodeShowsWhatTheImageLatched) {
  const ToolRun run = runTool({"decode", kZr, "--json"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const json port = json::parse(run.out)["dom"]["ports"][0];
  EXPECT_EQ(laneFlags(port), std::vector<json>{json::array({"rx-los"})});
  EXPECT_TRUE(port["module_flags"]["latched"].get<bool>());
  EXPECT_TRUE(port["module_flags"]["status"].is_array());
}

// A QSFP-DD waits in low power for its DWDM setting, its transmitter off;
// what a dump's module measured when it was read stays what decode shows.
TEST(LaneFlags, DecodeShowsTheTransmitterReadingsTheFileHolds) {
  const ToolRun run = runTool({"decode", kDr4, "--json"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const json lane1 = json::parse(run.out)["dom"]["ports"][0]["lanes"][0];
  EXPECT_EQ(lane1["tx_bias_ma"], 110.2);   // page 11h 170-171 = 0xd73c
  EXPECT_EQ(lane1["tx_power_mw"], 1.4866); // page 11h 154-155 = 0x3a12
  EXPECT_EQ(lane1["rx_power_mw"], 2.4581);
}

TEST(LaneFlags, ShowDomGivesEachLaneItsFlagsOnceBesideTheLibrarysPolls) {
  TempDir dir;
  const auto chassis = dir.write("c.yaml", onePortChassis("hundred-gigabit-ethernet"));
  const std::string script = fmt::format("plug 1/1/1 {}\npoll\npoll\nshow dom 1/1/1 --json\n"
                                         "fault 1/1/1 rx-los on 2\npoll\n"
                                         "show dom 1/1/1 --json\nshow dom 1/1/1 --json\n"
                                         "show dom 1/1/1\n",
                                         kDr4);
  const ToolRun run = runTool({"--chassis", chassis.string(), "console"}, script);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::vector<json> none(8, json::array());
  EXPECT_EQ(laneFlags(jsonAfter(run.out, "show dom 1/1/1 --json")["ports"][0]), none);
  // The poll's RX LOS getter read page 11h first, and saw it too.
  EXPECT_NE(run.out.find("rx-los on lane 2"), std::string::npos) << run.out;
  const std::size_t raised = run.out.find("fault 1/1/1 rx-los on 2");
  ASSERT_NE(raised, std::string::npos);
  std::vector<json> lane2 = none;
  lane2[1] = json::array({"rx-los"});
  const json first = jsonAfter(run.out.substr(raised), "show dom 1/1/1 --json");
  EXPECT_EQ(laneFlags(first["ports"][0]), lane2);
  // Still on in the module: latched again at once, and shown again.
  const std::size_t second = run.out.find("show dom 1/1/1 --json", raised + 40);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(laneFlags(jsonAfter(run.out.substr(second), "show dom 1/1/1 --json")["ports"][0]),
            lane2);
  EXPECT_NE(run.out.find(" ok  rx-los\n"), std::string::npos) << "in the table\n" << run.out;
}

TEST(LaneFlags, WatchReportsRxLosOfLaneTwoWhenItsLightGoes) {
  TempDir dir;
  const auto chassis = dir.write("c.yaml", onePortChassis("hundred-gigabit-ethernet"));
  const auto scenario =
      dir.write("dark.yaml", fmt::format("interval: 1s\nsteps:\n"
                                         "  - {{at: 1s, do: plug 1/1/1 {}}}\n"
                                         "  - {{at: 3s, do: fault 1/1/1 rx-los on 2}}\n"
                                         "  - {{at: 3s, do: set 1/1/1 rx-power -40 2}}\n"
                                         "  - {{at: 5s, do: fault 1/1/1 rx-los off 2}}\n",
                                         kDr4));
  const ToolRun run = runTool({"--chassis", chassis.string(), "watch", "1/1/1", "--scenario",
                               scenario.string(), "--for", "7s"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::vector<json> events;
  for (const std::string& line : lines(run.out)) {
    const json event = json::parse(line);
    if (event["event"] == "lane-flags")
      events.push_back(event);
  }
  ASSERT_EQ(events.size(), 2u) << run.out;
  EXPECT_EQ(events[0]["lane"], 2);
  EXPECT_EQ(events[0]["flags"], json::array({"rx-los"}));
  EXPECT_TRUE(events[0]["latched"].get<bool>());
  EXPECT_EQ(events[1]["lane"], 2);
  EXPECT_EQ(events[1]["flags"], json::array());
  EXPECT_GT(events[1]["time_s"].get<double>(), events[0]["time_s"].get<double>());
}

// The 400ZR+ image was captured with DataPathDeinit set on every lane; plugged,
// it is a module just powered, so nothing but its low-power state holds the data
// paths until the host sends its DWDM configuration.
TEST(ModuleState, ShowStatusGivesTheCmisStatesAndWhatHoldsTheDataPaths) {
  TempDir dir;
  const auto chassis = dir.write("c.yaml", onePortChassis("hundred-gigabit-ethernet"));
  const ToolRun run = runTool({"--chassis", chassis.string(), "console"},
                              fmt::format("plug 1/1/1 {}\npoll\nshow status 1/1/1 --json\n"
                                          "show status 1/1/1\n",
                                          kZr));
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const json port = jsonAfter(run.out, "show status 1/1/1 --json")["ports"][0];
  EXPECT_EQ(port["module_state"], "ModuleLowPwr");
  ASSERT_EQ(port["data_path"].size(), 8u);
  for (unsigned lane = 0; lane < 8; ++lane)
    EXPECT_EQ(port["data_path"][lane],
              json({{"lane", lane + 1}, {"state", "DPDeactivated"}, {"deinit", false}}));
  EXPECT_EQ(port["data_path_held_by"], json({{"deinit_lanes", json::array()},
                                             {"low_power_request_sw", false},
                                             {"low_power_allow_request_hw", true}}));
  EXPECT_TRUE(port["initialisation"].is_null());
  EXPECT_EQ(port["initialisation_reason"], "not supported");
  EXPECT_NE(run.out.find("ModuleLowPwr  1-8 DPDeactivated  LowPwrAllowRequestHW"),
            std::string::npos)
      << run.out;
}

TEST(ModuleState, ShowStatusGivesTheSff8636InitialisationFlags) {
  TempDir dir;
  const auto chassis = dir.write("c.yaml", onePortChassis("hundred-gigabit-ethernet"));
  const ToolRun run = runTool({"--chassis", chassis.string(), "console"},
                              "plug 1/1/1 100gbase-lr4-qsfp28\npoll\npoll\n"
                              "show status 1/1/1 --json\nshow status 1/1/1\n");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // The simulator raises no initialization complete (the access library's
  // tests hold its decoding): the data ready, completion not seen.
  const json port = jsonAfter(run.out, "show status 1/1/1 --json")["ports"][0];
  EXPECT_EQ(port["initialisation"],
            json({{"data_not_ready", false}, {"init_complete", false}, {"tc_ready", false}}));
  EXPECT_TRUE(port["module_state"].is_null());
  EXPECT_EQ(port["module_state_reason"], "not supported");
  EXPECT_TRUE(port["data_path"].is_null());
  EXPECT_NE(run.out.find("  not seen complete  IDLE"), std::string::npos) << run.out;
}

} // namespace
} // namespace haltcv::test
