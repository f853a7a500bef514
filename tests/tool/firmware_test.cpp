// `haltcv firmware` and the console's `firmware` on the simulated tunable
// DWDM module (CDB in background mode, EPL and LPL blocks): the banks shown,
// a download run and committed, each fault a module can meet on the way,
// the JSON lines, and the refusals before anything is written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "haltcv/sim/firmware.h"
#include "tool_runner.h"

namespace haltcv::test {
namespace {

using nlohmann::json;

// Checks the firmware commands of the tool against the simulated tunable module plugged at 1/3/11.
// These are the console's show, download, run, commit and abort, and the one-shot `firmware`
// command line. Each test builds a firmware file with sim::makeFirmwareFile and drives runTool
// with a console script or arguments. It then reads the echoed text, the JSON views the console
// prints after `--json` commands, or the JSON lines written to a pipe. The bank view before and
// after is the main evidence. Bank A starts as 2.7.12, running and committed, and bank B starts as
// 2.5.3, valid but idle.
constexpr const char* kPart = "HT-QDD-100G-DWDM"; // the profile's vendor part number
// Script prefix shared by the console tests: plug the DWDM profile into 1/3/11, then poll three
// times so the module is seen before any firmware command runs.
const std::string kPlugged = "plug 1/3/11 100g-dwdm-tunable-qsfp-dd\npoll 3\n";

// Writes a firmware image for `wanted` into the test's temporary directory and returns its path.
// The 64 passed to makeFirmwareFile matches the 64 header_bytes the module reports.
std::string firmwareFile(const TempDir& dir, const std::string& name,
                         sim::FirmwareFileSpec wanted) {
  const std::vector<uint8_t> bytes = sim::makeFirmwareFile(wanted, 64);
  return dir.write(name, std::string(bytes.begin(), bytes.end())).string();
}

// Builds a file spec for this module's part number with the given version. A download of
// release(3, 0, 1) shows up in bank B as "3.0.1".
sim::FirmwareFileSpec release(uint8_t major, uint8_t minor, uint16_t build) {
  sim::FirmwareFileSpec wanted;
  wanted.part_number = kPart;
  wanted.major = major;
  wanted.minor = minor;
  wanted.build = build;
  return wanted;
}

// Takes the bank array of the first port in a `firmware show --json` view; the tests each address
// one port.
json banksOf(const json& view) {
  return view["ports"].at(0)["banks"];
}

// Expected bank entry as the console's JSON shows it. The "extra" field carries the version behind
// an "HTFW " prefix, so bank("B", ..., "3.0.1") expects extra "HTFW 3.0.1". The command-line
// result lines carry no "extra", so they are compared field by field instead.
json bank(const char* name, bool running, bool committed, bool valid, const char* version) {
  return {{"bank", name},   {"running", running}, {"committed", committed},
          {"valid", valid}, {"version", version}, {"extra", std::string("HTFW ") + version}};
}

TEST(FirmwareShow, TheTunableModulesCdbAndBanks) {
  // One console session shows both the DWDM port and 1/3/9. The show for 1/3/9 is the plain-text
  // form, checked below by its "no CDB" columns.
  const ToolRun one = runTool({"--color", "never", "console"},
                              kPlugged + "firmware show 1/3/11 --json\nshow firmware 1/3/9\n");
  ASSERT_EQ(one.exit_code, 0) << one.err;
  const json view = jsonAfter(one.out, "firmware show 1/3/11 --json");
  const json port = view["ports"].at(0);
  EXPECT_EQ(port["cdb"], json::parse(R"({"instances": 1, "background": true, "auto_paging": true,
      "epl_pages": 16, "epl_access_bytes": 2048, "lpl_access_bytes": 128, "trigger_method": 1,
      "max_busy_ms": 40})"));
  EXPECT_EQ(port["download"], json::parse(R"({"header_bytes": 64, "erased_byte": 255,
      "write_lpl": true, "write_epl": true, "abort_supported": true, "copy_supported": true,
      "start_ms": 2000, "abort_ms": 50, "write_ms": 20, "complete_ms": 3000, "copy_ms": 5000})"));
  // Expected firmware status byte as the simulated module reports it, with bank A running and
  // committed.
  EXPECT_EQ(port["firmware_status"], 0x03);
  EXPECT_EQ(banksOf(view), json::array({bank("A", true, true, true, "2.7.12"),
                                        bank("B", false, false, true, "2.5.3")}));
  // An SFF-8636 module has no CDB.
  EXPECT_NE(one.out.find("hundred-gigabit-ethernet 1/3/9  no CDB  no CDB"), std::string::npos)
      << one.out;
}

TEST(FirmwareConsole, DownloadRunCommit) {
  TempDir dir;
  const std::string file = firmwareFile(dir, "fw.bin", release(3, 0, 1));
  // Download, show, run, commit and show again, all in one console session. This way the later
  // steps see the state the earlier ones left.
  const ToolRun run = runTool({"--color", "never", "console"},
                              kPlugged + "firmware download " + file +
                                  " 1/3/11\nfirmware show 1/3/11 --json\nfirmware run 1/3/11\n"
                                  "firmware commit 1/3/11\nfirmware show 1/3/11 --json\n");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // 65600 bytes is 65536 plus the 64-byte header. The elapsed time after "in " varies, so only the
  // prefix is matched.
  EXPECT_NE(
      run.out.find("hundred-gigabit-ethernet 1/3/11: " + file + " downloaded, 65600 bytes in "),
      std::string::npos)
      << run.out;
  // Cuts the output at the run command so that jsonAfter finds the first show's view. That view is
  // the one taken after the download but before the run.
  const std::string downloaded = run.out.substr(0, run.out.find("firmware run 1/3/11"));
  EXPECT_EQ(
      banksOf(jsonAfter(downloaded, "firmware show 1/3/11 --json")),
      json::array({bank("A", true, true, true, "2.7.12"), bank("B", false, false, true, "3.0.1")}));
  // After the run the module resets into bank B. Bank A stays committed until the commit below.
  EXPECT_NE(run.out.find("inactive image running after the reset"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("running image committed; bank A 2.7.12; bank B 3.0.1 running, "
                         "committed"),
            std::string::npos)
      << run.out;
  // Output from the commit onward, so the JSON found is the second show's view, where B is both
  // running and committed.
  const std::string committed = run.out.substr(run.out.find("firmware commit 1/3/11"));
  EXPECT_EQ(
      banksOf(jsonAfter(committed, "firmware show 1/3/11 --json")),
      json::array({bank("A", false, false, true, "2.7.12"), bank("B", true, true, true, "3.0.1")}));
}

// Run resets the module to its defaults (channel 0); the library notices
// the reset and applies the host's DWDM configuration again, through low
// power, and the port is back IDLE on the host's channel and power.
TEST(FirmwareConsole, AfterRunTheDwdmPortIsBackOnTheHostsChannel) {
  TempDir dir;
  const std::string file = firmwareFile(dir, "fw.bin", release(3, 0, 1));
  // Sets channel 12 on the 100 GHz grid at -2 dBm and polls 12 times so the setting takes effect.
  // It then downloads and runs new firmware and polls 12 more times to let the library re-apply
  // the configuration.
  const ToolRun run =
      runTool({"--color", "never", "console"},
              kPlugged + "dwdm 1/3/11 100 12 -2\npoll 12\nfirmware download " + file +
                  " 1/3/11\nfirmware run 1/3/11\npoll 12\n"
                  "show tunable 1/3/11 --json\nshow status 1/3/11 --json\n");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const json tunable = jsonAfter(run.out, "show tunable 1/3/11 --json")["ports"].at(0);
  EXPECT_EQ(tunable["grid_ghz"], 100.0);
  EXPECT_EQ(tunable["channel"], 12);
  EXPECT_EQ(tunable["target_power_dbm"], -2.0);
  // Every lane must be back in DPActivated, not only the first. A lane left deactivated by the
  // reset would show up here.
  for (const json& lane : tunable["lanes"])
    EXPECT_EQ(lane["data_path_state"], "DPActivated") << lane.dump();
  const json status = jsonAfter(run.out, "show status 1/3/11 --json")["ports"].at(0);
  EXPECT_EQ(status["state_machine"], "IDLE") << status.dump();
}

// One download failure case. The file spec chooses the fault, and `error` is the text expected
// after "firmware download: ". `bank_b_valid` is compared to the JSON dump of bank B's valid flag,
// so it holds "true" or "false" as text.
struct Fault {
  const char* what;
  std::string before; // console lines before the download
  sim::FirmwareFileSpec file;
  std::string error;
  const char* bank_b_valid; // after
};

class FirmwareFault : public ::testing::TestWithParam<Fault> {};

// The old image keeps running, whatever went wrong.
TEST_P(FirmwareFault, SaysWhatFailedAndTheOldImageRuns) {
  const Fault& f = GetParam();
  TempDir dir;
  const std::string file = firmwareFile(dir, "fw.bin", f.file);
  // --keep-going lets the console carry on past the failed download, so the show after it still
  // runs and prints the banks. The session still exits with status 1.
  const ToolRun run = runTool({"--color", "never", "console", "--keep-going"},
                              kPlugged + f.before + "firmware download " + file + " 1/3/11\n" +
                                  "firmware show 1/3/11 --json\n");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("error: hundred-gigabit-ethernet 1/3/11: firmware download: " + f.error),
            std::string::npos)
      << run.err;
  const json banks = banksOf(jsonAfter(run.out, "firmware show 1/3/11 --json"));
  EXPECT_EQ(banks[0], bank("A", true, true, true, "2.7.12"));
  // Whether B stays valid depends on how far the download got. A fault at Start leaves the old B
  // image untouched, while a fault at Complete leaves B half-written and invalid.
  EXPECT_EQ(banks[1]["valid"].dump(), f.bank_b_valid);
}

// A file for this part whose image the module rejects at Complete with 62h, invalid load checksum.
sim::FirmwareFileSpec corrupt() {
  sim::FirmwareFileSpec wanted = release(3, 0, 1);
  wanted.corrupt = true;
  return wanted;
}

// A well-formed file made for another part number. The module refuses it at Start with 64h, before
// anything is written to bank B.
sim::FirmwareFileSpec otherPart() {
  sim::FirmwareFileSpec wanted = release(3, 0, 1);
  wanted.part_number = "HT-QSFP28-LR4";
  return wanted;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FirmwareFault,
    ::testing::Values(Fault{"bad_image", "", corrupt(),
                            "Complete failed: 62h invalid load checksum", "false"},
                      Fault{"wrong_part", "", otherPart(),
                            "Start failed: 64h load not for this hardware", "true"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(FirmwareConsole, RemovedModulePutBackRunsItsOldImage) {
  TempDir dir;
  const std::string file = firmwareFile(dir, "fw.bin", release(3, 0, 1));
  // The unplug is scheduled 2500 ms ahead. Start takes 2000 ms, so the module disappears while EPL
  // blocks are being written. The replug and three polls then bring it back before the show.
  const ToolRun run = runTool({"--color", "never", "console", "--keep-going"},
                              kPlugged + "unplug 1/3/11 in 2500ms\nfirmware download " + file +
                                  " 1/3/11\nplug 1/3/11 100g-dwdm-tunable-qsfp-dd\npoll 3\n"
                                  "firmware show 1/3/11 --json\n");
  EXPECT_NE(run.err.find("Write EPL: the module stopped answering"), std::string::npos) << run.err;
  const json banks = banksOf(jsonAfter(run.out, "firmware show 1/3/11 --json"));
  // Only bank A is checked. It is the module's committed image, so it is running again after the
  // module is replugged.
  EXPECT_EQ(banks[0], bank("A", true, true, true, "2.7.12"));
}

// A download cut short by a bad image leaves bank B invalid; ending it
// leaves the module as it was, A running.
TEST(FirmwareConsole, AbortEndsTheDownload) {
  TempDir dir;
  const std::string file = firmwareFile(dir, "bad.bin", corrupt());
  const ToolRun run =
      runTool({"--color", "never", "console", "--keep-going"},
              kPlugged + "firmware download " + file + " 1/3/11\nfirmware abort 1/3/11\n");
  EXPECT_EQ(run.exit_code, 1) << "the download failed";
  EXPECT_NE(run.out.find("hundred-gigabit-ethernet 1/3/11: download ended; bank A 2.7.12 "
                         "running, committed; bank B - invalid"),
            std::string::npos)
      << run.out;
}

// ---- the command line ------------------------------------------------------

class FirmwareCommandLine : public ::testing::Test {
protected:
  // Writes a one-port chassis file with the DWDM module into the fixture's temporary directory.
  // Each command in these tests is then a separate tool run against port 1/1/1 of that chassis.
  FirmwareCommandLine()
      : chassis(dir.write("chassis.yaml", onePortChassis("hundred-gigabit-ethernet",
                                                         "module: 100g-dwdm-tunable-qsfp-dd"))
                    .string()) {}

  // Puts `-c chassis firmware` before the test's arguments, so firmware({"run", "1/1/1", "--yes"})
  // runs `-c chassis firmware run 1/1/1 --yes`.
  ToolRun firmware(std::vector<std::string> args) {
    args.insert(args.begin(), {"-c", chassis, "firmware"});
    return runTool(args);
  }

  // Declared before `chassis`, so it is built first; the constructor writes the chassis file into
  // it.
  TempDir dir;
  std::string chassis;
};

TEST_F(FirmwareCommandLine, DownloadPrintsJsonLinesOnAPipe) {
  const std::string file = firmwareFile(dir, "fw.bin", release(3, 1, 0));
  const ToolRun run = firmware({"download", file, "1/1/1", "--yes"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // Output that is not a terminal comes as JSON lines: progress lines for the download, then one
  // result line last.
  const std::vector<std::string> out = lines(run.out);
  ASSERT_GE(out.size(), 3u) << run.out;
  std::size_t last = 0;
  // Every line but the last is a progress step. Each step must report more done_bytes than the one
  // before, and the final step must reach the full 65600.
  for (std::size_t i = 0; i + 1 < out.size(); ++i) {
    const json step = json::parse(out[i]);
    EXPECT_EQ(step["interface"], "hundred-gigabit-ethernet 1/1/1");
    EXPECT_EQ(step["action"], "download");
    EXPECT_EQ(step["total_bytes"], 65600);
    EXPECT_GT(step["done_bytes"].get<std::size_t>(), last) << out[i];
    last = step["done_bytes"];
  }
  EXPECT_EQ(last, 65600u);
  const json result = json::parse(out.back());
  EXPECT_EQ(result["result"], "ok");
  EXPECT_EQ(result["action"], "download");
  // The module reports start_ms 2000 and complete_ms 3000 for a download, so even with no write
  // time the run takes over 5 s.
  EXPECT_GT(result["seconds"].get<double>(), 5.0) << "start 2 s and complete 3 s at least";
  EXPECT_EQ(result["banks"][1], json::parse(R"({"bank": "B", "running": false,
      "committed": false, "valid": true, "version": "3.1.0"})"));
}

TEST_F(FirmwareCommandLine, RunAndCommitEachOnAFreshModule) {
  // A fresh tool run starts from the simulated defaults. Run switches to bank B (2.5.3) while A
  // stays committed, and a separate commit run then succeeds on its own fresh module.
  const ToolRun run = firmware({"run", "1/1/1", "--yes"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const json ran = json::parse(lines(run.out).back());
  EXPECT_EQ(ran["result"], "ok");
  EXPECT_EQ(ran["banks"][1]["running"], true);
  EXPECT_EQ(ran["banks"][0]["committed"], true);
  const ToolRun commit = firmware({"commit", "1/1/1", "-y"});
  ASSERT_EQ(commit.exit_code, 0) << commit.err;
  EXPECT_EQ(json::parse(lines(commit.out).back())["result"], "ok");
}

TEST_F(FirmwareCommandLine, AFailureIsAResultLineAndExitStatusOne) {
  const std::string file = firmwareFile(dir, "bad.bin", corrupt());
  const ToolRun run = firmware({"download", file, "1/1/1", "--yes"});
  EXPECT_EQ(run.exit_code, 1);
  const json result = json::parse(lines(run.out).back());
  // The seconds value is copied from the result itself, because timing varies; every other field
  // must match exactly. The status of 98 is the 62h named in the error text.
  EXPECT_EQ(result,
            json::parse(R"({"schema_version": 1, "interface": "hundred-gigabit-ethernet 1/1/1",
      "action": "download", "result": "failed", "seconds": )" +
                        result["seconds"].dump() + R"(,
      "error": "Complete failed: 62h invalid load checksum", "command": "Complete",
      "command_id": 263, "status": 98, "status_name": "invalid load checksum"})"));
  EXPECT_NE(run.err.find("Complete failed: 62h invalid load checksum"), std::string::npos);
}

TEST_F(FirmwareCommandLine, RefusesWithoutYesOrWithoutAllowWrite) {
  // Commit without --yes or -y exits with status 2 and prints nothing to stdout, so the refusal
  // happens before any module access.
  const ToolRun asked = firmware({"commit", "1/1/1"});
  EXPECT_EQ(asked.exit_code, 2);
  EXPECT_NE(asked.err.find("give --yes"), std::string::npos) << asked.err;
  EXPECT_TRUE(asked.out.empty()) << asked.out;
  // On the i2c-dev bus even a read-only `show` is refused without --allow-write. The tool turns it
  // down at startup with status 2.
  const ToolRun hardware =
      runTool({"-c", chassis, "--bus", "i2c-dev", "firmware", "show", "1/1/1"});
  EXPECT_EQ(hardware.exit_code, 2);
  EXPECT_NE(hardware.err.find("give --allow-write"), std::string::npos) << hardware.err;
  // A download given only an interface is a usage error, also status 2.
  const ToolRun both = firmware({"download", "1/1/1"});
  EXPECT_EQ(both.exit_code, 2);
  EXPECT_NE(both.err.find("download needs FILE and INTERFACE"), std::string::npos) << both.err;
}

} // namespace
} // namespace haltcv::test
