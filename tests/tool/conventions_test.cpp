// What a user of any command-line tool expects of haltcv: exit statuses that
// tell failures from wrong command lines, messages in the tool's own words
// that name what was meant, --version and help, consoles scripts that stop at
// their first fault, and output that cannot be written counted as a failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "tool_runner.h"

namespace haltcv::test {
namespace {

// Exit statuses the tool promises; the help test below finds the same numbers in its table.
constexpr int kOk = 0;
constexpr int kError = 1;
constexpr int kUsage = 2;

struct Case {
  std::vector<std::string> args;
  int status;
  // For status 0 the text is looked for in stdout, because help and version print there.
  const char* said; // on standard error (standard output for status 0)
};

// Runs each command line with no standard input, checks its exit status, then checks that the
// expected text appears as a substring of stdout (status 0) or stderr (any other status).
void expectCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // Joins the arguments into one line for SCOPED_TRACE, so a failure names the command line that
    // caused it; the trailing space is harmless.
    std::string line;
    for (const std::string& arg : c.args)
      line += arg + " ";
    SCOPED_TRACE(line);
    const ToolRun run = runTool(c.args);
    EXPECT_EQ(run.exit_code, c.status) << run.err;
    // A reference to whichever stream applies; `run` outlives it within this iteration.
    const std::string& text = c.status == kOk ? run.out : run.err;
    EXPECT_NE(text.find(c.said), std::string::npos) << text;
  }
}

TEST(ExitStatus, WrongCommandLinesAreUsageErrorsInTheToolsWords) {
  // Messages are matched as substrings; cases that include the "haltcv:" prefix or a trailing
  // newline pin the start or the end of the line as well.
  expectCases({
      {{"shwo", "status"}, kUsage, "haltcv: unknown command 'shwo'; did you mean 'show'?\n"},
      {{"--color", "never", "dmeo"}, kUsage, "unknown command 'dmeo'; did you mean 'demo'?"},
      {{"frobnicate"},
       kUsage,
       "haltcv: unknown command 'frobnicate' (the commands are demo, show, watch, console, "},
      {{}, kUsage, "haltcv: no command given (the commands are demo, show,"},
      {{"show"}, kUsage, "haltcv: show: view is required\nTry 'haltcv help show'"},
      {{"show", "everything"},
       kUsage,
       "haltcv: show: view: 'everything' is not one of inventory, status, dom"},
      {{"show", "status", "--jsn"},
       kUsage,
       "haltcv: show: unknown option '--jsn'; did you mean '--json'?"},
      {{"--bus", "can", "show", "status"},
       kUsage,
       "haltcv: --bus: 'can' is not one of sim, i2c-dev\nTry 'haltcv --help'"},
      {{"--log-level", "progres", "show", "status"},
       kUsage,
       "'progres' is not one of off, failure, progress; did you mean 'progress'?"},
      {{"show", "status", "--interval"}, kUsage, "haltcv: --interval needs a value"},
      {{"--interval", "soon", "show", "status"}, kUsage, "--interval soon: give a duration"},
      {{"--allow-write", "show", "status"}, kUsage, "--allow-write applies to --bus i2c-dev only"},
      {{"--bus", "i2c-dev", "show", "status"}, kUsage, "--bus i2c-dev needs --chassis FILE"},
      {{"show", "dom", "1/3/42"},
       kUsage,
       "haltcv: show: no port '1/3/42' (name one as 'ten-gigabit-ethernet 1/3/5' or by its "
       "numbers, '1/3/5'); the ports are gpon 1/3/1, gpon 1/3/2, xgspon 1/3/3, xgspon 1/3/4 "
       "and 7 more\n"},
      {{"help", "shwo"}, kUsage, "unknown command 'shwo'; did you mean 'show'?"},
      // Failures of the run, not of the command line.
      {{"--chassis", "no-such.yaml", "show", "status"}, kError, "no-such.yaml"},
      {{"--log-file", "/nonexistent/dir/hal.log", "show", "status"},
       kError,
       "cannot log to /nonexistent/dir/hal.log"},
  });
}

TEST(ExitStatus, HelpAndVersionSucceed) {
  expectCases({
      {{"--version"}, kOk, "haltcv " HALTCV_VERSION "\n"},
      {{"--help"}, kOk, "Exit status:\n  0  fine"},
      {{"help"}, kOk, "Usage: haltcv [OPTIONS] SUBCOMMAND"},
      {{"help", "show"}, kOk, "Usage: haltcv show [OPTIONS] view [interface...]"},
      {{"help", "console"}, kOk, "--keep-going"},
      {{"show", "--help"}, kOk, "Usage: haltcv show"},
      {{"--help-all"}, kOk, "--print-default"},
  });
  // The table of statuses is the tool's; a command's help leaves it out.
  const ToolRun help = runTool({"--help"});
  // All five statuses, 0 through 4, must be listed in the tool-wide help.
  for (const char* status : {"  0  fine", "  1  error", "  2  usage", "  3  warning", "  4  alarm"})
    EXPECT_NE(help.out.find(status), std::string::npos) << status;
  // A command's own help must not repeat the status table.
  EXPECT_EQ(runTool({"help", "show"}).out.find("Exit status"), std::string::npos);
}

