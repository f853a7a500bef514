// What haltcv shows is the module's word, decoded as the standards say, or
// plainly marked as unknown: real modules' EEPROM images (tests/data/eeproms)
// in the simulator, a module that stops answering, DWDM settings the module
// cannot take, the access library's reports as events.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tool_runner.h"

namespace haltcv::test {
namespace {

using nlohmann::json;

// Joins the HALTCV_EEPROM_DIR macro, set at build time, with the image's file name. Nothing here
// checks that the file exists; a wrong name only shows up when the tool loads the chassis.
std::string image(const char* name) {
  return std::string(HALTCV_EEPROM_DIR) + "/" + name;
}

// One card of real modules, each where a board could hold it: a DAC, a
// QSFP+ that does not monitor TX power, an SFP in a 100G cage (an adapter),
// a 1000BASE-LX, an SFP28 whose rate is in byte 66.
std::string realModulesChassis() {
  // Each port's index is its number minus one and its i2c device is i2c-N for port N. Ports 1, 2,
  // 3 and 5 load EEPROM images by path, spliced unquoted into the YAML flow mappings. Port 4 names
  // a simulator profile instead of an image.
  return R"(cards:
  - slot: 1
    ports:
      - {number: 1, type: ten-gigabit-ethernet}
      - {number: 2, type: hundred-gigabit-ethernet}
      - {number: 3, type: hundred-gigabit-ethernet}
      - {number: 4, type: ten-gigabit-ethernet}
      - {number: 5, type: twenty-five-g-ethernet}
    device-map:
      - {port: 1, control-device: cpld, index: 0, i2c-device: i2c-1, sff-index: 1,
         module: )" +
         image("onl_amphenol_571540007_10g_dac.hex") + R"(}
      - {port: 2, control-device: cpld, index: 1, i2c-device: i2c-2, sff-index: 2,
         module: )" +
         image("onl_avago_afbr_79eqdz_40g_sr4.hex") + R"(}
      - {port: 3, control-device: cpld, index: 2, i2c-device: i2c-3, sff-index: 3,
         module: )" +
         image("onl_finisar_ftrj8519p1bnl_1g_sx.hex") + R"(}
      - {port: 4, control-device: cpld, index: 3, i2c-device: i2c-4, sff-index: 4,
         module: 1000base-lx-sfp}
      - {port: 5, control-device: cpld, index: 4, i2c-device: i2c-5, sff-index: 5,
         module: )" +
         image("onl_finisar_ftlf8536p4bcl_25g_sr.hex") + R"(}
)";
}

// Each test gets its own directory holding chassis.yaml, and every run uses that directory as its
// working directory. That is how the relative "--chassis chassis.yaml" argument resolves.
class RealModules : public testing::Test {
protected:
  // The file is written before the test body runs, so show() and table() can be called at any
  // point in a test.
  RealModules() { dir_.write("chassis.yaml", realModulesChassis()); }

  // EXPECT rather than ASSERT lets a failed run still reach the parse. If the output is empty or
  // not JSON, json::parse throws, and gtest reports that as a failure of the test.
  json show(const std::string& view) const {
    const ToolRun run =
        runTool({"--chassis", "chassis.yaml", "show", view, "--json"}, {}, dir_.path());
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return json::parse(run.out);
  }
  // With "--color never" the rows carry no escape codes, so row() can match plain substrings.
  std::string table(const std::string& view) const {
    const ToolRun run =
        runTool({"--chassis", "chassis.yaml", "--color", "never", "show", view}, {}, dir_.path());
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return run.out;
  }
  // Assumes the view lists every configured port, in port-number order. at() throws for a number
  // past the end, and for 0, which wraps to a huge unsigned index.
  static const json& port(const json& view, unsigned number) {
    return view["ports"].at(number - 1);
  }
  // The spaces around the numbers keep "1/1/1" from matching inside "1/1/10". The first matching
  // line wins. With no match the result is empty, so a later find() returns npos and the check
  // fails instead of crashing.
  static std::string row(const std::string& table, const std::string& numbers) {
    for (const std::string& line : lines(table)) {
      if (line.find(" " + numbers + " ") != std::string::npos)
        return line;
    }
    return {};
  }

