// Read-only inspection of the library's transceiver ports: one call answers
// "what state is this interface in", with names, the way a driver's debugfs
// state file does (Linux drivers/net/phy/sfp.c, sfp_debug_state_show). It is
// meant for tools, tests and benchmarks that must see what the host interface
// does not show: whether a module is open, where the initialisation state
// machine stands, what became of the DWDM configuration.
//
// These functions live in libhal_tcv_ll itself because the state lives in the
// library's singleton. A separate inspection library would have to read the
// internal class layouts across a shared-library boundary, which is the very
// coupling this header removes: callers see this record, never the classes.
//
// Nothing here changes the library's state. Asking before the instance exists
// does not build it, and no look-up adds anything to any table.
//
// Not available here: why the state machine last failed. The library logs
// that through zlog (category "hal-tcv-ll", level 12); read it from there.
#ifndef HAL_TCV_INSPECT_H
#define HAL_TCV_INSPECT_H

#include <cstddef>
#include <cstdint>

#include "hal_tcv_ll.h"

extern "C" {

/// States of a port's initialisation state machine.
enum hal_tcv_fsm_state : int32_t {
  HAL_TCV_FSM_NONE = -1,             // the interface has no registered port
  HAL_TCV_FSM_APPLY_LOW_POWER = 0,   // cage held in low power; nothing to do until a module opens
  HAL_TCV_FSM_SET_DWDM_CONFIG = 1,   // held in low power, waiting to write the DWDM configuration
  HAL_TCV_FSM_RELEASE_LOW_POWER = 2, // released, waiting for ModuleReady and DataPathActivated
  HAL_TCV_FSM_IDLE = 3,              // done; watching for a new configuration
};

/// What the library holds for one interface. Every field is zero (and
/// fsm_state HAL_TCV_FSM_NONE) when `registered` is false.
struct hal_tcv_port_state {
  bool registered;             // a registered port has this limid
  bool module_open;            // the port holds an open module handle
  hal_tcv_fsm_state fsm_state; // where the state machine stands
  char fsm_state_name[24];     // its name: "APPLY_LOW_POWER", ..., "" when not registered
  bool dwdm_required;          // the module opened last is tunable: it gets the configuration
  bool dwdm_config_present;    // the host has sent a DWDM configuration
  bool dwdm_config_pending;    // sent, not yet written to the module
  bool dwdm_config_applied;    // sent and written
  Dwdm_config_t dwdm_config;   // the configuration sent last; zero when none
  int32_t open_attempts_left;  // tcv_init attempts left before the module is given up
  int32_t last_open_result;    // result of the last tcv_init: 0, or negative
};

/// Fills `state` for the interface. Returns 0, or -1 when `state` is null. An
/// interface without a registered port is not a failure: `registered` is false.
HAL_TCV_LL_API int hal_tcv_inspect_port(limid_t limid, hal_tcv_port_state* state);

/// Writes `state` as text, one "Name: value" line per field, into `text`
/// (always terminated when `size` > 0). Returns the length of the whole text,
/// as snprintf does, or -1 when `state` is null.
HAL_TCV_LL_API int hal_tcv_format_port_state(const hal_tcv_port_state* state, char* text,
                                             size_t size);

} // extern "C"

#endif // HAL_TCV_INSPECT_H
