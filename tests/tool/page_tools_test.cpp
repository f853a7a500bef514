// `haltcv hexdump`, `haltcv write` and `haltcv module` (and the console's
// commands of the same names) on the simulator: any page, bank and device
// address shown as hexdump -C shows it; writes only to the host controls the
// memory maps name, each refusal naming the register; the module controls
// with the port's state before and after, and the library's hold of a DWDM
// module in low power left alone.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "tool_runner.h"

namespace haltcv::test {
namespace {

using nlohmann::json;

// The 400ZR profile name serves two paths: zrChassis puts it in a chassis file, and the console
// tests plug it into 1/3/11 with a "plug" line.
const std::string kZr = "400zr-coherent-qsfp-dd";

// Writes a one-port chassis whose cage holds kZr and returns the file's path as a string for "-c";
// the test that uses it addresses that port as 1/1/1.
std::string zrChassis(const TempDir& dir) {
  return dir.write("zr.yaml", onePortChassis("hundred-gigabit-ethernet", "module: " + kZr))
      .string();
}

// The 400GBASE-FR4 test profile advertising two banks, with a byte of page
// 10h set in bank 1 only.
std::string bankedProfile(const TempDir& dir) {
  // The profile is copied unchanged and two raw entries are appended as a top-level list: page 01h
  // byte 142 set to 0x01 is the advertisement the bank errors below quote as "banks 0-1 (page 01h
  // byte 142)", and 0x5a at page 10h offset 130 exists only in bank 1.
  std::ifstream in(std::string(HALTCV_TEST_PROFILE_DIR) + "/400gbase-fr4-qsfp-dd.yaml");
  std::stringstream text;
  text << in.rdbuf()
       << "raw:\n"
          "  - {device: 0x50, page: 0x01, bank: 0, offset: 142, bytes: [0x01]}\n"
          "  - {device: 0x50, page: 0x10, bank: 1, offset: 130, bytes: [0x5a]}\n";
  // The path is returned as a string so that it can be appended to a console "plug" line.
  return dir.write("banked.yaml", text.str()).string();
}

// One hexdump run and the whole standard output it must print; the label only names the case.
struct DumpCase {
  const char* label;
  std::vector<std::string> args;
  std::string out; // exactly
};

// Google Test prints parameters through a PrintTo it finds by argument lookup, so failures show
// the short label instead of the argument list and the expected text.
void PrintTo(const DumpCase& c, std::ostream* os) {
  *os << c.label;
}

class Hexdump : public ::testing::TestWithParam<DumpCase> {};

TEST_P(Hexdump, ShowsTheBytesAtTheirOffsets) {
  // With no "-c" the default simulated chassis is used; the expected headers show 1/3/9 answering
  // as SFF-8636 and 1/3/5 as SFF-8472.
  const ToolRun run = runTool(GetParam().args);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // Whole output is compared: the header, rows in hexdump -C form, and a last line holding offset
  // plus length in hex.
  EXPECT_EQ(run.out, GetParam().out);
}

// Worked ends: offset 0x80 with length 5 ends at 00000085 and the header says bytes 128-132;
// offset 96 (0x60) with length 4 ends at 00000064; offset 124 with length 8 covers bytes 124-131,
// crossing byte 128 into the upper half, and ends at 0x7c + 8 = 0x84.
INSTANTIATE_TEST_SUITE_P(
    Pages, Hexdump,
    ::testing::Values(
        DumpCase{"Sff8636Lower",
                 {"hexdump", "1/3/9", "--length", "20"},
                 "hundred-gigabit-ethernet 1/3/9: SFF-8636 0x50 lower memory, bytes 0-19\n"
                 "00000000  11 08 02 00 00 00 00 00  00 00 00 00 00 00 00 00  |................|\n"
                 "00000010  00 00 00 00                                       |....|\n"
                 "00000014\n"},
        DumpCase{"Sff8636UpperPageInHex",
                 {"hexdump", "hundred-gigabit-ethernet", "1/3/9", "--page", "03h", "--offset",
                  "0x80", "--length", "5"},
                 "hundred-gigabit-ethernet 1/3/9: SFF-8636 0x50 page 03h, bytes 128-132\n"
                 "00000080  4b 00 fb 00 46                                    |K...F|\n"
                 "00000085\n"},
        DumpCase{"Sff8472A2h",
                 {"hexdump", "1/3/5", "--page", "a2", "--offset", "96", "--length", "4"},
                 "ten-gigabit-ethernet 1/3/5: SFF-8472 0x51 (A2h) lower memory, bytes 96-99\n"
                 "00000060  24 80 80 84                                       |$...|\n"
                 "00000064\n"},
        DumpCase{"AcrossTheHalves",
                 {"hexdump", "1/3/5", "--device", "0x50", "--offset", "124", "--length", "8"},
                 "ten-gigabit-ethernet 1/3/5: SFF-8472 0x50 page 00h, bytes 124-131\n"
                 "0000007c  00 00 00 00 00 00 00 00                           |........|\n"
                 "00000084\n"}));

// The JSON form of the A2h read: device 81 is 0x51, page and bank are null for A2h's lower memory,
// and bytes 36, 128 are 0x24 0x80, the first two bytes of the text dump of the same place above.
TEST(HexdumpJson, NamesWhereTheBytesAre) {
  const ToolRun run =
      runTool({"hexdump", "1/3/5", "--page", "a2", "--offset", "96", "--length", "2", "--json"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(json::parse(run.out), json::parse(R"({"interface": "ten-gigabit-ethernet 1/3/5",
      "standard": "SFF-8472", "device": 81, "page": null, "bank": null, "offset": 96,
      "length": 2, "bytes": [36, 128]})"));
}

TEST(HexdumpBanks, ABankTheModuleAdvertisesAndOneItDoesNot) {
  TempDir dir;
  // --keep-going lets every console line run after a refusal; the two refused reads make the exit
  // code 1. The four reads are bank 1, the same byte with no bank, bank 2, and bank 1 on 1/3/9.
  const ToolRun run =
      runTool({"--color", "never", "console", "--keep-going"},
              "plug 1/3/11 " + bankedProfile(dir) +
                  "\npoll 2\nhexdump 1/3/11 --page 10 --bank 1 --offset 130 --length 1 --json\n"
                  "hexdump 1/3/11 --page 10 --offset 130 --length 1\n"
                  "hexdump 1/3/11 --page 10 --bank 2\nhexdump 1/3/9 --page 10 --bank 1\n");
  EXPECT_EQ(run.exit_code, 1);
  // The command's own text locates its JSON in the output; this tail matches only the first
  // hexdump line.
  const json banked = jsonAfter(run.out, "--bank 1 --offset 130 --length 1 --json");
  EXPECT_EQ(banked["bank"], 1);
  EXPECT_EQ(banked["bytes"], json::array({0x5a}));
  // With no --bank the read comes from bank 0, where byte 130 (0x82) is 0x00, not bank 1's 0x5a.
  EXPECT_NE(run.out.find("00000082  00  "), std::string::npos) << "bank 0 differs\n" << run.out;
  // Bank 2 lies past the banks 0-1 that page 01h byte 142 advertises, so the read is refused
  // before any byte is shown.
  EXPECT_NE(run.err.find("hundred-gigabit-ethernet 1/3/11: 0x50 page 10h bank 2, bytes 128-255 "
                         "not read: the module advertises banks 0-1 (page 01h byte 142)"),
            std::string::npos)
      << run.err;
  // 1/3/9 advertises no banks, so even bank 1 is refused there.
  EXPECT_NE(run.err.find("hundred-gigabit-ethernet 1/3/9: 0x50 page 10h bank 1, bytes 128-255 "
                         "not read: the module advertises no banks (page 01h byte 142)"),
            std::string::npos)
      << run.err;
}

// A refused hexdump. In the cases below, exit 1 marks a read the module cannot serve and exit 2
// marks bad arguments.
struct RefusedRead {
  const char* label;
  std::vector<std::string> args;
  int exit_code;
  std::string err; // contained
};

void PrintTo(const RefusedRead& c, std::ostream* os) {
  *os << c.label;
}

class HexdumpRefused : public ::testing::TestWithParam<RefusedRead> {};

TEST_P(HexdumpRefused, SaysWhy) {
  const ToolRun run = runTool(GetParam().args);
  EXPECT_EQ(run.exit_code, GetParam().exit_code);
  EXPECT_NE(run.err.find(GetParam().err), std::string::npos) << run.err;
  // No dump row for offset 0 may appear after a refusal.
  EXPECT_EQ(run.out.find("00000000"), std::string::npos);
}

// PastTheEnd: a page half holds 256 bytes, so from byte 250 only 256 - 250 = 6 fit and a length of
// 7 is refused.
INSTANTIATE_TEST_SUITE_P(
    Words, HexdumpRefused,
    ::testing::Values(RefusedRead{"NoPagesOnA0h",
                                  {"hexdump", "1/3/5", "--page", "3"},
                                  1,
                                  "SFF-8472 A0h has no pages (give --page a2 for the diagnostics)"},
                      RefusedRead{"A2hOnlyOnSff8472",
                                  {"hexdump", "1/3/9", "--page", "a2"},
                                  1,
                                  "only SFF-8472 modules answer at 0x51 (A2h)"},
                      RefusedRead{"PageNotHex",
                                  {"hexdump", "1/3/9", "--page", "1g"},
                                  2,
                                  "--page 1g: give a page in hex (10, 10h, 0x10), a0 or a2"},
                      RefusedRead{"PastTheEnd",
                                  {"hexdump", "1/3/9", "--offset", "250", "--length", "7"},
                                  2,
                                  "--length 7: from byte 250 at most 6 bytes fit"},
                      RefusedRead{"BankOfTheLowerHalf",
                                  {"hexdump", "1/3/9", "--bank", "1", "--length", "16"},
                                  2,
                                  "--bank applies to the upper pages"},
                      RefusedRead{"TwoAddresses",
                                  {"hexdump", "1/3/5", "--page", "a2", "--device", "0x50"},
                                  2,
                                  "--device 0x50 and --page a2 name two addresses"}));

TEST(Write, AHostControlIsWrittenAndReadBack) {
  // --yes skips the confirmation; the output gives the value read before and after the write.
  const ToolRun run = runTool({"write", "1/3/9", "--offset", "86", "0x05", "--yes"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "hundred-gigabit-ethernet 1/3/9: SFF-8636 lower byte 86: 0x00 -> 0x05\n");
}

// A write the memory maps do not allow, run on the 400ZR in 1/3/11.
struct RefusedWrite {
  const char* label;
  std::string command; // console line on the 400ZR in 1/3/11
  std::string err;     // contained
};

void PrintTo(const RefusedWrite& c, std::ostream* os) {
  *os << c.label;
}

class WriteRefused : public ::testing::TestWithParam<RefusedWrite> {};

TEST_P(WriteRefused, NamesTheRegisterAndWhy) {
  // After the refused write, the console reads lower byte 26 and page 13h byte 180, the targets of
  // the ReservedBits and Unconfirmed cases.
  const ToolRun run =
      runTool({"--color", "never", "console"},
              "plug 1/3/11 " + kZr + "\npoll 2\n" + GetParam().command +
                  "\nhexdump 1/3/11 --offset 26 --length 1\nhexdump 1/3/11 --page 13 --offset "
                  "180 --length 1\n");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("hundred-gigabit-ethernet 1/3/11: refused: " + GetParam().err),
            std::string::npos)
      << run.err;
  // " -> " appears only when a write is performed, as in the Write test above.
  EXPECT_EQ(run.out.find(" -> "), std::string::npos) << "nothing written";
}

// ReservedBits: 0x47 is bit 6 plus bits 2, 1 and 0 (0x07); the byte holds 0x40, so those low bits
// must stay 0. OneOfSeveral: two values at offset 130 cover bytes 130 and 131, and the refusal of
// 131 keeps 130 from being written too.
INSTANTIATE_TEST_SUITE_P(
    Cmis, WriteRefused,
    ::testing::Values(
        RefusedWrite{"ReadOnly", "write 1/3/11 --offset 3 0",
                     "CMIS lower byte 3 (module state) is read-only"},
        RefusedWrite{"Reserved", "write 1/3/11 --offset 35 1", "CMIS lower byte 35 is reserved"},
        RefusedWrite{"ReservedBits", "write 1/3/11 --offset 26 0x47",
                     "CMIS lower byte 26 (module global controls: bit 7 BankBroadcastEnable, 6 "
                     "LowPwrAllowRequestHW, 5 SquelchMethodSelect, 4 LowPwrRequestSW, 3 "
                     "SoftwareReset): bits 2, 1, 0 are no host control; leave them as the "
                     "byte holds them (0x40)"},
        RefusedWrite{"PageSelect", "write 1/3/11 --offset 127 0x13",
                     "CMIS lower byte 127 is the page select: the access library selects it "
                     "itself (give --page and --bank)"},
        RefusedWrite{"Thresholds", "write 1/3/11 --page 2 --offset 128 0",
                     "CMIS page 02h byte 128 (alarm and warning thresholds) is not confirmed "
                     "writable by the memory maps haltcv follows; it is left alone"},
        RefusedWrite{"Unconfirmed", "write 1/3/11 --page 13 --offset 180 1",
                     "CMIS page 13h byte 180 is no host control the memory maps haltcv follows "
                     "confirm; it is left alone"},
        RefusedWrite{"OneOfSeveral", "write 1/3/11 --page 10 --offset 130 0 0",
                     "CMIS page 10h byte 131 is no host control"}));

TEST(WriteGate, NeedsYesWithoutATerminalAndAllowWriteOnI2cDev) {
  // With no --yes and standard input that is no terminal, the tool cannot ask, so it exits 2 and
  // prints the write it would do.
  const ToolRun asked = runTool({"write", "1/3/9", "--offset", "86", "1"});
  EXPECT_EQ(asked.exit_code, 2);
  EXPECT_NE(asked.err.find("haltcv: write: write 0x01 to SFF-8636 lower byte 86 of "
                           "hundred-gigabit-ethernet 1/3/9: give --yes to do it without being "
                           "asked (standard input is no terminal to ask on)"),
            std::string::npos)
      << asked.err;
  TempDir dir;
  const std::string chassis =
      dir.write("hw.yaml", onePortChassis("ten-gigabit-ethernet", "bus: /dev/null")).string();
  // On i2c-dev, --yes is not enough: --allow-write is asked for, with exit 2 rather than the exit
  // 1 an unusable bus such as /dev/null gives.
  const ToolRun hardware = runTool(
      {"--bus", "i2c-dev", "-c", chassis, "write", "1/1/1", "--offset", "110", "0x40", "--yes"});
  EXPECT_EQ(hardware.exit_code, 2);
  EXPECT_NE(hardware.err.find("haltcv: write: write writes to the module: give --allow-write"),
            std::string::npos)
      << hardware.err;
  const ToolRun module =
      runTool({"--bus", "i2c-dev", "-c", chassis, "module", "reset", "1/1/1", "--yes"});
  EXPECT_EQ(module.exit_code, 2);
}

// The console lines of one module control after the 400ZR was configured:
// the port settles IDLE, then the control and the polls after it.
ToolRun configuredZr(const std::string& control) {
  // Plugs the 400ZR, configures it with dwdm and polls 12 times so the state machine settles at
  // IDLE before the control line runs.
  return runTool({"--color", "never", "console"},
                 "plug 1/3/11 " + kZr + "\npoll 2\ndwdm 1/3/11 100 10 -10\npoll 12\n" + control +
                     "\n");
}

TEST(ModuleControl, CmisLowPowerOnIsSeenAndTheLibraryTakesTheModuleBack) {
  const ToolRun run = configuredZr("module low-power on 1/3/11");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // Only output after the echoed control is checked; if the echo were missing, substr would throw
  // std::out_of_range and fail the test.
  const std::string after = run.out.substr(run.out.find("haltcv> module low-power on"));
  EXPECT_NE(after.find("hundred-gigabit-ethernet 1/3/11: before low-power on: state machine "
                       "IDLE, module ModuleReady, lower byte 26 0x40\n"),
            std::string::npos)
      << after;
  // 0x40 -> 0x50 sets bit 4 (0x10), which the ReservedBits message names LowPwrRequestSW.
  EXPECT_NE(after.find("hundred-gigabit-ethernet 1/3/11: low-power on: CMIS lower byte 26 0x40 "
                       "-> 0x50\n"),
            std::string::npos)
      << after;
  // The module powers down as asked; the library takes that for a reset,
  // opens it again, which releases the software's request, and applies
  // the stored configuration.
  EXPECT_NE(after.find("state machine IDLE, module ModuleLowPwr, lower byte 26 0x50"),
            std::string::npos)
      << after;
  EXPECT_NE(after.find("state RELEASE_LOW_POWER -> IDLE"), std::string::npos) << after;
  EXPECT_NE(after.find("hundred-gigabit-ethernet 1/3/11: after low-power on: state machine "
                       "IDLE, module ModuleReady, lower byte 26 0x40\n"),
            std::string::npos)
      << after;
}

TEST(ModuleControl, CmisResetAndTheConfigurationAppliedAgain) {
  const ToolRun run = configuredZr("module reset 1/3/11");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::string after = run.out.substr(run.out.find("haltcv> module reset"));
  // 0x40 -> 0x48 sets bit 3 (0x08), SoftwareReset; the module drops to ModuleLowPwr, the state
  // machine passes through SET_DWDM_CONFIG again, and the byte is back at 0x40 afterwards.
  EXPECT_NE(after.find("reset: CMIS lower byte 26 0x40 -> 0x48\n"), std::string::npos) << after;
  EXPECT_NE(after.find("module ModuleReady -> ModuleLowPwr"), std::string::npos) << after;
  EXPECT_NE(after.find("-> SET_DWDM_CONFIG"), std::string::npos) << after;
  EXPECT_NE(after.find("after reset: state machine IDLE, module ModuleReady, lower byte 26 "
                       "0x40\n"),
            std::string::npos)
      << after;
}

TEST(ModuleControl, LowPowerOffIsRefusedWhileTheLibraryHoldsTheDwdmModule) {
  TempDir dir;
  // A single tool run with no polls finds the library still at SET_DWDM_CONFIG, so low-power off
  // is refused with exit 1 and nothing on standard output.
  const ToolRun run =
      runTool({"-c", zrChassis(dir), "module", "low-power", "off", "1/1/1", "--yes"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "haltcv: hundred-gigabit-ethernet 1/1/1: low-power off refused: the library "
                     "holds this DWDM module in low power until it has written its "
                     "configuration (state machine at SET_DWDM_CONFIG)\n");
  EXPECT_EQ(run.out, "");
}

struct Sff8636Case {
  const char* label;
  std::vector<std::string> args;
  int exit_code;
  // Whether the text is looked for in standard output or in standard error depends on the exit
  // code.
  std::string text; // contained in standard output, or error when it failed
};

void PrintTo(const Sff8636Case& c, std::ostream* os) {
  *os << c.label;
}

class Sff8636Control : public ::testing::TestWithParam<Sff8636Case> {};

TEST_P(Sff8636Control, ThroughByte93) {
  const ToolRun run = runTool(GetParam().args);
  EXPECT_EQ(run.exit_code, GetParam().exit_code) << run.err;
  EXPECT_NE((run.exit_code == 0 ? run.out : run.err).find(GetParam().text), std::string::npos)
      << run.out << run.err;
}

// Byte 93 goes 0x00 -> 0x03 for low-power on, and low-power off writes 0x00 over 0x00. A reset is
// refused with exit 1, SFF-8472 has neither control, and a missing on/off is a usage error with
// exit 2.
INSTANTIATE_TEST_SUITE_P(
    Qsfp28, Sff8636Control,
    ::testing::Values(
        Sff8636Case{"LowPowerOn",
                    {"module", "low-power", "on", "1/3/9", "--yes"},
                    0,
                    "hundred-gigabit-ethernet 1/3/9: before low-power on: state machine IDLE, "
                    "lower byte 93 0x00\n"
                    "hundred-gigabit-ethernet 1/3/9: low-power on: SFF-8636 lower byte 93 0x00 "
                    "-> 0x03\n"},
        Sff8636Case{"LowPowerOffLeavesItToLpMode",
                    {"module", "low-power", "off", "1/3/9", "--yes"},
                    0,
                    "low-power off: SFF-8636 lower byte 93 0x00 -> 0x00\n"},
        Sff8636Case{"NoSoftwareReset",
                    {"module", "reset", "1/3/9", "--yes"},
                    1,
                    "haltcv: hundred-gigabit-ethernet 1/3/9: SFF-8636 has no software reset in "
                    "the memory maps haltcv follows; the module is left alone\n"},
        Sff8636Case{"Sff8472HasNone",
                    {"module", "low-power", "on", "1/3/5", "--yes"},
                    1,
                    "SFF-8472 modules have no module reset or low-power register"},
        Sff8636Case{"OnOrOff",
                    {"module", "low-power", "1/3/9"},
                    2,
                    "low-power takes on or off, then the INTERFACE"}));

} // namespace
} // namespace haltcv::test
