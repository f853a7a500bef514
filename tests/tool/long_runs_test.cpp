// Commands that run for a while: the end of a watch (--fail-on, the tool's
// limit on a run's length, shared with the demo), its live screen on small
// terminals with the library writing to standard error meanwhile, and the
// files a run reads or writes that fail it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tool_runner.h"

namespace haltcv::test {
namespace {

using nlohmann::json;

// The 10GBASE-LR profile's RX power thresholds: low warning -16 dBm, low
// alarm -18 dBm.
constexpr const char* kFading = R"(interval: 1s
end: 30s
steps:
  - {at: 1s, do: plug 1/3/6 10gbase-lr-sfp-plus}
  - {at: 4s, do: set 1/3/6 rx-power -17}
  - {at: 6s, do: set 1/3/6 rx-power -20}
)";

TEST(WatchFailOn, EndsAtTheFirstLookAtThatLevel) {
  struct Case {
    const char* level;
    int exit_code;
    double last_time_s; // of the last line: the look that ended the watch
  };
  const std::vector<Case> cases = {{"warning", 3, 5.0}, {"alarm", 4, 7.0}};
  const TempDir dir;
  const auto scenario = dir.write("fading.yaml", kFading);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    const ToolRun run = runTool(
        {"watch", "1/3/6", "--scenario", scenario.string(), "--for", "30s", "--fail-on", c.level});
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    const std::vector<std::string> out = lines(run.out);
    ASSERT_FALSE(out.empty());
    EXPECT_DOUBLE_EQ(json::parse(out.back())["time_s"].get<double>(), c.last_time_s) << run.out;
  }
  // A watch that never gets there runs to its end and succeeds.
  const ToolRun calm = runTool({"watch", "1/3/5", "--fail-on", "warning", "--for", "5s"});
  EXPECT_EQ(calm.exit_code, 0) << calm.err;
}

// Every command that polls up to an end keeps the tool's limit and says so
// in the same words.
TEST(RunLimit, WatchAndDemoRefuseTheSameWay) {
  const TempDir dir;
  dir.write("forever.yaml", "interval: 1s\nend: 1000000000s\nsteps:\n"
                            "  - {at: 1s, do: plug 1/3/6 10gbase-lr-sfp-plus}\n");
  dir.write("tiny.yaml", "interval: 1ns\nend: 2s\nsteps:\n"
                         "  - {at: 1s, do: plug 1/3/6 10gbase-lr-sfp-plus}\n");
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string message;
  };
  const std::string limit = "polls, more than the 1000000 one run may make: give a longer "
                            "interval or an earlier end";
  const std::vector<Case> cases = {
      {{"watch", "--for", "1000000000s"},
       2,
       "--for 1000000000.000s: a poll every 1000000000 ns up to 1000000000.000s makes "
       "1000000001 " +
           limit},
      {{"--interval", "1ns", "watch", "--for", "2s"},
       2,
       "--for 2.000s: a poll every 1 ns up to 2.000s makes 2000000001 " + limit},
      {{"watch", "--scenario", "forever.yaml"},
       1,
       "forever.yaml:2: a poll every 1000000000 ns up to 1000000000.000s makes 1000000001 " +
           limit},
      {{"demo", "--scenario", "forever.yaml"},
       1,
       "forever.yaml:2: a poll every 1000000000 ns up to 1000000000.000s makes 1000000001 " +
           limit},
      {{"demo", "--scenario", "tiny.yaml"},
       1,
       "tiny.yaml:2: a poll every 1 ns up to 2.000s makes 2000000001 " + limit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    const ToolRun run = runTool(c.args, {}, dir.path());
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("present"), std::string::npos) << "refused before the first look";
  }
}

// A byte that is not text is shown as \xNN in an error, never raw (a raw one
// is not valid UTF-8 and garbles a terminal).
TEST(BadBytes, YamlErrorsQuoteThemEscaped) {
  const TempDir dir;
  dir.write("chassis.yaml", "chassis: 1\ncards:\n  - slot: 1\n    na\x91me: x\n");
  dir.write("scenario.yaml", "- {at: 1s, do: plug 1/3/6 10gbase-lr-sfp-plus}\n- {at\x91: 2s}\n");
  dir.write("module.yaml", "identity:\n  identifier: \x91sfp\n");
  struct Case {
    std::vector<std::string> args;
    std::string input; // a console script
  };
  const std::vector<Case> cases = {
      {{"--chassis", "chassis.yaml", "chassis"}, ""}, {{"demo", "--scenario", "scenario.yaml"}, ""},
      {{"watch", "--scenario", "scenario.yaml"}, ""}, {{"decode", "module.yaml"}, ""},
      {{"console"}, "plug 1/3/6 module.yaml\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const ToolRun run = runTool(c.args, c.input, dir.path());
    EXPECT_NE(run.exit_code, 0);
    EXPECT_NE(run.err.find("\\x91"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\x91'), std::string::npos) << run.err;
  }
}

// The frames the live screen drew: what follows each cursor-home.
std::vector<std::string> frames(const std::string& out) {
  std::vector<std::string> found;
  const std::string home = "\x1b[H";
  const std::string leave = "\x1b[?25h\x1b[?1049l"; // the screen given back
  const std::size_t end = out.find(leave);
  for (std::size_t at = out.find(home); at != std::string::npos && at < end;) {
    const std::size_t next = out.find(home, at + home.size());
    found.push_back(out.substr(at + home.size(), std::min(next, end) - at - home.size()));
    at = next;
  }
  return found;
}

// What shows of a frame's line: without the terminal's sequences.
std::string shown(const std::string& line) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\x1b') {
      i = line.find_first_of("ABCDEFGHJKSTfmhl", i);
      if (i == std::string::npos)
        break;
      continue;
    }
    out += line[i];
  }
  return out;
}

