// `haltcv console` driven through standard input, as a script would drive it.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "tool_runner.h"

namespace haltcv::test {
namespace {

// Scans from index `from` and returns the first event whose subject equals `subject` exactly and
// whose text contains `text`, or nullptr when none does (including when `from` is at or past the
// end). The pointer points into `events`, so callers can compare two results, or take `result -
// &events.front()`, to learn which came first.
const EventLine* find(const std::vector<EventLine>& events, const std::string& subject,
                      const std::string& text, std::size_t from = 0) {
  // Starting at `from` lets a caller search only at or after an earlier match, so the order
  // between two events is checked and not just their presence.
  for (std::size_t i = from; i < events.size(); ++i) {
    if (events[i].subject == subject && events[i].text.find(text) != std::string::npos)
      return &events[i];
  }
  return nullptr;
}

// The JSON a `show ... --json` command printed: from the line after its echo
// to the closing brace at the start of a line.
nlohmann::json shownJson(const std::string& out, const std::string& command) {
  // Searching from the echoed prompt line means a brace printed by an earlier command's JSON can't
  // be taken for this command's output, so the text must match the script line exactly.
  const auto echo = out.find("haltcv> " + command + "\n");
  // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
  // returning void.
  EXPECT_NE(echo, std::string::npos) << command;
  const auto start = out.find('{', echo);
  // `end` lands on the newline before the closing brace, so `end + 2 - start` takes everything up
  // to and including that brace: with start 10 and end 50, 42 characters are taken, and the last,
  // at index 51, is the `}`.
  const auto end = out.find("\n}\n", start);
  return nlohmann::json::parse(out.substr(start, end + 2 - start));
}

// Each hardware change is followed by a poll because the events checked below come from polls; the
// port named in quotes on the swap line is the long form of 1/3/5.
TEST(Console, ScriptPlugsSwapsAndShows) {
  const ToolRun run = runTool({"console"}, R"(# comments and blank lines are skipped

plug 1/3/2 gpon-olt-class-c-plus-sfp
poll
swap "ten-gigabit-ethernet 1/3/5" 1000base-lx-sfp
poll
show inventory 1/3/5 --json
unplug 1/3/9
poll
show status 1/3/9 --json
quit
)");
  // Asserted rather than expected, since everything below parses output that a failed run would
  // not have.
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const auto events = eventLines(run.out);
  EXPECT_NE(find(events, "gpon 1/3/2", "module inserted: SFP/SFP+/SFP28 HALTCV ACCESS"), nullptr);
  // The removal event's position is the point from which the replacement module's part number must
  // be found, so an insertion reported before the removal would not count.
  const EventLine* removed = find(events, "ten-gigabit-ethernet 1/3/5", "module removed");
  ASSERT_NE(removed, nullptr);
  EXPECT_NE(find(events, "ten-gigabit-ethernet 1/3/5", "HT-SFP-1G-LX",
                 static_cast<std::size_t>(removed - &events.front())),
            nullptr);

  // Found by its echoed command, so this string has to match the script line character for
  // character.
  const auto inventory = shownJson(run.out, "show inventory 1/3/5 --json");
  ASSERT_EQ(inventory["ports"].size(), 1u);
  EXPECT_EQ(inventory["ports"][0]["vendor_part_number"], "HT-SFP-1G-LX");
  const auto status = shownJson(run.out, "show status 1/3/9 --json");
  EXPECT_EQ(status["ports"][0]["presence"], "absent");
}

// A dump plugged in is a module just powered: the 400ZR+ image was captured
// in low power with every data path held in DPDeinit; plugged, the console
// says which controls it set back, and the module comes up.
TEST(Console, APluggedDumpIsAModuleJustPowered) {
  // HALTCV_EEPROM_DIR comes from the build, not from this file.
  const std::string image = std::string(HALTCV_EEPROM_DIR) + "/acacia_dp04qsdd_e30_440_400zrp.hex";
  // It advertises up to a minute for ModulePwrUp and another for DPInit.
  const ToolRun run =
      runTool({"--interval", "5s", "console"}, "dwdm 1/3/11 100 0 -3\nplug 1/3/11 " + image +
                                                   "\npoll 40\nshow status 1/3/11 --json\n"
                                                   "show tunable 1/3/11 --json\n"
                                                   "plug 1/3/2 gpon-olt-class-c-plus-sfp\n");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto events = eventLines(run.out);
  const EventLine* plugged =
      find(events, "hundred-gigabit-ethernet 1/3/11", "acacia_dp04qsdd_e30_440_400zrp plugged in");
  const EventLine* reset = find(events, "hundred-gigabit-ethernet 1/3/11",
                                "reset to power-on defaults: lower bytes 26, 36, 127, page 10h "
                                "bytes 128, 130, 139, 156, 157, 158, 159");
  ASSERT_NE(plugged, nullptr) << run.out;
  ASSERT_NE(reset, nullptr) << run.out;
  // Both pointers point into the same vector, so `plugged + 1` means the reset message is the very
  // next event after the plug.
  EXPECT_EQ(reset, plugged + 1);
  EXPECT_EQ(find(events, "gpon 1/3/2", "reset to power-on defaults"), nullptr)
      << "a profile is a module just powered already";
  const auto status = shownJson(run.out, "show status 1/3/11 --json");
  EXPECT_EQ(status["ports"][0]["state_machine"], "IDLE") << status.dump();
  const auto tunable = shownJson(run.out, "show tunable 1/3/11 --json");
  // Every lane must be activated; an empty `lanes` array makes this loop do nothing.
  for (const auto& lane : tunable["ports"][0]["lanes"])
    EXPECT_EQ(lane["data_path_state"], "DPActivated") << lane.dump();
}

// The dwdm command comes before the plug, so the configuration is held until a module is there to
// receive it.
TEST(Console, DwdmConfigurationWaitsForItsModule) {
  const ToolRun run = runTool({"console"}, R"(dwdm 1/3/11 50 -4 -3.5
plug 1/3/11 100g-dwdm-tunable-qsfp-dd
poll 10
show status 1/3/11 --json
)");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto events = eventLines(run.out);
  const EventLine* sent =
      find(events, "hundred-gigabit-ethernet 1/3/11", "DWDM configuration sent");
  const EventLine* idle =
      find(events, "hundred-gigabit-ethernet 1/3/11", "state RELEASE_LOW_POWER -> IDLE");
  ASSERT_NE(sent, nullptr);
  ASSERT_NE(idle, nullptr);
  // Pointer order within one vector is event order: the configuration must go out before the
  // module reaches IDLE.
  EXPECT_LT(sent, idle);
  const auto status = shownJson(run.out, "show status 1/3/11 --json");
  const auto& port = status["ports"][0];
  EXPECT_EQ(port["state_machine"], "IDLE");
  // These values are the ones given on the script's dwdm line: grid 50, channel -4, tx power -3.5.
  EXPECT_EQ(port["dwdm"]["grid_ghz"], 50);
  EXPECT_EQ(port["dwdm"]["channel"], -4);
  EXPECT_EQ(port["dwdm"]["tx_power_dbm"], -3.5);
}

TEST(Console, CardsComeAndGo) {
  // The status shown while the card is out reads "card-out", not "absent"; the poll after
  // reinsertion lets the modules be seen again.
  const ToolRun run = runTool({"console"}, R"(remove card 3
show status 1/3/1 --json
insert card 3
poll
)");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto status = shownJson(run.out, "show status 1/3/1 --json");
  EXPECT_EQ(status["ports"][0]["presence"], "card-out");
  const auto events = eventLines(run.out);
  // Card events have no port, so they are looked up with an empty subject.
  const EventLine* removed = find(events, "", "card in slot 3 removed");
  ASSERT_NE(removed, nullptr);
  EXPECT_NE(find(events, "gpon 1/3/1", "module inserted",
                 static_cast<std::size_t>(removed - &events.front())),
            nullptr);
}

// The first run's second `time` comes after `quit`, so exactly one clock line may appear; the
// second run has no quit and must still end with status 0 when input runs out.
TEST(Console, QuitEndsTheScriptAndEndOfInputToo) {
  const ToolRun quit = runTool({"console"}, "time\nquit\ntime\n");
  EXPECT_EQ(quit.exit_code, 0);
  const auto said = lines(quit.out);
  EXPECT_EQ(std::count_if(said.begin(), said.end(),
                          [](const std::string& l) {
                            return l.find("on the simulator clock") != std::string::npos;
                          }),
            1);
  EXPECT_EQ(runTool({"console"}, "time\n").exit_code, 0);
}

// With --keep-going each faulty command is reported with its line and the
// console carries on with the next; the run still failed.
struct BadCommand {
  // One script line, fed to the console as it stands.
  const char* command;
  // Part of the error line this command must produce.
  const char* message;
};

TEST(Console, ErrorsAreReportedAndTheConsoleGoesOn) {
  // Order matters: the i-th error line is matched to the i-th case and must carry line number i +
  // 1.
  const std::vector<BadCommand> cases = {
      {"explode", "unknown command 'explode'"},
      {"plug 1/3/1 10gbase-lr-sfp-plus", "plug: gpon 1/3/1 already holds"},
      {"plug 1/3/2 no-such-module", "plug: "},
      {"plug 1/3/42 10gbase-lr-sfp-plus", "no port '1/3/42'"},
      {"unplug 1/3/2", "unplug: gpon 1/3/2 is already empty"},
      {"swap 1/3/2 10gbase-lr-sfp-plus", "swap: gpon 1/3/2 is empty: nothing to swap"},
      {"txdis 1/3/5 maybe", "txdis: on/off must be on or off, not 'maybe'"},
      {"dwdm 1/3/11 75 1 0", "dwdm: grid must be 50 or 100 (GHz), not 75"},
      {"dwdm 1/3/11 100 one 0", "dwdm: channel must be a number, not 'one'"},
      {"fault 1/3/9 smoke", "fault: unknown fault 'smoke'"},
      {"fault 1/3/9 rx-los on 5", "fault: lane must be 1 to 4, not '5'"},
      {"fault 1/3/2 unresponsive on", "fault: no module in gpon 1/3/2"},
      {"set 1/3/1 humidity 3", "set: unknown quantity 'humidity'"},
      {"poll many", "poll: poll count must be a whole number"},
      {"wait later", "wait: duration must be a duration"},
      {"show everything", "show: unknown view 'everything'"},
      {"insert card 3", "the card in slot 3 is already inserted"},
      {"remove card 7", "remove: no card in slot '7'"},
      {"plug \"1/3/2 gpon", "unterminated \" quote"},
      {"quit now", "quit: unexpected 'now'"},
  };
  std::string script;
  for (const auto& c : cases)
    script += std::string(c.command) + "\n";
  // A last good command proves the console is still running after the final faulty one.
  script += "time\n";

  const ToolRun run = runTool({"console", "--keep-going"}, script);
  // Going on past errors does not make the run succeed.
  EXPECT_EQ(run.exit_code, 1);
  const auto errors = lines(run.err);
  // Exactly one error line per case, so no command may report twice or pass silently.
  ASSERT_EQ(errors.size(), cases.size()) << run.err;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // `rfind(prefix, 0) == 0` is a starts-with check; the script has no comment or blank lines, so
    // case i is script line i + 1.
    EXPECT_EQ(errors[i].rfind(std::to_string(i + 1) + ": error: ", 0), 0u) << errors[i];
    EXPECT_NE(errors[i].find(cases[i].message), std::string::npos)
        << cases[i].command << " said: " << errors[i];
  }
  EXPECT_NE(run.out.find("on the simulator clock"), std::string::npos);
}

TEST(Console, SimulatorCommandsNeedTheSimulator) {
  const TempDir dir;
  // The chassis file points its bus at a path that does not exist, so the session runs on i2c-dev
  // with no working bus.
  dir.write("hw.yaml", onePortChassis("ten-gigabit-ethernet", "bus: /nonexistent/i2c-1"));
  const ToolRun run =
      runTool({"--bus", "i2c-dev", "--chassis", "hw.yaml", "--interval", "1ms", "console"},
              "plug 1/1/1 10gbase-lr-sfp-plus\nshow status --json\n", dir.path());
  // The console runs on, though its bus is missing (an error of the run).
  EXPECT_EQ(run.exit_code, 1) << run.err;
  // The plug is refused because the session is not on the simulator, not because the bus is
  // missing.
  EXPECT_NE(run.err.find("error: plug: only the simulator has modules to handle; this session "
                         "runs on i2c-dev"),
            std::string::npos)
      << run.err;
}

} // namespace
} // namespace haltcv::test
