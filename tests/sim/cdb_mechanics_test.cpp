// CDB mechanics of the simulated CMIS modules: advertisement, triggering,
// check codes, the in-progress states, the completion flag, the bus
// hold-off in foreground and background mode, and the EPL pages.
#include <cerrno>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "cdb_support.h"

namespace {

using namespace simtest;
using std::chrono::seconds;

constexpr const char* kBackground = "100g-dwdm-tunable-qsfp-dd"; // background, EPL, auto paging
constexpr const char* kForeground =
    "400gbase-fr4-qsfp-dd"; // test profile: foreground, LPL only, method 0

// This selects the page and reads one byte; the page stays selected afterwards.
uint8_t pageByteOf(Module& module, uint8_t page, uint8_t offset) {
  selectPage(module, page);
  return readByte(module, offset);
}

/// A shipped profile with some of its text replaced.
std::unique_ptr<Module> variant(const std::string& name,
                                const std::vector<std::pair<std::string, std::string>>& edits) {
  // Each edit replaces only the first occurrence of its text, applied in order, so a later edit
  // sees earlier replacements.
  std::ifstream in(cdbProfilePath(name));
  std::stringstream text;
  text << in.rdbuf();
  std::string yaml = text.str();
  for (const auto& [from, to] : edits) {
    const auto at = yaml.find(from);
    // A text that is not found is reported, and that edit is skipped; the module is still built
    // from the rest.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
      yaml.replace(at, from.size(), to);
  }
  // The "-variant" suffix gives the edited profile a name distinct from the shipped one.
  return createModule(parseProfile(yaml, name + "-variant"));
}

// ---- advertisement ----

struct AdvertisementCase {
  const char* profile;
  std::vector<uint8_t> bytes; // 01h:163-166
};

class CdbAdvertisement : public ::testing::TestWithParam<AdvertisementCase> {};

// Page 01h bytes 163-166 advertise the CDB support, coded as the cases below describe.
TEST_P(CdbAdvertisement, Page01Bytes163To166) {
  auto module = makeCdbModule(GetParam().profile);
  selectPage(*module, 0x01);
  EXPECT_EQ(readBytes(*module, kModuleAddress, 163, 4), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Profiles, CdbAdvertisement,
                         ::testing::Values(
                             // one instance, background, auto paging, A0h-AFh; 2048-byte EPL
                             // accesses; trigger method 1; TCDBB 80 - 40 = 40 ms
                             AdvertisementCase{kBackground, {0x77, 0xFF, 0x80, 0x28}},
                             // one instance, foreground, no EPL; 128-byte accesses; method 0;
                             // TCDBB in 160 ms steps: 10 x 160 = 1600 ms
                             AdvertisementCase{kForeground, {0x40, 0x0F, 0x0A, 0x80}}),
                         [](const auto& info) {
                           // kBackground begins with '1' and kForeground with '4', so the first
                           // character tells the two cases apart.
                           return std::string(info.param.profile[0] == '1' ? "dwdm" : "fr4");
                         });

// One variant combines two instances, foreground mode, a 4960 ms hold-off (the top of the coding,
// as hold_off_beyond_the_coding shows) and a copy time of 0.
TEST(CdbAdvertisement, TwoInstancesAndLongHoldOff) {
  auto module = variant(kBackground, {{"instances: 1", "instances: 2"},
                                      {"background: true", "background: false"},
                                      {"max_busy: 40ms", "max_busy: 4960ms"},
                                      {"copy: 5s", "copy: 0"}});
  selectPage(*module, 0x01);
  EXPECT_EQ(readBytes(*module, kModuleAddress, 163, 4),
            (std::vector<uint8_t>{0x97, 0xFF, 0x9F, 0x80}));
}

struct ProfileFaultCase {
  const char* name;
  const char* profile;
  std::string from, to;
  std::string fault; // part of the message
};

class CdbProfileFaults : public ::testing::TestWithParam<ProfileFaultCase> {};

// Each edit must make profile parsing throw std::invalid_argument with a message containing the
// expected key and reason.
TEST_P(CdbProfileFaults, NameTheKeyAndTheReason) {
  const ProfileFaultCase& c = GetParam();
  try {
    variant(c.profile, {{c.from, c.to}});
    // FAIL() records the failure and returns without throwing, so a profile that loads never
    // reaches the catch.
    FAIL() << "accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find(c.fault), std::string::npos) << e.what();
  }
}

// Each case changes one text of a shipped profile, which must occur there verbatim or variant
// reports it.
INSTANTIATE_TEST_SUITE_P(
    Keys, CdbProfileFaults,
    ::testing::Values(
        ProfileFaultCase{"hold_off_too_short", kForeground, "max_busy: 1600ms", "max_busy: 1ms",
                         "cdb.max_busy: foreground commands take up to 1500 ms"},
        ProfileFaultCase{"hold_off_beyond_the_coding", kForeground, "max_busy: 1600ms",
                         "max_busy: 5s", "cdb.max_busy: '5s' is outside 0..4960ms"},
        ProfileFaultCase{"time_without_unit", kForeground, "mgmt_init: 2s", "mgmt_init: 2",
                         "cdb.mgmt_init: '2' is not a time"},
        ProfileFaultCase{"epl_writes_without_epl", kForeground, "write_mechanism: lpl",
                         "write_mechanism: both", "cdb.write_mechanism: EPL writes need EPL pages"},
        ProfileFaultCase{"header_too_small", kForeground, "header_bytes: 48", "header_bytes: 20",
                         "cdb.header_bytes: 20 is outside 36..112"},
        ProfileFaultCase{"unknown_checksum", kForeground, "checksum: sum32", "checksum: md5",
                         "cdb.checksum: expected crc32 or sum32"},
        ProfileFaultCase{"running_bank_not_the_identitys", kForeground, "version: 3.1.4",
                         "version: 3.2.4",
                         "cdb.firmware.a: the running bank differs from identity.firmware"},
        ProfileFaultCase{"two_banks_running", kForeground, "b: {version: 3.0.9}",
                         "b: {version: 3.0.9, running: true}",
                         "cdb.firmware.b: only one bank runs"},
        ProfileFaultCase{"bad_version", kForeground, "version: 3.0.9", "version: 3.0.x",
                         "cdb.firmware.b.version: '3.0.x' is not a version"},
        ProfileFaultCase{"unknown_key", kBackground, "erased_byte: 0xFF", "erase_byte: 0xFF",
                         "cdb.erase_byte: unknown key"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- results ----

struct StatusCase {
  const char* name;
  CdbMessage message;
  uint8_t status;
};

class CdbStatusCases : public ::testing::TestWithParam<StatusCase> {};

// Reading byte 8 first clears the latched insertion flags. The 40h bit seen afterwards therefore
// comes from this command, and it is set on failure as well as on success.
TEST_P(CdbStatusCases, ResultFlagAndNoReplyOnFailure) {
  auto module = makeCdbModule(kBackground);
  readByte(*module, 8); // flags of the insertion read away
  EXPECT_EQ(runCdb(*module, GetParam().message), GetParam().status);
  EXPECT_EQ(readByte(*module, 8) & 0x40, 0x40) << "completion flag";
  // Failure codes carry the 40h bit; for them the reply must be empty and RPLChkCode 0.
  if (GetParam().status & 0x40) {
    EXPECT_TRUE(cdbReply(*module).empty());
    EXPECT_EQ(pageByteOf(*module, 0x9F, 135), 0) << "RPLChkCode";
  }
}

// These files are built during static initialisation. One has a wrong part number, one a Sum32
// checksum the background profile refuses, and one is a good file that the helpers below alter.
const std::vector<uint8_t> kWrongPartFile =
    makeFirmwareFile({"HT-QDD-100G-XXXX", 2, 8, 1, 4096}, 64);
const std::vector<uint8_t> kSum32File = [] {
  FirmwareFileSpec wanted{"HT-QDD-100G-DWDM", 2, 8, 1, 4096};
  wanted.checksum = FirmwareChecksum::Sum32;
  return makeFirmwareFile(wanted, 64);
}();
const std::vector<uint8_t> kGoodFile = makeFirmwareFile({"HT-QDD-100G-DWDM", 2, 8, 1, 4096}, 64);

// Forces the check code sent with the message, so a case can send a wrong one.
CdbMessage withCheckCode(CdbMessage message, uint8_t code) {
  message.check_code = code;
  return message;
}

// Declares an LPL length apart from the payload, so a case can exceed the 120-byte LPL.
CdbMessage withLplLength(CdbMessage message, uint8_t length) {
  message.lpl_length = length;
  return message;
}

// Changes LPL byte 8 of a good Start message; the module refuses it with 61h.
CdbMessage badMagic() {
  CdbMessage message = startDownload(kGoodFile, 64);
  message.lpl[8] = 'X';
  return message;
}

// Flips the low bit of LPL byte 3, so the announced image size no longer matches the file.
CdbMessage wrongImageSize() {
  CdbMessage message = startDownload(kGoodFile, 64);
  message.lpl[3] ^= 1;
  return message;
}

// Case names come from the first field. 2049 is one byte over 16 × 128 = 2048 EPL bytes, 121 is
// one over the 120-byte LPL, and BAh would copy onto running bank A.
INSTANTIATE_TEST_SUITE_P(
    Commands, CdbStatusCases,
    ::testing::Values(
        StatusCase{"query_status", {0x0000, {0x00, 0x00}}, 0x01},
        StatusCase{"check_code_error", withCheckCode({0x0041, {}}, 0xBF), 0x45},
        StatusCase{"check_code_covers_lpl", withCheckCode({0x0000, {0x00, 0x10}}, 0xFD), 0x45},
        StatusCase{"unknown_command", {0x0123, {}}, 0x41},
        StatusCase{"custom_command", {0x8000, {}}, 0x41},
        StatusCase{"lpl_longer_than_the_page", withLplLength({0x0000, {0x00, 0x00}}, 121), 0x42},
        StatusCase{"epl_longer_than_the_pages", {0x0104, {0, 0, 0, 0}, 2049}, 0x42},
        StatusCase{"write_lpl_out_of_transfer", {0x0103, {0, 0, 0, 0, 0xAA}}, 0x47},
        StatusCase{"write_epl_out_of_transfer", {0x0104, {0, 0, 0, 0}, 128}, 0x47},
        StatusCase{"complete_out_of_transfer", {0x0107, {}}, 0x47},
        StatusCase{"start_with_wrong_part", startDownload(kWrongPartFile, 64), 0x64},
        StatusCase{"start_with_bad_magic", badMagic(), 0x61},
        StatusCase{"start_with_other_checksum", startDownload(kSum32File, 64), 0x61},
        StatusCase{"start_with_wrong_image_size", wrongImageSize(), 0x61},
        StatusCase{"run_unknown_mode", runImage(0x04, 0), 0x42},
        StatusCase{"abort_download_when_none", {0x0102, {}}, 0x01},
        StatusCase{"copy_unknown_direction", {0x0108, {0xAA}}, 0x42},
        StatusCase{"copy_onto_running_bank", {0x0108, {0xBA}}, 0x47}),
    [](const auto& info) { return std::string(info.param.name); });

// Each fixed code is the ones' complement of the byte sum of the command ID, the LPL length and
// the LPL bytes. For example, 0000h with LPL 00h 10h sums to 0 + 2 + 10h = 12h, giving EDh.
TEST(CdbCheckCodes, FixedCodesOfTheStandardAreAccepted) {
  auto module = makeCdbModule(kBackground);
  const std::vector<std::pair<CdbMessage, uint8_t>> cases = {
      {{0x0041, {}}, 0xBE}, {{0x0040, {}}, 0xBF},           {{0x0100, {}}, 0xFE},
      {{0x0102, {}}, 0xFC}, {{0x0000, {0x00, 0x00}}, 0xFD}, {{0x0000, {0x00, 0x10}}, 0xED},
      {{0x0004, {}}, 0xFB},
  };
  for (const auto& [message, code] : cases)
    EXPECT_EQ(runCdb(*module, withCheckCode(message, code)), 0x01) << std::hex << message.id;
}

// ---- replies ----

TEST(CdbReplies, FeaturesFromTheProfile) {
  auto module = makeCdbModule(kBackground);
  ASSERT_EQ(runCdb(*module, {0x0041, {}}), 0x01);
  const std::vector<uint8_t> features = cdbReply(*module);
  // erased blocks may be skipped, abort and copy; header 64; erased FFh; length ext 255; LPL and
  // EPL; no readback; no hitless restart; start 2000, abort 50, write 20, complete 3000, copy 5000
  // ms
  EXPECT_EQ(features, (std::vector<uint8_t>{0x00, 0x07, 64, 0xFF, 0xFF, 0x11, 0x00, 0x00, 0x07,
                                            0xD0, 0x00, 0x32, 0x00, 0x14, 0x0B, 0xB8, 0x13, 0x88}));
  // Page 9Fh byte 134 holds the reply length, and byte 135 the ones' complement of the reply
  // bytes' sum.
  EXPECT_EQ(pageByteOf(*module, 0x9F, 134), 18);
  unsigned sum = 0;
  for (uint8_t b : features)
    sum += b;
  EXPECT_EQ(pageByteOf(*module, 0x9F, 135), static_cast<uint8_t>(~sum)) << "RPLChkCode";

  ASSERT_EQ(runCdb(*module, {0x0040, {}}), 0x01);
  const std::vector<uint8_t> module_features = cdbReply(*module);
  ASSERT_EQ(module_features.size(), 36u);
  EXPECT_EQ(module_features[2], 0x13) << "0000h, 0001h and 0004h";
  EXPECT_EQ(module_features[10], 0x03) << "0040h and 0041h";
  EXPECT_EQ(module_features[34] << 8 | module_features[35], 5000) << "MaxCompletionTime: copy";
}

// The foreground profile advertises neither abort, copy nor EPL writes, and each of those commands
// is refused as unknown with 41h.
TEST(CdbReplies, ForegroundFeaturesWithoutAbortCopyOrEpl) {
  auto module = makeCdbModule(kForeground);
  ASSERT_EQ(runCdb(*module, {0x0041, {}}), 0x01);
  const std::vector<uint8_t> features = cdbReply(*module);
  ASSERT_EQ(features.size(), 18u);
  EXPECT_EQ(features[1], 0x04) << "erased blocks may be skipped";
  EXPECT_EQ(features[2], 48);
  EXPECT_EQ(features[3], 0x00);
  EXPECT_EQ(features[5], 0x01) << "LPL only";
  EXPECT_EQ(runCdb(*module, {0x0104, {0, 0, 0, 0}}), 0x41) << "no EPL write";
  EXPECT_EQ(runCdb(*module, {0x0102, {}}), 0x41) << "no 0102h";
  EXPECT_EQ(runCdb(*module, {0x0108, {0xAB}}), 0x41) << "no copy";
}

// 100 s does not fit 16 bits in milliseconds, so all durations switch to tens of ms: start's 2 s
// becomes 200 and copy's 100 s becomes 10000.
TEST(CdbReplies, LongDurationsAdvertisedInTensOfMilliseconds) {
  auto module = variant(kBackground, {{"copy: 5s", "copy: 100s"}});
  ASSERT_EQ(runCdb(*module, {0x0041, {}}), 0x01);
  const std::vector<uint8_t> features = cdbReply(*module);
  EXPECT_EQ(features[1], 0x0F) << "MaxDurationCoding x10";
  EXPECT_EQ(features[8] << 8 | features[9], 200) << "start 2 s";
  EXPECT_EQ(features[16] << 8 | features[17], 10000) << "copy 100 s";
}

// The second reply byte shows whether the password was accepted. A wrong one (46h) locks again,
// and a reset also clears it.
TEST(CdbReplies, QueryStatusReportsThePasswordUntilTheNextReset) {
  auto module = makeCdbModule(kBackground);
  auto password = [&] {
    EXPECT_EQ(runCdb(*module, {0x0000, {0x00, 0x00}}), 0x01);
    return cdbReply(*module);
  };
  EXPECT_EQ(password(), (std::vector<uint8_t>{0x02, 0x00}));
  // The worked example: 0001h with 0000 1011h, check code D9h.
  CdbMessage enter{0x0001, {0x00, 0x00, 0x10, 0x11}};
  // D9h is ~(01h + 4 + 10h + 11h) = ~26h as a byte.
  enter.check_code = 0xD9;
  EXPECT_EQ(runCdb(*module, enter), 0x01);
  EXPECT_EQ(password(), (std::vector<uint8_t>{0x02, 0x01}));
  EXPECT_EQ(runCdb(*module, {0x0001, {0x00, 0x00, 0x10, 0x12}}), 0x46);
  EXPECT_EQ(password(), (std::vector<uint8_t>{0x02, 0x00})) << "a wrong one locks again";
  EXPECT_EQ(runCdb(*module, enter), 0x01);
  module->reset();
  EXPECT_EQ(password(), (std::vector<uint8_t>{0x02, 0x00}));
}

// ---- triggering ----

TEST(CdbTrigger, MethodOneStartsOnAnyWriteCoveringByte129) {
  // Method 1: one write of the whole message from byte 128 starts the command because it covers
  // byte 129.
  auto module = makeCdbModule(kBackground);
  selectPage(*module, 0x9F);
  CdbMessage query{0x0000, {0x00, 0x00}};
  // Bytes 128-137 hold command ID 0000h, EPL length 0, LPL length 2, the check code, two zero
  // bytes at 134-135, and the two LPL bytes.
  std::vector<uint8_t> whole = {0x00, 0x00, 0x00, 0x00, 0x02, checkCode(query), 0, 0, 0x00, 0x00};
  ASSERT_EQ(writeBytes(*module, kModuleAddress, 128, whole), 0);
  EXPECT_EQ(waitCdb(*module), 0x01);
  EXPECT_EQ(cdbReply(*module), (std::vector<uint8_t>{0x02, 0x00}));
}

// Under method 0, a write from byte 128 that covers byte 129 starts nothing.
TEST(CdbTrigger, MethodZeroStartsOnlyOnTheCommandIdWrite) {
  auto module = makeCdbModule(kForeground);
  selectPage(*module, 0x9F);
  CdbMessage query{0x0000, {0x00, 0x00}};
  std::vector<uint8_t> whole = {0x00, 0x00, 0x00, 0x00, 0x02, checkCode(query), 0, 0, 0x00, 0x00};
  ASSERT_EQ(writeBytes(*module, kModuleAddress, 128, whole), 0);
  EXPECT_EQ(readByte(*module, 37), 0x00) << "one write of the whole message starts nothing";
  // Byte 128, then byte 129 alone: the second write starts the command.
  ASSERT_EQ(writeBytes(*module, kModuleAddress, 128, {0x00}), 0);
  EXPECT_EQ(readByte(*module, 37), 0x00);
  ASSERT_EQ(writeBytes(*module, kModuleAddress, 129, {0x00}), 0);
  EXPECT_EQ(waitCdb(*module), 0x01);
}

// ---- in progress ----

TEST(CdbBackground, StatusPolledThroughThePhasesWhileRegistersStayReadable) {
  // In background mode, status reads first get -ENXIO, then show 82h, then 83h. Meanwhile other
  // registers stay readable and the completion flag stays clear.
  auto module = makeCdbModule(kBackground);
  readByte(*module, 8);
  sendCdb(*module, {0x0000, {0x00, 100}}); // ResponseDelay 100 ms
  uint8_t status = 0;
  EXPECT_EQ(module->read(kModuleAddress, 37, &status, 1), -ENXIO) << "capturing";
  module->advance(std::chrono::microseconds(1500));
  EXPECT_EQ(readByte(*module, 37), 0x82);
  module->advance(milliseconds(1));
  EXPECT_EQ(readByte(*module, 37), 0x83);
  EXPECT_EQ(readByte(*module, 8) & 0x40, 0) << "no completion yet";
  selectPage(*module, 0x01); // other registers answer meanwhile
  EXPECT_EQ(readByte(*module, 163), 0x77);
  module->advance(milliseconds(101));
  // A query with a 100 ms ResponseDelay takes 105 ms: it is still 83h at 103.5 ms and done by
  // 105.5 ms.
  EXPECT_EQ(readByte(*module, 37), 0x83) << "5 ms + 100 ms in all";
  module->advance(milliseconds(2));
  EXPECT_EQ(readByte(*module, 37), 0x01);
}

// In foreground mode every access, lower memory and writes included, gets -ENXIO for the whole 5 +
// 50 = 55 ms.
TEST(CdbForeground, EveryAccessRefusedUntilTheResult) {
  auto module = makeCdbModule(kForeground);
  readByte(*module, 8);
  sendCdb(*module, {0x0000, {0x00, 50}});
  uint8_t byte = 0;
  module->advance(milliseconds(20));
  EXPECT_EQ(module->read(kModuleAddress, 0, &byte, 1), -ENXIO) << "lower memory too";
  EXPECT_EQ(module->read(kModuleAddress, 37, &byte, 1), -ENXIO);
  EXPECT_EQ(module->write(kModuleAddress, 127, &byte, 1), -ENXIO);
  module->advance(milliseconds(34));
  EXPECT_EQ(module->read(kModuleAddress, 37, &byte, 1), -ENXIO) << "54 of 55 ms";
  module->advance(milliseconds(1));
  EXPECT_EQ(readByte(*module, 37), 0x01);
  EXPECT_EQ(readByte(*module, 8) & 0x40, 0x40);
}

// The command written 10 ms in is dropped, not queued, so the reply is the first command's.
TEST(CdbBackground, ACommandWrittenWhileBusyIsIgnored) {
  auto module = makeCdbModule(kBackground);
  sendCdb(*module, {0x0000, {0x00, 200}});
  module->advance(milliseconds(10));
  sendCdb(*module, {0x0123, {}}); // would fail with 41h
  EXPECT_EQ(readByte(*module, 37), 0x83) << "the first goes on";
  EXPECT_EQ(waitCdb(*module), 0x01);
  EXPECT_EQ(cdbReply(*module), (std::vector<uint8_t>{0x02, 0x00}));
}

// 03E8h asks for 1000 ms; 0004h ends it with 03h in under 10 ms.
TEST(CdbBackground, AbortProcessingStopsTheRunningCommand) {
  auto module = makeCdbModule(kBackground);
  sendCdb(*module, {0x0000, {0x03, 0xE8}}); // 1 s
  module->advance(milliseconds(10));
  sendCdb(*module, {0x0004, {}});
  const Duration before = module->age();
  EXPECT_EQ(waitCdb(*module), 0x03) << "previous command aborted";
  EXPECT_LT(module->age() - before, milliseconds(10));
}

// sendCdb numbers instances from 0, while waitCdb and the flags number them from 1. Instance 2's
// quick failure completes while instance 1 is still busy.
TEST(CdbBackground, TwoInstancesRunSideBySide) {
  auto module = variant(kBackground, {{"instances: 1", "instances: 2"}});
  readBytes(*module, kModuleAddress, 8, 1);
  sendCdb(*module, {0x0000, {0x00, 100}}, 0); // instance 1: 105 ms
  module->advance(milliseconds(2));
  sendCdb(*module, {0x0123, {}}, 1); // instance 2: unknown command
  EXPECT_EQ(waitCdb(*module, seconds(1), 2), 0x41);
  EXPECT_EQ(readByte(*module, 37), 0x83) << "instance 1 still running";
  // Byte 8 bit 7 is instance 2's completion flag and bit 6 is instance 1's; status bytes 37 and 38
  // are per instance.
  EXPECT_EQ(readByte(*module, 8), 0x80) << "CdbCmdCompleteFlag2 only";
  EXPECT_EQ(waitCdb(*module, seconds(1), 1), 0x01);
  EXPECT_EQ(readByte(*module, 8), 0x40);
  EXPECT_EQ(readByte(*module, 38), 0x41) << "each instance keeps its own result";
}

// ---- completion flag ----

/// Reads every latched flag away (lower 8-12, page 11h 134-153, page 12h tuning flags).
void readFlags(Module& module) {
  // Reading the latched flags clears them, so intL afterwards reflects only later events. The
  // function ends with page 12h selected.
  readBytes(module, kModuleAddress, 8, 5);
  selectPage(module, 0x11);
  readBytes(module, kModuleAddress, 134, 20);
  selectPage(module, 0x12);
  readBytes(module, kModuleAddress, 231, 8);
}

// intL() reads true while an unmasked latched flag is set. The mask in byte 31 bit 6 keeps it
// false but leaves the flag latching.
TEST(CdbFlag, ClearOnReadAndIntLUnlessMasked) {
  auto module = makeCdbModule(kBackground);
  readFlags(*module);
  ASSERT_EQ(module->intL(), false);
  EXPECT_EQ(runCdb(*module, {0x0040, {}}), 0x01);
  EXPECT_EQ(module->intL(), true);
  EXPECT_EQ(readByte(*module, 8), 0x40);
  EXPECT_EQ(readByte(*module, 8), 0x00) << "cleared by the read";
  EXPECT_EQ(module->intL(), false);

  writeByte(*module, 31, 0x40); // CdbCmdCompleteMask1
  EXPECT_EQ(runCdb(*module, {0x0040, {}}), 0x01);
  EXPECT_EQ(module->intL(), false) << "masked";
  EXPECT_EQ(readByte(*module, 8), 0x40) << "the flag latches all the same";
}

// ---- EPL pages ----

std::vector<uint8_t> pattern(std::size_t length, uint8_t seed) {
  // Byte i is seed + 7i modulo 256.
  std::vector<uint8_t> bytes(length);
  for (std::size_t i = 0; i < length; ++i)
    bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return bytes;
}

// A 2048-byte write from A0h:128 fills A0h through AFh, 128 bytes each, and leaves the page select
// at AFh.
TEST(CdbEpl, AutoPagingRunsAcrossPagesAndWrapsToA0h) {
  auto module = makeCdbModule(kBackground);
  selectPage(*module, 0xA0);
  const std::vector<uint8_t> bytes = pattern(2048, 3);
  ASSERT_EQ(writeBytes(*module, kModuleAddress, 128, bytes), 0);
  EXPECT_EQ(readByte(*module, 127), 0xAF) << "the page select followed";
  for (unsigned page = 0; page < 16; ++page) {
    selectPage(*module, static_cast<uint8_t>(0xA0 + page));
    EXPECT_EQ(readBytes(*module, kModuleAddress, 128, 128),
              std::vector<uint8_t>(bytes.begin() + 128 * page, bytes.begin() + 128 * (page + 1)))
        << "page " << std::hex << 0xA0 + page;
  }
  // A read from AFh:192 runs past the last page into A0h.
  selectPage(*module, 0xAF);
  // The read returns 64 bytes from AFh:192-255, then 64 from A0h:128-191, and the page select
  // moves to A0h.
  const std::vector<uint8_t> wrapped = readBytes(*module, kModuleAddress, 192, 128);
  EXPECT_EQ(std::vector<uint8_t>(wrapped.begin() + 64, wrapped.end()),
            std::vector<uint8_t>(bytes.begin(), bytes.begin() + 64));
  EXPECT_EQ(readByte(*module, 127), 0xA0);
}

TEST(CdbEpl, WithoutAutoPagingAnAccessWrapsInItsPage) {
  // Without auto paging, a 128-byte write from byte 192 fills 192-255, then wraps to 128-191 of
  // the same page.
  auto module = variant(kBackground, {{"auto_paging: true", "auto_paging: false"}});
  selectPage(*module, 0xA3);
  ASSERT_EQ(writeBytes(*module, kModuleAddress, 192, pattern(128, 9)), 0);
  EXPECT_EQ(readByte(*module, 127), 0xA3);
  const std::vector<uint8_t> written = pattern(128, 9);
  EXPECT_EQ(readBytes(*module, kModuleAddress, 128, 64),
            std::vector<uint8_t>(written.begin() + 64, written.end()));
  selectPage(*module, 0xA4);
  EXPECT_EQ(readByte(*module, 128), 0x00) << "the next page untouched";
}

TEST(CdbEpl, WriteLengthFollowsTheExtension) {
  // Both limits fit 8 × (ext + 1): 3 allows 32 bytes and 255 allows 2048, in the EPL pages and in
  // 9Fh alike.
  auto module = variant(kBackground, {{"rw_length_ext: 255", "rw_length_ext: 3"}});
  selectPage(*module, 0xA0);
  EXPECT_EQ(writeBytes(*module, kModuleAddress, 128, pattern(32, 1)), 0);
  EXPECT_EQ(writeBytes(*module, kModuleAddress, 128, pattern(33, 1)), -EIO);
  selectPage(*module, 0x9F);
  EXPECT_EQ(writeBytes(*module, kModuleAddress, 136, pattern(32, 1)), 0);
  EXPECT_EQ(writeBytes(*module, kModuleAddress, 136, pattern(33, 1)), -EIO);
  // Full length: 2048 in the EPL pages, 128 in 9Fh (no further: 9Fh does not run on).
  auto full = makeCdbModule(kBackground);
  selectPage(*full, 0xA0);
  EXPECT_EQ(writeBytes(*full, kModuleAddress, 128, pattern(2049, 1)), -EIO);
  selectPage(*full, 0x9F);
  // From byte 136, 120 bytes end exactly at 256; 121 would run past the end of 9Fh and are
  // refused.
  EXPECT_EQ(writeBytes(*full, kModuleAddress, 136, pattern(121, 1)), -EIO);
  // A full 128-byte write from byte 128 covers byte 129 and so starts a command.
  EXPECT_EQ(writeBytes(*full, kModuleAddress, 128, pattern(128, 1)), 0); // and starts a command
}

TEST(CdbEpl, PagesBeyondTheAdvertisedCountCannotBeSelected) {
  // With 2 EPL pages, only A0h and A1h can be selected; a refused select reads back 00h.
  auto module = variant(kBackground, {{"epl_pages: 7 ", "epl_pages: 2 "}});
  selectPage(*module, 0xA1);
  EXPECT_EQ(readByte(*module, 127), 0xA1);
  selectPage(*module, 0xA2);
  EXPECT_EQ(readByte(*module, 127), 0x00) << "A2h is not there";
  // The foreground profile has no EPL pages, so A0h is refused as well.
  auto foreground = makeCdbModule(kForeground);
  selectPage(*foreground, 0xA0);
  EXPECT_EQ(readByte(*foreground, 127), 0x00);
}

} // namespace
