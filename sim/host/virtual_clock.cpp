// The simulator's virtual clock as the process's time source, and the usleep
// and nanosleep that wait on whatever clock is in use (see host_clock.h).
//
// These two definitions take the place of the C library's for every object
// the process loads after this library: the transceiver HAL calls usleep by
// name, and libstdc++'s sleep_for calls ::nanosleep. On real time they sleep
// as the C library would (clock_nanosleep never comes back here).
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "haltcv/sim/host_clock.h"
#include "tcv_clock.h"

namespace haltcv::sim {

namespace {

int64_t chassisNow(void* chassis) {
  return static_cast<Chassis*>(chassis)->now().count();
}

// The libraries' waits stop at the end of the virtual clock: an exception
// must not cross them.
void chassisWait(void* context, int64_t ns) {
  Chassis& chassis = *static_cast<Chassis*>(context);
  chassis.advance(std::clamp(Duration(ns), Duration{}, kClockEnd - chassis.now()));
}

} // namespace

void useVirtualClock(Chassis& chassis) {
  const tcv_clock_t clock{chassisNow, chassisWait, &chassis};
  tcv_set_clock(&clock);
}

void useRealClock() {
  tcv_set_clock(nullptr);
}

} // namespace haltcv::sim

extern "C" {

int nanosleep(const timespec* request, timespec* remaining) {
  if (request == nullptr || request->tv_sec < 0 || request->tv_nsec < 0 ||
      request->tv_nsec >= 1'000'000'000) {
    errno = EINVAL;
    return -1;
  }
  if (tcv_clock_is_real() != 0) {
    const int error = clock_nanosleep(CLOCK_MONOTONIC, 0, request, remaining);
    if (error != 0) {
      errno = error;
      return -1;
    }
    return 0;
  }
  tcv_clock_wait_ns(static_cast<int64_t>(request->tv_sec) * 1'000'000'000 + request->tv_nsec);
  return 0;
}

int usleep(useconds_t usec) {
  const timespec request{static_cast<time_t>(usec / 1'000'000),
                         static_cast<long>(usec % 1'000'000) * 1000};
  timespec next = request;
  timespec remaining{};
  while (nanosleep(&next, &remaining) != 0) {
    if (errno != EINTR)
      return -1;
    next = remaining;
  }
  return 0;
}

} // extern "C"
