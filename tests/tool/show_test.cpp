// `haltcv show`: every view read back as JSON and held against the chassis
// description and the module profiles it names; the text tables as a person
// sees them.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>

#include <nlohmann/json.hpp>
#include <yaml-cpp/yaml.h>

#include "tool_runner.h"

namespace haltcv::test {
namespace {

using nlohmann::json;

// One device-map row of the built-in chassis and the profile in its cage.
struct Cage {
  // Chassis, slot and port numbers joined by slashes: the form portNamed matches at the end of an
  // interface name.
  std::string numbers; // "1/3/5"
  std::string control_device;
  unsigned index = 0;
  std::string i2c_device;
  std::string module;
  // Empty when profileDir has no file named after the module; tests that need profile values skip
  // such a cage.
  std::optional<YAML::Node> profile; // when the module is a profile
};

// Runs the tool once to print its default chassis and turns each device-map row of each card into
// a Cage, in file order. A failed run is reported, but the YAML parse still runs on whatever was
// printed.
std::vector<Cage> builtInCages() {
  const ToolRun run = runTool({"chassis", "--print-default"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const YAML::Node chassis = YAML::Load(run.out);
  std::vector<Cage> cages;
  for (const auto& card : chassis["cards"]) {
    for (const auto& row : card["device-map"]) {
      Cage cage;
      // For chassis 1, slot 3, port 5 this gives "1/3/5".
      cage.numbers = chassis["chassis"].as<std::string>() + "/" + card["slot"].as<std::string>() +
                     "/" + row["port"].as<std::string>();
      cage.control_device = row["control-device"].as<std::string>();
      cage.index = row["index"].as<unsigned>();
      cage.i2c_device = row["i2c-device"].as<std::string>();
      // A row without a module leaves module empty, which the tests read as an empty cage.
      if (row["module"]) {
        cage.module = row["module"].as<std::string>();
        const auto file = profileDir() / (cage.module + ".yaml");
        // A module name with no matching profile file leaves the cage without a profile instead of
        // failing the suite.
        if (std::filesystem::exists(file))
          cage.profile = YAML::LoadFile(file.string());
      }
      cages.push_back(cage);
    }
  }
  return cages;
}

// Runs `show` with the given arguments plus --json, optionally inside dir. It requires exit code 0
// and nothing on stderr, then parses stdout as one JSON document.
json showJson(const std::vector<std::string>& args, const std::filesystem::path& dir = {}) {
  std::vector<std::string> full = {"show"};
  full.insert(full.end(), args.begin(), args.end());
  full.push_back("--json");
  const ToolRun run = runTool(full, {}, dir);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  return json::parse(run.out);
}

// Finds the port whose interface name ends with a space followed by exactly these numbers. So
// "1/3/1" matches "hundred-gigabit-ethernet 1/3/1" but neither "... 1/3/11" nor "... 11/3/1".
// Returns null when none matches; the pointer refers into view and is valid only while view lives.
const json* portNamed(const json& view, const std::string& numbers) {
  for (const json& port : view["ports"]) {
    const std::string name = port["interface"];
    if (name.size() > numbers.size() &&
        name.compare(name.size() - numbers.size(), numbers.size(), numbers) == 0 &&
        name[name.size() - numbers.size() - 1] == ' ')
      return &port;
  }
  return nullptr;
}

// Modules keep optical power in 0.1 uW steps: the step is a large part of
// a weak signal's value.
double powerTolerance(double dbm) {
  // Converts the power to 0.1 uW steps: dbm/10 is log10 of the milliwatts, and +4 multiplies by
  // the 10000 steps per milliwatt. For example, -20 dBm is 0.01 mW, or 100 steps.
  const double raw = std::pow(10.0, dbm / 10.0 + 4.0);
  // Half a step expressed in dB, plus 0.01 dB. At -20 dBm, 10*log10(100.5/100) is about 0.022, so
  // the tolerance is about 0.032. At 0 dBm the half step is near 0.0002 dB, so the fixed 0.01
  // dominates.
  return 10.0 * std::log10((raw + 0.5) / raw) + 0.01;
}

// The monitors of lane `lane` of a profile; lanes not listed repeat the last.
YAML::Node profileLane(const YAML::Node& profile, std::size_t lane) {
  const YAML::Node lanes = profile["monitors"]["lanes"];
  // The index is clamped to the last listed lane: with one listed lane, lane 3 reads entry 0.
  return lanes[std::min(lane, lanes.size() - 1)];
}

class ShowBuiltIn : public testing::Test {
protected:
  // The tool runs once for the whole suite; every test reads the same cages through this pointer,
  // which is deleted after the last test.
  static void SetUpTestSuite() { cages_ = new std::vector<Cage>(builtInCages()); }
  static void TearDownTestSuite() {
    delete cages_;
    cages_ = nullptr;
  }
  static std::vector<Cage>* cages_;
};

std::vector<Cage>* ShowBuiltIn::cages_ = nullptr;

TEST_F(ShowBuiltIn, InventoryListsEveryCageWithItsProfileIdentity) {
  const json view = showJson({"inventory"});
  EXPECT_EQ(view["view"], "inventory");
  // The view must have exactly one port per device-map row, so an extra or missing port fails
  // before the per-cage checks.
  ASSERT_EQ(view["ports"].size(), cages_->size());
  for (const Cage& cage : *cages_) {
    SCOPED_TRACE(cage.numbers);
    const json* port = portNamed(view, cage.numbers);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ((*port)["cage"]["control_device"], cage.control_device);
    EXPECT_EQ((*port)["cage"]["index"], cage.index);
    // The chassis names the bus device bare, while the view reports its path under /dev.
    EXPECT_EQ((*port)["cage"]["i2c_device"], "/dev/" + cage.i2c_device);
    EXPECT_EQ((*port)["presence"], cage.module.empty() ? "absent" : "present");
    // A cage without a profile is checked only for placement and presence.
    if (!cage.profile)
      continue;
    const YAML::Node identity = (*cage.profile)["identity"];
    EXPECT_EQ((*port)["identifier_code"], identity["identifier"].as<int>());
    EXPECT_EQ((*port)["vendor_name"], identity["vendor_name"].as<std::string>());
    EXPECT_EQ((*port)["vendor_part_number"], identity["vendor_pn"].as<std::string>());
    EXPECT_EQ((*port)["vendor_serial_number"], identity["vendor_sn"].as<std::string>());
    // Wavelength is compared only when the profile states one, with 0.06 nm of slack.
    if (identity["wavelength_nm"]) {
      EXPECT_NEAR((*port)["wavelength_nm"].get<double>(), identity["wavelength_nm"].as<double>(),
                  0.06);
    }
  }
}

TEST_F(ShowBuiltIn, DomReadsTheProfilesLiveValues) {
  const json view = showJson({"dom"});
  for (const Cage& cage : *cages_) {
    // A missing diagnostics type reads as an empty string, so that cage is still checked; only an
    // explicit "none" is skipped.
    if (!cage.profile || (*cage.profile)["diagnostics"]["type"].as<std::string>("") == "none")
      continue;
    SCOPED_TRACE(cage.numbers);
    const json* port = portNamed(view, cage.numbers);
    ASSERT_NE(port, nullptr);
    const YAML::Node monitors = (*cage.profile)["monitors"];
    EXPECT_NEAR((*port)["temperature_c"].get<double>(), monitors["temperature_c"].as<double>(),
                0.01);
    EXPECT_NEAR((*port)["voltage_v"].get<double>(), monitors["vcc_v"].as<double>(), 0.001);
    EXPECT_EQ((*port)["temperature_state"], "ok");
    const json& lanes = (*port)["lanes"];
    ASSERT_FALSE(lanes.empty());
    // Every lane the view reports is checked, including lanes the profile does not list; those are
    // expected to repeat its last listed lane.
    for (std::size_t i = 0; i < lanes.size(); ++i) {
      const YAML::Node expected = profileLane(*cage.profile, i);
      // The view numbers lanes from 1, while i counts from 0.
      EXPECT_EQ(lanes[i]["lane"], i + 1);
      EXPECT_NEAR(lanes[i]["tx_bias_ma"].get<double>(), expected["tx_bias_ma"].as<double>(), 0.01);
      const double tx = expected["tx_power_dbm"].as<double>();
      const double rx = expected["rx_power_dbm"].as<double>();
      // Powers are compared within the step-based tolerance, which widens as the signal weakens.
      EXPECT_NEAR(lanes[i]["tx_power_dbm"].get<double>(), tx, powerTolerance(tx));
      EXPECT_NEAR(lanes[i]["rx_power_dbm"].get<double>(), rx, powerTolerance(rx));
      EXPECT_EQ(lanes[i]["rx_power_state"], "ok");
    }
  }
}

TEST_F(ShowBuiltIn, ThresholdsAreTheProfilesOwn) {
  const json view = showJson({"thresholds"});
  // Maps each JSON monitor key to the profile's key; only voltage is named differently (voltage_v
  // against vcc_v).
  const std::map<std::string, std::string> keys = {{"temperature_c", "temperature_c"},
                                                   {"voltage_v", "vcc_v"},
                                                   {"tx_bias_ma", "tx_bias_ma"},
                                                   {"tx_power_dbm", "tx_power_dbm"},
                                                   {"rx_power_dbm", "rx_power_dbm"}};
  for (const Cage& cage : *cages_) {
    // Profiles without a thresholds section are skipped.
    if (!cage.profile || !(*cage.profile)["thresholds"])
      continue;
    SCOPED_TRACE(cage.numbers);
    const json* port = portNamed(view, cage.numbers);
    ASSERT_NE(port, nullptr);
    for (const auto& [json_key, profile_key] : keys) {
      const YAML::Node limits = (*cage.profile)["thresholds"][profile_key];
      for (const char* limit : {"low_alarm", "low_warning", "high_warning", "high_alarm"}) {
        SCOPED_TRACE(json_key + "." + limit);
        const double expected = limits[limit].as<double>();
        // Keys containing "dbm" are optical powers and get the step-based tolerance; all others
        // get a fixed 0.01.
        const bool power = json_key.find("dbm") != std::string::npos;
        // The view names each threshold group by adding "_thresholds" to the monitor key, e.g.
        // rx_power_dbm_thresholds.
        EXPECT_NEAR((*port)[json_key + "_thresholds"][limit].get<double>(), expected,
                    power ? powerTolerance(expected) : 0.01);
      }
    }
  }
}

TEST_F(ShowBuiltIn, StatusFollowsTheCages) {
  const json view = showJson({"status"});
  for (const Cage& cage : *cages_) {
    SCOPED_TRACE(cage.numbers);
    const json* port = portNamed(view, cage.numbers);
    ASSERT_NE(port, nullptr);
    const bool present = !cage.module.empty();
    EXPECT_EQ((*port)["presence"], present ? "present" : "absent");
    // Modules that need no DWDM configuration are released from low power at once.
    EXPECT_EQ((*port)["state_machine"], present ? "IDLE" : "APPLY_LOW_POWER");
    // Copper is decided from the profile's connector code alone; a cage without a profile is
    // expected not to be copper.
    const bool copper = cage.profile && (*cage.profile)["identity"]["connector"].as<int>() == 0x22;
    EXPECT_EQ((*port)["copper"], copper);
  }
}

TEST_F(ShowBuiltIn, EthcfgDecodesTheComplianceCodes) {
  const json view = showJson({"ethcfg"});
  struct Case {
    const char* numbers;
    const char* key;
    const char* code;
  };
  // Each case checks only that the decoded list contains the code, so a module listing further
  // codes still passes.
  for (const Case& c : {Case{"1/3/5", "ten_gigabit_compliance", "10GBASE-LR"},
                        Case{"1/3/7", "ethernet_compliance", "1000BASE-T"},
                        Case{"1/3/8", "ethernet_compliance", "1000BASE-LX"}}) {
    SCOPED_TRACE(c.numbers);
    const json* port = portNamed(view, c.numbers);
    ASSERT_NE(port, nullptr);
    const auto codes = (*port)[c.key].get<std::vector<std::string>>();
    EXPECT_NE(std::find(codes.begin(), codes.end(), c.code), codes.end());
    EXPECT_FALSE((*port)["available_configurations"].empty());
  }
}

TEST_F(ShowBuiltIn, OneInterfaceByNameOrNumbers) {
  // Naming the port as type and numbers in two arguments, as one argument, or as numbers alone
  // must all select the same single port.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"dom", "hundred-gigabit-ethernet", "1/3/9"},
        std::vector<std::string>{"dom", "hundred-gigabit-ethernet 1/3/9"},
        std::vector<std::string>{"dom", "1/3/9"}}) {
    const json view = showJson(args);
    ASSERT_EQ(view["ports"].size(), 1u);
    EXPECT_EQ(view["ports"][0]["interface"], "hundred-gigabit-ethernet 1/3/9");
    EXPECT_EQ(view["ports"][0]["lanes"].size(), 4u);
  }
}

TEST(Show, UnknownInterfaceIsRefused) {
  // No port 1/3/42 exists in the built-in chassis, so the tool must exit non-zero and name the
  // missing port.
  const ToolRun run = runTool({"show", "dom", "1/3/42"});
  EXPECT_NE(run.exit_code, 0);
  EXPECT_NE(run.err.find("no port '1/3/42'"), std::string::npos) << run.err;
}

// Readings against the module's own thresholds (those of 10gbase-lr-sfp-plus:
// temperature -5/0/70/75 C, rx power -18/-16/0.5/1 dBm).
struct LevelCase {
  // Selects where the value is written in the profile and which state key is read back.
  const char* monitor; // "temperature_c" or "rx_power_dbm"
  double value;
  const char* level;
};

TEST(ShowDom, MarksReadingsAgainstTheModulesThresholds) {
  // Each value falls in a different band of those thresholds. For example, 72 C is past the 70 C
  // high warning but below the 75 C high alarm.
  const std::vector<LevelCase> cases = {
      {"temperature_c", 30.0, "ok"},         {"temperature_c", 72.0, "high-warning"},
      {"temperature_c", 80.0, "high-alarm"}, {"temperature_c", -2.0, "low-warning"},
      {"temperature_c", -8.0, "low-alarm"},  {"rx_power_dbm", -17.0, "low-warning"},
      {"rx_power_dbm", -20.0, "low-alarm"},  {"rx_power_dbm", 0.7, "high-warning"},
      {"rx_power_dbm", 3.0, "high-alarm"},
  };
  // Each case gets its own profile copy with one reading changed, and its own port, so all nine
  // show up in one view.
  const TempDir dir;
  std::string chassis = "chassis: 1\ncards:\n  - slot: 2\n    ports:\n";
  std::string rows = "    device-map:\n";
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // The profile is reloaded for every case, so one case's change does not carry into the next
    // variant.
    YAML::Node profile = YAML::LoadFile((profileDir() / "10gbase-lr-sfp-plus.yaml").string());
    if (std::string(cases[i].monitor) == "temperature_c")
      profile["monitors"]["temperature_c"] = cases[i].value;
    else
      profile["monitors"]["lanes"][0]["rx_power_dbm"] = cases[i].value;
    const std::string name = "variant" + std::to_string(i) + ".yaml";
    dir.write(name, YAML::Dump(profile));
    // Port i+1 on slot 2 uses cage index i, bus device i2c-i and variant i as its module.
    chassis += "      - {number: " + std::to_string(i + 1) + ", type: ten-gigabit-ethernet}\n";
    rows += "      - {port: " + std::to_string(i + 1) +
            ", control-device: cpld, index: " + std::to_string(i) + ", i2c-device: i2c-" +
            std::to_string(i) + ", sff-index: " + std::to_string(i + 1) + ", module: " + name +
            "}\n";
  }
  dir.write("levels.yaml", chassis + rows);

