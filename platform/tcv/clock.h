// The process's time source behind tcv_clock.h: real time until a host
// installs another clock. Header-only; the C entry points are in tcv_api.cpp.
#ifndef HALTCV_TCV_CLOCK_H
#define HALTCV_TCV_CLOCK_H

#include <time.h>

#include <cerrno>
#include <cstdint>

#include "exports.h" // tcv_clock.h, exported

namespace haltcv::tcv {

/// The installed clock; both functions null while real time is in use.
inline tcv_clock_t& installedClock() {
  static tcv_clock_t clock{};
  return clock;
}

inline bool realTime() {
  const tcv_clock_t& clock = installedClock();
  return clock.now_ns == nullptr || clock.wait_ns == nullptr;
}

inline int64_t nowNs() {
  const tcv_clock_t& clock = installedClock();
  if (!realTime())
    return clock.now_ns(clock.context);
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

inline void waitNs(int64_t ns) {
  if (ns <= 0)
    return;
  const tcv_clock_t& clock = installedClock();
  if (!realTime()) {
    clock.wait_ns(clock.context, ns);
    return;
  }
  timespec request{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
  timespec remaining{};
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &request, &remaining) == EINTR)
    request = remaining;
}

} // namespace haltcv::tcv

#endif // HALTCV_TCV_CLOCK_H