  TempDir dir_;
};

// A single "show inventory" run is checked for all five ports: medium, lane count, nominal rate
// and one fibre or cable length each.
TEST_F(RealModules, InventoryDecodesMediumLanesRateAndLengthsAsTheStandardsSay) {
  struct Case {
    unsigned port;
    const char* medium;
    unsigned lanes;
    std::optional<int> rate_mbd;
    const char* length_key;
    double metres;
  };
  // Worked numbers for two cases. Port 2: the OM3 byte holds 50, in 2 m units, giving 100 m. Port
  // 5: byte 66 holds 0x70 = 112, and 112 × 250 MBd = 28000 MBd.
  const Case cases[] = {
      // SFF-8472 byte 8 bit 2, connector 0x21: a cable; byte 18 is its length in metres.
      {1, "passive copper cable", 1, 10300, "cable_assembly_m", 1},
      // SFF-8636 byte 146 (OM3 in 2 m units... of this module: 50 x 2 m).
      {2, "optical", 4, 10300, "om3_m", 100},
      // The module's lanes, not the 100G cage's four.
      {3, "optical", 1, 2100, "om2_m", 300},
      {4, "optical", 1, 1300, "smf_m", 10000},
      // Byte 12 is 0xFF: byte 66 in 250 MBd units (0x70).
      {5, "optical", 1, 28000, "om4_m", 100},
  };
  const json view = show("inventory");
  for (const Case& c : cases) {
    const json& p = port(view, c.port);
    // SCOPED_TRACE tags every failure inside this iteration with the port's interface name, since
    // the cases otherwise look alike.
    SCOPED_TRACE(p["interface"].get<std::string>());
    EXPECT_EQ(p["medium"], c.medium);
    EXPECT_EQ(p["lane_count"], c.lanes);
    EXPECT_EQ(p["nominal_signalling_rate_mbd"], *c.rate_mbd);
    // A mismatch prints the whole lengths object, so a wrong key and a wrong value can be told
    // apart.
    EXPECT_EQ(p["lengths"][c.length_key], c.metres) << p["lengths"];
  }
  // A cable has no wavelength: its bytes 60-61 say something else.
  EXPECT_TRUE(port(view, 1)["wavelength_nm"].is_null());
  // The cable reports only a cable-assembly length. No OM4 key may appear, in the JSON here or in
  // the table row below.
  EXPECT_FALSE(port(view, 1)["lengths"].contains("om4_m"));
  // The table is a separate run. Its row shows the cable length as "1 m cable", not as a fibre
  // length.
  const std::string text = table("inventory");
  EXPECT_NE(row(text, "1/1/1").find("passive copper cable"), std::string::npos);
  EXPECT_NE(row(text, "1/1/1").find("1 m cable"), std::string::npos) << row(text, "1/1/1");
  EXPECT_EQ(row(text, "1/1/1").find("OM4"), std::string::npos) << row(text, "1/1/1");
}

// Only ports 2 to 5 are checked; the DAC on port 1 is not.
TEST_F(RealModules, ComplianceCodesAreNamed) {
  const json view = show("ethcfg");
  // get<std::vector<std::string>> throws if "compliance" is missing or is not an array of strings.
  const auto names = [&](unsigned number) {
    return port(view, number)["compliance"].get<std::vector<std::string>>();
  };
  // Exact element match, so a name that only appears as part of a longer entry does not count.
  const auto has = [](const std::vector<std::string>& all, const char* name) {
    return std::find(all.begin(), all.end(), name) != all.end();
  };
  EXPECT_TRUE(has(names(2), "40GBASE-SR4")) << port(view, 2)["compliance"];
  EXPECT_TRUE(has(names(3), "1000BASE-SX")) << port(view, 3)["compliance"];
  EXPECT_TRUE(has(names(4), "1000BASE-LX")) << port(view, 4)["compliance"];
  EXPECT_TRUE(has(names(5), "100GBASE-SR4 or 25GBASE-SR")) << port(view, 5)["compliance"];
  // For the SFP28, the extended compliance code is also given on its own as a single string.
  EXPECT_EQ(port(view, 5)["extended_compliance"], "100GBASE-SR4 or 25GBASE-SR");
}

TEST_F(RealModules, AMonitorTheModuleDoesNotImplementIsNotApplicable) {
  // The QSFP+ clears SFF-8636 byte 220 bit 2: it does not measure TX power.
  const json view = show("dom");
  const json& lanes = port(view, 2)["lanes"];
  // ASSERT stops the test here. Without it, an empty lane array would let the loop below pass
  // without checking anything.
  ASSERT_EQ(lanes.size(), 4u);
  // On every lane only TX power is null, with the reason "not supported", while RX power and bias
  // stay numbers. This shows that just the one unimplemented monitor is marked.
  for (const json& lane : lanes) {
    EXPECT_TRUE(lane["tx_power_dbm"].is_null()) << lane;
    EXPECT_EQ(lane["tx_power_dbm_reason"], "not supported");
    EXPECT_TRUE(lane["rx_power_dbm"].is_number()) << lane;
    EXPECT_TRUE(lane["tx_bias_ma"].is_number()) << lane;
  }
  // One lane of an SFP, whatever its cage.
  EXPECT_EQ(port(view, 3)["lanes"].size(), 1u);
  const std::string text = table("dom");
  // The table renders the unsupported monitor as "n/a".
  EXPECT_NE(row(text, "1/1/2").find("n/a"), std::string::npos) << row(text, "1/1/2");

  // Thresholds follow the same rule as the readings: the TX power alarm is null and carries the
  // reason "not supported".
  const json thresholds = show("thresholds");
  EXPECT_TRUE(port(thresholds, 2)["tx_power_dbm_thresholds"]["high_alarm"].is_null());
  EXPECT_EQ(port(thresholds, 2)["tx_power_dbm_thresholds"]["high_alarm_reason"], "not supported");
}

TEST_F(RealModules, StatusShowsTheModulesLanes) {
  const json view = show("status");
  EXPECT_EQ(port(view, 1)["medium"], "passive copper cable");
  // The library's copper flag means an RJ45 PHY, not a cable.
  EXPECT_EQ(port(view, 1)["copper"], false);
  // The fault and LOS arrays are sized by the module's lanes: four for the QSFP+ and one for the
  // SFP.
  EXPECT_EQ(port(view, 2)["tx_fault"].size(), 4u);
  EXPECT_EQ(port(view, 3)["tx_fault"].size(), 1u);
  EXPECT_EQ(port(view, 3)["rx_los"].size(), 1u);
}

TEST(SilentModule, ReadsAreErrorsAndEventsSayWhenItStopsAndAnswersAgain) {
  // With no --chassis and no directory, the run uses the tool's default chassis from the test's
  // working directory, which holds 1/3/5. The script makes the module stop answering, polls, shows
  // dom twice, then lets it answer again and polls.
  const ToolRun run = runTool({"--color", "never", "console"},
                              "fault 1/3/5 unresponsive on\npoll 2\nshow dom 1/3/5\n"
                              "show dom 1/3/5 --json\nfault 1/3/5 unresponsive off\npoll 2\n");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // "module inserted" events are dropped with a prefix test (rfind at 0). Only the stop and the
  // recovery should remain, and they must come in that order.
  std::vector<std::string> texts;
  for (const EventLine& event : eventLines(run.out)) {
    if (event.kind == "status" && event.subject == "ten-gigabit-ethernet 1/3/5" &&
        event.text.rfind("module inserted", 0) != 0)
      texts.push_back(event.text);
  }
  ASSERT_EQ(texts.size(), 2u) << run.out;
  EXPECT_EQ(texts[0].rfind("module stopped answering", 0), 0u) << texts[0];
  EXPECT_EQ(texts[1], "module answers again");

  // Keeps the last line that starts with the interface name, which is the text dom row. Event
  // lines start with seconds and JSON lines with quotes or spaces, so neither matches.
  std::string row;
  for (const std::string& line : lines(run.out)) {
    if (line.rfind("ten-gigabit-ethernet 1/3/5", 0) == 0)
      row = line;
  }
  EXPECT_NE(row.find("read error"), std::string::npos) << run.out;
  EXPECT_EQ(row.find(" ok"), std::string::npos) << row;

  const json view = jsonAfter(run.out, "show dom 1/3/5 --json");
  const json& p = view["ports"].at(0);
  // The reason here is "read error", unlike "not supported" for an unimplemented monitor. A module
  // that cannot be read is told apart from one that lacks the monitor.
  for (const char* key : {"temperature_c", "voltage_v"}) {
    EXPECT_TRUE(p[key].is_null()) << key;
    EXPECT_EQ(p[std::string(key) + "_reason"], "read error") << key;
  }
  EXPECT_TRUE(p["lanes"].at(0)["rx_power_dbm"].is_null());
}

// A tunable module that advertises 100 GHz channels -18..30 and 50 GHz -36..60,
// output power -10..1 dBm (sim/profiles/100g-dwdm-tunable-qsfp-dd.yaml), and a
// fixed-wavelength module.
constexpr const char* kTunableChassis = R"(cards:
  - slot: 1
    ports:
      - {number: 1, type: hundred-gigabit-ethernet}
      - {number: 2, type: hundred-gigabit-ethernet}
    device-map:
      - {port: 1, control-device: cpld, index: 0, i2c-device: i2c-1, sff-index: 1,
         module: 100g-dwdm-tunable-qsfp-dd}
      - {port: 2, control-device: cpld, index: 1, i2c-device: i2c-2, sff-index: 2,
         module: 100gbase-lr4-qsfp28}
)";

