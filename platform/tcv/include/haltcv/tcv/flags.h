// The module's own alarm and warning flags: what the module itself says of
// its monitors against its own thresholds, beside what a program computes
// from the readings and the thresholds (readings.h). An extension of the
// transceiver access library for programs that show modules to people; the
// HAL does not read these bytes.
//
// Where the flags live:
//  SFF-8472: A2h 112-113 alarms, 116-117 warnings, two bits (high, low) per
//    monitor from bit 7 of 112 down: temperature, Vcc, TX bias, TX power,
//    then RX power in bits 7-6 of 113. Shown live by the module (not
//    latched). Only when A0h 92 bit 6 (DDM) is set, bit 2 (address change)
//    clear, and A0h 93 bit 7 (alarm/warning flags implemented) set.
//  SFF-8636: lower page 6 temperature and 7 Vcc (bits 7-4: high alarm, low
//    alarm, high warning, low warning); 9-10 RX power, 11-12 TX bias, 13-14
//    TX power, two lanes per byte, lane 1 in bits 7-4 of the first, in the
//    same order. Latched: the module clears them when they are read.
//  CMIS: lower 9, bits 3-0 temperature and 7-4 Vcc (from the low bit up:
//    high alarm, low alarm, high warning, low warning). Latched. The lane
//    monitors' flags are not reported.
// Flags are given for the monitors the module implements
// (tcv_ext_get_supported_monitors) only.
//
// Return values: 0 or a negative errno; the output is written only on
// success. -ENODEV null or closed handle; -EINVAL null output; -ENOTSUP the
// module gives no flags at all; -EIO the bus did not answer.
#ifndef HALTCV_TCV_FLAGS_H
#define HALTCV_TCV_FLAGS_H

#include <cstdint>

#include "hal_tcv_platform.h"
#include "haltcv/tcv/readings.h"

extern "C" {

/// Bits of one monitor's flags: 1 << tcv_threshold_t.
enum {
  TCV_FLAG_HIGH_ALARM = 1 << TCV_THRESHOLD_HIGH_ALARM,
  TCV_FLAG_LOW_ALARM = 1 << TCV_THRESHOLD_LOW_ALARM,
  TCV_FLAG_HIGH_WARNING = 1 << TCV_THRESHOLD_HIGH_WARNING,
  TCV_FLAG_LOW_WARNING = 1 << TCV_THRESHOLD_LOW_WARNING,
};

/// Lanes of a flags record: 0 (TCV_MODULE_LANE) for temperature and Vcc,
/// 1..8 for the lane monitors.
#define TCV_FLAG_LANES 9u

typedef struct tcv_monitor_flags {
  /// True when reading cleared them (SFF-8636, CMIS): a flag then says the
  /// condition happened since the last read, not that it holds now.
  bool latched;
  /// Per lane: TCV_MONITOR_MASK_* of the monitors whose flags are given.
  uint32_t reported[TCV_FLAG_LANES];
  /// [lane][tcv_monitor_t]: TCV_FLAG_* bits; 0 where not reported.
  uint8_t flags[TCV_FLAG_LANES][5];
} tcv_monitor_flags_t;

/// Reads every flag the module gives, in one or two transactions (a latched
/// byte holds two monitors or two lanes, so they are read together).
int tcv_ext_read_monitor_flags(tcv_t* tcv, tcv_monitor_flags_t* flags);

} // extern "C"

#endif // HALTCV_TCV_FLAGS_H
