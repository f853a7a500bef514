// Bus accounting: what the host's transactions would cost on a real I2C bus.
//
// Each byte on the wire is 9 clocks (8 bits and the acknowledge). A read of N
// bytes sends the address, the register, the address again and N data bytes,
// (N + 3) x 9 clocks, plus the start, repeated start and stop conditions
// (21 us at 100 kHz, 4 us at 400 kHz). A write of N bytes sends the address,
// the register and N data bytes, (N + 2) x 9 clocks.
//
// Every transaction the host issues counts, whatever its outcome; failed ones
// are also counted apart.
#ifndef HALTCV_SIM_BUS_H
#define HALTCV_SIM_BUS_H

#include <cstdint>

#include "haltcv/sim/types.h"

namespace haltcv::sim {

enum class BusSpeed { Standard100kHz, Fast400kHz };

Duration readTime(BusSpeed speed, uint32_t bytes);
Duration writeTime(BusSpeed speed, uint32_t bytes);

struct BusStats {
  uint64_t transactions = 0;
  uint64_t reads = 0;
  uint64_t writes = 0;
  uint64_t read_bytes = 0;
  uint64_t write_bytes = 0;
  uint64_t failed = 0;
  uint64_t page_selects = 0; // writes that touch a bank or page select byte
  Duration time_100khz{};
  Duration time_400khz{};

  BusStats& operator+=(const BusStats& other);
  bool operator==(const BusStats& other) const;
  bool operator!=(const BusStats& other) const { return !(*this == other); }
};

} // namespace haltcv::sim

#endif // HALTCV_SIM_BUS_H
