// Versatile Diagnostics Monitoring of CMIS modules (pages 20h-2Fh): the
// observables a module describes, their samples, thresholds and latched
// threshold-crossing flags. An extension of the transceiver access library
// for programs that show modules to people (the HAL does not use it).
//
// The descriptors, thresholds and masks are read once per module (tcv_init
// drops them) and reused; each tcv_ext_vdm_read is one look: the statistics
// frozen (2Fh:144 bit 7, read-modify-write; FreezeDone read after the 10 ms
// a module may take, then every 1 ms for up to 1 s), the used part of each sample page and of the
// flag page read, then unfrozen. Where the module lacks page 2Fh (a replayed capture), the groups
// are the descriptor pages that are neither absent nor page 00h served in place of a page the
// module does not support, and nothing is frozen.
//
// Functions return 0 or a negative errno: -ENODEV for a null or closed
// handle, -EINVAL for a null output, -ENOTSUP for a module without VDM
// (01h:142 bit 6 clear, or no CMIS paged memory), -EIO when the bus fails.
#ifndef HALTCV_TCV_VDM_H
#define HALTCV_TCV_VDM_H

#include <cstddef>
#include <cstdint>

#include "hal_tcv_platform.h"

extern "C" {

typedef enum tcv_vdm_data_type {
  TCV_VDM_U16 = 0,
  TCV_VDM_S16 = 1,
  TCV_VDM_F16 = 2, // m x 10^(s - 24), haltcv/vdm_types.h
} tcv_vdm_data_type_t;

/// Threshold indexes and flag bits, in the standard's order.
enum {
  TCV_VDM_HIGH_ALARM = 0,
  TCV_VDM_LOW_ALARM = 1,
  TCV_VDM_HIGH_WARNING = 2,
  TCV_VDM_LOW_WARNING = 3,
};

#define TCV_VDM_HIGH_ALARM_BIT 0x01
#define TCV_VDM_LOW_ALARM_BIT 0x02
#define TCV_VDM_HIGH_WARNING_BIT 0x04
#define TCV_VDM_LOW_WARNING_BIT 0x08

/// The location nibble of a module-level observable.
#define TCV_VDM_MODULE_LOCATION 15

typedef struct tcv_vdm_info {
  uint8_t groups;         // 1-4 groups of 64 instances
  uint8_t groups_stated;  // 1: page 2Fh states them; 0: found from the descriptor pages
  uint8_t freezable;      // 1: page 2Fh answers, statistics are frozen for each look
  uint16_t fine_interval; // 2Fh:129-130, 0.1 ms units; 0 when unknown
  uint16_t observables;   // used instances
} tcv_vdm_info_t;

typedef struct tcv_vdm_observable {
  uint16_t instance;     // 1-256
  uint8_t type_id;       // observable type (descriptor odd byte)
  uint8_t location;      // 0-7: lane 1-8 (or the data path starting there); 15: module
  uint8_t threshold_set; // 1-64: 16 (group - 1) + 1 + the descriptor's index
  uint8_t known;         // 1: name, unit, data_type and statistic come from the table
  const char* name;      // "pre-FEC BER media"; null for an unknown type
  const char* unit;      // "dB", "" for a ratio; null for an unknown type
  tcv_vdm_data_type_t data_type;
  uint8_t statistic;    // 1: min, max, average or total over the host's interval
  int value_error;      // 0; -ENODATA sample page not in the capture; -ENOTSUP not
                        // supported by the module; else the read's error
  uint16_t raw;         // the sample word
  double value;         // in `unit`; an unknown type's raw word
  int thresholds_error; // as value_error, for the threshold page
  uint16_t raw_thresholds[4];
  double thresholds[4];   // in `unit`; unknown types: the raw words
  uint8_t thresholds_set; // bit n: threshold n is one; clear: "no threshold" (the type's
                          // largest or smallest value, or a raw FFFFh / 0000h high / low pair)
  int flags_error;        // as value_error, for page 2Ch
  uint8_t flags;          // latched since the last look: bit n = threshold n crossed
  uint8_t masks;          // page 2Dh nibble; bit n set: flag n raises no IntL
} tcv_vdm_observable_t;

/// What the module's VDM pages hold, read on the first call after tcv_init.
int tcv_ext_vdm_info(tcv_t* tcv, tcv_vdm_info_t* info);

/// One look at every observable, in instance order. `count` receives how
/// many the module has; with less room than that (`capacity`) nothing is
/// read and the call returns -ENOSPC, so no latched flag is lost.
int tcv_ext_vdm_read(tcv_t* tcv, tcv_vdm_observable_t* observables, size_t capacity, size_t* count);

} // extern "C"

#endif // HALTCV_TCV_VDM_H
