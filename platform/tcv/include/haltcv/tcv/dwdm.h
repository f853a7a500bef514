// Whether a DWDM setting (grid spacing in GHz, channel number, target output
// power in dBm) is one a tunable module takes, and why not: the check
// tcv_set_dwdm_channel and tcv_set_dwdm_tx_power make before they write, for
// programs that want to refuse a setting in words before they send it (the
// HAL takes any numbers, and its state machine then holds the module in low
// power for as long as the access library refuses them).
//
// Every function returns 0 when the setting is taken, else a negative errno:
// -EINVAL no such grid, a channel or power that is not a number, a channel
// that is not whole or none of the grid's (the 75 GHz grid counts 25 GHz
// steps: its channels are multiples of 3); -ERANGE outside a range (what the module advertises, or
// what a page 12h register can hold); -ENOTSUP not a tunable module, a grid
// it does not advertise, an output power it cannot program. `reason` (may be
// null) receives the refusal in words, such as "channel 999 outside -18..30
// on the 100 GHz grid", cut to `reason_size` with its NUL; "" when taken.
#ifndef HALTCV_TCV_DWDM_H
#define HALTCV_TCV_DWDM_H

#include <cstddef>

#include "haltcv/tcv/facts.h"

extern "C" {

/// What the module behind the handle advertises decides: 0 exactly when
/// tcv_set_dwdm_channel and tcv_set_dwdm_tx_power would both take the
/// setting (the grid and channel checked first). -ENODEV for a null or
/// closed handle. No bus traffic beyond what those checks read.
int tcv_ext_check_dwdm(tcv_t* tcv, int grid_ghz, float channel, float tx_power_dbm, char* reason,
                       size_t reason_size);

/// The same on what tcv_ext_get_tunable reported of a module; null for a
/// module that is not tunable. No handle needed.
int tcv_ext_check_dwdm_advertised(const tcv_tunable_t* tunable, int grid_ghz, float channel,
                                  float tx_power_dbm, char* reason, size_t reason_size);

/// Before any module: whether the numbers are a setting at all. A grid
/// tcv_set_dwdm_channel names (25, 33, 50, 75 or 100 GHz), a whole channel a
/// module can hold (-32768..32767), a finite power a module can be set to
/// (-327.68..327.67 dBm, in 0.01 dBm steps).
int tcv_ext_check_dwdm_setting(int grid_ghz, float channel, float tx_power_dbm, char* reason,
                               size_t reason_size);

} // extern "C"

#endif // HALTCV_TCV_DWDM_H
