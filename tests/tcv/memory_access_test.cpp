// Any bytes of a module through a handle (haltcv/tcv/memory.h): the page and
// bank select stay the library's, so what it believes is selected stays true;
// latched flags a dump takes still reach the getters; a software reset makes
// the path forget the page the module no longer has selected.
#include <gtest/gtest.h>

#include <vector>

#include "haltcv/tcv/flags.h"
#include "haltcv/tcv/memory.h"
#include "support.h"

namespace tcvtest {
namespace {

constexpr uint8_t kA2 = 0x51;

// The tunable QSFP-DD, advertising two banks (page 01h byte 142 bits 1-0 = 1).
void twoBanks(FakeBus& bus) {
  qsfpDdTunable(bus);
  bus.upper(0x01)[142 - 128] |= 0x01;
  bus.upper(0x01)[255 - 128] += 1; // its checksum
}

class CmisMemory : public ::testing::Test {
protected:
  CmisMemory() : m(twoBanks, 1) {}

  int read(tcv_memory_place_t place, uint8_t offset, size_t len) {
    bytes.assign(len, 0);
    return tcv_ext_read_memory(m.handle, &place, offset, bytes.data(), len);
  }
  int write(tcv_memory_place_t place, uint8_t offset, std::vector<uint8_t> values) {
    return tcv_ext_write_memory(m.handle, &place, offset, values.data(), values.size());
  }
  /// The transactions since the log was last cleared that select a page.
  size_t selects() const { return m.bus.pageSelects(); }

  OpenModule m;
  std::vector<uint8_t> bytes;
};

TEST_F(CmisMemory, AnUpperPageIsSelectedOnceAndTheLibraryKnowsIt) {
  ASSERT_EQ(m.initResult, 0);
  m.bus.upper(0x02)[0] = 0x4B;
  m.bus.clearLog();
  ASSERT_EQ(read({0x50, 0x02, 0}, 128, 8), 0);
  EXPECT_EQ(bytes.front(), 0x4B);
  ASSERT_EQ(read({0x50, 0x02, 0}, 136, 8), 0);
  EXPECT_EQ(selects(), 1U) << "page 02h stays selected for the second read";
  // Across both halves: split at 128, the lower half without a select.
  ASSERT_EQ(read({0x50, 0x02, 0}, 120, 16), 0);
  EXPECT_EQ(bytes[8], 0x4B);
  EXPECT_EQ(selects(), 1U);
}

TEST_F(CmisMemory, ABankIsSelectedForOneAccessAndBankZeroAfterIt) {
  ASSERT_EQ(m.initResult, 0);
  EXPECT_EQ(tcv_ext_memory_banks(m.handle), 2);
  m.bus.clearLog();
  ASSERT_EQ(read({0x50, 0x11, 1}, 128, 4), 0);
  ASSERT_EQ(m.bus.log.size(), 3U);
  EXPECT_EQ(m.bus.log[0].data, (std::vector<uint8_t>{1, 0x11})) << "bank and page in one write";
  EXPECT_EQ(m.bus.log[0].reg, 126);
  EXPECT_FALSE(m.bus.log[1].write);
  EXPECT_EQ(m.bus.log[2].data, (std::vector<uint8_t>{0, 0x11})) << "bank 0 again";
  EXPECT_EQ(m.bus.lower()[126], 0);
  // Selected behind the path's bookkeeping: the next upper access selects.
  m.bus.clearLog();
  ASSERT_EQ(read({0x50, 0x11, 0}, 128, 4), 0);
  EXPECT_EQ(selects(), 1U);
}

TEST_F(CmisMemory, WhatTheModuleLacksIsRefusedWithoutATransaction) {
  ASSERT_EQ(m.initResult, 0);
  m.bus.clearLog();
  EXPECT_EQ(read({0x50, 0x11, 2}, 128, 4), -ENOTSUP) << "two banks advertised";
  EXPECT_EQ(read({kA2, 0, 0}, 0, 4), -ENOTSUP) << "no A2h on CMIS";
  EXPECT_EQ(read({0x50, 0x00, 0}, 200, 57), -EINVAL) << "past byte 255";
  EXPECT_EQ(write({0x50, 0, 0}, 127, {0x10}), -EPERM) << "the page select";
  EXPECT_EQ(write({0x50, 0, 0}, 125, {0, 1}), -EPERM) << "the bank select";
  EXPECT_EQ(m.bus.count(), 0U);
}

TEST_F(CmisMemory, ASoftwareResetForgetsTheSelectedPage) {
  ASSERT_EQ(m.initResult, 0);
  ASSERT_EQ(read({0x50, 0x02, 0}, 128, 4), 0);
  ASSERT_EQ(write({0x50, 0, 0}, 26, {0x08}), 0);
  m.bus.lower()[127] = 0; // the module came back on page 00h
  m.bus.upper(0x02)[0] = 0x4B;
  m.bus.clearLog();
  ASSERT_EQ(read({0x50, 0x02, 0}, 128, 1), 0);
  EXPECT_EQ(selects(), 1U);
  EXPECT_EQ(bytes.front(), 0x4B);
}

TEST_F(CmisMemory, LatchedFlagsADumpTakesStillReachTheGetters) {
  ASSERT_EQ(m.initResult, 0);
  m.bus.lower()[8] = 0x02; // module firmware error
  ASSERT_EQ(read({0x50, 0, 0}, 0, 16), 0);
  EXPECT_EQ(bytes[8], 0x02);
  EXPECT_EQ(m.bus.lower()[8], 0) << "cleared by the read";
  tcv_monitor_flags_t flags{};
  ASSERT_EQ(tcv_ext_read_monitor_flags(m.handle, &flags), 0);
  EXPECT_NE(flags.status[0] & TCV_MODULE_FLAG_FIRMWARE_ERROR, 0);
}

TEST(Sff8472Memory, A2hIsItsOwnDeviceWithoutPagesUnlessA0hSaysSo) {
  OpenModule m(sfp10gLr);
  ASSERT_EQ(m.initResult, 0);
  m.bus.lower(kA2)[110] = 0x40;
  uint8_t byte = 0;
  const tcv_memory_place_t a2{kA2, 0, 0};
  ASSERT_EQ(tcv_ext_read_memory(m.handle, &a2, 110, &byte, 1), 0);
  EXPECT_EQ(byte, 0x40);
  const tcv_memory_place_t paged{kA2, 1, 0};
  EXPECT_EQ(tcv_ext_read_memory(m.handle, &paged, 128, &byte, 1), -ENOTSUP);
  const tcv_memory_place_t banked{0x50, 0, 1};
  EXPECT_EQ(tcv_ext_read_memory(m.handle, &banked, 128, &byte, 1), -ENOTSUP);
  EXPECT_EQ(tcv_ext_memory_banks(m.handle), 1);
}

} // namespace
} // namespace tcvtest
