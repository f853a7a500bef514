// A module behind the optoe driver's eeprom file shows as the same module in
// the simulator: the file is the simulator's binary dump of it, which has the
// driver's layout, and nothing but the file stands in for hardware.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>

#include "tool_runner.h"

namespace haltcv::test {
namespace {

using nlohmann::json;

struct Module {
  std::string path;
  const char* port_type; // its layout follows: sfp for 10G, qsfp for 100G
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

INSTANTIATE_TEST_SUITE_P(
    Modules, OptoeShow,
    // Memories whose file holds what the library reads (a file of an image that
    // lacks advertised pages fails those reads, where the simulator says "not
    // in the file").
    testing::Values(Module{std::string(HALTCV_EEPROM_DIR) + "/eoptolink_eold_168hg_10_1_qsfpdd.hex",
                           "hundred-gigabit-ethernet"},
                    Module{std::string(HALTCV_PROFILE_DIR) + "/../dumps/1000base-lx-sfp-dump.hex",
                           "ten-gigabit-ethernet"},
                    Module{std::string(HALTCV_PROFILE_DIR) +
                               "/../dumps/100gbase-lr4-qsfp28-dump.hex",
                           "hundred-gigabit-ethernet"}),
    [](const testing::TestParamInfo<Module>& info) { return std::to_string(info.index); });

} // namespace
} // namespace haltcv::test
