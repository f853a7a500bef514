// The CDB client against a scripted module: the order a command goes out in,
// the waits as long as the module advertises, the payload pages filled page
// by page or in long auto-paged writes, a download's blocks and how a failed
// one ends, Run waiting for the module to come back, and the other handles
// on the path kept off the module while a command runs.
#include <gtest/gtest.h>

#include <cerrno>
#include <numeric>
#include <vector>

#include "cdb_module.h"
#include "haltcv/tcv/cdb.h"
#include "haltcv/tcv/module_status.h"

namespace tcvtest {
namespace {

using std::chrono::duration_cast;

// The page the CDB command block is written to; writes are counted by this page.
constexpr uint8_t kCdbPage = 0x9F;

// Pattern i × 7 + 3 (mod 256), so a dropped, repeated or shifted byte changes the image the module
// stores.
std::vector<uint8_t> firmwareFile(size_t size) {
  std::vector<uint8_t> file(size);
  for (size_t i = 0; i < size; ++i)
    file[i] = static_cast<uint8_t>(i * 7 + 3);
  return file;
}

// The part after the header, which is what the module is expected to store; the header goes out
// with the start command.
std::vector<uint8_t> bodyOf(const std::vector<uint8_t>& file, size_t header) {
  return std::vector<uint8_t>(file.begin() + static_cast<long>(header), file.end());
}

// Elapsed time on the fake module's clock, not wall time.
milliseconds since(const CdbModule& m, Clock::time_point start) {
  return duration_cast<milliseconds>(m.now - start);
}

TEST(CdbClient, SendsHeaderAndPayloadFirstAndTheCommandNumberLast) {
  CdbModule m;
  ASSERT_EQ(m.initResult, 0);
  m.bus.clearLog();
  tcv_fw_info_t info{};
  tcv_cdb_outcome_t outcome{};
  ASSERT_EQ(tcv_ext_fw_info(m.handle, &info, &outcome), 0);
  // Firmware info is 0100h, preceded by 0040h, which asks for the module's CDB features and times.
  EXPECT_EQ(outcome.command, 0x0100);
  EXPECT_EQ(outcome.status, 0x01);
  EXPECT_EQ(info.firmware_status, 0x03);
  EXPECT_EQ(info.bank[0].version.minor, 4);
  // Every command: 130.. in one write, then 128-129 in one.
  std::vector<std::pair<uint8_t, uint32_t>> writes;
  // Page selects are left out, so only the command's own writes to page 9Fh are compared.
  for (const Transaction& t : m.bus.log)
    if (t.write && t.selectedPage == kCdbPage && !t.isPageSelect())
      writes.push_back({t.reg, t.length});
  const std::vector<std::pair<uint8_t, uint32_t>> expected = {
      {130, 6},
      {128, 2}, // 0040h for the longest completion time
      {130, 6},
      {128, 2}, // 0100h
  };
  EXPECT_EQ(writes, expected);
  EXPECT_EQ(m.commands(), (std::vector<uint16_t>{0x0040, 0x0100}));
}

// Writes go through the LPL with a 32-byte limit; 116 bytes of body must still reach the module
// intact.
TEST(CdbClient, PageNineFWritesStayWithinTheAdvertisedLength) {
  CdbModule::Options o;
  o.lengthCode = 3; // 32 bytes
  CdbModule m(o);
  std::vector<uint8_t> file = firmwareFile(16 + 116);
  tcv_fw_download_options_t options{TCV_FW_WRITE_LPL, nullptr, nullptr};
  m.bus.clearLog();
  ASSERT_EQ(tcv_ext_fw_download(m.handle, file.data(), file.size(), &options, nullptr), 0);
  for (const Transaction& t : m.bus.log)
    if (t.write && t.selectedPage == kCdbPage) {
      EXPECT_LE(t.length, 32u) << "at " << int(t.reg);
    }
  EXPECT_EQ(m.image, bodyOf(file, 16));
}

TEST(CdbClient, NoCdbAdvertisedIsNotSupportedAndSendsNothing) {
  CdbModule m;
  // Byte 163 of page 01h cleared: the module advertises no CDB; afterwards writes equal page
  // selects, so no command byte was sent.
  m.bus.at(kA0, 0x01, 163) = 0x00;
  m.bus.clearLog();
  tcv_fw_info_t info{};
  EXPECT_EQ(tcv_ext_fw_info(m.handle, &info, nullptr), -ENOTSUP);
  EXPECT_EQ(m.bus.writes(), m.bus.pageSelects());
}

// takes is how long the module works on the command, never_ends keeps it busy for good, and
// at_least/at_most bound the call's duration.
struct WaitCase {
  const char* what;
  bool background;
  uint16_t command;
  milliseconds takes;
  bool never_ends;
  int expected;
  milliseconds at_least, at_most; // time the call took
};

class CdbWait : public ::testing::TestWithParam<WaitCase> {};

// Commit has no advertised time of its own: 0040h's 1000 ms bound it. The
// foreground hold-off (40 ms) is shorter than that.
TEST_P(CdbWait, EndsWhenTheModuleIsDoneOrTheAdvertisedTimeHasPassed) {
  const WaitCase& c = GetParam();
  CdbModule::Options o;
  o.background = c.background;
  CdbModule m(o);
  // Only the commit's duration is scripted; 0040h answers at once.
  m.takes[c.command] = c.takes;
  if (c.never_ends)
    m.neverEnds.insert(c.command);
  // 0040h answered at once: the wait measured is the commit's.
  tcv_cdb_outcome_t outcome{};
  const Clock::time_point start = m.now;
  EXPECT_EQ(tcv_ext_fw_commit(m.handle, &outcome), c.expected);
  // Done cases allow 300 to 332 ms: the module's 300 ms plus up to 32 ms of polling.
  EXPECT_GE(since(m, start), c.at_least);
  EXPECT_LE(since(m, start), c.at_most);
  EXPECT_EQ(outcome.command, 0x010A);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, CdbWait,
    ::testing::Values(WaitCase{"background_done", true, 0x010A, milliseconds(300), false, 0,
                               milliseconds(300), milliseconds(332)},
                      WaitCase{"foreground_done", false, 0x010A, milliseconds(300), false, 0,
                               milliseconds(300), milliseconds(332)},
                      // Still busy at the end: the module said so.
                      WaitCase{"background_never_done", true, 0x010A, milliseconds(0), true,
                               -ETIMEDOUT, milliseconds(1080), milliseconds(1112)},
                      // Still refusing at the end: no telling busy from gone.
                      WaitCase{"foreground_never_done", false, 0x010A, milliseconds(0), true, -EIO,
                               milliseconds(1080), milliseconds(1112)}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(CdbClient, AFailedCommandGivesItsStatus) {
  CdbModule m;
  // Commit is answered with failure status 47h; the client reports -EREMOTEIO and keeps the code
  // in outcome.
  m.failWith[0x010A] = 0x47;
  tcv_cdb_outcome_t outcome{};
  EXPECT_EQ(tcv_ext_fw_commit(m.handle, &outcome), -EREMOTEIO);
  EXPECT_EQ(outcome.command, 0x010A);
  EXPECT_EQ(outcome.status, 0x47);
  EXPECT_STREQ(tcv_ext_cdb_command_name(outcome.command), "Commit");
  EXPECT_STREQ(tcv_ext_cdb_status_name(outcome.status), "not compatible with the current state");
}

TEST(CdbClient, ACommandOfAnotherHostStillRunningIsNotWrittenOver) {
  CdbModule m;
  // With this status at byte 37 the client refuses with -EBUSY, reports 83h, sends no command and
  // writes nothing but page selects.
  m.bus.at(kA0, 0, 37) = 0x83; // another host's command executing
  m.bus.clearLog();
  tcv_cdb_outcome_t outcome{};
  EXPECT_EQ(tcv_ext_fw_commit(m.handle, &outcome), -EBUSY);
  EXPECT_EQ(outcome.status, 0x83);
  EXPECT_TRUE(m.seen.empty());
  EXPECT_EQ(m.bus.writes(), m.bus.pageSelects());
}

// ---- download --------------------------------------------------------------

struct Progress {
  std::vector<size_t> done;
  size_t total = 0;
  // The context pointer is the Progress passed in the download options.
  static void record(void* context, size_t done, size_t total) {
    auto* p = static_cast<Progress*>(context);
    p->done.push_back(done);
    p->total = total;
  }
};

// A 5000-byte body in 2048-byte EPL blocks: 2048, 2048, 904, hence three 0104h commands.
TEST(CdbDownload, EplPagesFilledPageByPageWithoutAutoPaging) {
  CdbModule m;
  const std::vector<uint8_t> file = firmwareFile(16 + 5000);
  Progress progress;
  tcv_fw_download_options_t options{TCV_FW_WRITE_AUTO, Progress::record, &progress};
  tcv_cdb_outcome_t outcome{};
  m.bus.clearLog();
  ASSERT_EQ(tcv_ext_fw_download(m.handle, file.data(), file.size(), &options, &outcome), 0);
  EXPECT_EQ(outcome.command, 0x0107);
  EXPECT_EQ(m.image, bodyOf(file, 16));
  EXPECT_EQ(m.commands(),
            (std::vector<uint16_t>{0x0040, 0x0041, 0x0101, 0x0104, 0x0104, 0x0104, 0x0107}));
  // The start carries the file's size and its header.
  const CdbCommandSeen& start = m.seen[2];
  ASSERT_EQ(start.lpl.size(), 8u + 16u);
  EXPECT_EQ(start.lpl[2] << 8 | start.lpl[3], 5016);
  EXPECT_TRUE(std::equal(file.begin(), file.begin() + 16, start.lpl.begin() + 8));
  // Without auto-paging, no write to pages A0h..AFh may run past byte 255.
  for (const Transaction& t : m.bus.log)
    if (t.write && t.selectedPage >= 0xA0 && t.selectedPage <= 0xAF && !t.isPageSelect()) {
      EXPECT_LE(t.reg + t.length, 256u) << "a write stays in its page";
    }
  EXPECT_EQ(progress.total, file.size());
  // Progress first counts the header sent with the start, then each block, ending at the full file
  // size.
  EXPECT_EQ(progress.done, (std::vector<size_t>{16, 16 + 2048, 16 + 4096, 5016}));
}

// With auto-paging a whole block goes in one write at page A0h byte 128: 3000 bytes become 2048
// and 952.
TEST(CdbDownload, EplInLongWritesWithAutoPaging) {
  CdbModule::Options o;
  o.autoPaging = true;
  CdbModule m(o);
  const std::vector<uint8_t> file = firmwareFile(16 + 3000);
  m.bus.clearLog();
  ASSERT_EQ(tcv_ext_fw_download(m.handle, file.data(), file.size(), nullptr, nullptr), 0);
  EXPECT_EQ(m.image, bodyOf(file, 16));
  size_t eplWrites = 0;
  for (const Transaction& t : m.bus.log)
    if (t.write && t.selectedPage == 0xA0 && t.reg == 128)
      ++eplWrites;
  EXPECT_EQ(eplWrites, 2u) << "2048 bytes, then 952, each in one write";
}

TEST(CdbDownload, LplBlocksWhereEplIsNotOffered) {
  CdbModule::Options o;
  // The module offers only LPL writes: 300 bytes go in three 0103h blocks, and asking for EPL
  // explicitly is refused with -ENOTSUP.
  o.writeMechanism = 0x01;
  CdbModule m(o);
  const std::vector<uint8_t> file = firmwareFile(16 + 300);
  ASSERT_EQ(tcv_ext_fw_download(m.handle, file.data(), file.size(), nullptr, nullptr), 0);
  EXPECT_EQ(m.image, bodyOf(file, 16));
  EXPECT_EQ(m.commands(),
            (std::vector<uint16_t>{0x0040, 0x0041, 0x0101, 0x0103, 0x0103, 0x0103, 0x0107}));
  tcv_fw_download_options_t epl{TCV_FW_WRITE_EPL, nullptr, nullptr};
  EXPECT_EQ(tcv_ext_fw_download(m.handle, file.data(), file.size(), &epl, nullptr), -ENOTSUP);
}

struct FailureCase {
  const char* what;
  uint16_t failing;
  uint8_t status;
  bool abort_supported;
  // Compared from the third command on, since every download starts with 0040h and 0041h.
  std::vector<uint16_t> after; // commands after 0041h
};

class CdbDownloadFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(CdbDownloadFailure, EndsTheDownloadAndNamesTheCommand) {
  const FailureCase& c = GetParam();
  CdbModule::Options o;
  o.abortSupported = c.abort_supported;
  CdbModule m(o);
  m.failWith[c.failing] = c.status;
  // 4096 bytes make two 2048-byte blocks, so a Complete follows two 0104h commands.
  const std::vector<uint8_t> file = firmwareFile(16 + 4096);
  tcv_cdb_outcome_t outcome{};
  EXPECT_EQ(tcv_ext_fw_download(m.handle, file.data(), file.size(), nullptr, &outcome), -EREMOTEIO);
  EXPECT_EQ(outcome.command, c.failing);
  EXPECT_EQ(outcome.status, c.status);
  const std::vector<uint16_t> all = m.commands();
  EXPECT_EQ(std::vector<uint16_t>(all.begin() + 2, all.end()), c.after);
}

// A refused block is ended with Abort (0102h) when the module supports it, otherwise with Complete
// (0107h); a refused start or Complete sends nothing after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, CdbDownloadFailure,
    ::testing::Values(
        // Refused at the start: nothing to end.
        FailureCase{"wrong_part", 0x0101, 0x64, true, {0x0101}},
        // A failed Complete has ended the download.
        FailureCase{"bad_checksum", 0x0107, 0x62, true, {0x0101, 0x0104, 0x0104, 0x0107}},
        FailureCase{"block_refused_abort", 0x0104, 0x47, true, {0x0101, 0x0104, 0x0102}},
        FailureCase{"block_refused_complete", 0x0104, 0x47, false, {0x0101, 0x0104, 0x0107}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(CdbDownload, RemovalMidDownloadEndsItAndLeavesThePathFree) {
  CdbModule m;
  // The module disappears after the first block: the download ends with -EIO naming 0104h, and the
  // path's hold is released.
  m.removedAfterBlocks = 1;
  const std::vector<uint8_t> file = firmwareFile(16 + 8192);
  tcv_cdb_outcome_t outcome{};
  EXPECT_EQ(tcv_ext_fw_download(m.handle, file.data(), file.size(), nullptr, &outcome), -EIO);
  EXPECT_EQ(outcome.command, 0x0104);
  EXPECT_FALSE(m.module().bus().held());
}

// ---- run -------------------------------------------------------------------

TEST(CdbRun, WaitsForTheDelayAndTheResetAndNoLonger) {
  CdbModule m;
  // Byte 3 set to 06h before the run; the run's LPL carries the 100 ms delay in its last byte.
  m.bus.at(kA0, 0, 3) = 0x06; // ModuleReady before
  m.resetTime = milliseconds(700);
  tcv_cdb_outcome_t outcome{};
  const Clock::time_point start = m.now;
  ASSERT_EQ(tcv_ext_fw_run(m.handle, 100, &outcome), 0);
  EXPECT_EQ(outcome.status, 0x01);
  EXPECT_EQ(m.seen.back().lpl, (std::vector<uint8_t>{0x00, 0x00, 0x00, 100}));
  // 100 ms delay plus 700 ms reset gives 800 ms, with up to 20 ms of polling on top.
  EXPECT_GE(since(m, start), milliseconds(800));
  EXPECT_LE(since(m, start), milliseconds(820));
}

// Without a delay the module resets before its status can be read: the
// client waits out the command's time, then tMgmtInit for the module.
TEST(CdbRun, AModuleResettingAtOnceIsARunUnderWay) {
  CdbModule m;
  m.resetTime = milliseconds(1500);
  // A 1500 ms reset with no delay still counts as success once the module comes back.
  EXPECT_EQ(tcv_ext_fw_run(m.handle, 0, nullptr), 0);
}

TEST(CdbRun, AModuleThatDoesNotComeBackTimesOut) {
  CdbModule m;
  m.resetTime = milliseconds(60000);
  const Clock::time_point start = m.now;
  EXPECT_EQ(tcv_ext_fw_run(m.handle, 0, nullptr), -ETIMEDOUT);
  // A module gone for a minute fails with -ETIMEDOUT within 0040h's time plus tMgmtInit and 50 ms.
  EXPECT_LE(since(m, start), milliseconds(1080 + 2080 + 50)) << "0040h's time, then tMgmtInit";
}

// ---- the other handles on the path -----------------------------------------

TEST(CdbHold, OtherHandlesLeaveTheModuleAloneWhileACommandRuns) {
  CdbModule m;
  // A second handle on the same bus path, initialised before the commit starts.
  tcv_t* other = tcv_create(m.bus.path(), FakeBus::read, FakeBus::write);
  ASSERT_EQ(tcv_init(other, 1), 0);
  m.takes[0x010A] = milliseconds(200);
  size_t transactions = 0;
  int statusResult = 0;
  int commandResult = 0;
  // Runs while the commit waits; the guard limits it to the commit, and a nonzero commandResult
  // stops further runs after the first.
  m.duringSleep = [&] {
    if (m.seen.back().command != 0x010A || commandResult != 0)
      return;
    transactions = m.transactionsOf([&] {
      tcv_module_status_t status{};
      statusResult = tcv_ext_read_module_status(other, &status);
      tcv_fw_info_t info{};
      commandResult = tcv_ext_fw_info(other, &info, nullptr);
    });
  };
  EXPECT_EQ(tcv_ext_fw_commit(m.handle, nullptr), 0);
  // The other handle made no transaction: its status read failed and its CDB command was refused
  // with -EBUSY.
  EXPECT_EQ(transactions, 0u);
  EXPECT_NE(statusResult, 0);
  EXPECT_EQ(commandResult, -EBUSY);
  // Let go: the other handle reads again.
  tcv_module_status_t status{};
  EXPECT_EQ(tcv_ext_read_module_status(other, &status), 0);
  tcv_destroy(other);
}

} // namespace
} // namespace tcvtest
