// The tool says one thing one way: a JSON key has one type in every view,
// every JSON document carries its schema_version, options mean the same
// wherever they are taken, and the tool's limits hold for every command.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tool_runner.h"

namespace haltcv::test {
namespace {

using nlohmann::json;

const std::vector<std::string> kViews = {"inventory", "status",  "dom", "thresholds",
                                         "ethcfg",    "tunable", "vdm", "firmware"};

// The built-in chassis with the other profiles plugged into its empty cages,
// the tunable one configured: every kind of module the simulator has.
const char* const kFullChassis = "plug 1/3/2 external-cal-sfp\n"
                                 "plug 1/3/4 no-diagnostics-sfp\n"
                                 "plug 1/3/6 25gbase-sr-sfp28\n"
                                 "plug 1/3/10 400zr-coherent-qsfp-dd\n"
                                 "plug 1/3/11 100g-dwdm-tunable-qsfp-dd\n"
                                 "dwdm 1/3/11 100 12 -2\n"
                                 "poll 5\n";
const char* const kSecondChassis = "unplug 1/3/5\n"
                                   "plug 1/3/5 1000base-lx-sfp\n"
                                   "unplug 1/3/9\n"
                                   "plug 1/3/9 40gbase-lr4-qsfp-plus\n"
                                   "poll 5\n";

std::string typeOf(const json& value) {
  switch (value.type()) {
  case json::value_t::number_integer:
  case json::value_t::number_unsigned:
    return "integer";
  case json::value_t::number_float:
    return "float";
  default:
    return value.type_name();
  }
}

// Every key at any depth, with the types its values have and where.
using KeyTypes = std::map<std::string, std::map<std::string, std::string>>;

void collect(const json& value, const std::string& where, KeyTypes& types) {
  if (value.is_array()) {
    for (const json& item : value)
      collect(item, where, types);
    return;
  }
  if (!value.is_object())
    return;
  for (const auto& [key, item] : value.items()) {
    if (!item.is_null())
      types[key].emplace(typeOf(item), where);
    collect(item, where, types);
  }
}

std::vector<json> viewDocuments(const std::string& script) {
  std::string input = script;
  for (const std::string& view : kViews)
    input += "show " + view + " --json\n";
  const ToolRun run = runTool({"console"}, input);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::vector<json> documents;
  for (const std::string& view : kViews)
    documents.push_back(jsonAfter(run.out, "show " + view + " --json"));
  return documents;
}

TEST(JsonTypes, EveryKeyHasOneTypeAcrossTheViews) {
  KeyTypes types;
  for (const char* script : {"", kFullChassis, kSecondChassis}) {
    const std::vector<json> documents = viewDocuments(script);
    for (std::size_t i = 0; i < documents.size(); ++i)
      collect(documents[i], "show " + kViews[i], types);
  }
  ASSERT_GT(types.count("channel"), 0u) << "the DWDM settings were not shown";
  for (const auto& [key, found] : types) {
    if (found.size() == 1)
      continue;
    std::string where;
    for (const auto& [type, view] : found)
      where += " " + type + " in " + view + ";";
    ADD_FAILURE() << "\"" << key << "\" is" << where;
  }
}

TEST(SchemaVersion, EveryJsonDocumentStartsWithIt) {
  // The key is the first of the document as printed.
  const auto expectVersion = [](const std::string& text, const std::string& what) {
    const auto document = nlohmann::ordered_json::parse(text);
    ASSERT_TRUE(document.is_object()) << what;
    EXPECT_EQ(document.begin().key(), "schema_version") << what;
    EXPECT_EQ(document["schema_version"], 1) << what;
  };
  for (const std::string& view : kViews) {
    const ToolRun run = runTool({"show", view, "--json"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    expectVersion(run.out, "show " + view);
  }
  const ToolRun decode = runTool({"decode", "10gbase-lr-sfp-plus", "--json"});
  ASSERT_EQ(decode.exit_code, 0) << decode.err;
  const json decoded = json::parse(decode.out);
  expectVersion(decode.out, "decode");
  EXPECT_FALSE(decoded["inventory"].contains("schema_version")) << "said once per document";

  const TempDir dir;
  const auto scenario = dir.write("plug.yaml", "- {at: 1s, do: plug 1/3/6 10gbase-lr-sfp-plus}\n");
  const ToolRun watch = runTool({"watch", "1/3/6", "--scenario", scenario.string(), "--for", "3s"});
  ASSERT_EQ(watch.exit_code, 0) << watch.err;
  ASSERT_FALSE(lines(watch.out).empty());
  for (const std::string& line : lines(watch.out))
    expectVersion(line, "watch: " + line);

  const ToolRun console = runTool({"console"}, "plug 1/3/11 100g-dwdm-tunable-qsfp-dd\npoll 3\n"
                                               "firmware run 1/3/11 --json\n");
  std::size_t firmware_lines = 0;
  for (const std::string& line : lines(console.out)) {
    if (line.rfind("{", 0) == 0 && line.find("\"action\"") != std::string::npos) {
      expectVersion(line, "firmware: " + line);
      ++firmware_lines;
    }
  }
  EXPECT_GT(firmware_lines, 0u) << console.out << console.err;
}

// The positions of the library's Eth_available_cfg_t, by number and by name.
TEST(EthernetConfigurations, ShownByNameWithTheirNumbersKept) {
  struct Case {
    const char* port;
    std::vector<int> numbers;
    std::vector<std::string> names;
    const char* table; // the table's cell
  };
  const std::vector<Case> cases = {
      {"1/3/5",
       {6, 11, 12, 13, 15, 20},
       {"10GBASE-R", "any module", "any module", "any module", "1000BASE-T/X or 10GBASE-R",
        "1000BASE-X or 10GBASE-R"},
       "6: 10GBASE-R; 11 12 13: any module; 15: 1000BASE-T/X or 10GBASE-R; 20: 1000BASE-X or "
       "10GBASE-R"},
      {"1/3/7",
       {4, 11, 12, 13, 14, 15, 21, 27, 28, 29},
       {"1000BASE-T or -X", "any module", "any module", "any module", "1000BASE-T",
        "1000BASE-T/X or 10GBASE-R", "1000BASE-T or -X", "1000BASE-T or -X", "1000BASE-T or -X",
        "1000BASE-T or -X"},
       "4 21 27 28 29: 1000BASE-T or -X; 11 12 13: any module; 14: 1000BASE-T; 15: 1000BASE-T/X "
       "or 10GBASE-R"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    const ToolRun run = runTool({"show", "ethcfg", c.port, "--json"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const json port = json::parse(run.out)["ports"].at(0);
    EXPECT_EQ(port["available_configurations"], json(c.numbers));
    EXPECT_EQ(port["available_configuration_names"], json(c.names));
    const ToolRun table = runTool({"show", "ethcfg", c.port});
    EXPECT_NE(table.out.find(c.table), std::string::npos) << table.out;
  }
}

// Options that are refused say which argument; those that are taken mean
// the same everywhere.
TEST(Options, RefusedWithTheArgumentNamed) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"show", "inventory", "--mw"}, 2, "--mw applies to show dom and show thresholds"},
      {{"dump", "1/3/5", "1/3/9"}, 2, "'1/3/9': dump reads one cage"},
      {{"dump", "ten-gigabit-ethernet", "1/3/5", "hundred-gigabit-ethernet", "1/3/9"},
       2,
       "'hundred-gigabit-ethernet 1/3/9': dump reads one cage"},
      {{"--interval", "2d", "show", "status"},
       2,
       "--interval 2d: give a duration such as 500ms, 2s or 1h (a number and ns, us, ms, s, m "
       "or h)"},
      {{"dump", "1/3/5", "-o", "/nonexistent/x"},
       1,
       "cannot write /nonexistent/x: No such file or directory"},
      {{"dump", "1/3/5", "-o", "/dev/full"}, 1, "cannot write /dev/full: No space left on device"},
      {{"--log-level", "progress", "--log-file", "/dev/full", "show", "status"},
       1,
       "cannot write the log to /dev/full: No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const ToolRun run = runTool(c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // Said once, however many records failed.
    EXPECT_EQ(run.err.find(c.message), run.err.rfind(c.message)) << run.err;
  }
}

TEST(Options, DurationsTakeEveryUnit) {
  struct Case {
    const char* interval;
    const char* shown; // as the watch's head says it
  };
  const std::vector<Case> cases = {
      {"1h", "3600.000s"}, {"2m", "120.000s"},     {"1min", "60.000s"},       {"1.5s", "1.500s"},
      {"250ms", "0.250s"}, {"500000us", "0.500s"}, {"750000000ns", "0.750s"}, {"3", "3.000s"}};
  // The watch's head, which says the interval, is printed with its table.
  const ScopedEnvironment terminal("HALTCV_TERMINAL", "120x40");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interval);
    const ToolRun run = runTool({"--interval", c.interval, "watch", "1/3/5", "--once"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find(std::string("a look every ") + c.shown), std::string::npos)
        << run.out.substr(0, 200);
  }
}

TEST(Options, MilliwattsApplyToTheThresholdsTable) {
  const ToolRun dbm = runTool({"show", "thresholds", "1/3/5"});
  const ToolRun mw = runTool({"show", "thresholds", "1/3/5", "--mw"});
  ASSERT_EQ(mw.exit_code, 0) << mw.err;
  // The 10GBASE-LR profile: TX power high alarm 2 dBm, RX power low alarm
  // -18.01 dBm (0.0158 mW).
  EXPECT_NE(dbm.out.find("tx power     dBm"), std::string::npos) << dbm.out;
  EXPECT_NE(mw.out.find("tx power     mW"), std::string::npos) << mw.out;
  EXPECT_NE(mw.out.find("1.5849"), std::string::npos) << mw.out;
  EXPECT_NE(mw.out.find("0.0158"), std::string::npos) << mw.out;
  EXPECT_NE(mw.out.find("temperature  C"), std::string::npos) << "others keep their units";
  // JSON is the view's own, in dBm, with or without --mw.
  const ToolRun json_mw = runTool({"show", "thresholds", "1/3/5", "--mw", "--json"});
  const ToolRun json_dbm = runTool({"show", "thresholds", "1/3/5", "--json"});
  EXPECT_EQ(json::parse(json_mw.out)["ports"], json::parse(json_dbm.out)["ports"]);
  const ToolRun dom = runTool({"show", "dom", "1/3/5", "--mw", "--json"});
  EXPECT_TRUE(json::parse(dom.out)["ports"].at(0)["lanes"].at(0).contains("tx_power_dbm"))
      << dom.out;
}

// An emptied cage is an empty cage: nothing of the module it held stays. The
// state machine goes back to holding the cage in low power on the poll after
// the one that saw the removal.
TEST(EmptiedCage, ShowsAsANeverFilledOne) {
  const ToolRun run = runTool({"console"}, "plug 1/3/6 10gbase-lr-sfp-plus\nwait 3s\n"
                                           "unplug 1/3/6\nwait 3s\n"
                                           "show status 1/3/6 --json\n"
                                           "show status 1/3/6\n");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const ToolRun never_json = runTool({"show", "status", "1/3/6", "--json"});
  const ToolRun never_table = runTool({"show", "status", "1/3/6"});
  ASSERT_EQ(never_json.exit_code, 0) << never_json.err;
  EXPECT_EQ(jsonAfter(run.out, "show status 1/3/6 --json")["ports"],
            json::parse(never_json.out)["ports"]);
  const std::string emptied_table = run.out.substr(run.out.rfind("Interface"));
  EXPECT_EQ(emptied_table, never_table.out);
}

} // namespace
} // namespace haltcv::test
