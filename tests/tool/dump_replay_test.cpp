// Capture and replay: `haltcv dump` of every shipped profile, plugged back as
// a dump file, shows the same in every view as the cage it was taken from;
// `haltcv decode` shows a dump as its cage did; `haltcv profiles` and the
// suggestions for a mistyped module name.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tool_runner.h"

namespace haltcv::test {
namespace {

// The views compared between a cage and its replayed dump; each is run once as a table and once
// with --json, so there are ten pairs of runs.
const std::vector<std::string> kViews = {"inventory", "status", "dom", "thresholds", "ethcfg"};

// The profile names are the stems of the .yaml files in the profile folder. They are sorted
// because directory_iterator gives no order. The sorted order decides which port each profile gets
// below, and it is the order the profiles command is checked against.
std::vector<std::string> profileNames() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(profileDir()))
    if (entry.path().extension() == ".yaml")
      names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Picks the port type a module suits from its name alone. rfind(prefix, 0) == 0 is a starts-with
// test, and the two prefixes are tried before the "qsfp" substring. So "gpon-olt-class-c-plus-sfp"
// gives gpon, "100g-dwdm-tunable-qsfp-dd" gives hundred-gigabit-ethernet, and anything else, such
// as "10gbase-lr-sfp-plus" or the bare kind "sfp", gives ten-gigabit-ethernet.
std::string portType(const std::string& profile) {
  if (profile.rfind("gpon", 0) == 0)
    return "gpon";
  if (profile.rfind("xgs-pon", 0) == 0)
    return "xgspon";
  if (profile.find("qsfp") != std::string::npos)
    return "hundred-gigabit-ethernet";
  return "ten-gigabit-ethernet";
}

// One card, port N holding modules[N - 1] (empty: an empty cage), of the
// type that suits the module named kinds[N - 1].
std::string chassisWith(const std::vector<std::string>& modules,
                        const std::vector<std::string>& kinds) {
  // The ports and the device map are written as YAML flow maps, with ports numbered from 1. kinds
  // must be at least as long as modules, since kinds[i] is read for every module.
  std::string text = "chassis: 1\ncards:\n  - slot: 3\n    ports:\n";
  for (std::size_t i = 0; i < modules.size(); ++i)
    text += fmt::format("      - {{number: {}, type: {}}}\n", i + 1, portType(kinds[i]));
  text += "    device-map:\n";
  for (std::size_t i = 0; i < modules.size(); ++i) {
    // Doubled braces are literal braces to fmt, and {0} repeats the port number. For i = 0 and
    // module "a.hex" the line reads "      - {port: 1, control-device: cpld, index: 1, i2c-device:
    // i2c-1, sff-index: 1, module: a.hex}". An empty module closes the map with no module key,
    // which leaves the cage empty.
    text +=
        fmt::format("      - {{port: {0}, control-device: cpld, index: {0}, i2c-device: i2c-{0}, "
                    "sff-index: {0}",
                    i + 1);
    text += modules[i].empty() ? "}\n" : fmt::format(", module: {}}}\n", modules[i]);
  }
  return text;
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The port object of a view's JSON, without where its cage is.
nlohmann::json portOf(const nlohmann::json& view) {
  // Only the first port of the view is kept, and the keys that place its cage are dropped. This
  // lets one module seen at two different ports compare equal. Erasing a key the object lacks
  // changes nothing.
  nlohmann::json port = view["ports"][0];
  for (const char* where : {"interface", "limid", "slot", "port", "cage"})
    port.erase(where);
  return port;
}

TEST(DumpReplay, EveryShippedProfileReplaysWithTheSameViews) {
  TempDir dir;
  const std::vector<std::string> profiles = profileNames();
  std::vector<std::string> dumps;
  for (std::size_t i = 0; i < profiles.size(); ++i)
    dumps.push_back(fmt::format("{}.hex", profiles[i]));
  // Both chassis take their port types from the profile names, so each port's interface name is
  // the same in the original and in the replay. The replay's .hex files do not exist yet; they are
  // read only when the views run, after the first loop has written them.
  const auto original = dir.write("original.yaml", chassisWith(profiles, profiles));
  const auto replay = dir.write("replay.yaml", chassisWith(dumps, profiles));

  for (std::size_t i = 0; i < profiles.size(); ++i) {
    SCOPED_TRACE(profiles[i]);
    const std::string port = fmt::format("1/3/{}", i + 1);
    // The tool runs with the temporary folder as its working directory, so the relative -o name
    // lands there and the replay chassis finds it. With -o the dump goes to the file and nothing
    // goes to stdout.
    const ToolRun run =
        runTool({"--chassis", original.string(), "dump", port, "-o", dumps[i]}, {}, dir.path());
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "");
    const std::string dump = readFile(dir.path() / dumps[i]);
    EXPECT_EQ(dump.rfind("# haltcv dump\n# time: ", 0), 0u) << dump;
    // The header names the interface as the chassis does, its port type followed by 1/3/N, so the
    // replay can be told which cage the memory came from.
    EXPECT_NE(dump.find(fmt::format("\n# interface: {} {}\n", portType(profiles[i]), port)),
              std::string::npos)
        << dump;
    EXPECT_NE(dump.find("\n# serial: HT"), std::string::npos) << dump;
  }

  for (const std::string& view : kViews) {
    SCOPED_TRACE(view);
    for (const bool json : {false, true}) {
      std::vector<std::string> args = {"show", view};
      if (json)
        args.push_back("--json");
      // Global options go before the subcommand. --color never keeps colour codes out of the table
      // output.
      auto from = [&](const std::filesystem::path& chassis) {
        std::vector<std::string> full = {"--chassis", chassis.string(), "--color", "never"};
        full.insert(full.end(), args.begin(), args.end());
        return runTool(full, {}, dir.path());
      };
      const ToolRun cage = from(original);
      const ToolRun file = from(replay);
      ASSERT_EQ(cage.exit_code, 0) << cage.err;
      ASSERT_EQ(file.exit_code, 0) << file.err;
      // Stdout and stderr must match exactly, so any difference in decoding, warnings or field
      // order between a live module and its dump fails here.
      EXPECT_EQ(file.out, cage.out);
      EXPECT_EQ(file.err, cage.err);
    }
  }
}

TEST(DumpReplay, ConsolePlugsADumpFile) {
  TempDir dir;
  // Port 2 is an empty cage of the same type as port 1, so the dump can be plugged there from the
  // console and shown as the same kind of interface.
  const auto chassis =
      dir.write("chassis.yaml", chassisWith({"100g-dwdm-tunable-qsfp-dd", ""}, {"qsfp", "qsfp"}));
  ASSERT_EQ(
      runTool({"--chassis", chassis.string(), "dump", "1/3/1", "-o", "dwdm.hex"}, {}, dir.path())
          .exit_code,
      0);
  // {0} is the port number, filled in per session. Both sessions run the same "poll 12" before
  // showing, so the live module and the plugged dump are shown after the same number of polls.
  const std::string script = "poll 12\nshow inventory 1/3/{0} --json\nshow dom 1/3/{0} --json\n";
  const ToolRun original =
      runTool({"--chassis", chassis.string(), "console"}, fmt::format(script, 1), dir.path());
  // The replayed session plugs the dump into the empty port 2, then runs the same script aimed at
  // port 2.
  const ToolRun replayed = runTool({"--chassis", chassis.string(), "console"},
                                   "plug 1/3/2 dwdm.hex\n" + fmt::format(script, 2), dir.path());
  ASSERT_EQ(original.exit_code, 0) << original.err;
  ASSERT_EQ(replayed.exit_code, 0) << replayed.err;
  // Apart from where the cage is, the same module.
  auto ports = [](const std::string& out) {
    std::vector<nlohmann::json> shown;
    // Each JSON object is taken from a "{" that begins a line to the next "}" that ends one.
    // substr(at + 1, end + 1 - at) starts at the "{", and its last character is the "}" at end +
    // 1. An object is found only where a newline comes before its "{".
    for (std::size_t at = out.find("\n{\n"); at != std::string::npos;
         at = out.find("\n{\n", at + 1)) {
      const std::size_t end = out.find("\n}\n", at);
      const nlohmann::json port = portOf(nlohmann::json::parse(out.substr(at + 1, end + 1 - at)));
      shown.push_back(port);
    }
    return shown;
  };
  const auto before = ports(original.out);
  // Two objects, one from show inventory and one from show dom, must be found in the live
  // session's output.
  ASSERT_EQ(before.size(), 2u) << original.out;
  EXPECT_EQ(ports(replayed.out), before);
}

TEST(DumpCommand, ProfileDumpLoadsBackAsTheProfile) {
  TempDir dir;
  // Without -o the dump of a profile is written to stdout as hex text. Its header carries the
  // profile's file name and the vendor.
  const ToolRun hex = runTool({"dump", "--profile", "1000base-lx-sfp"});
  ASSERT_EQ(hex.exit_code, 0) << hex.err;
  EXPECT_EQ(
      hex.out.rfind("# haltcv dump\n# profile: 1000base-lx-sfp.yaml\n# vendor: HALTCV OPTICS\n", 0),
      0u)
      << hex.out;
  // The shipped dump of the same profile is the same memory, byte for byte.
  const ToolRun bin =
      runTool({"dump", "--profile", "1000base-lx-sfp", "-o", "lx.bin"}, {}, dir.path());
  ASSERT_EQ(bin.exit_code, 0) << bin.err;
  // The shipped dump is loaded through --profile by its own name and written as binary like the
  // profile's dump, so the two files can be compared byte for byte.
  const ToolRun shipped =
      runTool({"dump", "--profile", "1000base-lx-sfp-dump", "-o", "shipped.bin"}, {}, dir.path());
  ASSERT_EQ(shipped.exit_code, 0) << shipped.err;
  EXPECT_EQ(readFile(dir.path() / "lx.bin"), readFile(dir.path() / "shipped.bin"));
  // 512 bytes is two 256-byte memories, A0h and A2h.
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "lx.bin"), 512u) << "A0h and A2h";
}

