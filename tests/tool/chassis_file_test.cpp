// Chassis description files: a sound file is taken, and each fault is refused
// with the file, the line and what is wrong, before anything runs.
#include <gtest/gtest.h>

#include <sstream>

#include "tool_runner.h"

namespace haltcv::test {
namespace {

// A sound description; each case below changes some of its lines.
const std::vector<std::string> kSound = {
    /* 1 */ "chassis: 1",
    /* 2 */ "cards:",
    /* 3 */ "  - slot: 3",
    /* 4 */ "    ports:",
    /* 5 */ "      - {number: 1, type: gpon}",
    /* 6 */ "      - {number: 2, type: ten-gigabit-ethernet}",
    /* 7 */ "      - {number: 3, type: gigabit-ethernet, medium: electrical}",
    /* 8 */ "    device-map:",
    /* 9 */
    "      - {port: 1, control-device: cpld, index: 0, i2c-device: i2c-1, sff-index: 1, "
    "module: gpon-olt-class-c-plus-sfp}",
    /* 10 */ "      - {port: 2, control-device: cpld, index: 1, i2c-device: i2c-2, sff-index: 2}",
};

std::string row10(const std::string& inside) {
  return "      - {" + inside + "}";
}

struct Fault {
  // Becomes the test name and the printed parameter, so each must be unique and made only of
  // letters and digits.
  const char* name;
  int line;                // first line replaced (1-based)
  int count;               // lines replaced
  std::string replacement; // may span lines; empty removes them
  std::string message;     // what the tool must say
};

// googletest finds this printer by argument-dependent lookup and shows a failing case by its name
// instead of the struct's bytes.
void PrintTo(const Fault& fault, std::ostream* os) {
  *os << fault.name;
}

std::string withFault(const Fault& fault) {
  std::ostringstream text;
  for (int i = 1; i <= static_cast<int>(kSound.size()); ++i) {
    if (i == fault.line && !fault.replacement.empty())
      text << fault.replacement << "\n";
    if (i < fault.line || i >= fault.line + fault.count)
      text << kSound[static_cast<std::size_t>(i - 1)] << "\n";
  }
  return text.str();
}

// Row 10 without its sff-index, so each case adds its own sff-index and extra keys.
const std::string kRow2 = "port: 2, control-device: cpld, index: 1, i2c-device: i2c-2";

const Fault kFaults[] = {
    {"UnknownPortType", 6, 1, "      - {number: 2, type: tengig}",
     "chassis.yaml:6: unknown port type 'tengig'"},
    {"DuplicateSffIndex", 10, 1, row10(kRow2 + ", sff-index: 1"),
     "chassis.yaml:10: duplicate SFF index 1 in slot 3 (first at line 9)"},
    {"MissingProfile", 10, 1, row10(kRow2 + ", sff-index: 2, module: no-such-module"),
     "chassis.yaml:10: module 'no-such-module'"},
    {"RowMatchesNoPort", 10, 1,
     row10("port: 9, control-device: cpld, index: 1, i2c-device: i2c-2, sff-index: 2"),
     "chassis.yaml:10: device-map row for port 9 matches no port of the card in slot 3"},
    {"RowTypeDisagreesWithItsPort", 10, 1, row10(kRow2 + ", sff-index: 2, type: xgspon"),
     "chassis.yaml:10: device-map row for port 2 says 'xgspon' but the port is "
     "'ten-gigabit-ethernet'"},
    {"YamlSyntax", 6, 1, "      - {number: 2, type: gpon]", "chassis.yaml:6: illegal flow end"},
    {"SlotNotANumber", 3, 1, "  - slot: three",
     "chassis.yaml:3: 'slot' must be an integer from 0 to 255, not 'three'"},
    {"FlagNotABoolean", 3, 1, "  - slot: 3\n    mpu: maybe",
     "chassis.yaml:4: 'mpu' must be true or false, not 'maybe'"},
    {"DeviceMapNotAList", 8, 3, "    device-map: 7", "chassis.yaml:8: 'device-map' must be a list"},
    {"PortNotAMapping", 5, 1, "      - gpon", "chassis.yaml:5: a port must be a mapping"},
    {"MisspeltKey", 10, 1, row10(kRow2 + ", sff_index: 2"),
     "chassis.yaml:10: unknown key 'sff_index' in a device-map row"},
    {"MissingKey", 10, 1, row10("port: 2, index: 1, i2c-device: i2c-2, sff-index: 2"),
     "chassis.yaml:10: a device-map row has no 'control-device'"},
    {"DuplicatePortNumber", 6, 1, "      - {number: 1, type: ten-gigabit-ethernet}",
     "chassis.yaml:6: duplicate port number 1 on the card in slot 3"},
    {"OpticalPortWithoutRow", 10, 1, "",
     "chassis.yaml:6: port 2 (ten-gigabit-ethernet) has no device-map row"},
    {"RowForAnElectricalPort", 10, 1,
     row10(kRow2 + ", sff-index: 2") + "\n" +
         row10("port: 3, control-device: cpld, index: 2, i2c-device: i2c-3, sff-index: 3"),
     "chassis.yaml:11: device-map row for port 3 names an electrical port"},
    {"SameCageTwice", 10, 1,
     row10("port: 2, control-device: cpld, index: 0, i2c-device: i2c-2, sff-index: 2"),
     "chassis.yaml:10: cage cpld#0 is already used at line 9"},
    {"SameBusTwice", 10, 1,
     row10("port: 2, control-device: cpld, index: 1, i2c-device: i2c-1, sff-index: 2"),
     "chassis.yaml:10: i2c device /dev/i2c-1 is already used at line 9"},
    {"LocalSlotWithoutCard", 1, 1, "chassis: 1\nlocal-slot: 4",
     "chassis.yaml:2: local-slot 4 holds no card"},
    {"ChassisIndexTooLarge", 1, 1, "chassis: 300",
     "chassis.yaml:1: 'chassis' must be an integer from 0 to 255, not '300'"},
    {"MuxAddressOutOfRange", 10, 1,
     row10(kRow2 + ", sff-index: 2, mux: {address: 0x99, channel: 1}"),
     "chassis.yaml:10: 'address' must be an integer from 0 to 119, not '0x99'"},
    {"MuxChannelOutOfRange", 10, 1,
     row10(kRow2 + ", sff-index: 2, mux: {address: 0x70, channel: 8}"),
     "chassis.yaml:10: 'channel' must be an integer from 0 to 7, not '8'"},
    {"EepromAndBus", 10, 1,
     row10(kRow2 + ", sff-index: 2, eeprom: /sys/bus/i2c/devices/2-0050/eeprom, bus: /dev/i2c-2"),
     "chassis.yaml:10: a cage reached through 'eeprom' has no 'bus'"},
    {"EepromAndMux", 10, 1,
     row10(kRow2 + ", sff-index: 2, eeprom: eeprom, mux: {address: 0x70, channel: 1}"),
     "chassis.yaml:10: a cage reached through 'eeprom' has no 'mux'"},
    {"EepromLayoutWithoutEeprom", 10, 1, row10(kRow2 + ", sff-index: 2, eeprom-layout: sfp"),
     "chassis.yaml:10: 'eeprom-layout' needs 'eeprom'"},
    {"UnknownEepromLayout", 10, 1,
     row10(kRow2 + ", sff-index: 2, eeprom: eeprom, eeprom-layout: cmis"),
     "chassis.yaml:10: unknown eeprom-layout 'cmis' (qsfp or sfp)"},
    {"SlotTakenTwice", 10, 1, row10(kRow2 + ", sff-index: 2") + "\n  - {slot: 3}",
     "chassis.yaml:11: slot 3 already holds the card at line 3"},
    {"SignalWithoutLevel", 10, 1,
     row10(kRow2 + ", sff-index: 2, presence: {file: /sys/cpld/port2_present}"),
     "chassis.yaml:10: 'presence' has no 'active'"},
    {"SignalLevelMisspelt", 10, 1,
     row10(kRow2 + ", sff-index: 2, low-power: {file: /sys/cpld/lpmode2, active: hi}"),
     "chassis.yaml:10: 'active' must be high or low, not 'hi'"},
    {"SignalFileAndChip", 10, 1,
     row10(kRow2 + ", sff-index: 2, reset: {file: /sys/r, gpiochip: /dev/gpiochip0, line: 1, "
                   "active: low}"),
     "chassis.yaml:10: 'reset' takes 'file' or 'gpiochip', not both"},
    {"SignalWithNeither", 10, 1, row10(kRow2 + ", sff-index: 2, tx-disable: {active: high}"),
     "chassis.yaml:10: 'tx-disable' needs 'file' (a sysfs attribute) or 'gpiochip' and 'line'"},
    {"GpioWithoutLine", 10, 1,
     row10(kRow2 + ", sff-index: 2, tx-fault: {gpiochip: /dev/gpiochip1, active: high}"),
     "chassis.yaml:10: 'tx-fault' has no 'line'"},
    {"LineWithAFile", 10, 1,
     row10(kRow2 + ", sff-index: 2, rx-los: {file: /sys/los2, line: 3, active: high}"),
     "chassis.yaml:10: 'rx-los': 'line' goes with 'gpiochip'"},
    {"SignalPathNotAbsolute", 10, 1,
     row10(kRow2 + ", sff-index: 2, presence: {file: port2_present, active: low}"),
     "chassis.yaml:10: 'presence': 'port2_present' must be an absolute path"},
    {"SignalKeyMisspelt", 10, 1,
     row10(kRow2 + ", sff-index: 2, presence: {file: /sys/p, active: low, invert: true}"),
     "chassis.yaml:10: unknown key 'invert' in 'presence'"},
    {"NoCards", 2, 9, "cards: []", "chassis.yaml:2: the chassis has no cards"},
    {"Empty", 1, 10, "", "chassis.yaml:1: a chassis description is a mapping"},
};

class ChassisFaults : public testing::TestWithParam<Fault> {};

// The tool runs in the temporary folder, so the relative name chassis.yaml is found. Empty output
// shows the file was refused before any command ran.
TEST_P(ChassisFaults, AreRefusedNamingFileLineAndFault) {
  const TempDir dir;
  dir.write("chassis.yaml", withFault(GetParam()));
  const ToolRun run = runTool({"--chassis", "chassis.yaml", "show", "inventory"}, {}, dir.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("haltcv: " + GetParam().message), std::string::npos)
      << "file:\n"
      << withFault(GetParam()) << "said: " << run.err;
}

// Names each instantiated case after its Fault name instead of an index.
INSTANTIATE_TEST_SUITE_P(Each, ChassisFaults, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<Fault>& info) {
                           return std::string(info.param.name);
                         });

TEST(ChassisFile, SoundFileIsListedCageByCage) {
  const TempDir dir;
  dir.write("chassis.yaml", withFault({"", 0, 0, "", ""}));
  const ToolRun run = runTool({"--chassis", "chassis.yaml", "chassis"}, {}, dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // Two cages, because port 3 is electrical and has no row.
  EXPECT_NE(run.out.find("chassis 1, 1 card, 2 cages, local slot 3"), std::string::npos);
  EXPECT_NE(run.out.find("gpon 1/3/1"), std::string::npos);
  EXPECT_NE(run.out.find("ten-gigabit-ethernet 1/3/2"), std::string::npos);
  // The electrical port has no cage.
  EXPECT_EQ(run.out.find("gigabit-ethernet 1/3/3"), std::string::npos);
}

// Row 10 names a module that does not exist. With the i2c-dev bus it must not be looked up, so the
// command reaches its bus check.
TEST(ChassisFile, ModulesAreNotLookedUpForHardware) {
  const TempDir dir;
  dir.write("chassis.yaml",
            withFault({"", 10, 1, row10(kRow2 + ", sff-index: 2, module: no-such-module"), ""}));
  const ToolRun run =
      runTool({"--bus", "i2c-dev", "--chassis", "chassis.yaml", "chassis"}, {}, dir.path());
  // The only faults are the buses, which this machine does not have.
  EXPECT_EQ(run.err.find("no-such-module"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("Bus check"), std::string::npos) << run.out;
}

TEST(ChassisFile, EepromCagesSayTheirLayoutAndAreChecked) {
  const TempDir dir;
  // 512 zero bytes stand for the eeprom file a driver offers; "gone" is never made.
  dir.write("sfp-eeprom", std::string(512, '\0'));
  dir.write(
      "chassis.yaml",
      withFault({"", 9, 2,
                 row10("port: 1, control-device: cpld, index: 0, i2c-device: i2c-1, "
                       "sff-index: 1, eeprom: sfp-eeprom") +
                     "\n" + row10(kRow2 + ", sff-index: 2, eeprom: gone, eeprom-layout: qsfp"),
                 ""}));
  const ToolRun run =
      runTool({"--bus", "i2c-dev", "--chassis", "chassis.yaml", "chassis"}, {}, dir.path());
  // The missing eeprom file alone makes the command fail.
  EXPECT_EQ(run.exit_code, 1);
  // Returns the output line that begins at the interface name, or empty when it is absent. When no
  // newline follows, npos minus the start still takes the rest of the output.
  const auto line = [&](const std::string& interface) {
    const auto at = run.out.find(interface);
    return at == std::string::npos ? std::string()
                                   : run.out.substr(at, run.out.find('\n', at) - at);
  };
  // The gpon port's layout comes from its type; the other's is given.
  const std::string gpon = line("gpon 1/3/1");
  EXPECT_NE(gpon.find("sfp-eeprom"), std::string::npos) << run.out;
  EXPECT_NE(gpon.find(" ok "), std::string::npos) << gpon;
  EXPECT_NE(gpon.find("optoe-sfp"), std::string::npos) << gpon;
  const std::string ten_gig = line("ten-gigabit-ethernet 1/3/2");
  EXPECT_NE(ten_gig.find("does not exist"), std::string::npos) << ten_gig;
  EXPECT_EQ(ten_gig.find("optoe"), std::string::npos) << ten_gig;
  EXPECT_NE(run.out.find("Access"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("haltcv: error: eeprom file gone does not exist: is the optoe driver "
                         "bound"),
            std::string::npos)
      << run.err;
}

// Card 1 is an mpu and card 4 is line card 2. The expected names show the interface numbered by
// the line-card value instead of the slot, and the cage and bus names prefixed with lc1.
TEST(ChassisFile, MpuNamesSlotsAndDevicesAsTheLibraryDoes) {
  const TempDir dir;
  dir.write("mpu.yaml", R"(chassis: 1
cards:
  - {slot: 1, mpu: true}
  - slot: 4
    line-card: 2
    ports: [{number: 1, type: xgspon}]
    device-map:
      - {port: 1, control-device: cpld, index: 0, i2c-device: i2c-7, sff-index: 1}
)");
  const ToolRun run = runTool({"--chassis", "mpu.yaml", "chassis"}, {}, dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("local slot 1"), std::string::npos);
  EXPECT_NE(run.out.find("xgspon 1/2/1"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("lc1/lc1-cpld#0"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("/dev/lc1/i2c-7"), std::string::npos) << run.out;
}

// A chassis path that does not exist is named in the error, and the command exits with 1.
TEST(ChassisFile, UnreadableFileIsNamed) {
  const TempDir dir;
  const ToolRun run = runTool({"--chassis", "nowhere.yaml", "show", "status"}, {}, dir.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("nowhere.yaml: cannot read the file"), std::string::npos) << run.err;
}

} // namespace
} // namespace haltcv::test
