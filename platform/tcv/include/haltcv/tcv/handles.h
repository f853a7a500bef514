// Extension of the transceiver access library (libhaltcv_tcv), beyond what
// the transceiver HAL imports (hal_tcv_platform.h): how many handles exist
// and how many of them hold an open module, counted by the library itself.
// Meant for tools and soak runs that check that whoever owns handles releases
// them: a host that destroys every handle it created ends with both at zero.
//
// The counts cover the whole process (every handle, whichever host made it)
// and are kept with atomic operations, so they may be read from any thread;
// a reading taken while another thread creates, opens or destroys a handle
// may or may not include that change.
#ifndef HALTCV_TCV_HANDLES_H
#define HALTCV_TCV_HANDLES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/// Handles returned by tcv_create and not yet passed to tcv_destroy.
uint64_t tcv_ext_handles_live(void);
/// Live handles whose last tcv_init succeeded: the ones the status accessors
/// answer (a handle never initialised, or whose last tcv_init failed, is
/// live but not open).
uint64_t tcv_ext_handles_open(void);

#ifdef __cplusplus
} // extern "C"
#endif

#endif // HALTCV_TCV_HANDLES_H