TEST(DumpCommand, FaultsSayWhatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    int exit_code; // 1 the run failed, 2 the command line is wrong
    const char* said;
  };
  // These runs use the tool's default chassis, whose port 1/3/2 is a gpon cage with no module at
  // /dev/i2c-11. The mistyped profile is listed twice so that both parts of its one message are
  // checked.
  const Case cases[] = {
      {{"dump", "1/3/2"}, 1, "gpon 1/3/2: no module answers at /dev/i2c-11"},
      {{"dump", "1/3/99"}, 2, "haltcv: dump: no port '1/3/99'"},
      {{"dump"}, 2, "name the interface"},
      {{"dump", "1/3/5", "--profile", "1000base-lx-sfp"}, 2, "not both"},
      {{"dump", "--profile", "1000base-lx-spf"}, 1, "no profile or dump named '1000base-lx-spf'"},
      {{"dump", "--profile", "1000base-lx-spf"}, 1, "did you mean '1000base-lx-sfp'?"},
      {{"dump", "1/3/5", "-o", "/nonexistent/dir/x.hex"}, 1, "cannot write /nonexistent/dir/x.hex"},
  };
  for (const Case& c : cases) {
    const ToolRun run = runTool(c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.said;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
  }
}

// The dump of port 1/3/9 of the default chassis holds an SFF-8636 memory. Once portOf has dropped
// the cage keys, each decoded view must match show for the live port.
TEST(Decode, ShowsWhatTheCageShowed) {
  TempDir dir;
  ASSERT_EQ(runTool({"dump", "1/3/9", "-o", "qsfp.hex"}, {}, dir.path()).exit_code, 0);
  const ToolRun decoded = runTool({"decode", "qsfp.hex", "--json"}, {}, dir.path());
  ASSERT_EQ(decoded.exit_code, 0) << decoded.err;
  const nlohmann::json file = nlohmann::json::parse(decoded.out);
  EXPECT_EQ(file["file"], "qsfp.hex");
  EXPECT_EQ(file["memory"], "sff8636");
  for (const char* view : {"inventory", "ethcfg", "thresholds", "dom"}) {
    SCOPED_TRACE(view);
    const ToolRun cage = runTool({"show", view, "1/3/9", "--json"});
    ASSERT_EQ(cage.exit_code, 0) << cage.err;
    EXPECT_EQ(portOf(file[view]), portOf(nlohmann::json::parse(cage.out)));
  }

  const ToolRun table = runTool({"--color", "never", "decode", "qsfp.hex"}, {}, dir.path());
  ASSERT_EQ(table.exit_code, 0) << table.err;
  EXPECT_EQ(table.out.rfind("qsfp.hex: HALTCV OPTICS HT-QSFP28-LR4 ", 0), 0u) << table.out;
  // at carries over between headings, so the four headings must appear in this order. A heading
  // that is not found leaves at at npos, and every later find then fails too.
  std::size_t at = 0;
  for (const char* heading : {"\ninventory:\n", "\nethcfg:\n", "\nthresholds:\n", "\ndom:\n"}) {
    at = table.out.find(heading, at);
    EXPECT_NE(at, std::string::npos) << heading << table.out;
  }
}

