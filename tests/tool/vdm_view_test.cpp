// `show vdm` and VDM in `watch`: the real 400ZR+ image decoded as the
// standard says (thresholds, "no threshold", values unavailable where the
// capture lacks the sample pages), the coherent profile's line moved by a
// console step, a module without VDM, an unknown observable type, and a
// threshold crossing as a watch event.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tool_runner.h"

namespace haltcv::test {
namespace {

using nlohmann::json;

// A captured module image file in the directory the build passes as HALTCV_EEPROM_DIR. It is
// plugged by path, not by profile name.
const std::string kZr = std::string(HALTCV_EEPROM_DIR) + "/acacia_dp04qsdd_e30_440_400zrp.hex";

/// The JSON a console script's last command printed.
json lastJson(const std::string& out) {
  // Parses from the last place a pretty-printed document opens with "schema_version" to the end of
  // the output, so nothing may follow that document. If no such document exists, rfind gives npos
  // and substr throws std::out_of_range, which fails the test.
  return json::parse(out.substr(out.rfind("{\n  \"schema_version\"")));
}

// Linear search of the port's "observables" array that returns the first entry with that name, or
// nullptr when there is none. The pointer points into `port` and is valid only while that JSON
// lives.
const json* observable(const json& port, const std::string& name) {
  for (const json& o : port["observables"])
    if (o["observable"] == name)
      return &o;
  return nullptr;
}

// The script plugs the captured image by file path, polls twice, then prints the table and then
// the JSON. The JSON comes last, so lastJson picks it and not the table.
TEST(VdmView, TheCaptured400ZrImageDecodesAsTheStandardSays) {
  const ToolRun run =
      runTool({"--color", "never", "console"},
              "plug 1/3/11 " + kZr + "\npoll 2\nshow vdm 1/3/11\n" + "show vdm 1/3/11 --json\n");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // Only the first port is checked, since the script shows a single port.
  const json port = lastJson(run.out)["ports"][0];
  EXPECT_EQ(port["vdm_groups"], 2);
  EXPECT_EQ(port["vdm_frozen"], false);
  // The whole port is dumped on failure so a wrong count shows which observables were decoded.
  ASSERT_EQ(port["observables"].size(), 60u) << port.dump(1);

  // Thresholds come from the image, but the value is null with a reason because the capture lacks
  // the sample pages. Flags are an empty array rather than absent.
  const json* tx = observable(port, "Tx power");
  ASSERT_NE(tx, nullptr);
  EXPECT_EQ((*tx)["type"], 143);
  EXPECT_EQ((*tx)["lane"], 1);
  EXPECT_EQ((*tx)["unit"], "dBm");
  EXPECT_EQ((*tx)["high_alarm"], 0.0);
  EXPECT_EQ((*tx)["low_alarm"], -18.0);
  EXPECT_EQ((*tx)["high_warning"], -2.0);
  EXPECT_EQ((*tx)["low_warning"], -16.0);
  EXPECT_TRUE((*tx)["value"].is_null());
  EXPECT_EQ((*tx)["value_reason"], "sample page not in the file");
  EXPECT_EQ((*tx)["flags"], json::array());

  // A threshold the image does not provide is null with "no threshold", not 0.0, which would read
  // as a real limit.
  const json* ber = observable(port, "pre-FEC BER media");
  ASSERT_NE(ber, nullptr);
  EXPECT_TRUE((*ber)["high_alarm"].is_null());
  EXPECT_EQ((*ber)["high_alarm_reason"], "no threshold");
  // The plain BER is not a statistic, while its "max" variant is.
  EXPECT_EQ((*ber)["statistic"], false);
  EXPECT_EQ((*observable(port, "pre-FEC BER max media"))["statistic"], true);

  // Instance 83 is checked with type 149, which the table test below also looks for.
  const json* sopmd = observable(port, "SOPMD low granularity");
  ASSERT_NE(sopmd, nullptr);
  EXPECT_EQ((*sopmd)["type"], 149);
  EXPECT_EQ((*sopmd)["instance"], 83);

  // The table: a row per observable, thresholds or "none", values unavailable.
  std::string tx_row;
  // The table rows print before the JSON, and the JSON also contains "Tx power", so only the first
  // matching line is kept.
  for (const std::string& line : lines(run.out))
    if (line.find("Tx power") != std::string::npos && tx_row.empty())
      tx_row = line;
  EXPECT_NE(tx_row.find("unavailable"), std::string::npos) << tx_row;
  EXPECT_NE(tx_row.find("-18.00"), std::string::npos) << tx_row;
  EXPECT_NE(run.out.find("none"), std::string::npos);
  // The spaces around 149 make it match the type column and not a digit run inside some other
  // number.
  EXPECT_NE(run.out.find(" 149 "), std::string::npos) << run.out;
}

// The coherent profile starts at OSNR 32 dB, and the console `fibre` step moves it to 20 dB. eSNR
// and BER follow from it.
TEST(VdmView, AFibreStepMovesOsnrEsnrAndBer) {
  const ToolRun run =
      runTool({"--color", "never", "console"}, "plug 1/3/11 400zr-coherent-qsfp-dd\npoll 2\n"
                                               "show vdm 1/3/11 --json\nfibre 1/3/11 osnr 20\n"
                                               "show vdm 1/3/11 --json\n");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // `before` must be the snapshot printed before the fibre step, because 32 dB is expected there.
  // `after` is the last document.
  const json before = jsonAfter(run.out, "show vdm 1/3/11 --json")["ports"][0];
  const json after = lastJson(run.out)["ports"][0];
  EXPECT_EQ((*observable(before, "OSNR"))["value"], 32.0);
  EXPECT_EQ((*observable(after, "OSNR"))["value"], 20.0);
  EXPECT_EQ((*observable(after, "eSNR"))["value"], 13.0);
  // BER must rise by more than a factor of a million between the two snapshots, not merely
  // increase.
  EXPECT_GT((*observable(after, "pre-FEC BER media"))["value"].get<double>(),
            (*observable(before, "pre-FEC BER media"))["value"].get<double>() * 1e6);
  // At its low warning, not beyond it: no flag (the module flags crossings).
  EXPECT_EQ((*observable(after, "OSNR"))["flags"], json::array());
  // FERC media crosses its high alarm at OSNR 20, although OSNR itself only reaches its low
  // warning.
  EXPECT_EQ((*observable(after, "FERC media"))["flags"], json({"high-alarm"}));
  EXPECT_EQ((*observable(before, "OSNR"))["lane"], 1);
  // The pre-step snapshot also fixes the profile's defaults: Tx power -10 dBm and no high alarm on
  // the average BER.
  EXPECT_EQ((*observable(before, "Tx power"))["value"], -10.0);
  EXPECT_TRUE((*observable(before, "pre-FEC BER avg media"))["high_alarm"].is_null());
}

// A 10GBASE-LR SFP+ has no VDM. The text says so, and the JSON leaves out the VDM keys entirely
// rather than giving them null.
TEST(VdmView, AModuleWithoutVdmSaysSo) {
  const ToolRun run = runTool({"--color", "never", "console"},
                              "plug 1/3/6 10gbase-lr-sfp-plus\npoll 2\nshow vdm 1/3/6\n"
                              "show vdm 1/3/6 --json\n");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("no VDM"), std::string::npos) << run.out;
  const json port = lastJson(run.out)["ports"][0];
  EXPECT_FALSE(port.contains("observables"));
  EXPECT_FALSE(port.contains("vdm_groups"));
}

TEST(VdmView, AnUnknownTypeIsListedByNumberWithItsRawWord) {
  // The stock profile text is read whole so a `raw:` section can be appended after it.
  std::ifstream in(profileDir() / "400zr-coherent-qsfp-dd.yaml");
  std::stringstream text;
  text << in.rdbuf();
  // Slot 15 of group 1: location lane 1, threshold set 0, type 200.
  TempDir dir;
  // Each raw entry writes bytes at a page and offset. The page 0x24 bytes 0x12, 0x34 are read high
  // byte first as the word 0x1234 (4660), which is reported unscaled.
  const auto profile = dir.write("zr-odd.yaml", text.str() + R"(raw:
  - { page: 0x20, offset: 156, bytes: [0x00, 200] }
  - { page: 0x24, offset: 156, bytes: [0x12, 0x34] }
)");
  const ToolRun run = runTool({"--color", "never", "console"},
                              "plug 1/3/11 " + profile.string() +
                                  "\npoll 2\nshow vdm 1/3/11\nshow vdm 1/3/11 --json\n");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const json port = lastJson(run.out)["ports"][0];
  // With no known name, the type number becomes the observable's name.
  const json* odd = observable(port, "type 200");
  ASSERT_NE(odd, nullptr) << port.dump(1);
  EXPECT_EQ((*odd)["instance"], 15);
  EXPECT_EQ((*odd)["unit"], "raw");
  // An unknown type has unit "raw", so the value is the word as stored, not a scaled reading.
  EXPECT_EQ((*odd)["value"], 0x1234);
  EXPECT_NE(run.out.find("type 200"), std::string::npos);
}

TEST(VdmWatch, AThresholdCrossingIsAnEventAndSoIsItsEnd) {
  TempDir dir;
  // The plug is at 1 s, OSNR drops to 17 dB at 4 s and returns to 32 dB at 6 s. The watch runs
  // until 8 s.
  const auto scenario = dir.write("vdm.yaml", R"(interval: 1s
end: 8s
steps:
  - {at: 1s, do: plug 1/3/11 400zr-coherent-qsfp-dd}
  - {at: 4s, do: fibre 1/3/11 osnr 17}
  - {at: 6s, do: fibre 1/3/11 osnr 32}
)");
  const ToolRun run = runTool({"watch", "1/3/11", "--scenario", scenario.string(), "--for", "8s"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::vector<json> events;
  // Every line watch prints must be a JSON document, or parse throws. Only "vdm-flags" events are
  // kept.
  for (const std::string& line : lines(run.out)) {
    const json event = json::parse(line);
    if (event["event"] == "vdm-flags")
      events.push_back(event);
  }
  // Four observables cross when OSNR drops, and the same four clear when it returns, giving eight
  // events.
  ASSERT_EQ(events.size(), 8u) << run.out;
  // Each look freezes the statistics and waits for the module (10 ms a look
  // on the virtual clock), so the looks run a little behind the whole seconds.
  json osnr = events[2];
  // The OSNR crossing is stamped near 5 s although the step is at 4 s.
  EXPECT_NEAR(osnr["time_s"].get<double>(), 5.0, 0.2);
  // The stamp varies slightly, so it is removed before the exact whole-object comparison. Any
  // other extra or missing key still fails.
  osnr.erase("time_s");
  EXPECT_EQ(
      osnr,
      json::parse(
          R"({"schema_version":1,"interface":"hundred-gigabit-ethernet 1/3/11","event":"vdm-flags",
                          "observable":"OSNR","instance":6,"lane":1,
                          "flags":["low-alarm","low-warning"],"latched":true,"value":17.0,
                          "unit":"dB"})"));
  // The expected order of the four crossings, which is also the order they clear in.
  const char* const crossed[] = {"pre-FEC BER media", "FERC media", "OSNR", "eSNR"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(events[i]["time_s"].get<double>(), 5.0, 0.2);
    EXPECT_EQ(events[i]["observable"], crossed[i]);
    EXPECT_FALSE(events[i]["flags"].empty());
    // Cleared at the first look that no longer finds them latched.
    EXPECT_GT(events[4 + i]["time_s"].get<double>(), 6.0);
    EXPECT_EQ(events[4 + i]["time_s"], events[4]["time_s"]);
    EXPECT_EQ(events[4 + i]["observable"], crossed[i]);
    EXPECT_EQ(events[4 + i]["flags"], json::array());
  }
}

} // namespace
} // namespace haltcv::test
