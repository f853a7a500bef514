// The bash completion as bash runs it: the script sourced, the words of a
// command line in COMP_WORDS, and what _haltcv leaves in COMPREPLY.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "tool_runner.h"

namespace haltcv::test {
namespace {

// What bash would offer for the last of `words` (the tool's path stands in
// for "haltcv").
std::vector<std::string> complete(const std::vector<std::string>& words,
                                  const std::filesystem::path& dir = {}) {
  std::string script = "source \"$1\"; COMP_WORDS=(\"$2\"";
  for (const std::string& word : words)
    script += " '" + word + "'";
  script += "); COMP_CWORD=" + std::to_string(words.size()) +
            "; _haltcv; printf '%s\\n' \"${COMPREPLY[@]}\"";
  // The runner runs the tool; here the tool is bash, told where both are.
  const ToolRun run = runProgram(
      {"/bin/bash", "-c", script, "bash", HALTCV_COMPLETION_SCRIPT, HALTCV_TOOL_PATH}, dir);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::vector<std::string> said;
  for (const std::string& line : lines(run.out)) {
    if (!line.empty())
      said.push_back(line);
  }
  std::sort(said.begin(), said.end());
  return said;
}

using Words = std::vector<std::string>;

struct OfferCase {
  Words line;
  Words offered;
};

template <std::size_t N>
void expectOffers(const OfferCase (&cases)[N], const std::filesystem::path& dir = {}) {
  for (const OfferCase& c : cases) {
    std::string line;
    for (const std::string& word : c.line)
      line += word + " ";
    SCOPED_TRACE(line);
    EXPECT_EQ(complete(c.line, dir), c.offered);
  }
}

TEST(BashCompletion, OffersWhatTheToolTakes) {
  const OfferCase cases[] = {
      {{"sh"}, {"show"}},
      {{""},
       {"chassis", "columns", "console", "decode", "demo", "dump", "export", "firmware", "help",
        "hexdump", "module", "profiles", "show", "watch", "write"}},
      {{"firmware", "d"}, {"download"}},
      {{"firmware", "run", "1/3/1"}, {"1/3/1", "1/3/10", "1/3/11"}},
      {{"firmware", "show", "--j"}, {"--json"}},
      {{"hexdump", "1/3/1"}, {"1/3/1", "1/3/10", "1/3/11"}},
      {{"write", "1/3/1"}, {"1/3/1", "1/3/10", "1/3/11"}},
      {{"write", "1/3/9", ""}, {}},
      {{"module", "l"}, {"low-power"}},
      {{"module", "low-power", "o"}, {"off", "on"}},
      {{"module", "reset", "1/3/1"}, {"1/3/1", "1/3/10", "1/3/11"}},
      {{"--b"}, {"--bus"}},
      {{"--bus", ""}, {"i2c-dev", "sim"}},
      {{"--log-level", "f"}, {"failure"}},
      {{"--color", "never", "show", "d"}, {"dom"}},
      {{"show", "th"}, {"thresholds"}},
      {{"show", "dom", "1/3/1"}, {"1/3/1", "1/3/10", "1/3/11"}},
      {{"show", "dom", "1/3/5", "1/3/1"}, {"1/3/1", "1/3/10", "1/3/11"}},
      {{"show", "dom", "--j"}, {"--json"}},
      {{"console", "--k"}, {"--keep-going"}},
      {{"help", "con"}, {"console"}},
      {{"columns", "th"}, {"thresholds"}},
      {{"columns", "ex"}, {"export"}},
      {{"export", "--li"}, {"--listen"}},
      {{"shwo", ""}, {}},
      {{"chassis", "x"}, {}},
      {{"help", "f"}, {"firmware"}},
  };
  expectOffers(cases);
}

// What a value may be follows the type its argument is tagged with: files,
// module names (and files), interfaces, or nothing for a duration.
TEST(BashCompletion, ValuesFollowTheArgumentsType) {
  const TempDir dir;
  dir.write("1000-notes.txt", "");
  const OfferCase cases[] = {
      {{"--log-file", "1"}, {"1000-notes.txt"}},
      {{"demo", "--scenario", ""}, {"1000-notes.txt"}},
      {{"dump", "1/3/5", "-o", ""}, {"1000-notes.txt"}},
      {{"dump", "--profile", "1000"},
       {"1000-notes.txt", "1000base-lx-sfp", "1000base-lx-sfp-dump", "1000base-t-copper-sfp"}},
      {{"decode", "100g"},
       {"100g-dwdm-tunable-qsfp-dd", "100gbase-lr4-qsfp28", "100gbase-lr4-qsfp28-dump"}},
      {{"dump", "1/3/1"}, {"1/3/1", "1/3/10", "1/3/11"}},
      {{"watch", "1/3/1"}, {"1/3/1", "1/3/10", "1/3/11"}},
      {{"--interval", ""}, {}},
      {{"watch", "--for", ""}, {}},
      {{"firmware", "run", "--delay", ""}, {}},
      {{"firmware", "download", "1"}, {"1000-notes.txt"}},
  };
  expectOffers(cases, dir.path());
}

// An option is offered once, and not again once given (the command's and the
// tool's --help are the same word).
TEST(BashCompletion, OffersNoOptionTwice) {
  const OfferCase cases[] = {
      {{"show", "dom", "--he"}, {"--help", "--help-all"}},
      {{"show", "dom", "--json", "--j"}, {}},
      {{"--bus", "sim", "--b"}, {}},
      {{"--bus=sim", "--b"}, {}},
      {{"-c", "x.yaml", "--ch"}, {}},
      {{"watch", "--once", "--mw", "--"},
       {"--allow-write", "--bus", "--chassis", "--color", "--fail-on", "--for", "--help",
        "--help-all", "--interval", "--json", "--log-file", "--log-level", "--scenario",
        "--version"}},
  };
  expectOffers(cases);
}

TEST(BashCompletion, InterfacesComeFromTheChassisNamed) {
  const TempDir dir;
  dir.write("two.yaml", R"(cards:
  - slot: 2
    ports: [{number: 1, type: ten-gigabit-ethernet}, {number: 2, type: gpon}]
    device-map:
      - {port: 1, control-device: cpld, index: 0, i2c-device: i2c-1, sff-index: 1}
      - {port: 2, control-device: cpld, index: 1, i2c-device: i2c-2, sff-index: 2}
)");
  EXPECT_EQ(complete({"-c", "two.yaml", "show", "status", ""}, dir.path()),
            (Words{"1/2/1", "1/2/2"}));
  // A chassis that cannot be read offers nothing, and says nothing.
  EXPECT_EQ(complete({"-c", "missing.yaml", "show", "status", ""}, dir.path()), Words{});
  // File names where a file is asked for.
  EXPECT_EQ(complete({"--chassis", "tw"}, dir.path()), Words{"two.yaml"});
}

} // namespace
} // namespace haltcv::test