// Many events in a few seconds: two ports, each plugged and losing light.
constexpr const char* kBusy = R"(interval: 1s
end: 8s
steps:
  - {at: 1s, do: plug 1/3/6 10gbase-lr-sfp-plus}
  - {at: 2s, do: fault 1/3/6 rx-los on}
  - {at: 3s, do: set 1/3/6 rx-power -17}
  - {at: 4s, do: set 1/3/6 rx-power -20}
  - {at: 5s, do: fault 1/3/5 rx-los on}
  - {at: 6s, do: set 1/3/5 rx-power -20}
)";

TEST(LiveScreen, KeepsThePortTableAndShortensTheEventsFirst) {
  struct Case {
    const char* size;
    std::size_t rows;
    bool readings;              // the dom table still fits
    const char* events_heading; // in the last frame; empty: none
  };
  // Two ports: the head and the port table take 5 rows, the dom table 4.
  const std::vector<Case> cases = {{"80x24", 24, true, "Events:\x1b[K"},
                                   {"80x12", 12, true, "Events (the newest 1 of 10):"},
                                   {"80x8", 8, false, "Events (the newest 1 of 10):"},
                                   {"80x6", 6, false, ""}};
  const TempDir dir;
  const auto scenario = dir.write("busy.yaml", kBusy);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const ScopedEnvironment terminal("HALTCV_TERMINAL", c.size);
    const ToolRun run =
        runTool({"watch", "1/3/5", "1/3/6", "--scenario", scenario.string(), "--for", "8s"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::vector<std::string> drawn = frames(run.out);
    ASSERT_GE(drawn.size(), 8u);
    for (const std::string& frame : drawn) {
      const std::vector<std::string> rows = lines(frame);
      EXPECT_LE(rows.size(), c.rows) << frame;
      for (const std::string& row : rows)
        EXPECT_LE(shown(row).size(), 80u) << row;
      // The port table, both ports in it.
      EXPECT_NE(frame.find("Interface"), std::string::npos) << frame;
      EXPECT_NE(frame.find("1/3/5"), std::string::npos) << frame;
      EXPECT_NE(frame.find("1/3/6"), std::string::npos) << frame;
    }
    const std::string& last = drawn.back();
    EXPECT_EQ(last.find("Temp C") != std::string::npos, c.readings) << last;
    if (*c.events_heading == '\0')
      EXPECT_EQ(last.find("Events"), std::string::npos) << last;
    else
      EXPECT_NE(last.find(c.events_heading), std::string::npos) << last;
    // What was left out is on the normal screen when the watch ends.
    const std::string after = run.out.substr(run.out.find("\x1b[?1049l"));
    EXPECT_NE(after.find("Temp C"), std::string::npos);
    EXPECT_NE(after.find("Events:"), std::string::npos);
  }
}

// What goes to standard error while the screen is up (the library's log
// lines) shows among the events and is written out after the screen ends,
// never into a frame.
TEST(LiveScreen, StandardErrorNeverGarblesIt) {
  const TempDir dir;
  const auto scenario = dir.write("busy.yaml", kBusy);
  const ScopedEnvironment terminal("HALTCV_TERMINAL", "100x30");
  const ToolRun run =
      runProgram({"/bin/sh", "-c",
                  std::string("exec '") + HALTCV_TOOL_PATH +
                      "' --log-level progress watch 1/3/6 --scenario busy.yaml --for 8s 2>&1"},
                 dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.out;
  const std::size_t enter = run.out.find("\x1b[?1049h");
  const std::size_t leave = run.out.find("\x1b[?1049l");
  ASSERT_NE(enter, std::string::npos);
  ASSERT_NE(leave, std::string::npos);
  const std::vector<std::string> drawn = frames(run.out);
  ASSERT_FALSE(drawn.empty());
  // Each frame ends as drawn: nothing was written between two of them.
  for (const std::string& frame : drawn)
    EXPECT_EQ(frame.substr(frame.size() - 3), "\x1b[J") << frame;
  // The library's records: in the events area, and all of them after.
  EXPECT_NE(drawn.back().find("[hal-tcv-ll]"), std::string::npos) << drawn.back();
  EXPECT_NE(run.out.find("[hal-tcv-ll]", leave), std::string::npos);
}

} // namespace
} // namespace haltcv::test
