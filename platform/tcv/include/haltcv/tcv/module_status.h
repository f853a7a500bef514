// Where the module itself stands, for programs that show modules to people:
// the CMIS module and data-path state machines with what holds a data path
// back, or the initialisation flags of an SFF-8636 module. The HAL reads the
// CMIS states with tcv_get_module_state and tcv_get_datapath_state; this
// gathers them with the controls that explain them.
//
// CMIS: lower byte 3 bits 3-1 the module state; page 11h 128-131 (bank 0) the
//   data-path state of each lane, a nibble per lane from the low nibble of
//   128; page 10h 128 the DPDeinit bit of each lane (bit 0: lane 1); lower
//   byte 26 bit 4 LowPwrRequestSW and bit 6 LowPwrAllowRequestHW (the LPMode
//   signal may then ask for low power). Flat memory has the module state only.
// SFF-8636: lower byte 2 bit 0 Data_Not_Ready (live), byte 6 bit 0
//   initialization complete and bit 1 TC readiness. The two of byte 6 are
//   one-shot latched flags (set once after reset, cleared when read), so they
//   are given as seen since the module came, by any handle on the path; the
//   module and lane monitor flags that share byte 6 stay for
//   tcv_ext_read_monitor_flags.
//
// Return values: 0 or a negative errno; the output is written only on
// success. -ENODEV null or closed handle; -EINVAL null output; -ENOTSUP an
// SFF-8472 module (it has no such state); -EIO the bus did not answer.
#ifndef HALTCV_TCV_MODULE_STATUS_H
#define HALTCV_TCV_MODULE_STATUS_H

#include <cstdint>

#include "hal_tcv_platform.h"

extern "C" {

#define TCV_STATUS_LANES 8u

typedef struct tcv_module_status {
  /// True for CMIS: the fields up to `data_path_deinit` are given.
  bool cmis;
  /// CMIS module state (1 ModuleLowPwr .. 5 ModuleFault; haltcv/cmis_codes.h).
  uint8_t module_state;
  /// Lanes with a data-path state (0 on flat memory).
  uint8_t lanes;
  /// Per lane from lane 1: its data-path state (1 DPDeactivated .. 7
  /// DPInitialized); 0 beyond `lanes`.
  uint8_t data_path_state[TCV_STATUS_LANES];
  /// Bit n: DPDeinit set for lane n+1 (page 10h 128).
  uint8_t data_path_deinit;
  bool low_power_request_sw;
  bool low_power_allow_request_hw;

  /// SFF-8636: the module says its data are not ready yet.
  bool data_not_ready;
  /// SFF-8636: initialization complete, since the module came.
  bool init_complete;
  /// SFF-8636: TC readiness, since the module came.
  bool tc_ready;
} tcv_module_status_t;

int tcv_ext_read_module_status(tcv_t* tcv, tcv_module_status_t* status);

} // extern "C"

#endif // HALTCV_TCV_MODULE_STATUS_H
