// `haltcv demo`: the built-in scenario on the built-in chassis, and scenarios
// of the user's own.
#include <gtest/gtest.h>

#include <algorithm>

#include "tool_runner.h"

namespace haltcv::test {
namespace {

struct Expected {
  // The kind of event, compared exactly.
  const char* kind;
  const char* subject; // "" for events without a port
  const char* text;    // part of the event's text
};

// Each expected event must appear after the one before it.
void expectInOrder(const std::vector<EventLine>& events, const std::vector<Expected>& expected) {
  // Index of the first event still open to matching.
  std::size_t from = 0;
  for (const Expected& e : expected) {
    // Searching from `from` ensures each expectation is met by an event after the previous match.
    const auto it = std::find_if(events.begin() + static_cast<long>(from), events.end(),
                                 [&](const EventLine& line) {
                                   return line.kind == e.kind && line.subject == e.subject &&
                                          line.text.find(e.text) != std::string::npos;
                                 });
    // A failed ASSERT here returns only from this helper, and later expectations in the list are
    // skipped.
    ASSERT_NE(it, events.end()) << "no " << e.kind << " event '" << e.subject << ": " << e.text
                                << "' after event " << from;
    // Moving past the match means two identical expectations need two separate events.
    from = static_cast<std::size_t>(it - events.begin()) + 1;
  }
}

// Returns the first event whose subject matches exactly and whose text contains `text`, or
// nullptr; there is no start index, unlike the console test's version.
const EventLine* find(const std::vector<EventLine>& events, const std::string& subject,
                      const std::string& text) {
  for (const EventLine& e : events) {
    if (e.subject == subject && e.text.find(text) != std::string::npos)
      return &e;
  }
  return nullptr;
}

// Runs the built-in demo once for the whole suite and shares the result among its tests, which
// only read it.
class BuiltInDemo : public testing::Test {
protected:
  // Created on the heap in suite setup and deleted in suite teardown; tests reach it through the
  // static pointer.
  static void SetUpTestSuite() { run_ = new ToolRun(runTool({"demo"})); }
  static void TearDownTestSuite() {
    delete run_;
    run_ = nullptr;
  }
  static ToolRun* run_;
};

ToolRun* BuiltInDemo::run_ = nullptr;

TEST_F(BuiltInDemo, RunsWithoutFilesAndEndsWell) {
  EXPECT_EQ(run_->exit_code, 0) << run_->err;
  EXPECT_EQ(run_->err, "");
}

TEST_F(BuiltInDemo, ShowsTheStoryInOrder) {
  // The expected events need not be adjacent, only in this order, with others allowed between
  // them.
  const auto events = eventLines(run_->out);
  expectInOrder(
      events,
      {
          {"do", "", "card in slot 3 inserted"},
          // The DWDM configuration goes out while the cage is still empty.
          {"do", "hundred-gigabit-ethernet 1/3/11",
           "DWDM configuration sent: 100 GHz grid, "
           "channel 12"},
          {"status", "hundred-gigabit-ethernet 1/3/11", "cage empty"},
          {"do", "ten-gigabit-ethernet 1/3/6", "plugged in"},
          {"status", "ten-gigabit-ethernet 1/3/6",
           "module inserted: SFP/SFP+/SFP28 HALTCV OPTICS "
           "HT-SFPP-10G-LR"},
          {"status", "hundred-gigabit-ethernet 1/3/11", "module inserted: QSFP-DD"},
          {"state", "hundred-gigabit-ethernet 1/3/11", "APPLY_LOW_POWER -> RELEASE_LOW_POWER"},
          // A swap between two polls: the removal first, then the new module.
          {"status", "ten-gigabit-ethernet 1/3/5", "module removed"},
          {"status", "ten-gigabit-ethernet 1/3/5",
           "module inserted: SFP/SFP+/SFP28 HALTCV OPTICS "
           "HT-SFP-1G-LX"},
          {"do", "ten-gigabit-ethernet 1/3/7", "transmitter disabled"},
          {"do", "ten-gigabit-ethernet 1/3/7", "transmitter enabled"},
          {"do", "hundred-gigabit-ethernet 1/3/10", "plugged in"},
          {"hal", "", "tcv_init error, port 10"},
          {"status", "xgspon 1/3/3", "rx-los on lane 1"},
          {"state", "hundred-gigabit-ethernet 1/3/11", "RELEASE_LOW_POWER -> IDLE"},
          {"status", "xgspon 1/3/3", "rx-los cleared on lane 1"},
          {"do", "hundred-gigabit-ethernet 1/3/10", "module answers again"},
          {"status", "hundred-gigabit-ethernet 1/3/10", "module inserted: QSFP28"},
          // A new channel takes the module through low power again.
          {"do", "hundred-gigabit-ethernet 1/3/11", "channel 20"},
          {"state", "hundred-gigabit-ethernet 1/3/11", "IDLE -> SET_DWDM_CONFIG"},
          {"state", "hundred-gigabit-ethernet 1/3/11", "SET_DWDM_CONFIG -> RELEASE_LOW_POWER"},
          {"status", "ten-gigabit-ethernet 1/3/6", "module removed"},
          {"state", "hundred-gigabit-ethernet 1/3/11", "RELEASE_LOW_POWER -> IDLE"},
      });
}

TEST_F(BuiltInDemo, TimeRunsForwardOnThePollInterval) {
  const auto events = eventLines(run_->out);
  ASSERT_FALSE(events.empty());
  // Event times never go backwards.
  for (std::size_t i = 1; i < events.size(); ++i)
    EXPECT_LE(events[i - 1].seconds, events[i].seconds) << events[i].text;
  // Changes are seen by the polls, one second apart.
  for (const EventLine& e : events) {
    if (e.kind == "status") {
      // Casting to long truncates, so only a whole number of seconds equals itself: 3.0 passes,
      // 3.5 fails.
      EXPECT_DOUBLE_EQ(e.seconds, static_cast<double>(static_cast<long>(e.seconds))) << e.text;
    }
  }
}

TEST_F(BuiltInDemo, UnansweringModuleIsReportedOnlyOnceItAnswers) {
  const auto events = eventLines(run_->out);
  const EventLine* answers = find(events, "hundred-gigabit-ethernet 1/3/10", "answers again");
  const EventLine* inserted = find(events, "hundred-gigabit-ethernet 1/3/10", "module inserted");
  ASSERT_NE(answers, nullptr);
  ASSERT_NE(inserted, nullptr);
  // The insertion is reported strictly later than the moment the module answers again.
  EXPECT_GT(inserted->seconds, answers->seconds);
  // Meanwhile the library kept trying, once a poll.
  int failed_opens = 0;
  for (const EventLine& e : events) {
    // Counts only the failed opens from before the module answered.
    if (e.kind == "hal" && e.text == "tcv_init error, port 10" && e.seconds < answers->seconds)
      ++failed_opens;
  }
  EXPECT_GE(failed_opens, 3);
}

TEST_F(BuiltInDemo, EndsWithTheInventory) {
  // A copy of the output, so `out` stays valid for the whole test.
  const auto out = run_->out;
  const auto at = out.find("Inventory at");
  ASSERT_NE(at, std::string::npos);
  const std::string table = out.substr(at);
  EXPECT_NE(table.find("Part number"), std::string::npos);
  for (const auto& line : lines(table)) {
    // The trailing space stops, for instance, a row for 1/3/50 from matching 1/3/5.
    if (line.rfind("ten-gigabit-ethernet 1/3/6 ", 0) == 0) {
      EXPECT_NE(line.find("empty"), std::string::npos) << line;
    }
    if (line.rfind("ten-gigabit-ethernet 1/3/5 ", 0) == 0) {
      EXPECT_NE(line.find("HT-SFP-1G-LX"), std::string::npos) << line;
    }
  }
}

TEST(Demo, ScenarioFileRunsOnItsOwnInterval) {
  const TempDir dir;
  // With a 500ms interval, the plug at 0.7s is seen by the poll at 1.0s and the unplug at 1.2s by
  // the poll at 1.5s.
  dir.write("steps.yaml", R"(interval: 500ms
end: 2s
steps:
  - {at: 0s, do: insert card 3}
  - {at: 0.7s, do: plug 1/3/2 gpon-olt-class-c-plus-sfp}
  - {at: 1.2s, do: unplug 1/3/2}
)");
  // Run in the temporary directory, so the relative scenario path resolves there.
  const ToolRun run = runTool({"demo", "--scenario", "steps.yaml"}, {}, dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto events = eventLines(run.out);
  const EventLine* inserted = find(events, "gpon 1/3/2", "module inserted");
  const EventLine* removed = find(events, "gpon 1/3/2", "module removed");
  ASSERT_NE(inserted, nullptr);
  ASSERT_NE(removed, nullptr);
  EXPECT_DOUBLE_EQ(inserted->seconds, 1.0);
  EXPECT_DOUBLE_EQ(removed->seconds, 1.5);
}

TEST(Demo, OwnChassisWithoutScenarioInsertsItsCards) {
  const TempDir dir;
  // Chassis 2, slot 5, port 1 gives the interface 2/5/1 expected below; there is no scenario, so
  // the card must be inserted anyway.
  dir.write("one.yaml", R"(chassis: 2
cards:
  - slot: 5
    ports: [{number: 1, type: ten-gigabit-ethernet}]
    device-map:
      - {port: 1, control-device: cpld, index: 0, i2c-device: i2c-1, sff-index: 1,
         module: 10gbase-lr-sfp-plus}
)");
  const ToolRun run = runTool({"--chassis", "one.yaml", "demo"}, {}, dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  expectInOrder(eventLines(run.out), {{"do", "", "card in slot 5 inserted"},
                                      {"status", "ten-gigabit-ethernet 2/5/1", "module inserted"}});
}

struct BadScenario {
  // The parameter's name, used as the test's name.
  const char* name;
  const char* text;
  // Matched as a substring, so it only has to carry the file:line prefix and the key words.
  const char* message; // what stderr must hold
};

// Lets gtest name a failing parameter by its name instead of dumping its bytes.
void PrintTo(const BadScenario& scenario, std::ostream* os) {
  *os << scenario.name;
}

class ScenarioFaults : public testing::TestWithParam<BadScenario> {};

TEST_P(ScenarioFaults, AreRefusedWithFileAndLine) {
  const TempDir dir;
  dir.write("scenario.yaml", GetParam().text);
  const ToolRun run = runTool({"demo", "--scenario", "scenario.yaml"}, {}, dir.path());
  // Any nonzero status will do; only the message is pinned exactly.
  EXPECT_NE(run.exit_code, 0);
  EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
}

// Each name becomes a test-name suffix, so it must be unique and use only letters, digits or
// underscores; the Syntax case pins only the file and line.
INSTANTIATE_TEST_SUITE_P(
    Demo, ScenarioFaults,
    testing::Values(
        BadScenario{"FailingStep", "- {at: 0s, do: insert card 3}\n- {at: 1s, do: plug 1/3/99 x}\n",
                    "scenario.yaml:2: 'plug 1/3/99 x' failed: no port '1/3/99'"},
        BadScenario{"UnknownCommand", "- {at: 0s, do: insert card 3}\n- {at: 0s, do: explode}\n",
                    "scenario.yaml:2: 'explode' failed: unknown command 'explode'"},
        BadScenario{"BadTime", "steps:\n  - {at: soon, do: poll}\n",
                    "scenario.yaml:2: 'at' must be a duration such as 500ms or 2s, not 'soon'"},
        BadScenario{"NoCommand", "- {at: 1s}\n", "scenario.yaml:1: a step needs 'do'"},
        BadScenario{"UnknownKey", "interval: 1s\npace: 2\nsteps: []\n",
                    "scenario.yaml:2: unknown key 'pace' in a scenario"},
        BadScenario{"NotAList", "steps: {at: 1s}\n",
                    "scenario.yaml:1: 'steps' must be a list of steps"},
        BadScenario{"Syntax", "- {at: 1s, do: poll\n", "scenario.yaml:2:"}),
    [](const testing::TestParamInfo<BadScenario>& info) { return info.param.name; });

} // namespace
} // namespace haltcv::test