TEST(Decode, FaultsSayWhatIsWrong) {
  // A dump name with a typo is answered with the nearest shipped dump name.
  const ToolRun typo = runTool({"decode", "100gbase-lr4-qsfp28-dmp"});
  EXPECT_EQ(typo.exit_code, 1);
  EXPECT_NE(typo.err.find("did you mean '100gbase-lr4-qsfp28-dump'?"), std::string::npos)
      << typo.err;
  TempDir dir;
  const auto chassis = dir.write("c.yaml", chassisWith({""}, {"sfp"}));
  // Naming the hardware bus for decode, which works from a file or a profile, is a usage error
  // with exit 2.
  const ToolRun bus =
      runTool({"--bus", "i2c-dev", "--chassis", chassis.string(), "decode", "1000base-lx-sfp"});
  EXPECT_EQ(bus.exit_code, 2) << "a usage error";
  EXPECT_NE(bus.err.find("leave out --bus i2c-dev"), std::string::npos) << bus.err;
  // "zz" is not a hex byte, so the run fails with exit 1 and names the byte.
  const ToolRun garbage = runTool({"decode", dir.write("bad.hex", "00: zz\n").string()});
  EXPECT_EQ(garbage.exit_code, 1);
  EXPECT_NE(garbage.err.find("bad byte 'zz'"), std::string::npos) << garbage.err;
}