// Standard output on a full disk: every view and every command fails with
// the same message, none with a crash or a zero status.
TEST(ExitStatus, OutputThatCannotBeWrittenIsAnError) {
  // Each pair is the argument list and the standard input; the console cases need input to have
  // something to print.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"show", "status"}, ""},
      {{"show", "inventory", "--json"}, ""},
      {{"show", "dom", "1/3/9"}, ""},
      {{"demo"}, ""},
      {{"chassis"}, ""},
      {{"chassis", "--print-default"}, ""},
      {{"console"}, "show thresholds\n"},
      {{"console"}, "time\n"},
      {{"--help"}, ""},
      {{"--version"}, ""},
      {{"help", "demo"}, ""},
      {{"watch", "1/3/9", "--once"}, ""},
      {{"export", "--listen", "127.0.0.1:0", "--for", "1s"}, ""},
  };
  for (const auto& [args, input] : cases) {
    // Traces the first one or two arguments, enough to tell the cases apart.
    SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args[1] : ""));
    // The fourth argument is /dev/full, where every write fails with ENOSPC; its strerror text is
    // the "No space left on device" checked below.
    const ToolRun run = runTool(args, input, {}, "/dev/full");
    EXPECT_EQ(run.exit_code, kError);
    EXPECT_NE(run.err.find("haltcv: cannot write to standard output: No space left on device\n"),
              std::string::npos)
        << run.err;
  }
}

TEST(ConsoleScript, StopsAtTheFirstFailingCommand) {
  const std::string script = "# a comment, then a blank line\n\ntime\nplug 1/3/1 x\ntime\n";
  const ToolRun run = runTool({"console"}, script);
  EXPECT_EQ(run.exit_code, kError);
  EXPECT_EQ(run.err, "4: error: plug: gpon 1/3/1 already holds gpon-olt-class-c-plus-sfp; use "
                     "swap\n");
  const auto said = lines(run.out);
  // Only the first `time` ran; the console stopped at the plug.
  EXPECT_EQ(std::count_if(said.begin(), said.end(),
                          [](const std::string& l) {
                            return l.find("on the simulator clock") != std::string::npos;
                          }),
            1)
      << run.out;

  const ToolRun going = runTool({"console", "--keep-going"}, script);
  EXPECT_EQ(going.exit_code, kError);
  // With --keep-going, the next echoed prompt comes straight after the failed plug and the second
  // `time` prints its clock line.
  const auto after = going.out.find("haltcv> plug 1/3/1 x\nhaltcv> time\n1.000s on the");
  EXPECT_NE(after, std::string::npos) << going.out;

  // A script with no faults ends with status 0.
  EXPECT_EQ(runTool({"console"}, "time\npoll\n").exit_code, kOk);
}

TEST(ConsoleScript, UnknownCommandsNameTheNearestAndHelpExplainsOne) {
  const ToolRun run =
      runTool({"console", "--keep-going"}, "shwo status\nhelp shwo\nzzz\nhelp show\nhelp\n");
  EXPECT_EQ(lines(run.err), (std::vector<std::string>{
                                "1: error: unknown command 'shwo'; did you mean 'show'?",
                                "2: error: help: unknown command 'shwo'; did you mean 'show'?",
                                "3: error: unknown command 'zzz' (help lists the commands)",
                            }));
  const auto help_show = run.out.find("haltcv> help show\n");
  const auto help_all = run.out.find("haltcv> help\n");
  ASSERT_NE(help_show, std::string::npos);
  ASSERT_NE(help_all, std::string::npos);
  // The text between the two echoed prompts is exactly what `help show` printed.
  const std::string show = run.out.substr(help_show, help_all - help_show);
  EXPECT_NE(show.find("show VIEW [PORT...] [--json]"), std::string::npos) << show;
  EXPECT_NE(show.find("Options may come before or after the ports."), std::string::npos) << show;
  // A plug line here would mean `help show` printed more than the show command's own help.
  EXPECT_EQ(show.find("plug PORT"), std::string::npos) << show;
  // The full help, which comes after `help all`, does list plug.
  EXPECT_NE(run.out.find("plug PORT MODULE", help_all), std::string::npos);
}

