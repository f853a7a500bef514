// IntL, the interrupt signal of QSFP, QSFP28, QSFP-DD and OSFP cages, as the
// transceiver access library (libhaltcv_tcv) learns it from its host.
//
// Such a module asserts IntL while one of its latched flags is set and has
// not been read: SFF-8636 lower bytes 3-14 (and Data_Not_Ready), CMIS lower
// bytes 8-13 and the lane flags of pages 11h and 12h. Boards wire the signal
// to the cage's control device, next to presence. A host that can see it
// installs a source here; the access library then answers tcv_get_tx_fault
// and tcv_get_rx_los of a module whose IntL is released from what it read
// last, without a bus transaction: with IntL released, no flag has latched
// since the flags were last read. While IntL is asserted the getters read
// the flags as they do without a source; when the flags a getter reads are
// all clear and IntL stays asserted, the access library also reads the
// module's other latched flags (it has no getter for them: they are dropped),
// so that IntL is released again. Such a sweep runs once per assertion, and
// again at most every ten seconds while a persisting condition keeps IntL
// asserted; a condition in the getter's own flags that keeps IntL asserted
// for ten seconds (a dark fibre) is swept past in the same way, so that it
// hides no other flag (a module's state change, see module_reset.h).
//
// The source is asked at each of those getters, with the i2c path the handle
// was created with (or the key it gave for that path, see below). It answers for the module in the
// cage now; a state read with the cage's other signals (see UpdateTcvStatus and TCV_STATUS_INTL in
// hal_tcv_platform.h) is fresh enough: a flag that latches after it is read
// at the next poll, as it would be without a source. The gate relies on the
// module's interrupt masks being clear, as they are at power-up (the access
// library never writes them).
//
// Without a source (the default), or where the source answers "unknown" (a
// negative value: an SFP cage, a path it does not know, a host that cannot
// see the signal, such as one on i2c-dev), the getters read the module at
// each call. Handles whose bus economy is off (HALTCV_TCV_BUS_ECONOMY=off)
// never ask. Not synchronised: install the source while no other thread uses
// the library, as with tcv_clock.h.
#ifndef HALTCV_TCV_INTL_H
#define HALTCV_TCV_INTL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/// Where IntL comes from: `intl(context, i2c_path)` returns 1 while the cage's
/// IntL is asserted, 0 while it is released, and a negative value when it is
/// not known.
///
/// A host that finds its cage by the path may also give `key` and `intl_at`
/// (both or neither): `key(context, i2c_path)` names the path's cage with a
/// number of the host's choosing (negative: not known) and is asked once per
/// handle and source; `intl_at(context, key)` then answers as `intl` would,
/// without the path look-up at every getter. A key the host no longer knows
/// (its cages were rebuilt) must answer "not known".
typedef struct tcv_intl_source {
  int (*intl)(void* context, const char* i2c_path);
  void* context;
  int64_t (*key)(void* context, const char* i2c_path);
  int (*intl_at)(void* context, int64_t key);
} tcv_intl_source_t;

/// Installs `source` (copied) for every handle, open or not; null, or a source
/// without `intl`, removes it. With only one of `key` and `intl_at`, neither is
/// used.
void tcv_ext_set_intl_source(const tcv_intl_source_t* source);

#ifdef __cplusplus
} // extern "C"
#endif

#endif // HALTCV_TCV_INTL_H