TEST(DwdmSetting, WhatTheModuleCannotTakeIsRefusedWithItsReason) {
  struct Case {
    const char* command;
    const char* error; // null: accepted
  };
  // All commands go into one console script. With --keep-going the console carries on past each
  // refused command, so every case runs in a single process, and the exit status is 1 because some
  // commands failed.
  const Case cases[] = {
      {"dwdm 1/1/1 100 999 0", "channel 999 outside -18..30 on the 100 GHz grid"},
      {"dwdm 1/1/1 50 61 0", "channel 61 outside -36..60 on the 50 GHz grid"},
      {"dwdm 1/1/1 100 12 1.5", "power 1.5 dBm above the module's maximum 1.0"},
      {"dwdm 1/1/1 100 12 -10.5", "power -10.5 dBm below the module's minimum -10.0"},
      {"dwdm 1/1/1 100 12.5 0", "channel 12.5 is not a whole number"},
      {"dwdm 1/1/1 100 1e12 0", "channel 1e+12 outside the channel numbers a module holds"},
      {"dwdm 1/1/1 100 1e300 0", "channel 1e+300 is beyond any channel"},
      {"dwdm 1/1/1 100 12 -1e300", "tx power (dBm) -1e+300 is beyond any power"},
      {"dwdm 1/1/1 100 nan 0", "channel must be a number, not 'nan'"},
      {"dwdm 1/1/1 100 inf 0", "channel must be a number, not 'inf'"},
      {"dwdm 1/1/2 100 12 0", "not a tunable module"},
      {"dwdm 1/1/1 100 12 -2", nullptr},
  };
  const TempDir dir;
  dir.write("chassis.yaml", kTunableChassis);
  std::string script;
  for (const Case& c : cases)
    script += std::string(c.command) + "\n";
  const ToolRun run =
      runTool({"--chassis", "chassis.yaml", "--color", "never", "console", "--keep-going"}, script,
              dir.path());
  ASSERT_EQ(run.exit_code, 1) << run.err;
  std::vector<std::string> errors;
  // Error lines are picked out of stderr by the ": error: " marker.
  for (const std::string& line : lines(run.err)) {
    if (line.find(": error: ") != std::string::npos)
      errors.push_back(line);
  }
  // next walks the error lines in script order. Each refused case must match the next line,
  // accepted cases are skipped, and the final check rules out extra errors.
  std::size_t next = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    if (c.error == nullptr)
      continue;
    ASSERT_LT(next, errors.size()) << run.err;
    EXPECT_NE(errors[next].find(c.error), std::string::npos) << errors[next];
    ++next;
  }
  EXPECT_EQ(next, errors.size()) << run.err;
  // The one accepted case must show up on stdout as a sent configuration, with the power printed
  // to two decimals.
  EXPECT_NE(run.out.find("DWDM configuration sent: 100 GHz grid, channel 12, -2.00 dBm"),
            std::string::npos)
      << run.out;
}

