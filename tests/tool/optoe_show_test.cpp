// A module behind the optoe driver's eeprom file shows as the same module in
// the simulator: the file is the simulator's binary dump of it, which has the
// driver's layout, and nothing but the file stands in for hardware.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "tool_runner.h"

namespace haltcv::test {
namespace {

using nlohmann::json;

struct Module {
  std::string path;
  const char* port_type;  // its layout follows: sfp for 10G, qsfp for 100G
  bool every_page = true; // false: the image lacks pages the module advertises
};

void PrintTo(const Module& module, std::ostream* os) {
  *os << module.path;
}

std::string chassisWith(const Module& module, const std::string& cage) {
  return std::string("cards:\n  - slot: 3\n    ports: [{number: 5, type: ") + module.port_type +
         "}]\n    device-map:\n      - {port: 5, control-device: cpld, index: 4, "
         "i2c-device: i2c-14, sff-index: 5, " +
         cage + "}\n";
}

class OptoeShow : public testing::TestWithParam<Module> {};

TEST_P(OptoeShow, AgreesWithTheSimulatedModule) {
  const TempDir dir;
  dir.write("sim.yaml", chassisWith(GetParam(), "module: " + GetParam().path));
  dir.write("file.yaml", chassisWith(GetParam(), "eeprom: module.bin"));
  const ToolRun dumped =
      runTool({"-c", "sim.yaml", "dump", "1/3/5", "-o", "module.bin"}, {}, dir.path());
  ASSERT_TRUE(std::filesystem::exists(dir.path() / "module.bin")) << dumped.err;
  for (const char* view : {"inventory", "dom"}) {
    SCOPED_TRACE(view);
    const ToolRun simulated = runTool({"-c", "sim.yaml", "show", view, "--json"}, {}, dir.path());
    const ToolRun from_file =
        runTool({"--bus", "i2c-dev", "-c", "file.yaml", "show", view, "--json"}, {}, dir.path());
    ASSERT_EQ(from_file.exit_code, 0) << from_file.err;
    EXPECT_EQ(from_file.err.find("write refused"), std::string::npos)
        << "page selects are taken without --allow-write: " << from_file.err;
    const json expected = json::parse(simulated.out);
    const json got = json::parse(from_file.out);
    EXPECT_EQ(got["backend"], "i2c-dev");
    EXPECT_EQ(got["ports"], expected["ports"]);
  }
}

// The events of one look, without their times: real buses add the wall clock,
// and the simulator counts its settling time in time_s.
std::vector<json> watchLines(const std::string& out) {
  std::vector<json> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    json event = json::parse(line);
    event.erase("time");
    event.erase("time_s");
    lines.push_back(std::move(event));
  }
  return lines;
}

std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// watch and dump run on the i2c-dev backend as on the simulator: the same
// events of a look, and a dump of the file's module byte for byte the file.
TEST_P(OptoeShow, WatchAndDumpAgreeWithTheSimulatedModule) {
  const TempDir dir;
  dir.write("sim.yaml", chassisWith(GetParam(), "module: " + GetParam().path));
  dir.write("file.yaml", chassisWith(GetParam(), "eeprom: module.bin"));
  runTool({"-c", "sim.yaml", "dump", "1/3/5", "-o", "module.bin"}, {}, dir.path());
  ASSERT_TRUE(std::filesystem::exists(dir.path() / "module.bin"));

  // A page the image lacks is absent from the file too, and its read fails.
  if (GetParam().every_page) {
    const ToolRun redumped =
        runTool({"--bus", "i2c-dev", "-c", "file.yaml", "dump", "1/3/5", "-o", "again.bin"}, {},
                dir.path());
    ASSERT_EQ(redumped.exit_code, 0) << redumped.err;
    EXPECT_EQ(fileBytes(dir.path() / "again.bin"), fileBytes(dir.path() / "module.bin"));
  }

  const ToolRun simulated =
      runTool({"-c", "sim.yaml", "watch", "1/3/5", "--once", "--json"}, {}, dir.path());
  const ToolRun from_file =
      runTool({"--bus", "i2c-dev", "-c", "file.yaml", "watch", "1/3/5", "--once", "--json"}, {},
              dir.path());
  ASSERT_EQ(simulated.exit_code, 0) << simulated.err;
  ASSERT_EQ(from_file.exit_code, 0) << from_file.err;
  EXPECT_EQ(watchLines(from_file.out), watchLines(simulated.out)) << from_file.out;
}

INSTANTIATE_TEST_SUITE_P(
    Modules, OptoeShow,
    // Memories whose file holds what the library reads (a file of an image that
    // lacks advertised pages fails those reads, where the simulator says "not
    // in the file").
    testing::Values(Module{std::string(HALTCV_EEPROM_DIR) + "/eoptolink_eold_168hg_10_1_qsfpdd.hex",
                           "hundred-gigabit-ethernet", false},
                    Module{std::string(HALTCV_PROFILE_DIR) + "/../dumps/1000base-lx-sfp-dump.hex",
                           "ten-gigabit-ethernet"},
                    Module{std::string(HALTCV_PROFILE_DIR) +
                               "/../dumps/100gbase-lr4-qsfp28-dump.hex",
                           "hundred-gigabit-ethernet"}),
    [](const testing::TestParamInfo<Module>& info) { return std::to_string(info.index); });

} // namespace
} // namespace haltcv::test
