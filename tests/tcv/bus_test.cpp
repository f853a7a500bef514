// The bus layer on its own: splitting at the 128-byte boundary and the page
// select for the upper half.
#include <gtest/gtest.h>

#include <cerrno>

#include "bus.h"
#include "fake_bus.h"
#include "memory_map.h"

namespace tcvtest {
namespace {

using haltcv::tcv::Bus;
using haltcv::tcv::kNoPage;

struct Expected {
  bool write;
  uint8_t reg;
  uint32_t length;
};

// Compares only the direction, first register and length of each logged transaction, not data or
// page; a count mismatch stops the test before any entry is indexed.
void expectLog(const FakeBus& bus, const std::vector<Expected>& expected) {
  ASSERT_EQ(bus.log.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(bus.log[i].write, expected[i].write);
    EXPECT_EQ(bus.log[i].reg, expected[i].reg);
    EXPECT_EQ(bus.log[i].length, expected[i].length);
  }
}

TEST(BusLayer, AccessesAreSplitAtTheHalfAndTheUpperPartSeesItsPage) {
  FakeBus fake;
  fake.setPaged(0x50, true);
  for (int i = 0; i < 128; ++i) {
    fake.lower()[i] = static_cast<uint8_t>(i);
    fake.upper(0x03)[i] = static_cast<uint8_t>(0x80 + i);
  }
  fake.lower()[127] = 0;
  haltcv::tcv::PageSelection pages;
  Bus bus(fake.path(), FakeBus::read, FakeBus::write, pages);

  uint8_t buf[256] = {};
  // Register 100 for 100 bytes: 28 lower bytes up to 127, a one-byte write at 127 selecting page
  // 03h, then 72 bytes from 128, so buf[28] holds page 03h's byte 128.
  ASSERT_EQ(bus.read(0x50, 0x03, 100, buf, 100), 0);
  expectLog(fake, {{false, 100, 28}, {true, 127, 1}, {false, 128, 72}});
  EXPECT_EQ(buf[0], 100);
  EXPECT_EQ(buf[28], 0x80) << "byte 128 of page 03h";
  fake.clearLog();

  // kNoPage reads 0..255 as two 128-byte halves with no page select.
  ASSERT_EQ(bus.read(0x50, kNoPage, 0, buf, 256), 0);
  expectLog(fake, {{false, 0, 128}, {false, 128, 128}});
  fake.clearLog();

  const uint8_t data[4] = {1, 2, 3, 4};
  // Bytes 126..129 become two 2-byte writes with no select, because pages still records 03h: 3 + 2
  // + 2 transactions in all.
  ASSERT_EQ(bus.write(0x50, 0x03, 126, data, 4), 0);
  expectLog(fake, {{true, 126, 2}, {true, 128, 2}});
  EXPECT_EQ(bus.transactions(), 3U + 2U + 2U) << "page 03h is still selected";

  // 200 + 57 = 257 runs past the 256-byte map, so the read is refused.
  EXPECT_EQ(bus.read(0x50, kNoPage, 200, buf, 57), -EINVAL);
}

} // namespace
} // namespace tcvtest
