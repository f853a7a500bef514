// tcv_init: choosing the map, refusing modules it cannot use, checking the
// static data, and leaving CMIS low power to the cage's LPMode signal.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "haltcv/sff8024.h"
#include "report_capture.h"
#include "support.h"

namespace tcvtest {
namespace {

size_t occurrences(const std::string& text, const std::string& word) {
  size_t n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
    ++n;
  return n;
}

TEST(Init, IdentifierChoosesTheMemoryMap) {
  struct Row {
    uint8_t identifier;
    void (*build)(FakeBus&); // a module of the map the identifier should choose
    bool driven;
  };
  // The simulator accepts exactly the identifiers of the SFF-8024 table that
  // name a memory map (0x02 soldered, 0x1F SFP-DD and 0x20 SFP+ with CMIS
  // among them); the access library must open every one of them.
  const Row rows[] = {
      {0x02, sfp10gLr, true},       {0x03, sfp10gLr, true},       {0x0B, sfp10gLr, true},
      {0x0C, qsfp28Sr4, true},      {0x0D, qsfp28Sr4, true},      {0x11, qsfp28Sr4, true},
      {0x18, qsfpDdTunable, true},  {0x19, qsfpDdTunable, true},  {0x1E, qsfpDdTunable, true},
      {0x1F, qsfpDdTunable, true},  {0x20, qsfpDdTunable, true},  {0x00, sfp10gLr, false},
      {0x1A, qsfpDdTunable, false}, {0x21, qsfpDdTunable, false}, {0x80, sfp10gLr, false},
  };
  size_t driven = 0;
  for (const Row& row : rows)
    driven += row.driven ? 1 : 0;
  size_t mapped = 0;
  for (const haltcv::sff8024::Identifier& id : haltcv::sff8024::kIdentifiers)
    mapped += id.management != haltcv::sff8024::ManagementInterface::None ? 1 : 0;
  EXPECT_EQ(driven, mapped) << "every identifier with a memory map has a row here";
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "identifier 0x" << std::hex << int(row.identifier));
    OpenModule m(row.build);
    m.bus.lower()[0] = row.identifier;
    const int rc = tcv_init(m.handle, 1);
    if (!row.driven) {
      EXPECT_EQ(rc, -ENODEV);
      EXPECT_EQ(tcv_get_identifier(m.handle), 0) << "a refused module reads as closed";
      continue;
    }
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(tcv_get_identifier(m.handle), row.identifier);
    // The vendor name sits at a different offset on each map.
    char name[17];
    ASSERT_EQ(tcv_get_vendor_name(m.handle, name), 0);
    EXPECT_STREQ(name, "ACME OPTICS");
  }
}

TEST(Init, NoAnswerIsAnError) {
  OpenModule m(sfp10gLr);
  m.bus.absent = true;
  EXPECT_EQ(tcv_init(m.handle, 0), -EIO);
  EXPECT_EQ(tcv_get_connector(m.handle), 0) << "a failed init leaves the handle closed";
}

TEST(Init, FailureHalfwayThroughTheStaticDataClosesTheHandle) {
  for (size_t answered = 1; answered < 5; ++answered) {
    SCOPED_TRACE(answered);
    OpenModule m(qsfp28Sr4);
    m.bus.failAfter(answered);
    EXPECT_EQ(tcv_init(m.handle, 1), -EIO);
    EXPECT_EQ(tcv_get_identifier(m.handle), 0);
    EXPECT_EQ(tcv_init(m.handle, 1), 0) << "the next init starts over";
  }
}

