/*
 * Estimates how long a register read or write takes on an I2C-style bus at 100 kHz or 400 kHz, and
 * sums or compares per-transaction counters. Times are in Duration ticks, where 90'000 stands for
 * 90 µs.
 */
#include "haltcv/sim/bus.h"

namespace haltcv::sim {

namespace {

// One byte on the wire is 9 clocks: 90 us at 100 kHz, 22.5 us at 400 kHz.
constexpr Duration byteTime(BusSpeed speed) {
  return Duration(speed == BusSpeed::Standard100kHz ? 90'000 : 22'500);
}

// Start, repeated start and stop of a register read.
constexpr Duration readOverhead(BusSpeed speed) {
  return Duration(speed == BusSpeed::Standard100kHz ? 21'000 : 4'000);
}

} // namespace

// Besides the data bytes, three framing bytes are added, plus the start and stop overhead. Reading
// 1 byte at 100 kHz gives 4 × 90 + 21 = 381 µs.
Duration readTime(BusSpeed speed, uint32_t bytes) {
  return (bytes + 3) * byteTime(speed) + readOverhead(speed);
}

// Two framing bytes are added and there is no repeated start. Writing 8 bytes at 400 kHz gives 10
// × 22.5 = 225 µs.
Duration writeTime(BusSpeed speed, uint32_t bytes) {
  return (bytes + 2) * byteTime(speed);
}

BusStats& BusStats::operator+=(const BusStats& other) {
  transactions += other.transactions;
  reads += other.reads;
  writes += other.writes;
  read_bytes += other.read_bytes;
  write_bytes += other.write_bytes;
  failed += other.failed;
  page_selects += other.page_selects;
  time_100khz += other.time_100khz;
  time_400khz += other.time_400khz;
  return *this;
}

// All nine counters are compared. A new field must be added here and to operator+=.
bool BusStats::operator==(const BusStats& other) const {
  return transactions == other.transactions && reads == other.reads && writes == other.writes &&
         read_bytes == other.read_bytes && write_bytes == other.write_bytes &&
         failed == other.failed && page_selects == other.page_selects &&
         time_100khz == other.time_100khz && time_400khz == other.time_400khz;
}

} // namespace haltcv::sim
