// Bus accounting: transaction counts and the bus time they would take, per
// cage and in total, for transactions whose cost is known.
#include <cerrno>

#include <gtest/gtest.h>

#include "sim_support.h"

namespace simtest {
namespace {

using std::chrono::microseconds;
using std::chrono::nanoseconds;

// Each case checks one byte count twice: through readTime or writeTime directly, and through a
// transaction on a fresh chassis, so the two must agree. The expected reads fit (n + 3) × 90 µs +
// 21 µs at 100 kHz and (n + 3) × 22.5 µs + 4 µs at 400 kHz. The writes fit (n + 2) × 90 µs and (n
// + 2) × 22.5 µs. For example, a 16-byte read is 19 × 90 + 21 = 1731 µs.
TEST(BusTime, KnownTransactions) {
  const struct {
    const char* what;
    bool write;
    uint32_t bytes;
    nanoseconds at_100khz;
    nanoseconds at_400khz;
  } cases[] = {
      {"one-byte read", false, 1, microseconds(381), nanoseconds(94'000)},
      {"16-bit monitor read", false, 2, microseconds(471), nanoseconds(116'500)},
      {"16-byte read", false, 16, microseconds(1731), nanoseconds(431'500)},
      {"page read", false, 128, microseconds(11'811), nanoseconds(2'951'500)},
      {"page select", true, 1, microseconds(270), nanoseconds(67'500)},
      {"8-byte write", true, 8, microseconds(900), nanoseconds(225'000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto time = c.write ? writeTime : readTime;
    EXPECT_EQ(time(BusSpeed::Standard100kHz, c.bytes), c.at_100khz);
    EXPECT_EQ(time(BusSpeed::Fast400kHz, c.bytes), c.at_400khz);

    // A new chassis for each case keeps one case's counters out of the next.
    Chassis chassis;
    const CageId cage = chassis.addCage({"qsfp_cpld", 0, "/dev/i2c-1"});
    chassis.plug(cage, "100gbase-lr4-qsfp28");
    std::vector<uint8_t> buffer(c.bytes, 0);
    // Writes go to offset 127, so each write counts as one page select; reads start at 0 and count
    // none.
    const int result = c.write ? chassis.i2cWrite("/dev/i2c-1", 0x50, 127, buffer.data(), c.bytes)
                               : chassis.i2cRead("/dev/i2c-1", 0x50, 0, buffer.data(), c.bytes);
    // Even the multi-byte write refused here is counted below with its full byte count and bus
    // time.
    EXPECT_EQ(result, c.write && c.bytes > 1 ? -EIO : 0) << "8 bytes from 127 cross into 128";
    const BusStats stats = chassis.stats(cage);
    EXPECT_EQ(stats.transactions, 1u);
    EXPECT_EQ(c.write ? stats.write_bytes : stats.read_bytes, c.bytes);
    EXPECT_EQ(stats.time_100khz, c.at_100khz);
    EXPECT_EQ(stats.time_400khz, c.at_400khz);
    EXPECT_EQ(stats.page_selects, c.write ? 1u : 0u);
  }
}

// Cage b stays empty. Its read fails with -ENXIO yet is still charged as one read of 16 bytes, one
// failure and the full 16-byte bus time.
TEST(BusStatsTotals, PerCageSumsAndReset) {
  Chassis chassis;
  const CageId a = chassis.addCage({"sfp_cpld", 0, "/dev/i2c-1"});
  const CageId b = chassis.addCage({"sfp_cpld", 1, "/dev/i2c-2"});
  chassis.plug(a, "10gbase-lr-sfp-plus");
  uint8_t buffer[16];
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(chassis.i2cRead("/dev/i2c-1", 0x51, 96, buffer, 10), 0);
  EXPECT_EQ(chassis.i2cRead("/dev/i2c-2", 0x50, 0, buffer, 16), -ENXIO) << "empty cage";
  EXPECT_EQ(chassis.i2cWrite("/dev/i2c-1", 0x51, 128, buffer, 2), 0);
  EXPECT_EQ(chassis.i2cWrite("/dev/i2c-1", 0x51, 110, buffer, 1), 0);
  // Only this write, at offset 127, counts as a page select; the writes at 128 and 110 do not.
  EXPECT_EQ(chassis.i2cWrite("/dev/i2c-1", 0x51, 127, buffer, 1), 0);

  BusStats expect_a;
  expect_a.transactions = 6;
  expect_a.reads = 3;
  expect_a.writes = 3;
  expect_a.read_bytes = 30;
  expect_a.write_bytes = 4;
  expect_a.page_selects = 1;
  // Three 10-byte reads at (10 + 3) × 90 + 21 = 1191 µs each, plus writes of 2, 1 and 1 bytes at
  // (n + 2) × 90 µs, come to 3573 + 900 = 4473 µs.
  expect_a.time_100khz = 3 * microseconds(13 * 90 + 21) + microseconds((4 + 3 + 3) * 90);
  expect_a.time_400khz = 3 * nanoseconds(13 * 22'500 + 4'000) + nanoseconds((4 + 3 + 3) * 22'500);
  EXPECT_EQ(chassis.stats(a), expect_a);

  BusStats expect_b;
  expect_b.transactions = expect_b.reads = expect_b.failed = 1;
  expect_b.read_bytes = 16;
  expect_b.time_100khz = microseconds(1731);
  expect_b.time_400khz = nanoseconds(431'500);
  EXPECT_EQ(chassis.stats(b), expect_b);

  // The chassis total must equal the field-by-field sum of both cages, and after resetStats every
  // counter is back to a default BusStats.
  BusStats total = expect_a;
  total += expect_b;
  EXPECT_EQ(chassis.totalStats(), total);
  chassis.resetStats();
  EXPECT_EQ(chassis.totalStats(), BusStats{});
}

// With bus clocking on, each transaction advances the simulated clock by its bus time. A polling
// loop therefore reaches the module's 1 s power-up without any call to advance.
TEST(BusClocking, TransactionsAdvanceTheClockSoPollingEndsWithoutAdvance) {
  Chassis chassis;
  const CageId cage = chassis.addCage({"qsfp_cpld", 0, "/dev/i2c-1", false});
  chassis.plug(cage, "100g-dwdm-tunable-qsfp-dd");
  // Each one-byte read now costs 94 µs of simulated time.
  chassis.setBusClocking(BusSpeed::Fast400kHz);
  uint8_t state = 0;
  int polls = 0;
  do {
    // Bits 1-3 of byte 3 hold the module state, and the loop stops at 3, ModuleReady. The 20000
    // bound ends a loop that never sees it.
    ASSERT_EQ(chassis.i2cRead("/dev/i2c-1", 0x50, 3, &state, 1), 0);
    ASSERT_LT(++polls, 20000);
  } while (((state >> 1) & 7) != 3);
  // Power-up takes 1 s and each poll 94 us of bus time: the first poll that
  // starts at or after 1 s sees ModuleReady.
  EXPECT_EQ(polls, (1'000'000 + 93) / 94 + 1);
  // Poll k starts at (k − 1) × 94 µs. (1,000,000 + 93) / 94 = 10639, so poll 10640 is the first to
  // start at or after 1 s, at 1,000,066 µs. The clock then stops after that poll, at 10640 × 94
  // µs.
  EXPECT_EQ(chassis.now(), polls * nanoseconds(94'000));
}

// The trace keeps failed transactions too: the write to the empty cage's bus is recorded with its
// -ENXIO result.
TEST(BusTrace, RecordsEachTransactionWithItsCageAndTime) {
  Chassis chassis;
  chassis.addCage({"sfp_cpld", 0, "/dev/i2c-1"});
  const CageId b = chassis.addCage({"sfp_cpld", 1, "/dev/i2c-2"});
  chassis.plug(b, "1000base-lx-sfp");
  chassis.setTracing(true);
  uint8_t buffer[2] = {0, 0};
  chassis.i2cRead("/dev/i2c-2", 0x51, 96, buffer, 2);
  // Bus clocking is off here, so the read takes no simulated time and the write is stamped at
  // exactly 5 ms.
  chassis.advance(milliseconds(5));
  chassis.i2cWrite("/dev/i2c-1", 0x50, 127, buffer, 1);
  const auto trace = chassis.takeTrace();
  ASSERT_EQ(trace.size(), 2u);
  EXPECT_EQ(trace[0].cage, b);
  EXPECT_EQ(trace[0].device, 0x51);
  EXPECT_EQ(trace[0].length, 2u);
  EXPECT_FALSE(trace[0].write);
  EXPECT_EQ(trace[1].at, milliseconds(5));
  EXPECT_TRUE(trace[1].write);
  EXPECT_EQ(trace[1].result, -ENXIO);
  // takeTrace hands over the recorded entries and leaves the trace empty.
  EXPECT_TRUE(chassis.takeTrace().empty());
}

} // namespace
} // namespace simtest