// The channel is sent before the module is plugged, so the mismatch only surfaces once the module
// is there. The port then stays in SET_DWDM_CONFIG, and its reason names the refused channel.
TEST(DwdmSetting, StatusSaysWhyTheStateMachineStaysAwayFromIdle) {
  // Sent before the module came, so nothing could check it then.
  const TempDir dir;
  dir.write("chassis.yaml", onePortChassis("hundred-gigabit-ethernet"));
  const ToolRun run = runTool(
      {"--chassis", "chassis.yaml", "--color", "never", "console"},
      "dwdm 1/1/1 100 35 0\nplug 1/1/1 100g-dwdm-tunable-qsfp-dd\npoll 6\nshow status --json\n",
      dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("does not fit this module: channel 35 outside -18..30"), std::string::npos)
      << run.out;
  const json view = jsonAfter(run.out, "show status --json");
  const json& p = view["ports"].at(0);
  EXPECT_EQ(p["state_machine"], "SET_DWDM_CONFIG");
  const std::string why = p["state_machine_reason"];
  EXPECT_NE(why.find("channel 35 outside -18..30 on the 100 GHz grid"), std::string::npos) << why;
}

// The access library's reports are shown as it writes them, naming the
// module's bus: the tool learns nothing from their text (which port a failure
// or refusal concerns comes from the library's data, see two_card_test.cpp).
TEST(AccessLibraryReports, AreShownAsWritten) {
  // A 1000BASE-SX image with one vendor-name byte changed: CC_BASE no longer fits.
  std::ifstream in(image("onl_finisar_ftrj8519p1bnl_1g_sx.hex"));
  std::stringstream text;
  text << in.rdbuf();
  std::string dump = text.str();
  // Needs the dump to hold the vendor bytes as two-digit hex separated by single spaces, all on
  // one line. If it does not, ASSERT stops the test.
  const std::size_t at = dump.find("46 49 4e 49 53 41 52"); // "FINISAR"
  ASSERT_NE(at, std::string::npos);
  // Rewrites the first byte's two hex digits, so the base checksum no longer matches the data.
  dump.replace(at, 2, "47");
  const TempDir dir;
  dir.write("bad.hex", dump);
  dir.write("chassis.yaml", onePortChassis("ten-gigabit-ethernet", "module: bad.hex"));
  const ToolRun console =
      runTool({"--chassis", "chassis.yaml", "--color", "never", "console"}, "poll 2\n", dir.path());
  ASSERT_EQ(console.exit_code, 0) << console.err;
  // Exactly one library report is expected over two polls. Its subject is empty because the tool
  // does not map the text to a port.
  unsigned reports = 0;
  for (const EventLine& event : eventLines(console.out)) {
    if (event.kind != "tcv")
      continue;
    ++reports;
    EXPECT_EQ(event.subject, "");
    EXPECT_NE(event.text.find("tcv /dev/i2c-1: SFF-8472 checksum mismatch: A0h CC_BASE"),
              std::string::npos)
        << event.text;
  }
  EXPECT_EQ(reports, 1u) << console.out;

  // In a one-shot show, the same report goes to stderr with a "tcv: " prefix, and the command
  // still exits 0.
  const ToolRun show = runTool({"--chassis", "chassis.yaml", "show", "inventory"}, {}, dir.path());
  EXPECT_EQ(show.exit_code, 0);
  EXPECT_NE(show.err.find("tcv: tcv /dev/i2c-1: SFF-8472 checksum mismatch"), std::string::npos)
      << show.err;
}