  // Runs inside the temporary directory, so the relative chassis file name resolves there.
  const json view = showJson({"--chassis", "levels.yaml", "dom"}, dir.path());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const LevelCase& c = cases[i];
    SCOPED_TRACE(std::string(c.monitor) + " " + std::to_string(c.value));
    const json* port = portNamed(view, "1/2/" + std::to_string(i + 1));
    ASSERT_NE(port, nullptr);
    // Temperature state is kept on the port, rx power state on the first lane.
    const json& holder = std::string(c.monitor) == "temperature_c" ? *port : (*port)["lanes"][0];
    // Drops the unit after the last underscore: "temperature_c" gives temperature_state, and
    // "rx_power_dbm" gives rx_power_state.
    const std::string base = std::string(c.monitor).substr(0, std::string(c.monitor).rfind('_'));
    EXPECT_EQ(holder[base + "_state"], c.level);
  }

  // The table says the same, in colour on request.
  const ToolRun table =
      runTool({"--chassis", "levels.yaml", "--color", "always", "show", "dom"}, {}, dir.path());
  ASSERT_EQ(table.exit_code, 0) << table.err;
  // Forcing colour must put this escape sequence in the output alongside the high-alarm reading.
  EXPECT_NE(table.out.find("\033[1;31m"), std::string::npos);
  EXPECT_NE(table.out.find("high-alarm"), std::string::npos);
}

