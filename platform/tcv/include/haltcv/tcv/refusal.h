// Extension of the transceiver access library (libhaltcv_tcv): the last
// request a handle refused, and why, as data. The same refusals go to zlog
// (category "haltcv-tcv", NOTICE) as text for people; a program that must
// act on them, or tell the user which module refused, asks the handle here
// instead of reading log text.
//
// A refusal is a call the library answers with an error of its own making,
// before or instead of any bus work, and reports:
//
//   tcv_init                 the identifier has no memory map this library
//                            reads (-ENODEV)
//   tcv_set_dwdm_channel     not a tunable module, not a channel number
//                            (or not one of the grid), the grid not advertised, the channel outside
//                            the advertised range
//   tcv_set_dwdm_tx_power    output power not programmable, not a number,
//                            outside the module's range
//
// (A value beyond the 16-bit word of a getter is no refusal: the getter
// answers the word's end and succeeds.)
//
// A bus that does not answer is no refusal: such a failure leaves the record
// as it was. Each handle keeps its own last refusal, from tcv_create until
// tcv_destroy, across tcv_init (a module that was refused at one tcv_init
// keeps that refusal when the next one succeeds); two handles on the same
// module never share one. Not synchronised beyond what a handle already is:
// read it on the thread that uses the handle.
#ifndef HALTCV_TCV_REFUSAL_H
#define HALTCV_TCV_REFUSAL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/// The handle of hal_tcv_platform.h (repeated here so C can include this).
typedef struct tcv tcv_t;

/// One refusal. All zero when the handle has refused nothing.
typedef struct tcv_refusal {
  /// Increases with every refusal of any handle in the process, so a reader
  /// tells a new refusal from one it has seen, also after a handle was
  /// replaced; 0 when there is none.
  uint64_t sequence;
  /// What the refused call returned: a negative errno (-ENODEV, -EINVAL,
  /// -ENOTSUP, -ERANGE).
  int32_t error;
  /// The refused call: "tcv_init", "tcv_set_dwdm_channel", ...
  char operation[48];
  /// Why, as the zlog record says it, without its "tcv PATH: " opening:
  /// "channel 999 outside -18..30 on the 100 GHz grid".
  char reason[160];
} tcv_refusal_t;

/// Copies the handle's last refusal into `refusal`. 0; -EINVAL when
/// `refusal` is null; -ENODEV when `tcv` is null (`refusal` is zeroed).
int tcv_ext_last_refusal(tcv_t* tcv, tcv_refusal_t* refusal);

#ifdef __cplusplus
} // extern "C"
#endif

#endif // HALTCV_TCV_REFUSAL_H
