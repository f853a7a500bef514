// Live readings and thresholds as a person must see them: which monitors the
// module implements at all, and every value in engineering units over its
// full range. An extension of the transceiver access library for programs
// that show modules to people; the HAL keeps reading the 16-bit getters of
// hal_tcv_platform.h.
//
// The 16-bit getters cannot tell "not implemented" from a reading, and their
// words cannot carry every value (bias is counted in 2 uA, so a CMIS module
// with a bias multiplier can exceed 131.07 mA): there they answer the word's
// end, 0xFFFF, so that the host's record stays valid. The functions here
// answer both: what the module implements, and the true value.
//
// Return values: 0 or a negative errno; outputs are written only on
// success. -ENODEV null or closed handle; -EINVAL null output, unknown
// monitor or threshold, lane outside 1..8; -ENOTSUP the module does not
// implement that monitor (show "n/a"); -EIO the bus did not answer (show
// "read error"); -ENODATA the memory holds nothing there (a replayed file
// lacks the page: show "not in the file"); -ERANGE external calibration
// constants that make no number.
#ifndef HALTCV_TCV_READINGS_H
#define HALTCV_TCV_READINGS_H

#include <cstdint>

#include "hal_tcv_platform.h"

extern "C" {

typedef enum tcv_monitor {
  TCV_MONITOR_TEMPERATURE = 0, // module, degrees Celsius
  TCV_MONITOR_VCC = 1,         // module, volts
  TCV_MONITOR_TX_BIAS = 2,     // per lane, milliamperes
  TCV_MONITOR_TX_POWER = 3,    // per lane, milliwatts
  TCV_MONITOR_RX_POWER = 4,    // per lane, milliwatts
} tcv_monitor_t;

/// Bits of a supported-monitors mask: 1 << tcv_monitor_t.
enum {
  TCV_MONITOR_MASK_TEMPERATURE = 1 << TCV_MONITOR_TEMPERATURE,
  TCV_MONITOR_MASK_VCC = 1 << TCV_MONITOR_VCC,
  TCV_MONITOR_MASK_TX_BIAS = 1 << TCV_MONITOR_TX_BIAS,
  TCV_MONITOR_MASK_TX_POWER = 1 << TCV_MONITOR_TX_POWER,
  TCV_MONITOR_MASK_RX_POWER = 1 << TCV_MONITOR_RX_POWER,
};

/// The "lane" of the module's own monitors (temperature, Vcc).
#define TCV_MODULE_LANE 0u

/// Monitors the module implements on `lane`: lane 0 (TCV_MODULE_LANE) gives
/// the module monitors, lanes 1..8 the lane monitors of that media lane (0
/// for lanes beyond the module's, see tcv_ext_get_lanes). From static data:
///  SFF-8472: all five on lane 1 when A0h 92 bit 6 (DDM implemented) is set
///    and bit 2 (address change required) is clear, else none.
///  SFF-8636: temperature (page 00h 220 bit 5) and Vcc (bit 4) as the byte
///    says on modules of revision 2.8 or later (lower byte 1 >= 0x08); the
///    bits are reserved before, and such modules count as measuring both.
///    TX power by bit 2 on every revision. Bias and RX power on every lane.
///    Passive copper cables: none of the lane monitors.
///  CMIS (paged): page 01h 159 bit 0 temperature, bit 1 Vcc; 160 bit 0 TX
///    bias, bit 1 TX power, bit 2 RX power. Flat memory: none.
int tcv_ext_get_supported_monitors(tcv_t* tcv, unsigned lane, uint32_t* mask);

/// A live reading of `monitor` on `lane` (1..8 for lane monitors, ignored
/// for temperature and Vcc), read from the module now: degC, V, mA, mW.
/// Bias includes the CMIS bias multiplier; SFF-8472 external calibration is
/// applied. Optical power 0 mW means no light (-inf dBm).
int tcv_ext_read_monitor(tcv_t* tcv, tcv_monitor_t monitor, unsigned lane, double* value);

typedef enum tcv_threshold {
  TCV_THRESHOLD_HIGH_ALARM = 0,
  TCV_THRESHOLD_LOW_ALARM = 1,
  TCV_THRESHOLD_HIGH_WARNING = 2,
  TCV_THRESHOLD_LOW_WARNING = 3,
} tcv_threshold_t;

/// A threshold of `monitor` in the same units, full range (SFF-8472 A2h 0-39,
/// SFF-8636 page 03h, CMIS page 02h). -ENOTSUP also where the module has no
/// threshold memory (SFPs without DDM, flat memory).
int tcv_ext_read_threshold(tcv_t* tcv, tcv_monitor_t monitor, tcv_threshold_t threshold,
                           double* value);

/// The tuning of a tunable CMIS module's lane 1, read live from page 12h.
typedef struct tcv_tuning {
  uint8_t grid_code;       // 128 bits 7-4: 0 = 3.125 .. 5 = 100, 6 = 33, 7 = 75 GHz
  double grid_spacing_ghz; // from grid_code; 0 for codes without a spacing
  bool fine_tuning;        // 128 bit 0
  int16_t channel;         // 136
  uint32_t frequency_mhz;  // 168: current laser frequency, 0 while not tuned
  double target_power_dbm; // 200, x 0.01 dBm
} tcv_tuning_t;

/// -ENOTSUP unless the module is tunable (page 01h 155 bit 6).
int tcv_ext_read_tuning(tcv_t* tcv, tcv_tuning_t* tuning);

} // extern "C"

#endif // HALTCV_TCV_READINGS_H