TEST(TxDisable, OnI2cDevSaysThatThePinWasNotDriven) {
  const TempDir dir;
  // The bus path does not exist and the i2c-dev backend is chosen. The 1ms interval keeps the
  // console's polling short.
  dir.write("hw.yaml", onePortChassis("ten-gigabit-ethernet", "bus: /nonexistent/i2c-1"));
  const ToolRun run = runTool({"--bus", "i2c-dev", "--chassis", "hw.yaml", "--interval", "1ms",
                               "--color", "never", "console", "--keep-going"},
                              "txdis 1/1/1 on\nshow status --json\n", dir.path());
  // No exit status is checked. The error on stderr, the missing success line on stdout and the
  // status flag below together show that nothing was switched.
  EXPECT_NE(run.err.find("error: ten-gigabit-ethernet 1/1/1: transmitter not disabled: nothing "
                         "was switched: the TX disable pin of cage cpld#0 is wired to the card's "
                         "control device, which the i2c-dev backend cannot reach"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.out.find("transmitter disabled"), std::string::npos) << run.out;
  const json view = jsonAfter(run.out, "show status --json");
  EXPECT_EQ(view["ports"].at(0)["tx_disabled_by_tool"], false);
}

TEST(ColumnReference, TheDocumentationHoldsWhatTheToolSays) {
  // The whole markdown output must appear verbatim somewhere in the document file. If the file
  // cannot be opened, doc is empty and any non-empty output fails the check.
  const ToolRun run = runTool({"columns", "--markdown"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::ifstream in(HALTCV_TOOL_DOC);
  std::stringstream doc;
  doc << in.rdbuf();
  EXPECT_NE(doc.str().find(run.out), std::string::npos)
      << "tools/haltcv/doc/haltcv.md lacks the output of `haltcv columns --markdown`";
}

} // namespace
} // namespace haltcv::test
