// haltcv on a real board, as far as a machine without one can show it: the
// rule for buses that cannot be used, the cage signals `chassis` lists,
// `chassis --probe` on a system tree built in a temporary folder, and the
// shipped example of a board's chassis file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tool_runner.h"

namespace haltcv::test {
namespace {

namespace fs = std::filesystem;

// Two cages on buses this machine lacks (or that are no i2c-dev node).
const char* kTwoBadBuses = R"(cards:
  - slot: 1
    ports:
      - {number: 1, type: ten-gigabit-ethernet}
      - {number: 2, type: ten-gigabit-ethernet}
    device-map:
      - {port: 1, control-device: cpld, index: 0, i2c-device: i2c-1, sff-index: 1,
         bus: /dev/i2c-haltcv-missing}
      - {port: 2, control-device: cpld, index: 1, i2c-device: i2c-2, sff-index: 2, bus: /dev/null}
)";

// Each command ends with exit 1, and its error names a bus only if a port it touches is on that
// bus: show dom 1/1/2 names only /dev/null, watch and dump of 1/1/1 name only the missing node,
// and commands over all ports name both.
TEST(UnusableBus, EveryCommandExitsOneNamingOnlyTheBusesOfThePortsNamed) {
  const TempDir dir;
  dir.write("board.yaml", kTwoBadBuses);
  const std::string missing = "i2c bus /dev/i2c-haltcv-missing does not exist";
  const std::string not_i2c = "i2c bus /dev/null is not an i2c-dev node";
  struct Case {
    std::vector<std::string> args;
    bool names_missing;
    bool names_not_i2c;
  };
  const Case cases[] = {
      {{"show", "dom", "1/1/2"}, false, true},
      {{"show", "status"}, true, true},
      {{"watch", "--once", "1/1/1"}, true, false},
      {{"watch", "--once", "--json"}, true, true},
      {{"dump", "1/1/1"}, true, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--bus",      "i2c-dev",    "--chassis",
                                     "board.yaml", "--interval", "1ms"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun run = runTool(args, {}, dir.path());
    // args[6] is the first word after the six fixed options and args.back() the last word, so a
    // failing case is labelled like "show 1/1/2".
    const std::string command = args[6] + " " + args.back();
    EXPECT_EQ(run.exit_code, 1) << command << "\n" << run.err;
    EXPECT_EQ(run.err.find(missing) != std::string::npos, c.names_missing) << command << run.err;
    EXPECT_EQ(run.err.find(not_i2c) != std::string::npos, c.names_not_i2c) << command << run.err;
  }
}

TEST(CageSignals, ChassisSaysHowEachCageIsSignalled) {
  const TempDir dir;
  dir.write("board.yaml", R"(cards:
  - slot: 1
    ports:
      - {number: 1, type: ten-gigabit-ethernet}
      - {number: 2, type: ten-gigabit-ethernet}
    device-map:
      - {port: 1, control-device: cpld, index: 0, i2c-device: i2c-1, sff-index: 1}
      - {port: 2, control-device: cpld, index: 1, i2c-device: i2c-2, sff-index: 2,
         presence: {file: /sys/devices/platform/cpld/port2_present, active: low},
         low-power: {gpiochip: /dev/gpiochip2, line: 17, active: high}}
)");
  // Only the i2c-dev backend lists signals. Port 1 sets none and falls back to probing 0x50 for
  // presence; port 2 takes presence from a file and low-power from a gpio line.
  const ToolRun run =
      runTool({"--bus", "i2c-dev", "--chassis", "board.yaml", "chassis"}, {}, dir.path());
  EXPECT_NE(run.out.find("Signals"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("presence: probe of 0x50; low-power, tx-disable: not wired"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("presence: file /sys/devices/platform/cpld/port2_present, active low; "
                         "low-power: gpiochip /dev/gpiochip2 line 17, active high; "
                         "tx-disable: not wired"),
            std::string::npos)
      << run.out;
  // The simulator has no use for them.
  const ToolRun sim = runTool({"--chassis", "board.yaml", "chassis"}, {}, dir.path());
  EXPECT_EQ(sim.exit_code, 0) << sim.err;
  EXPECT_EQ(sim.out.find("Signals"), std::string::npos) << sim.out;
}

// A system tree: bus 3 with i2c-dev and an optoe2 EEPROM at 0x50 (and an
// at24 EEPROM beside it), bus 7 known to sysfs only.
class ProbeTree {
public:
  // Builds under dir/root a /dev and /sys where bus 3 has a device node and bus 7 has neither a
  // node nor an i2c-dev class entry. The expected output shows bus 3's name taken from the i2c-dev
  // class, not from sys/bus.
  explicit ProbeTree(const TempDir& dir) : root_(dir.path() / "root") {
    file("dev/i2c-3", "");
    file("dev/gpiochip0", "");
    file("sys/class/i2c-dev/i2c-3/name", "SMBus I801 adapter at f000\n");
    file("sys/bus/i2c/devices/i2c-3/name", "ignored: the i2c-dev class has the name\n");
    file("sys/bus/i2c/devices/i2c-7/name", "i2c-mux-pca954x channel 2\n");
    file("sys/bus/i2c/devices/3-0050/name", "optoe2\n");
    file("sys/bus/i2c/devices/3-0050/eeprom", "");
    file("sys/bus/i2c/devices/3-0051/name", "24c02\n");
    file("sys/bus/i2c/devices/3-0051/eeprom", "");
  }
  const fs::path& root() const { return root_; }

private:
  // Parent folders are created first; the temporary ofstream writes the text and closes at the end
  // of the statement.
  void file(const std::string& name, const std::string& text) const {
    fs::create_directories((root_ / name).parent_path());
    std::ofstream(root_ / name) << text;
  }
  fs::path root_;
};

TEST(ChassisProbe, ListsBusesAndEepromsWithTheCagesTheyServe) {
  const TempDir dir;
  const ProbeTree tree(dir);
  dir.write("board.yaml", R"(cards:
  - slot: 1
    ports:
      - {number: 1, type: ten-gigabit-ethernet}
      - {number: 2, type: ten-gigabit-ethernet}
    device-map:
      - {port: 1, control-device: cpld, index: 0, i2c-device: i2c-3, sff-index: 1}
      - {port: 2, control-device: cpld, index: 1, i2c-device: i2c-7, sff-index: 2}
)");
  // HALTCV_SYSTEM_ROOT, set through env, points the tool's lookups at the built tree instead of
  // the machine's own.
  const ToolRun run =
      runProgram({"/usr/bin/env", "HALTCV_SYSTEM_ROOT=" + tree.root().string(), HALTCV_TOOL_PATH,
                  "--chassis", "board.yaml", "chassis", "--probe"},
                 dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::vector<std::string> out = lines(run.out);
  // True if any line of the output contains the text.
  const auto has = [&](const std::string& text) {
    for (const std::string& line : out) {
      if (line.find(text) != std::string::npos)
        return true;
    }
    return false;
  };
  EXPECT_TRUE(has("i2c buses: 2")) << run.out;
  EXPECT_TRUE(has("/dev/i2c-3  SMBus I801 adapter at f000")) << run.out;
  EXPECT_TRUE(has("ten-gigabit-ethernet 1/1/1")) << run.out;
  EXPECT_TRUE(has("/dev/i2c-7  i2c-mux-pca954x channel 2 (no /dev/i2c-7: modprobe i2c-dev)"))
      << run.out;
  EXPECT_TRUE(has("optoe EEPROMs: 1")) << run.out;
  EXPECT_TRUE(has("/sys/bus/i2c/devices/3-0050/eeprom  optoe2  /dev/i2c-3  0x50     "
                  "ten-gigabit-ethernet 1/1/1"))
      << run.out;
  // The 24c02 device at 0x51 has an eeprom file but is not counted as an optoe EEPROM.
  EXPECT_FALSE(has("3-0051")) << "not a module EEPROM\n" << run.out;
  EXPECT_TRUE(has("Cages of board.yaml on no i2c-dev bus found: ten-gigabit-ethernet 1/1/2 "
                  "(/dev/i2c-7)"))
      << run.out;
}

TEST(ChassisProbe, AnEmptySystemHasNothingToList) {
  const TempDir dir;
  fs::create_directories(dir.path() / "root");
  // An empty root still exits 0, with both counts zero.
  const ToolRun run =
      runProgram({"/usr/bin/env", "HALTCV_SYSTEM_ROOT=" + (dir.path() / "root").string(),
                  HALTCV_TOOL_PATH, "chassis", "--probe"},
                 dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("i2c buses: 0"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("optoe EEPROMs: 0"), std::string::npos) << run.out;
}

TEST(BoardExample, TheShippedChassisFileOfABoardIsSound) {
  const ToolRun sim = runTool({"--chassis", HALTCV_BOARD_EXAMPLE, "chassis"});
  ASSERT_EQ(sim.exit_code, 0) << sim.err;
  EXPECT_NE(sim.out.find("chassis 1, 1 card, 6 cages, local slot 3"), std::string::npos) << sim.out;
  // This machine lacks the board's buses; the signals are listed all the same.
  const ToolRun board = runTool({"--bus", "i2c-dev", "--chassis", HALTCV_BOARD_EXAMPLE, "chassis"});
  // A cage behind a mux is shown as the parent bus, the mux address and its channel.
  EXPECT_NE(board.out.find("/dev/i2c-1 mux 0x70 channel 3"), std::string::npos) << board.out;
  EXPECT_NE(board.out.find("presence: file /sys/devices/platform/board-cpld/sfp4_mod_abs, "
                           "active low; tx-disable: file "
                           "/sys/devices/platform/board-cpld/sfp4_tx_disable, active high; "
                           "tx-fault: file /sys/devices/platform/board-cpld/sfp4_tx_fault, "
                           "active high; rx-los: file "
                           "/sys/devices/platform/board-cpld/sfp4_rx_los, active high; "
                           "low-power: not wired"),
            std::string::npos)
      << board.out;
  EXPECT_NE(board.out.find("presence: gpiochip /dev/gpiochip2 line 8, active low; low-power: "
                           "gpiochip /dev/gpiochip2 line 9, active high; reset: gpiochip "
                           "/dev/gpiochip2 line 10, active low; tx-disable: not wired"),
            std::string::npos)
      << board.out;
}

} // namespace
} // namespace haltcv::test
