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
//    high alarm, low alarm, high warning, low warning); 10 aux 1 (bits 3-0)
//    and aux 2, 11 aux 3 and the custom monitor, in the same order. Page 11h
//    (bank 0) 139-152: one byte per flag, bit n for lane n+1: TX power high
//    alarm, low alarm, high warning, low warning, the same for TX bias at
//    143-146; RX power at 149-152. All latched.
// Flags are given for the monitors the module implements
// (tcv_ext_get_supported_monitors; CMIS aux monitors: page 01h 159) only.
//
// Status flags (CMIS only, latched): lower byte 8 for the module (bit 0
// ModuleStateChanged, 1 module firmware error, 2 data-path firmware error,
// 3 abnormal firmware indication from CMIS 5.4 on, 6-7 CDB command complete
// of instance 1-2 where CDB is advertised, page 01h 163); page 11h 134-138
// and 147-148, 153 for each lane (TCV_LANE_FLAG_*), those the module
// advertises (page 01h 157 TX, 158 RX; DPStateChanged always, RX output
// status changed from CMIS 5.0 on).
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

/// Status flags of a lane (CMIS page 11h).
enum {
  TCV_LANE_FLAG_DATA_PATH_STATE_CHANGED = 1 << 0,
  TCV_LANE_FLAG_TX_FAULT = 1 << 1,
  TCV_LANE_FLAG_TX_LOS = 1 << 2,
  TCV_LANE_FLAG_TX_CDR_LOL = 1 << 3,
  TCV_LANE_FLAG_TX_ADAPTIVE_EQ_FAIL = 1 << 4,
  TCV_LANE_FLAG_RX_LOS = 1 << 5,
  TCV_LANE_FLAG_RX_CDR_LOL = 1 << 6,
  TCV_LANE_FLAG_RX_OUTPUT_STATUS_CHANGED = 1 << 7,
};

/// Status flags of the module: the bits of CMIS lower byte 8.
enum {
  TCV_MODULE_FLAG_STATE_CHANGED = 1 << 0,
  TCV_MODULE_FLAG_FIRMWARE_ERROR = 1 << 1,
  TCV_MODULE_FLAG_DATA_PATH_FIRMWARE_ERROR = 1 << 2,
  TCV_MODULE_FLAG_ABNORMAL_FIRMWARE = 1 << 3,
  TCV_MODULE_FLAG_CDB1_COMPLETE = 1 << 6,
  TCV_MODULE_FLAG_CDB2_COMPLETE = 1 << 7,
};

/// CMIS auxiliary monitors with flags (lower bytes 10-11).
typedef enum tcv_aux_monitor {
  TCV_AUX_MONITOR_1 = 0,
  TCV_AUX_MONITOR_2 = 1,
  TCV_AUX_MONITOR_3 = 2,
  TCV_AUX_MONITOR_CUSTOM = 3,
} tcv_aux_monitor_t;

#define TCV_AUX_MONITORS 4u

typedef struct tcv_monitor_flags {
  /// True when reading cleared them (SFF-8636, CMIS): a flag then says the
  /// condition happened since the last read, not that it holds now.
  bool latched;
  /// Per lane: TCV_MONITOR_MASK_* of the monitors whose flags are given.
  uint32_t reported[TCV_FLAG_LANES];
  /// [lane][tcv_monitor_t]: TCV_FLAG_* bits; 0 where not reported.
  uint8_t flags[TCV_FLAG_LANES][5];
  /// Bit n (1 << tcv_aux_monitor_t): aux[n] is given.
  uint8_t aux_reported;
  /// [tcv_aux_monitor_t]: TCV_FLAG_* bits.
  uint8_t aux[TCV_AUX_MONITORS];
  /// Lane 0: the TCV_MODULE_FLAG_* the module gives; 1..8: the
  /// TCV_LANE_FLAG_* it gives on that lane. 0 where none (SFF-8472, SFF-8636).
  uint8_t status_reported[TCV_FLAG_LANES];
  /// The raised ones among them.
  uint8_t status[TCV_FLAG_LANES];
} tcv_monitor_flags_t;

/// Reads every flag the module gives, in one or two transactions (a latched
/// byte holds two monitors or two lanes, so they are read together): CMIS
/// lower 8-11 and page 11h 134-153, each in one read.
int tcv_ext_read_monitor_flags(tcv_t* tcv, tcv_monitor_flags_t* flags);

} // extern "C"

#endif // HALTCV_TCV_FLAGS_H
