// What a module leaves unstated and what a dump file does not hold are shown
// as missing, with the reason (JSON null and KEY_reason, "-" in tables),
// never as a value: blank vendor texts, an all-zero OUI, a date code that is
// no date, the pages a file lacks. And JSON numbers are the decimals they
// stand for, not binary noise.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tool_runner.h"

namespace haltcv::test {
namespace {

using nlohmann::json;

std::string image(const char* name) {
  return std::string(HALTCV_EEPROM_DIR) + "/" + name;
}

json decoded(const std::string& file) {
  const ToolRun run = runTool({"decode", file, "--json"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  return run.exit_code == 0 ? json::parse(run.out) : json::object();
}

void expectNotInTheFile(const json& object, const std::string& key) {
  EXPECT_TRUE(object.contains(key) && object[key].is_null()) << key << ": " << object.dump();
  EXPECT_EQ(object.value(key + "_reason", ""), "not in the file") << key;
}

// The published 1000BASE-SX image has no A2h although byte 92 advertises
// diagnostics; the 100GBASE-LR4 image has no page 03h (thresholds), its live
// readings are in the lower page.
TEST(FileLacks, PagesTheFileDoesNotHoldAreNotInTheFile) {
  const json sfp = decoded(image("onl_finisar_ftrj8519p1bnl_1g_sx.hex"));
  const json& dom = sfp["dom"]["ports"][0];
  for (const char* key : {"temperature_c", "voltage_v"})
    expectNotInTheFile(dom, key);
  EXPECT_TRUE(dom["temperature_state"].is_null());
  for (const char* key : {"tx_bias_ma", "tx_power_dbm", "rx_power_dbm", "tx_power_mw"})
    expectNotInTheFile(dom["lanes"][0], key);
  for (const char* quantity : {"temperature_c", "voltage_v", "tx_bias_ma", "rx_power_dbm"})
    for (const char* threshold : {"low_alarm", "high_warning"})
      expectNotInTheFile(sfp["thresholds"]["ports"][0][std::string(quantity) + "_thresholds"],
                         threshold);
  EXPECT_EQ(sfp["inventory"]["ports"][0]["vendor_name"], "FINISAR CORP.") << "A0h is there";

  const json qsfp = decoded(image("onl_dell_3mfxg_100g_lr4.hex"));
  for (const char* quantity : {"temperature_c", "voltage_v", "tx_bias_ma", "rx_power_dbm"})
    for (const char* threshold : {"low_alarm", "low_warning", "high_warning", "high_alarm"})
      expectNotInTheFile(qsfp["thresholds"]["ports"][0][std::string(quantity) + "_thresholds"],
                         threshold);
  const json& live = qsfp["dom"]["ports"][0];
  EXPECT_TRUE(live["temperature_c"].is_number()) << live.dump();
  EXPECT_EQ(live["temperature_state"], "unknown") << "no thresholds to judge by";

  const ToolRun table =
      runTool({"--color", "never", "decode", image("onl_dell_3mfxg_100g_lr4.hex")});
  ASSERT_EQ(table.exit_code, 0) << table.err;
  const std::string thresholds =
      table.out.substr(table.out.find("\nthresholds:\n"),
                       table.out.find("\ndom:\n") - table.out.find("\nthresholds:\n"));
  EXPECT_EQ(thresholds.find("0.00"), std::string::npos) << thresholds;
  EXPECT_EQ(thresholds.find("inf"), std::string::npos) << thresholds;
  EXPECT_TRUE(std::regex_search(thresholds, std::regex("temperature +C +- +- +- +-")))
      << thresholds;
}

// A dump taken of a replay is as incomplete as the file replayed: it names
// the pages it could not read, and replays the same again.
TEST(FileLacks, ADumpOfAReplayNamesWhatItLacks) {
  TempDir dir;
  const std::string chassis = onePortChassis(
      "ten-gigabit-ethernet", "module: " + image("onl_finisar_ftrj8519p1bnl_1g_sx.hex"));
  const auto chassis_file = dir.write("c.yaml", chassis);
  const ToolRun dump = runTool(
      {"--chassis", chassis_file.string(), "dump", "1/1/1", "-o", "again.hex"}, {}, dir.path());
  EXPECT_EQ(dump.exit_code, 1) << dump.err;
  EXPECT_NE(dump.err.find("0x51 lower: read failed (No data available)"), std::string::npos)
      << dump.err;
  std::ifstream in(dir.path() / "again.hex");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("# not read: 0x51 lower, 0x51 page 00h"), std::string::npos)
      << text.str();
  const json again = decoded((dir.path() / "again.hex").string());
  expectNotInTheFile(again["dom"]["ports"][0], "temperature_c");
  EXPECT_EQ(again["inventory"], decoded(image("onl_finisar_ftrj8519p1bnl_1g_sx.hex"))["inventory"]);
}

// The shipped 1000BASE-LX dump, A0h bytes changed: rows "OFFSET: HH ..." of
// 16 bytes, checksums (63, 95) made right again.
std::string patchedDump(const std::map<unsigned, std::string>& changes) {
  std::ifstream in(std::string(HALTCV_PROFILE_DIR) + "/../dumps/1000base-lx-sfp-dump.hex");
  std::vector<std::string> rows;
  std::vector<uint8_t> a0(256, 0);
  std::string rest;
  for (std::string line; std::getline(in, line);) {
    unsigned offset = 0;
    if (line.size() > 5 && line[4] == ':' &&
        (offset = std::stoul(line.substr(0, 4), nullptr, 16)) < 256) {
      std::istringstream words(line.substr(5));
      for (std::string word; words >> word;)
        a0[offset++] = static_cast<uint8_t>(std::stoul(word, nullptr, 16));
    } else if (line.rfind("# 0x50", 0) != 0) {
      rest += line + "\n";
    }
  }
  for (const auto& [at, bytes] : changes)
    std::copy(bytes.begin(), bytes.end(), a0.begin() + at);
  const auto sum = [&](unsigned first, unsigned last) {
    uint8_t s = 0;
    for (unsigned i = first; i <= last; ++i)
      s = static_cast<uint8_t>(s + a0[i]);
    return s;
  };
  a0[63] = sum(0, 62);
  a0[95] = sum(64, 94);
  std::string text = "# 0x50 lower\n";
  for (unsigned row = 0; row < 256; row += 16) {
    if (row == 128)
      text += "# 0x50 page 00h\n";
    text += fmt::format("{:04x}:", row);
    for (unsigned i = 0; i < 16; ++i)
      text += fmt::format(" {:02x}", a0[row + i]);
    text += "\n";
  }
  return text + rest;
}

TEST(NotStated, BlankTextsZeroOuiAndDatesThatAreNoDateAreNull) {
  // SFF-8472 A0h: vendor name 20-35, OUI 37-39, part number 40-55, revision
  // 56-59, serial 68-83, date code 84-91 (YYMMDD, lot).
  struct Case {
    const char* what;
    std::map<unsigned, std::string> changes;
    std::map<std::string, json> expected; // a key's value, or its reason when null
  };
  const std::string nuls(16, '\0');
  const Case cases[] = {
      {"as shipped: a date, a blank lot",
       {},
       {{"vendor_revision", "1.0"},
        {"vendor_oui", "00:1b:21"},
        {"manufacture_date", "2023-09-04"},
        {"date_code", "230904"},
        {"lot_code", json::array({"not stated"})}}},
      {"blank revision, zero OUI, a date of letters, a lot",
       {{56, "    "}, {37, std::string(3, '\0')}, {84, "23O9X4A7"}},
       {{"vendor_revision", json::array({"not stated"})},
        {"vendor_oui", json::array({"not stated"})},
        {"manufacture_date", json::array({"not stated"})},
        {"date_code", json::array({"not stated"})},
        {"lot_code", "A7"}}},
      {"NUL revision, month 13, blank vendor texts",
       {{56, std::string(4, '\0')},
        {84, "231304  "},
        {20, std::string(16, ' ')},
        {40, nuls},
        {68, std::string(16, ' ')}},
       {{"vendor_revision", json::array({"not stated"})},
        {"manufacture_date", json::array({"not a date"})},
        {"date_code", "231304"},
        {"vendor_name", json::array({"not stated"})},
        {"vendor_part_number", json::array({"not stated"})},
        {"vendor_serial_number", json::array({"not stated"})}}},
      // Bytes never written read FFh: a real 1000BASE-T SFP's lot is " \xff".
      {"unwritten serial and lot",
       {{68, std::string(16, '\xff')}, {84, "150524 \xff"}},
       {{"vendor_serial_number", json::array({"not stated"})},
        {"date_code", "150524"},
        {"lot_code", json::array({"not stated"})}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const auto file = dir.write("m.hex", patchedDump(c.changes));
    const json inventory = decoded(file.string())["inventory"]["ports"][0];
    for (const auto& [key, want] : c.expected) {
      if (want.is_array()) { // null, and why
        EXPECT_TRUE(inventory[key].is_null()) << key << ": " << inventory[key];
        EXPECT_EQ(inventory.value(key + "_reason", ""), want[0]) << key;
      } else {
        EXPECT_EQ(inventory[key], want) << key;
      }
    }
    const ToolRun table = runTool({"--color", "never", "decode", file.string()});
    EXPECT_EQ(table.out.find("\"-\""), std::string::npos);
  }
}

// Every number of every JSON view is the decimal it stands for: no more than
// 15 significant digits (binary noise shows 17), on every real image.
void expectNoNoise(const std::string& out) {
  const std::regex number(R"((?:^|[\s\[:,])(-?[0-9]+\.[0-9]+)(?:e[-+]?[0-9]+)?)");
  for (std::sregex_iterator it(out.begin(), out.end(), number), end; it != end; ++it) {
    std::string digits = (*it)[1];
    digits.erase(std::remove(digits.begin(), digits.end(), '-'), digits.end());
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    digits.erase(0, digits.find_first_not_of('0'));
    EXPECT_LE(digits.size(), 15u) << (*it)[1];
  }
}

TEST(JsonNumbers, CarryNoBinaryNoise) {
  for (const auto& entry : std::filesystem::directory_iterator(HALTCV_EEPROM_DIR)) {
    if (entry.path().extension() != ".hex")
      continue;
    SCOPED_TRACE(entry.path().filename().string());
    const ToolRun run = runTool({"decode", entry.path().string(), "--json"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    expectNoNoise(run.out);
  }
  // The 400ZR module's lowest output power, page 04h 198: -2290 x 0.01 dBm.
  TempDir dir;
  const auto chassis =
      dir.write("c.yaml", onePortChassis("hundred-gigabit-ethernet",
                                         "module: " + image("acacia_dp04qsdd_e30_440_400zrp.hex")));
  const ToolRun tunable = runTool({"--chassis", chassis.string(), "show", "tunable", "--json"});
  ASSERT_EQ(tunable.exit_code, 0) << tunable.err;
  EXPECT_NE(tunable.out.find("\"min_dbm\": -22.9,"), std::string::npos) << tunable.out;
  expectNoNoise(tunable.out);
}

} // namespace
} // namespace haltcv::test