// Parses a view's JSON and returns its interface names in the order the ports appear; text that
// isn't JSON makes parse throw.
std::vector<std::string> interfacesOf(const std::string& json_text) {
  std::vector<std::string> names;
  const auto view = nlohmann::json::parse(json_text);
  for (const auto& port : view["ports"])
    names.push_back(port["interface"]);
  return names;
}

// Several ports, named either way, with the options before or after them.
TEST(ShowPorts, SeveralPortsAndOptionsAfterThem) {
  const std::vector<std::string> expected = {"ten-gigabit-ethernet 1/3/5",
                                             "hundred-gigabit-ethernet 1/3/9"};
  // The same two ports named three ways: by numbers only, with one long name covering both, and
  // with a quoted full name.
  for (const std::vector<std::string>& ports : {std::vector<std::string>{"1/3/5", "1/3/9"},
                                                {"ten-gigabit-ethernet", "1/3/5", "1/3/9"},
                                                {"1/3/5", "hundred-gigabit-ethernet 1/3/9"}}) {
    std::vector<std::string> after = {"show", "dom"};
    after.insert(after.end(), ports.begin(), ports.end());
    // The option after the ports tests that options may follow them.
    after.push_back("--json");
    const ToolRun run = runTool(after);
    ASSERT_EQ(run.exit_code, kOk) << run.err;
    EXPECT_EQ(interfacesOf(run.out), expected);

    std::string script = "show dom";
    for (const std::string& port : ports)
      script += port.find(' ') == std::string::npos ? " " + port : " \"" + port + "\"";
    const ToolRun console = runTool({"console"}, script + " --json\n");
    ASSERT_EQ(console.exit_code, kOk) << console.err;
    // Output starts with the echoed prompt, so parsing begins at the first brace.
    EXPECT_EQ(interfacesOf(console.out.substr(console.out.find('{'))), expected);
  }
  const ToolRun unknown = runTool({"console"}, "show dom 1/3/5 --jsn\n");
  // The console's own option parser offers the same suggestion as the command line, prefixed with
  // line number 1.
  EXPECT_EQ(unknown.err, "1: error: show: unknown option '--jsn'; did you mean '--json'?\n");
}

TEST(LogFile, AloneLogsFailures) {
  // A tunable module that stops answering while the state machine waits.
  const std::string script = "dwdm 1/3/11 100 12 0\nplug 1/3/11 100g-dwdm-tunable-qsfp-dd\npoll\n"
                             "fault 1/3/11 unresponsive on\npoll\n";
  const TempDir dir;
  const ToolRun run = runTool({"--log-file", "hal.log", "console"}, script, dir.path());
  // A module failing is not a failure of the run, so the status stays 0.
  ASSERT_EQ(run.exit_code, kOk) << run.err;
  std::ifstream in(dir.path() / "hal.log");
  std::ostringstream log;
  log << in.rdbuf();
  EXPECT_NE(log.str().find("FAIL  [hal-tcv-ll] [5:11] tcv_get_module_state() failed!"),
            std::string::npos)
      << log.str();
  // With no level given, the file gets failures but no trace lines.
  EXPECT_EQ(log.str().find("TRACE"), std::string::npos);
  // Said outright, the level holds.
  const TempDir off;
  ASSERT_EQ(runTool({"--log-level", "off", "--log-file", "hal.log", "console"}, script, off.path())
                .exit_code,
            kOk);
  std::ifstream quiet(off.path() / "hal.log");
  // peek returns eof for an empty file, and also when the file could not be opened, so either way
  // nothing was logged.
  EXPECT_EQ(quiet.peek(), std::char_traits<char>::eof());
}

// The built-in scenario polls every second of its own; the option rules.
TEST(Demo, PollsAtTheIntervalGiven) {
  // Reads the number just before " polls:": from "... 42 polls:\n", `at` is the space before
  // "polls", the earlier space comes before 42, and "42" is parsed; stoi throws if no number is
  // there.
  const auto polls = [](const ToolRun& run) {
    const auto at = run.out.find(" polls:\n");
    const auto from = run.out.rfind(' ', at - 1) + 1;
    return std::stoi(run.out.substr(from, at - from));
  };
  const ToolRun plain = runTool({"demo"});
  const ToolRun quick = runTool({"--interval", "250ms", "demo"});
  ASSERT_EQ(plain.exit_code, kOk) << plain.err;
  ASSERT_EQ(quick.exit_code, kOk) << quick.err;
  EXPECT_NE(quick.out.find("polls every 0.250s"), std::string::npos) << quick.out.substr(0, 200);
  // 250ms polls four times as often as once a second; requiring more than three times leaves room
  // for the count's edges.
  EXPECT_GT(polls(quick), 3 * polls(plain));
}

} // namespace
} // namespace haltcv::test
