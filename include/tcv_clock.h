// The time source of the transceiver access library (libhaltcv_tcv): the
// clock its window for values read together is measured on, and the waits it
// makes (a copper SFP's PHY reset is polled every 20 ms).
//
// Real time by default. A host that runs the modules on another clock (the
// module simulator's virtual clock, for one) installs that clock here once,
// before it opens modules, so the access library sees the same time as the
// modules do. Not synchronised: set it while no other thread uses the library.
#ifndef TCV_CLOCK_H
#define TCV_CLOCK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/// A time source: both functions receive `context`.
typedef struct tcv_clock {
  int64_t (*now_ns)(void* context);           // monotonic time in nanoseconds
  void (*wait_ns)(void* context, int64_t ns); // lets `ns` nanoseconds pass
  void* context;
} tcv_clock_t;

/// Installs `clock` (copied) for every handle, open or not; null, or a clock
/// without both functions, restores real time.
void tcv_set_clock(const tcv_clock_t* clock);
/// 1 while real time is in use, 0 while an installed clock is.
int tcv_clock_is_real(void);
/// Time and waits on the clock in use. Real waits sleep on the monotonic clock
/// (clock_nanosleep), so they never pass through an overridden nanosleep.
int64_t tcv_clock_now_ns(void);
void tcv_clock_wait_ns(int64_t ns);

#ifdef __cplusplus
} // extern "C"
#endif

#endif // TCV_CLOCK_H