TEST(Profiles, ListsEveryShippedProfileOnOneLine) {
  const ToolRun run = runTool({"profiles"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::vector<std::string> shown = lines(run.out);
  const std::vector<std::string> names = profileNames();
  // The output is one header line, then one line per profile in the same sorted order as
  // profileNames. The trailing space in the check keeps a name from matching as the prefix of a
  // longer one.
  ASSERT_EQ(shown.size(), names.size() + 1) << run.out;
  EXPECT_EQ(shown[0].rfind("Profile", 0), 0u);
  for (std::size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(shown[i + 1].rfind(names[i] + " ", 0), 0u) << shown[i + 1];
  // These checks pin the column layout, in which padding separates name, form factor, memory map
  // and description.
  EXPECT_NE(run.out.find("100g-dwdm-tunable-qsfp-dd  QSFP-DD"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  cmis     100G tunable DWDM QSFP-DD (CMIS 5.0)\n"), std::string::npos)
      << run.out;
}

TEST(Profiles, MistypedModuleNamesGetTheNearest) {
  TempDir dir;
  // A mistyped module name in a chassis file fails the run with exit 1 and suggests the nearest
  // profile's name.
  const auto chassis = dir.write("chassis.yaml", chassisWith({"10gbase-lr-sfp-pluss"}, {"sfp"}));
  const ToolRun file = runTool({"--chassis", chassis.string(), "chassis"});
  EXPECT_EQ(file.exit_code, 1);
  EXPECT_NE(file.err.find("did you mean '10gbase-lr-sfp-plus'?"), std::string::npos) << file.err;

  // In the console, a name that falls short of a profile's name gets that profile suggested. A
  // name far from every profile gets only the not-found message, with no suggestion.
  const ToolRun console = runTool({"console"}, "plug 1/3/2 gpon-olt-class-c-plus\n");
  EXPECT_NE(console.err.find("did you mean 'gpon-olt-class-c-plus-sfp'?"), std::string::npos)
      << console.err;
  const ToolRun far = runTool({"console"}, "plug 1/3/2 something-else\n");
  EXPECT_NE(far.err.find("no profile or dump named 'something-else'"), std::string::npos)
      << far.err;
  EXPECT_EQ(far.err.find("did you mean"), std::string::npos) << far.err;
}

} // namespace
} // namespace haltcv::test
