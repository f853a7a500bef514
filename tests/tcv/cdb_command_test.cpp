// The CDB as bytes: check codes, the header a command goes out with, what
// the status bytes mean, the advertisement and the replies decoded, and how
// a firmware file is cut into blocks. Held against worked examples computed
// by hand from the standard's rules.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "cdb_blocks.h"
#include "cdb_command.h"
#include "cdb_features.h"

namespace tcvtest {
namespace {

namespace cdb = haltcv::tcv::cdb;

// One worked example: the request and the check code expected at offset 5 of its encoding, which
// is 9Fh:133.
struct CheckCodeCase {
  const char* what;
  cdb::Request request;
  uint8_t expected;
};

class CheckCode : public ::testing::TestWithParam<CheckCodeCase> {};

// The check code is the complement of the low byte of the sum of every encoded byte except offsets
// 5 to 7; for "abort" the sum is just 04h, so the code is FBh.
TEST_P(CheckCode, IsTheComplementOfTheSumWithoutBytes133To135) {
  const CheckCodeCase& c = GetParam();
  const std::vector<uint8_t> bytes = cdb::encode(c.request);
  // Eight header bytes (command, EPL length, LPL length, check code, RPL length, RPL check code)
  // come before the LPL, so an empty LPL gives eight bytes.
  ASSERT_EQ(bytes.size(), 8 + c.request.lpl.size());
  EXPECT_EQ(bytes[5], c.expected);
  EXPECT_EQ(bytes[6], 0) << "RPLLength goes out zero";
  EXPECT_EQ(bytes[7], 0) << "RPLChkCode goes out zero";
  EXPECT_EQ(bytes[0] << 8 | bytes[1], c.request.command);
  EXPECT_EQ(bytes[4], c.request.lpl.size());
}

// Traced sums: query_16ms is LPL length 2 plus 10h = 12h, giving EDh; password is 1 + 4 + 10h +
// 11h = 26h, giving D9h; write_epl_2048 is 01h + 04h + LPL length 4 + the 08h high byte of EPL
// length 0800h = 11h, giving EEh, the same as run_hitless_512ms (1 + 9 + 4 + 1 + 2).
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, CheckCode,
    ::testing::Values(CheckCodeCase{"abort", {0x0004, 0, {}}, 0xFB},
                      CheckCodeCase{"module_features", {0x0040, 0, {}}, 0xBF},
                      CheckCodeCase{"firmware_features", {0x0041, 0, {}}, 0xBE},
                      CheckCodeCase{"firmware_info", {0x0100, 0, {}}, 0xFE},
                      CheckCodeCase{"abort_download", {0x0102, 0, {}}, 0xFC},
                      CheckCodeCase{"complete", {0x0107, 0, {}}, 0xF7},
                      CheckCodeCase{"commit", {0x010A, 0, {}}, 0xF4},
                      CheckCodeCase{"query_no_delay", {0x0000, 0, {0x00, 0x00}}, 0xFD},
                      CheckCodeCase{"query_16ms", {0x0000, 0, {0x00, 0x10}}, 0xED},
                      CheckCodeCase{"password", {0x0001, 0, {0x00, 0x00, 0x10, 0x11}}, 0xD9},
                      CheckCodeCase{
                          "run_hitless_512ms", {0x0109, 0, {0x00, 0x01, 0x02, 0x00}}, 0xEE},
                      // EPLLength counts; the EPL bytes themselves do not.
                      CheckCodeCase{"write_epl_2048", {0x0104, 2048, {0, 0, 0, 0}}, 0xEE}),
    [](const auto& info) { return std::string(info.param.what); });

// The LPL has 120 bytes of room, 136 to 255, so 130 bytes are cut to 120 and the length byte says
// 120.
TEST(CdbRequest, LocalPayloadBeyondItsRoomIsCut) {
  cdb::Request request{0x0103, 0, std::vector<uint8_t>(130, 0x01)};
  const std::vector<uint8_t> bytes = cdb::encode(request);
  EXPECT_EQ(bytes.size(), 8u + 120u);
  EXPECT_EQ(bytes[4], 120);
}

struct StatusCase {
  uint8_t byte;
  bool busy, failed, succeeded;
  const char* name;
};

class StatusByte : public ::testing::TestWithParam<StatusCase> {};

// Bit 7 means busy whatever else is set; bit 6 means failed only with bit 7 clear; only 01h is
// success, so idle, aborted and 05h are none of the three.
TEST_P(StatusByte, DecodesAndNames) {
  const StatusCase& c = GetParam();
  const cdb::Status status{c.byte};
  EXPECT_EQ(status.busy(), c.busy);
  EXPECT_EQ(status.failed(), c.failed);
  EXPECT_EQ(status.succeeded(), c.succeeded);
  EXPECT_STREQ(cdb::statusName(c.byte), c.name);
}

// Failure codes the table lacks fall back to "reserved" (4Ah) or "failed (vendor code)" (72h).
INSTANTIATE_TEST_SUITE_P(
    Values, StatusByte,
    ::testing::Values(StatusCase{0x00, false, false, false, "idle"},
                      StatusCase{0x01, false, false, true, "success"},
                      // Aborted is no success, as every host reads it.
                      StatusCase{0x03, false, false, false, "aborted"},
                      StatusCase{0x81, true, false, false, "busy: capturing"},
                      StatusCase{0x82, true, false, false, "busy: checking"},
                      StatusCase{0x83, true, false, false, "busy: executing"},
                      // Bit 6 means nothing while bit 7 is set.
                      StatusCase{0xC1, true, false, false, "busy"},
                      StatusCase{0x40, false, true, false, "failed"},
                      StatusCase{0x41, false, true, false, "command not supported"},
                      StatusCase{0x42, false, true, false, "parameter not supported"},
                      StatusCase{0x43, false, true, false, "previous command not aborted"},
                      StatusCase{0x45, false, true, false, "check code error"},
                      StatusCase{0x47, false, true, false, "not compatible with the current state"},
                      StatusCase{0x61, false, true, false, "invalid load format"},
                      StatusCase{0x62, false, true, false, "invalid load checksum"},
                      StatusCase{0x64, false, true, false, "load not for this hardware"},
                      StatusCase{0x4A, false, true, false, "reserved"},
                      StatusCase{0x72, false, true, false, "failed (vendor code)"},
                      StatusCase{0x05, false, false, false, "reserved"}),
    [](const auto& info) {
      // Names are x and two hex digits, e.g. "xC1"; eight bytes hold that with its terminator.
      char name[8];
      std::snprintf(name, sizeof name, "x%02X", info.param.byte);
      return std::string(name);
    });

TEST(CdbCommandName, NamesTheFirmwareCommands) {
  EXPECT_STREQ(cdb::commandName(0x0101), "Start");
  EXPECT_STREQ(cdb::commandName(0x0104), "Write EPL");
  EXPECT_STREQ(cdb::commandName(0x0107), "Complete");
  EXPECT_STREQ(cdb::commandName(0x010A), "Commit");
  // A code the table lacks, here 8000h, still gets the generic "command" rather than no name.
  EXPECT_STREQ(cdb::commandName(0x8000), "command");
}

// ---- advertisement 01h:163-166 ---------------------------------------------

struct AdvertisementCase {
  const char* what;
  uint8_t bytes[4];
  tcv_cdb_advertisement_t expected;
};

class Advertisement : public ::testing::TestWithParam<AdvertisementCase> {};

TEST_P(Advertisement, Decodes) {
  const AdvertisementCase& c = GetParam();
  const tcv_cdb_advertisement_t a = cdb::decodeAdvertisement(c.bytes);
  EXPECT_EQ(a.instances, c.expected.instances);
  EXPECT_EQ(a.background, c.expected.background);
  EXPECT_EQ(a.auto_paging, c.expected.auto_paging);
  EXPECT_EQ(a.epl_pages, c.expected.epl_pages);
  EXPECT_EQ(a.epl_access_bytes, c.expected.epl_access_bytes);
  EXPECT_EQ(a.lpl_access_bytes, c.expected.lpl_access_bytes);
  EXPECT_EQ(a.trigger_method, c.expected.trigger_method);
  EXPECT_EQ(a.max_busy_ms, c.expected.max_busy_ms);
}

// Reference case traced: B7h gives 2 instances (bits 7-6 = 10b), background (bit 5), auto paging
// (bit 4) and EPL page code 7, 16 pages; 164 = FFh gives 8 x 256 = 2048 EPL bytes with LPL held at
// 128; 165 bit 7 sets trigger method 1; 166 = 28h with bit 7 clear gives 80 - 40 = 40 ms. Instance
// code 11b decodes as no CDB.
INSTANTIATE_TEST_SUITE_P(
    Bytes, Advertisement,
    ::testing::Values(
        // The 400ZR+ reference image: two instances, background, auto
        // paging, all 16 EPL pages, the longest accesses, 80 - 40 ms.
        AdvertisementCase{
            "reference_image", {0xB7, 0xFF, 0x80, 0x28}, {2, true, true, 16, 2048, 128, 1, 40}},
        AdvertisementCase{"no_cdb", {0x00, 0x00, 0x00, 0x00}, {0, false, false, 0, 8, 8, 0, 80}},
        AdvertisementCase{
            "reserved_instances", {0xC0, 0x00, 0x00, 0x00}, {0, false, false, 0, 8, 8, 0, 80}},
        // Foreground, LPL only, length code 14: 120 bytes both; extended
        // hold-off 3 x 160 ms.
        AdvertisementCase{"foreground_extended_busy",
                          {0x40, 0x0E, 0x03, 0x80},
                          {1, false, false, 0, 120, 120, 0, 480}},
        // Extended hold-off coded 0 counts as 1 step.
        AdvertisementCase{
            "extended_busy_zero", {0x45, 0x0F, 0x00, 0x80}, {1, false, false, 8, 128, 128, 0, 160}},
        // Short hold-off beyond 80 ms stops at 0; undefined EPL codes offer none.
        AdvertisementCase{
            "short_busy_floor", {0x5A, 0x03, 0x80, 0x7F}, {1, false, true, 0, 32, 32, 1, 0}}),
    [](const auto& info) { return std::string(info.param.what); });

// ---- replies ---------------------------------------------------------------

TEST(FirmwareFeatures, DecodesTheReplyWithTheDurationMultiplier) {
  // 136..153: reserved, flags (x10, abort), header 64, erased FFh, length
  // code 31 (256 bytes), both mechanisms, no readback, no hitless restart,
  // then start 200, abort 5, write 2, complete 300, copy 500 (x 10 ms).
  const uint8_t reply[] = {0x00, 0x09, 64, 0xFF, 31, 0x11, 0x00, 0x00, 0x00,
                           200,  0x00, 5,  0x00, 2,  0x01, 0x2C, 0x01, 0xF4};
  // Flags 09h set the x10 duration multiplier and abort support, so each big-endian timing pair is
  // scaled: 012Ch = 300 becomes 3000 ms. Length code 31 gives 8 x 32 = 256 EPL bytes; mechanism
  // 11h sets both write flags.
  const tcv_fw_features_t f = cdb::decodeFirmwareFeatures(reply, sizeof reply);
  EXPECT_TRUE(f.abort_supported);
  EXPECT_FALSE(f.copy_supported);
  EXPECT_FALSE(f.readback);
  EXPECT_EQ(f.header_bytes, 64);
  EXPECT_EQ(f.erased_byte, 0xFF);
  EXPECT_EQ(f.epl_access_bytes, 256);
  EXPECT_EQ(f.lpl_access_bytes, 128);
  EXPECT_TRUE(f.write_lpl);
  EXPECT_TRUE(f.write_epl);
  EXPECT_EQ(f.start_ms, 2000u);
  EXPECT_EQ(f.abort_ms, 50u);
  EXPECT_EQ(f.write_ms, 20u);
  EXPECT_EQ(f.complete_ms, 3000u);
  EXPECT_EQ(f.copy_ms, 5000u);
}

// The six bytes end at the mechanism byte 01h (LPL only); every field beyond them decodes as zero.
TEST(FirmwareFeatures, AShortReplyReadsAsZeros) {
  const uint8_t reply[] = {0x00, 0x00, 32, 0x00, 0, 0x01};
  const tcv_fw_features_t f = cdb::decodeFirmwareFeatures(reply, sizeof reply);
  EXPECT_EQ(f.header_bytes, 32);
  EXPECT_TRUE(f.write_lpl);
  EXPECT_FALSE(f.write_epl);
  EXPECT_EQ(f.start_ms, 0u);
  EXPECT_EQ(f.complete_ms, 0u);
}

// Offset 34 of the reply is byte 136 + 34 = 170; 1388h is 5000 ms, and a 20-byte reply ends before
// it, giving 0.
TEST(ModuleFeatures, MaxCompletionTimeIsBytes170To171) {
  std::vector<uint8_t> reply(36, 0);
  reply[34] = 0x13;
  reply[35] = 0x88;
  EXPECT_EQ(cdb::decodeMaxCompletionTime(reply.data(), reply.size()), 5000u);
  EXPECT_EQ(cdb::decodeMaxCompletionTime(reply.data(), 20), 0u);
}

// Byte 0 holds bank A in its low nibble (2: committed) and bank B in its high one (1: running);
// bits 0 and 1 of byte 1 mark A's and B's version fields. A version is major, minor, a big-endian
// build (01h 07h = 263) and text, A's from offset 2 and B's from 38.
TEST(FirmwareInfo, DecodesBanksAndVersions) {
  std::vector<uint8_t> reply(110, 0);
  reply[0] = 0x12; // B running, A committed, both valid
  reply[1] = 0x03; // A and B fields given
  reply[2] = 1;    // A 1.4.12
  reply[3] = 4;
  reply[5] = 12;
  std::memcpy(&reply[6], "rel A  ", 7); // trailing blanks dropped
  reply[38] = 1;                        // B 1.3.263
  reply[39] = 3;
  reply[40] = 0x01;
  reply[41] = 0x07;
  reply[42] = 0x07; // not printable: shown as '?'
  const tcv_fw_info_t info = cdb::decodeFirmwareInfo(reply.data(), reply.size());
  EXPECT_EQ(info.firmware_status, 0x12);
  EXPECT_FALSE(info.bank[0].running);
  EXPECT_TRUE(info.bank[0].committed);
  EXPECT_TRUE(info.bank[0].valid);
  EXPECT_TRUE(info.bank[1].running);
  EXPECT_FALSE(info.bank[1].committed);
  EXPECT_TRUE(info.bank[1].valid);
  EXPECT_TRUE(info.bank[0].version.present);
  EXPECT_EQ(info.bank[0].version.major, 1);
  EXPECT_EQ(info.bank[0].version.minor, 4);
  EXPECT_EQ(info.bank[0].version.build, 12);
  EXPECT_STREQ(info.bank[0].version.extra, "rel A");
  EXPECT_EQ(info.bank[1].version.build, 263);
  EXPECT_STREQ(info.bank[1].version.extra, "?");
  // Byte 1 sets only bits 0 and 1, so the factory version is absent.
  EXPECT_FALSE(info.factory.present);
}

// Low nibble 3 is A running and committed; high nibble 4 sets bit 2 of B's nibble, marking B
// invalid; byte 1 left zero keeps A's version absent.
TEST(FirmwareInfo, BitTwoOfANibbleMarksTheBankInvalid) {
  std::vector<uint8_t> reply(110, 0);
  reply[0] = 0x43; // A running and committed, B invalid
  const tcv_fw_info_t info = cdb::decodeFirmwareInfo(reply.data(), reply.size());
  EXPECT_TRUE(info.bank[0].valid);
  EXPECT_FALSE(info.bank[1].valid);
  EXPECT_FALSE(info.bank[0].version.present);
}

// ---- blocks ----------------------------------------------------------------

tcv_fw_features_t features(bool lpl, bool epl, uint8_t header = 64) {
  tcv_fw_features_t f{};
  f.write_lpl = lpl;
  f.write_epl = epl;
  f.header_bytes = header;
  return f;
}

// One CDB instance and the given EPL page count, all else zero; the cases here get 128 EPL bytes
// per page: 16 pages give 2048, 4 give 512.
tcv_cdb_advertisement_t pages(uint8_t epl_pages) {
  tcv_cdb_advertisement_t a{};
  a.instances = 1;
  a.epl_pages = epl_pages;
  return a;
}

// The file size includes the header; the expected fields are the error, mechanism, block size,
// block count and last block length.
struct PlanCase {
  const char* what;
  size_t file;
  tcv_fw_features_t features;
  tcv_cdb_advertisement_t advertisement;
  tcv_fw_mechanism_t wanted;
  int error;
  bool epl;
  size_t block_bytes;
  size_t blocks;
  size_t last_length;
};

class Plan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(Plan, CutsTheBodyAfterTheHeader) {
  const PlanCase& c = GetParam();
  const cdb::BlockPlan plan = cdb::planBlocks(c.file, c.features, c.advertisement, c.wanted);
  ASSERT_EQ(plan.error, c.error);
  if (c.error != 0)
    return;
  EXPECT_EQ(plan.epl, c.epl);
  EXPECT_EQ(plan.blockBytes, c.block_bytes);
  ASSERT_EQ(plan.blocks.size(), c.blocks);
  if (c.blocks == 0)
    return;
  // Addresses count from the end of the header; the blocks tile the body.
  size_t next = c.features.header_bytes;
  // Each block starts where the last one ended, the first right after the header; its address is
  // its offset less the header size, and the lengths reach the file end.
  for (const cdb::Block& b : plan.blocks) {
    EXPECT_EQ(b.offset, next);
    EXPECT_EQ(b.address, b.offset - c.features.header_bytes);
    next += b.length;
  }
  EXPECT_EQ(next, c.file);
  EXPECT_EQ(plan.blocks.back().length, c.last_length);
}

// Traced: a 5000-byte body in 2048-byte EPL blocks is 2048, 2048, 904; an LPL block is 120 less
// the 4-byte address, 116, so 300 bytes give 116, 116, 68 and 117 give a last block of 1; a
// header-only file has no blocks; a mechanism asked for but not offered, or none at all, gives
// -ENOTSUP.
INSTANTIATE_TEST_SUITE_P(
    Cases, Plan,
    ::testing::Values(PlanCase{"epl_preferred", 64 + 5000, features(true, true), pages(16),
                               TCV_FW_WRITE_AUTO, 0, true, 2048, 3, 5000 - 4096},
                      PlanCase{"epl_as_large_as_the_pages", 64 + 1024, features(true, true),
                               pages(4), TCV_FW_WRITE_AUTO, 0, true, 512, 2, 512},
                      PlanCase{"lpl_when_asked", 64 + 300, features(true, true), pages(16),
                               TCV_FW_WRITE_LPL, 0, false, 116, 3, 300 - 232},
                      PlanCase{"lpl_when_no_epl_pages", 64 + 116, features(true, true), pages(0),
                               TCV_FW_WRITE_AUTO, 0, false, 116, 1, 116},
                      PlanCase{"lpl_only_module", 64 + 117, features(true, false), pages(16),
                               TCV_FW_WRITE_AUTO, 0, false, 116, 2, 1},
                      PlanCase{"header_only_file", 64, features(true, true), pages(16),
                               TCV_FW_WRITE_AUTO, 0, true, 2048, 0, 0},
                      PlanCase{"epl_not_offered", 1000, features(true, false), pages(16),
                               TCV_FW_WRITE_EPL, -ENOTSUP, false, 0, 0, 0},
                      PlanCase{"lpl_not_offered", 1000, features(false, true), pages(16),
                               TCV_FW_WRITE_LPL, -ENOTSUP, false, 0, 0, 0},
                      PlanCase{"no_mechanism", 1000, features(false, false), pages(16),
                               TCV_FW_WRITE_AUTO, -ENOTSUP, false, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.what); });

} // namespace
} // namespace tcvtest
