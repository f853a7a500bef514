// Firmware management through CDB on the simulated modules: download, Run,
// Commit, failures, and a download cut off by removal or power loss.
#include <algorithm>
#include <cerrno>

#include <gtest/gtest.h>

#include "cdb_support.h"

namespace {

using namespace simtest;
using std::chrono::seconds;

// The background profile advertises 64-byte file headers and the foreground one 48, matching the
// two header constants below.
constexpr const char* kBackground = "100g-dwdm-tunable-qsfp-dd";
constexpr const char* kForeground = "400gbase-fr4-qsfp-dd"; // a test profile
// The same header length must go to makeFirmwareFile, startDownload and the writeBody helpers.
// Block addresses count from the end of the header.
constexpr std::size_t kDwdmHeader = 64;
constexpr std::size_t kFr4Header = 48;

// The body is 12 KiB, so a complete file is 64 + 12288 bytes. With corrupt set, the download
// passes Start and the block writes but fails at Complete.
std::vector<uint8_t> dwdmFile(uint8_t major, uint8_t minor, uint16_t build, bool corrupt = false) {
  FirmwareFileSpec wanted{"HT-QDD-100G-DWDM", major, minor, build, 12 * 1024};
  wanted.corrupt = corrupt;
  return makeFirmwareFile(wanted, kDwdmHeader);
}

// Sum32 matches the foreground profile's checksum. The background profile refuses a Sum32 file at
// Start with 61h.
std::vector<uint8_t> fr4File(uint8_t major, uint8_t minor, uint16_t build) {
  FirmwareFileSpec wanted{"HT-QDD-400G-FR4", major, minor, build, 3000};
  wanted.checksum = FirmwareChecksum::Sum32;
  return makeFirmwareFile(wanted, kFr4Header);
}

// Lower-memory bytes 39 and 40 hold the major and minor version of the running image.
std::pair<int, int> activeVersion(Module& module) {
  const auto bytes = readBytes(module, kModuleAddress, 39, 2);
  return {bytes[0], bytes[1]};
}

// This leaves page 01h selected, so callers that then touch paged bytes must select their own page
// again.
std::pair<int, int> inactiveVersion(Module& module) {
  selectPage(module, 0x01);
  const auto bytes = readBytes(module, kModuleAddress, 128, 2);
  return {bytes[0], bytes[1]};
}

/// Start, blocks and Complete of `file` on the DWDM module, in EPL blocks.
void downloadDwdm(Module& module, const std::vector<uint8_t>& file) {
  // An ASSERT failure here returns from this helper only; the calling test goes on.
  ASSERT_EQ(runCdb(module, startDownload(file, kDwdmHeader)), 0x01);
  ASSERT_EQ(writeBodyEpl(module, file, kDwdmHeader), 0x01);
  // 0107h ends the download. Its 01h result means the image was accepted and bank B is valid
  // again.
  ASSERT_EQ(runCdb(module, {0x0107, {}}), 0x01);
}

// A module as a host finds it: low power released, ModuleReady.
std::unique_ptr<Module> readyModule(const char* profile) {
  // Releasing LPMode and waiting 2 s takes the module from low power to ModuleReady.
  auto module = makeCdbModule(profile);
  module->setLpModePin(false);
  module->advance(seconds(2));
  EXPECT_EQ(module->moduleState(), ModuleState::Ready);
  return module;
}

// 0100h returns 110 bytes of bank information. Bytes 2-5 and 38-41 hold major, minor and a
// two-byte build of banks A and B.
TEST(CdbFirmware, InfoOfTheProfilesBanks) {
  auto module = makeCdbModule(kBackground);
  ASSERT_EQ(runCdb(*module, {0x0100, {}}), 0x01);
  const std::vector<uint8_t> info = cdbReply(*module);
  ASSERT_EQ(info.size(), 110u);
  EXPECT_EQ(info[0], 0x03) << "A running and committed, both valid";
  EXPECT_EQ(info[1], 0x03) << "A and B fields valid";
  EXPECT_EQ(std::vector<uint8_t>(info.begin() + 2, info.begin() + 6),
            (std::vector<uint8_t>{2, 7, 0, 12}));
  EXPECT_EQ(std::vector<uint8_t>(info.begin() + 38, info.begin() + 42),
            (std::vector<uint8_t>{2, 5, 0, 3}));
  // Bytes 6-16 carry bank A's version as text.
  EXPECT_EQ(std::string(info.begin() + 6, info.begin() + 17), "HTFW 2.7.12");
  EXPECT_EQ(activeVersion(*module), std::make_pair(2, 7));
  EXPECT_EQ(inactiveVersion(*module), std::make_pair(2, 5));
}

// A full upgrade runs with a tuned channel in place. It checks that Run resets the module, drops
// the setting, and is seen by the module-state listener.
TEST(CdbFirmware, DownloadRunCommitThroughTheModuleStates) {
  auto module = readyModule(kBackground);
  std::vector<StateChange> changes;
  // Only module-state changes are kept, so the exact sequence checked at the end holds.
  module->setStateListener([&](const StateChange& c) {
    if (c.machine == StateChange::Machine::Module)
      changes.push_back(c);
  });
  // A setting the Run must undo: channel 10 on the 100 GHz grid.
  selectPage(*module, 0x10);
  writeByte(*module, 128, 0x0F); // DPDeinit: retuning needs the data path down
  module->advance(seconds(1));
  // Page 12h bytes 136-137 take the channel as a 16-bit value, read back later with read16.
  selectPage(*module, 0x12);
  ASSERT_EQ(writeBytes(*module, kModuleAddress, 136, {0x00, 0x0A}), 0);
  module->advance(seconds(2));

  const std::vector<uint8_t> file = dwdmFile(2, 8, 1);
  ASSERT_EQ(runCdb(*module, startDownload(file, kDwdmHeader)), 0x01);
  EXPECT_EQ(firmwareStatus(*module), 0x43) << "B being downloaded is invalid";
  // While the download is in progress, bank B reads as 0.0 in page 01h.
  EXPECT_EQ(inactiveVersion(*module), std::make_pair(0, 0));
  ASSERT_EQ(writeBodyEpl(*module, file, kDwdmHeader), 0x01);
  ASSERT_EQ(runCdb(*module, {0x0107, {}}), 0x01);
  EXPECT_EQ(firmwareStatus(*module), 0x03);
  EXPECT_EQ(inactiveVersion(*module), std::make_pair(2, 8));
  ASSERT_TRUE(module->firmwareBanks());
  EXPECT_EQ(module->firmwareBanks()->at(1).version, (FirmwareVersion{2, 8, 1}));

  // Reading byte 8 clears latched flags, so the completion flag checked next comes from this Run.
  readByte(*module, 8);
  // Mode 00h with DelayToReset 500 ms: the result is posted first and the reset follows after the
  // delay.
  sendCdb(*module, runImage(0x00, 500));
  EXPECT_EQ(waitCdb(*module), 0x01) << "the reply comes before the reset";
  EXPECT_EQ(readByte(*module, 8) & 0x40, 0x40);
  // At 480 ms after sending, status still shows the 01h result; by 520 ms the module has reset and
  // refuses every access.
  module->advance(milliseconds(480));
  EXPECT_EQ(readByte(*module, 37), 0x01) << "within DelayToReset";
  module->advance(milliseconds(40));
  uint8_t byte = 0;
  EXPECT_EQ(module->read(kModuleAddress, 0, &byte, 1), -ENXIO) << "MgmtInit";
  EXPECT_EQ(module->moduleState(), ModuleState::LowPwr);
  // MgmtInit lasts 1500 ms. The module is still refused 1920 ms after sending and readable again
  // by 2020 ms.
  module->advance(milliseconds(1400));
  EXPECT_EQ(module->read(kModuleAddress, 0, &byte, 1), -ENXIO) << "still in MgmtInit";
  module->advance(milliseconds(100));
  EXPECT_EQ(readByte(*module, 37), 0x00) << "cleared leaving MgmtInit";
  EXPECT_EQ(readByte(*module, 8) & 0x01, 0x01) << "module state changed";
  // After the Run, bank B's 2.8 is active and A's 2.7 has become the inactive version.
  EXPECT_EQ(activeVersion(*module), std::make_pair(2, 8));
  EXPECT_EQ(inactiveVersion(*module), std::make_pair(2, 7));
  EXPECT_EQ(firmwareStatus(*module), 0x12) << "trial run of B, A committed";
  selectPage(*module, 0x12);
  EXPECT_EQ(read16(*module, 136), 0) << "the channel back at the module's default";
  module->advance(seconds(2));
  EXPECT_EQ(module->moduleState(), ModuleState::Ready) << "low power is not requested";

  // The reset takes the module from Ready to LowPwr, the end of MgmtInit leads to PwrUp, and PwrUp
  // reaches Ready without any host step.
  std::vector<std::pair<ModuleState, ModuleState>> seen;
  for (const StateChange& c : changes)
    seen.emplace_back(static_cast<ModuleState>(c.from), static_cast<ModuleState>(c.to));
  EXPECT_EQ(seen, (std::vector<std::pair<ModuleState, ModuleState>>{
                      {ModuleState::Ready, ModuleState::LowPwr},
                      {ModuleState::LowPwr, ModuleState::PwrUp},
                      {ModuleState::PwrUp, ModuleState::Ready}}));
  ASSERT_GE(changes.size(), 2u);
  // The first two recorded changes bracket MgmtInit, so their gap is the same 1500 ms already seen
  // through the -ENXIO reads.
  EXPECT_EQ(changes[1].at - changes[0].at, milliseconds(1500)) << "MgmtInit";

  // 010Ah commits the running bank, so the next reset starts B rather than A.
  EXPECT_EQ(runCdb(*module, {0x010A, {}}), 0x01);
  EXPECT_EQ(firmwareStatus(*module), 0x30) << "B running and committed";
  module->reset();
  EXPECT_EQ(activeVersion(*module), std::make_pair(2, 8)) << "the committed bank starts";
}

// Without a commit, a trial run lasts only until the next reset, which brings back committed bank
// A.
TEST(CdbFirmware, UncommittedTrialEndsWithTheNextReset) {
  auto module = makeCdbModule(kBackground);
  downloadDwdm(*module, dwdmFile(2, 8, 1));
  // Mode 01h with a 100 ms delay; by the 2 s mark the new image is active.
  ASSERT_EQ(runCdb(*module, runImage(0x01, 100)), 0x01) << "hitless attempt";
  module->advance(seconds(2));
  EXPECT_EQ(activeVersion(*module), std::make_pair(2, 8));
  module->reset();
  EXPECT_EQ(activeVersion(*module), std::make_pair(2, 7));
  EXPECT_EQ(firmwareStatus(*module), 0x03);
}

// Mode 02h restarts the image already running. The module passes through MgmtInit and comes back
// with the same version and status.
TEST(CdbFirmware, RunOfTheRunningImageRestartsIt) {
  auto module = makeCdbModule(kBackground);
  ASSERT_EQ(runCdb(*module, runImage(0x02, 100)), 0x01);
  module->advance(milliseconds(110));
  uint8_t byte = 0;
  EXPECT_EQ(module->read(kModuleAddress, 0, &byte, 1), -ENXIO);
  module->advance(seconds(2));
  EXPECT_EQ(activeVersion(*module), std::make_pair(2, 7));
  EXPECT_EQ(firmwareStatus(*module), 0x03);
}

// A corrupt image passes Start and every block write. The failure shows only at Complete with 62h;
// after that the bank stays invalid and transfer mode has ended.
TEST(CdbFirmware, BadImageAtCompleteLeavesTheBankInvalid) {
  auto module = makeCdbModule(kBackground);
  const std::vector<uint8_t> file = dwdmFile(2, 8, 1, true);
  ASSERT_EQ(runCdb(*module, startDownload(file, kDwdmHeader)), 0x01);
  ASSERT_EQ(writeBodyEpl(*module, file, kDwdmHeader), 0x01);
  EXPECT_EQ(runCdb(*module, {0x0107, {}}), 0x62);
  EXPECT_EQ(firmwareStatus(*module), 0x43);
  EXPECT_EQ(runCdb(*module, runImage(0x00, 0)), 0x47) << "nothing valid to run";
  EXPECT_EQ(runCdb(*module, {0x0107, {}}), 0x47) << "the download has ended";
}

// Only the first 2048 of 12288 body bytes are written, so Complete fails with 62h, as it does for
// a corrupt image.
TEST(CdbFirmware, IncompleteDownloadFailsAtComplete) {
  auto module = makeCdbModule(kBackground);
  const std::vector<uint8_t> file = dwdmFile(2, 8, 1);
  ASSERT_EQ(runCdb(*module, startDownload(file, kDwdmHeader)), 0x01);
  const std::vector<uint8_t> first(file.begin(), file.begin() + kDwdmHeader + 2048);
  ASSERT_EQ(writeBodyEpl(*module, first, kDwdmHeader), 0x01);
  EXPECT_EQ(runCdb(*module, {0x0107, {}}), 0x62);
}

TEST(CdbFirmware, BlocksOfErasedBytesMayBeSkipped) {
  auto module = makeCdbModule(kBackground);
  const std::vector<uint8_t> file = dwdmFile(2, 8, 1);
  ASSERT_EQ(runCdb(*module, startDownload(file, kDwdmHeader)), 0x01);
  // The file's fourth 2 KiB block is all FFh, the module's erased byte: a
  // host skipping it writes the three before and the ones after only.
  const std::size_t gap = kDwdmHeader + 3 * 2048;
  // This checks the premise: body offsets 6144-8191, the skipped range, hold only FFh.
  ASSERT_TRUE(std::all_of(file.begin() + gap, file.begin() + gap + 2048,
                          [](uint8_t b) { return b == 0xFF; }));
  ASSERT_EQ(
      writeBodyEpl(*module, std::vector<uint8_t>(file.begin(), file.begin() + gap), kDwdmHeader),
      0x01);
  // The rest goes as LPL blocks: 4 address bytes plus 116 data bytes fill the 120-byte LPL. The
  // 4096 bytes after the gap make 35 full blocks and a last one of 36 bytes.
  for (std::size_t at = gap + 2048; at < file.size(); at += 116) {
    const std::size_t length = std::min<std::size_t>(116, file.size() - at);
    // Block addresses count from the start of the body, so the header length is subtracted.
    ASSERT_EQ(runCdb(*module, writeBlockLpl(static_cast<uint32_t>(at - kDwdmHeader),
                                            file.data() + at, length)),
              0x01);
  }
  EXPECT_EQ(runCdb(*module, {0x0107, {}}), 0x01);
}

// The body is 12288 bytes. A 4-byte block at 12284 ends exactly at its end and is accepted; one at
// 12285 runs a byte past it and gets 42h.
TEST(CdbFirmware, BlockBeyondTheImageIsRefused) {
  auto module = makeCdbModule(kBackground);
  const std::vector<uint8_t> file = dwdmFile(2, 8, 1);
  ASSERT_EQ(runCdb(*module, startDownload(file, kDwdmHeader)), 0x01);
  const uint8_t bytes[4] = {1, 2, 3, 4};
  const auto body = static_cast<uint32_t>(file.size() - kDwdmHeader);
  EXPECT_EQ(runCdb(*module, writeBlockLpl(body - 4, bytes, 4)), 0x01) << "the last bytes";
  EXPECT_EQ(runCdb(*module, writeBlockLpl(body - 3, bytes, 4)), 0x42);
}

// 0102h aborts the download. Later block writes get 47h and bank B stays invalid, but a fresh
// download from Start works.
TEST(CdbFirmware, AbortedDownloadEndsTransferMode) {
  auto module = makeCdbModule(kBackground);
  const std::vector<uint8_t> file = dwdmFile(2, 8, 1);
  ASSERT_EQ(runCdb(*module, startDownload(file, kDwdmHeader)), 0x01);
  EXPECT_EQ(runCdb(*module, {0x0102, {}}), 0x01);
  const uint8_t bytes[4] = {1, 2, 3, 4};
  EXPECT_EQ(runCdb(*module, writeBlockLpl(0, bytes, 4)), 0x47);
  EXPECT_EQ(firmwareStatus(*module), 0x43);
  downloadDwdm(*module, file); // a new download works
  EXPECT_EQ(firmwareStatus(*module), 0x03);
}

// Start takes 2 s. A 0004h sent 100 ms into it stops it with 03h, so transfer mode never begins
// and Complete gets 47h.
TEST(CdbFirmware, StartAbortedByAbortProcessingLeavesTheBankInvalid) {
  auto module = makeCdbModule(kBackground);
  sendCdb(*module, startDownload(dwdmFile(2, 8, 1), kDwdmHeader));
  module->advance(milliseconds(100));
  sendCdb(*module, {0x0004, {}});
  EXPECT_EQ(waitCdb(*module), 0x03);
  EXPECT_EQ(firmwareStatus(*module), 0x43);
  EXPECT_EQ(runCdb(*module, {0x0107, {}}), 0x47) << "never in transfer mode";
}

// Start finishes exactly at its advertised 2000 ms; 1 ms earlier, status still shows the
// in-progress 83h.
TEST(CdbFirmware, CommandsTakeTheirAdvertisedTime) {
  auto module = makeCdbModule(kBackground);
  const std::vector<uint8_t> file = dwdmFile(2, 8, 1);
  sendCdb(*module, startDownload(file, kDwdmHeader));
  module->advance(milliseconds(1999));
  EXPECT_EQ(readByte(*module, 37), 0x83);
  module->advance(milliseconds(1));
  EXPECT_EQ(readByte(*module, 37), 0x01) << "start: 2 s";
}

// 0108h with ABh copies bank A onto bank B, so B reports A's 2.7.12, and the reply echoes ABh in
// byte 4.
TEST(CdbFirmware, CopyMakesBothBanksTheSame) {
  auto module = makeCdbModule(kBackground);
  EXPECT_EQ(runCdb(*module, {0x0108, {0xAB}}), 0x01);
  EXPECT_EQ(cdbReply(*module), (std::vector<uint8_t>{0, 0, 0, 0, 0xAB, 0x00}));
  EXPECT_EQ(module->firmwareBanks()->at(1).version, (FirmwareVersion{2, 7, 12}));
  EXPECT_EQ(inactiveVersion(*module), std::make_pair(2, 7));
}

// The foreground path uses LPL-only blocks, a Sum32 image and a 48-byte header. About 2 s after
// the Run, image 3.2 is active as a trial run with A committed.
TEST(CdbFirmware, ForegroundLplDownloadAndRun) {
  auto module = makeCdbModule(kForeground);
  const std::vector<uint8_t> file = fr4File(3, 2, 0);
  ASSERT_EQ(runCdb(*module, startDownload(file, kFr4Header)), 0x01);
  ASSERT_EQ(writeBodyLpl(*module, file, kFr4Header), 0x01);
  ASSERT_EQ(runCdb(*module, {0x0107, {}}), 0x01);
  // DelayToReset 0: the module resets as it completes, before a host reads the result.
  sendCdb(*module, runImage(0x00, 0));
  // The module is still refused 2004 ms after sending and answers with the new image 1 ms later.
  module->advance(milliseconds(5 + 1999));
  uint8_t byte = 0;
  EXPECT_EQ(module->read(kModuleAddress, 0, &byte, 1), -ENXIO) << "MgmtInit: 2 s";
  module->advance(milliseconds(1));
  EXPECT_EQ(activeVersion(*module), std::make_pair(3, 2));
  EXPECT_EQ(firmwareStatus(*module), 0x12);
}

// ---- cut off ----

class CdbCutOff : public ::testing::TestWithParam<bool> {}; // true: removal, false: power loss

// A download is cut after 4096 of 12288 body bytes, either by pulling the module or by cycling its
// power. On return the module starts from age zero with bank A running, bank B invalid and no
// transfer mode, and a full download still works.
TEST_P(CdbCutOff, TheOldImageRunsAndTheTargetBankIsInvalid) {
  Chassis chassis;
  const CageId cage = chassis.addCage({"ctrl", 0, "/dev/i2c-cdb"});
  chassis.plug(cage, shippedDefinition(kBackground));
  const std::vector<uint8_t> file = dwdmFile(2, 8, 1);
  // An ASSERT failure inside the lambda returns from the lambda only.
  chassis.withModule(cage, [&](Module& module) {
    ASSERT_EQ(runCdb(module, startDownload(file, kDwdmHeader)), 0x01);
    const std::vector<uint8_t> first(file.begin(), file.begin() + kDwdmHeader + 4096);
    ASSERT_EQ(writeBodyEpl(module, first, kDwdmHeader), 0x01);
  });
  if (GetParam()) {
    // unplug hands back the module object, which goes back into the same cage after 5 s away.
    std::unique_ptr<Module> pulled = chassis.unplug(cage);
    ASSERT_TRUE(pulled);
    EXPECT_FALSE(chassis.present(cage));
    chassis.advance(seconds(5));
    chassis.plug(cage, std::move(pulled));
  } else {
    chassis.powerCycle(cage);
  }
  chassis.withModule(cage, [&](Module& module) {
    // The module's age restarts at zero after reinsertion or a power cycle.
    EXPECT_EQ(module.age(), Duration{});
    EXPECT_EQ(activeVersion(module), std::make_pair(2, 7));
    EXPECT_EQ(inactiveVersion(module), std::make_pair(0, 0));
    // CDB status byte 37 shows no command after the restart.
    EXPECT_EQ(readByte(module, 37), 0x00);
    EXPECT_EQ(firmwareStatus(module), 0x43);
    const uint8_t bytes[4] = {1, 2, 3, 4};
    EXPECT_EQ(runCdb(module, writeBlockLpl(0, bytes, 4)), 0x47) << "no transfer mode";
    downloadDwdm(module, file);
    EXPECT_EQ(firmwareStatus(module), 0x03);
  });
}

// Test names end in removal or power_loss instead of the Bool parameter's 0 or 1.
INSTANTIATE_TEST_SUITE_P(Ways, CdbCutOff, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "removal" : "power_loss"; });

// A file is header plus body, 64 + 100 = 164 bytes. The magic, version fields and part number sit
// at fixed header offsets.
TEST(CdbFirmwareFile, HeaderHoldsMagicVersionPartAndLength) {
  const std::vector<uint8_t> file = makeFirmwareFile({"HT-QDD-100G-DWDM", 1, 4, 12, 100}, 64);
  ASSERT_EQ(file.size(), 164u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "HTFW");
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 5, file.begin() + 10),
            (std::vector<uint8_t>{1, 1, 4, 0, 12}));
  EXPECT_EQ(std::string(file.begin() + 20, file.begin() + 36), "HT-QDD-100G-DWDM");
  // This checks the CRC-32 against its standard check value for the digits 1 to 9.
  EXPECT_EQ(
      firmwareChecksum(FirmwareChecksum::Crc32, reinterpret_cast<const uint8_t*>("123456789"), 9),
      0xCBF43926u)
      << "the CRC-32 check value";
  // A 35-byte header is refused; profiles accept header sizes of 36 to 112.
  EXPECT_THROW(makeFirmwareFile({"PN", 1, 0, 0, 10}, 35), std::invalid_argument);
}

} // namespace