TEST(Init, ModuleReportingDataNotReadyIsRefusedUntilReady) {
  struct Row {
    const char* name;
    void (*build)(FakeBus&);
    uint8_t device;
    uint8_t offset;
    size_t readsBeforeRefusal; // the refusal stops the static reads
  };
  const Row rows[] = {
      {"SFF-8636 Data_Not_Ready", qsfp28Sr4, kA0, 2, 1},
      {"SFF-8472 Data_Ready_Bar", sfp10gLr, kA2, 110, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OpenModule m(row.build);
    ASSERT_EQ(m.initResult, 0);
    m.bus.at(row.device, 0, row.offset) |= 0x01;
    m.bus.clearLog();
    EXPECT_EQ(tcv_init(m.handle, 1), -EAGAIN);
    EXPECT_EQ(m.bus.count(), row.readsBeforeRefusal);
    EXPECT_EQ(tcv_get_identifier(m.handle), 0);
    m.bus.at(row.device, 0, row.offset) &= 0xFE;
    EXPECT_EQ(tcv_init(m.handle, 1), 0);
  }
}

TEST(Init, RefusedIdentifierIsReported) {
  ReportCapture capture;
  ASSERT_TRUE(capture.ok());
  OpenModule m(sfp10gLr);
  m.bus.lower()[0] = 0x1A;
  EXPECT_EQ(tcv_init(m.handle, 0), -ENODEV);
  const std::string records = capture.records();
  EXPECT_NE(records.find("NOTICE"), std::string::npos) << records;
  EXPECT_NE(records.find("identifier 0x1A (SFP-DD)"), std::string::npos) << records;
}

TEST(Init, ChecksumMismatchIsReportedOnceAndTheModuleStaysUsable) {
  struct Row {
    const char* name;
    void (*build)(FakeBus&);
    uint8_t device;
    int page;
    uint8_t offset; // a byte a checksum covers
    const char* reported;
  };
  const Row rows[] = {
      {"SFP base", sfp10gLr, kA0, 0, 21, "A0h CC_BASE"},
      {"SFP extended", sfp10gLr, kA0, 0, 70, "A0h CC_EXT"},
      {"SFP diagnostics", sfp10gLr, kA2, 0, 3, "A2h CC_DMI"},
      {"QSFP base", qsfp28Sr4, kA0, 0x00, 150, "page 00h CC_BASE"},
      {"QSFP extended", qsfp28Sr4, kA0, 0x00, 200, "page 00h CC_EXT"},
      {"CMIS page 00h", qsfpDdTunable, kA0, 0x00, 130, "page 00h"},
      {"CMIS page 01h", qsfpDdTunable, kA0, 0x01, 200, "page 01h"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OpenModule m(row.build);
    m.bus.at(row.device, row.page, row.offset) ^= 0x20;
    const ReportCapture capture;
    ASSERT_TRUE(capture.ok());
    testing::internal::CaptureStderr();
    const int first = tcv_init(m.handle, 1);
    const int second = tcv_init(m.handle, 1);
    uint16_t temperature = 0;
    const int live = tcv_get_temperature(m.handle, &temperature);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "reports go to zlog only";
    const std::string err = capture.records();
    EXPECT_EQ(err.rfind("WARN ", 0), 0U) << err;
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(live, 0);
    EXPECT_EQ(occurrences(err, "checksum mismatch"), 1U) << err;
    EXPECT_NE(err.find(row.reported), std::string::npos) << err;
    EXPECT_NE(err.find(m.bus.path()), std::string::npos) << err;
  }
}

TEST(Init, GoodModulesPrintNothing) {
  for (auto build : {sfp10gLr, sfp1000BaseT, sfpDirectAttach, sfpGpon, qsfp28Sr4,
                     qsfp28DirectAttach, qsfpDdTunable, cmisDirectAttach}) {
    testing::internal::CaptureStderr();
    OpenModule m(build);
    EXPECT_EQ(m.initResult, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
}

TEST(Init, InitAgainReadsTheModuleAfresh) {
  OpenModule m(sfp10gLr);
  ASSERT_EQ(m.initResult, 0);
  Image(m.bus, kA0, 0).text(20, "OTHER VENDOR", 16).checksum(0, 62, 63);
  char name[17];
  ASSERT_EQ(tcv_get_vendor_name(m.handle, name), 0);
  EXPECT_STREQ(name, "ACME OPTICS") << "static data is read once per init";
  ASSERT_EQ(tcv_init(m.handle, 0), 0);
  ASSERT_EQ(tcv_get_vendor_name(m.handle, name), 0);
  EXPECT_STREQ(name, "OTHER VENDOR");
}

// CMIS: low power = LowPwrRequestSW or (LowPwrAllowRequestHW and LPMode).
TEST(Init, CmisLowPowerIsLeftToTheLpModeSignal) {
  struct Row {
    uint8_t controls; // lower byte 26 as found
    int written;      // what init writes there, or -1 for no write
  };
  const Row rows[] = {
      {0x40, -1},                 // the default: nothing to do
      {0xC0, -1},                 // BankBroadcastEnable is not ours to touch
      {0x10, 0x40},               // software held the module in low power
      {0x00, 0x40},               // LPMode ignored
      {0x50, 0x40}, {0x98, 0xC0}, // SoftwareReset is never written back
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "byte 26 = 0x" << std::hex << int(row.controls));
    OpenModule m(qsfpDdTunable);
    m.bus.lower()[26] = row.controls;
    m.bus.clearLog();
    ASSERT_EQ(tcv_init(m.handle, 1), 0);
    size_t writes26 = 0;
    for (const Transaction& t : m.bus.log)
      if (t.write && t.reg == 26) {
        ++writes26;
        ASSERT_EQ(t.length, 1U);
        EXPECT_EQ(t.data[0], row.written);
      }
    EXPECT_EQ(writes26, row.written < 0 ? 0U : 1U);
  }
}

TEST(Init, StaticDataIsReadInAtMostSixBlocksNoneCrossingAHalf) {
  struct Row {
    void (*build)(FakeBus&);
    size_t blockReads;
  };
  // Probe, A0h, A2h / probe, page 00h, page 03h / probe, lower 26..85,
  // pages 00h, 01h, 02h, 04h / flat: probe, lower 26..85, page 00h.
  const Row rows[] = {{sfp10gLr, 3}, {qsfp28Sr4, 3}, {qsfpDdTunable, 6}, {cmisDirectAttach, 3}};
  for (const Row& row : rows) {
    OpenModule m(row.build);
    ASSERT_EQ(m.initResult, 0);
    size_t reads = 0;
    for (const Transaction& t : m.bus.log) {
      reads += t.write ? 0 : 1;
      EXPECT_FALSE(t.crossesHalf()) << "reg " << int(t.reg) << " len " << t.length;
    }
    EXPECT_EQ(reads, row.blockReads);
  }
}

TEST(Init, FlatMemoryModulesNeverSeeAPageSelect) {
  for (auto build : {qsfp28DirectAttach, cmisDirectAttach}) {
    OpenModule m(build);
    ASSERT_EQ(m.initResult, 0);
    uint16_t raw = 0;
    tcv_get_temperature(m.handle, &raw);
    tcv_get_tx_fault(m.handle);
    tcv_set_tx_disable(m.handle, 1);
    EXPECT_EQ(m.bus.pageSelects(), 0U);
  }
}

} // namespace
} // namespace tcvtest