// Where a heading starts, its column's cells start too (left-aligned columns).
std::size_t columnOf(const std::string& line, const std::string& text) {
  // Offset of the first occurrence, or npos when absent; tests compare the offsets of a heading
  // and a cell.
  return line.find(text);
}

TEST(ShowTable, ColumnsLineUpUnderTheirHeadingsWithoutColourOffATerminal) {
  const ToolRun run = runTool({"show", "inventory"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // runTool sends stdout to a file rather than a terminal, so without --color the output must
  // contain no escape byte.
  EXPECT_EQ(run.out.find('\033'), std::string::npos);
  const auto table = lines(run.out);
  ASSERT_GT(table.size(), 2u);
  const std::string& heading = table[0];
  for (const auto& line : table) {
    // Only the row for port 1/3/9 is checked; the trailing space keeps a longer number such as
    // 1/3/90 from matching.
    if (line.rfind("hundred-gigabit-ethernet 1/3/9 ", 0) != 0)
      continue;
    EXPECT_EQ(columnOf(line, "qsfp-ctrl#0"), columnOf(heading, "Cage"));
    EXPECT_EQ(columnOf(line, "HALTCV OPTICS"), columnOf(heading, "Vendor"));
    EXPECT_EQ(columnOf(line, "HT-QSFP28-LR4"), columnOf(heading, "Part number"));
    // Numbers are right-aligned: they end where their heading ends.
    const std::string wavelength = "Wavelength nm";
    // "1304.60" has 7 characters, so its start plus 7 is where the cell ends, which must equal
    // where its heading ends.
    EXPECT_EQ(columnOf(line, "1304.60") + 7, columnOf(heading, wavelength) + wavelength.size());
  }
}

TEST(ShowTable, EveryViewHasItsUnitsInTheHeadings) {
  const std::map<std::string, std::vector<std::string>> headings = {
      {"inventory", {"Wavelength nm", "Rate MBd"}},
      {"dom", {"Temp C", "Vcc V", "Bias mA", "TX dBm", "RX dBm"}},
      {"thresholds", {"Unit", "Low alarm", "High warning"}},
      {"status", {"Presence", "TX fault", "RX LOS", "State machine"}},
      {"ethcfg", {"Ethernet", "Configurations"}},
  };
  for (const auto& [view, words] : headings) {
    const ToolRun run = runTool({"show", view});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // The first line is the heading row; at(0) throws if a view printed nothing.
    const std::string first = lines(run.out).at(0);
    for (const auto& word : words)
      EXPECT_NE(first.find(word), std::string::npos) << view << ": " << word;
  }
}

} // namespace
} // namespace haltcv::test
