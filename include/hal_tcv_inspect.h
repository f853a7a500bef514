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
// Why the state machine last failed, and how it got where it stands, are here
// too, as data: each port's last failure (hal_tcv_inspect_last_failure) and
// its last transitions with their causes (hal_tcv_inspect_transitions). The
// library's zlog records (category "hal-tcv-ll", level 12 for failures) say
// the same for people; nothing needs to read them back.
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

/// The last failure on a port: a call of its initialisation state machine
/// that failed (every level-12 record of the machine), or the poll's failed
/// opening of its module. A later failure replaces it; nothing else clears
/// it, neither a success nor a new module (compare `sequence` or `poll` with
/// what you saw before). It goes when the port goes (card removal). All zero
/// while the port has not failed, or has no registered port.
///
///   operation                  status                  when
///   "tcv_create"               -1 (no handle)          opening the module
///   "tcv_init"                 its negative result     opening the module
///   "tcv_get_module_state"     its result              before tuning, waiting
///                                                      for ModuleReady, IDLE trace
///   "tcv_get_datapath_state"   its result              waiting for
///                                                      DataPathActivated, IDLE trace
///   "tcv_set_dwdm_channel"     its result              tuning
///   "tcv_set_dwdm_tx_power"    its result              setting the power
///   "dwdm_config"              -EINVAL                 unknown grid, tuned on 50 GHz
///   "execute"                  the state's value       an unexpected state
struct hal_tcv_failure {
  /// Increases with every failure the library records on any port, so a
  /// reader tells a new failure from one seen before; 0 when there is none.
  uint64_t sequence;
  /// The library's count of UpdateTcvStatusAll calls when it happened: during
  /// a poll, that poll's number (counted from 1); outside one (card insertion,
  /// setDwdmConfig), the number of polls so far. See hal_tcv_inspect_poll_count.
  uint64_t poll;
  /// The access library's clock then (tcv_clock_now_ns, the clock modules and
  /// host share), in ns; 0 when the process's access library has none.
  int64_t time_ns;
  /// What the call returned.
  int32_t status;
  char operation[48];
  /// The access library's reason when it refused the call
  /// (haltcv/tcv/refusal.h), else what failed, in words.
  char reason[160];
  /// The refusal's sequence when `reason` is the access library's; else 0.
  uint64_t refusal_sequence;
};

/// How many transitions each port keeps, the latest last.
enum { HAL_TCV_TRANSITIONS_KEPT = 8 };

/// One move of a port's state machine. Every change of state is one, and so
/// is every start over after a module was opened (init), even when the state
/// stays the same.
struct hal_tcv_transition {
  uint64_t poll; // as in hal_tcv_failure
  int64_t time_ns;
  hal_tcv_fsm_state from; // HAL_TCV_FSM_NONE when the port was created
  hal_tcv_fsm_state to;
  char from_name[24]; // "APPLY_LOW_POWER", ..., "" for HAL_TCV_FSM_NONE
  char to_name[24];
  /// Why: "module in ModuleLowPwr, configuration written", "new
  /// configuration", "module absent", "ModuleReady and DataPathActivated",
  /// "tcv_set_dwdm_channel failed", ...
  char cause[96];
};

/// Fills `state` for the interface. Returns 0, or -1 when `state` is null. An
/// interface without a registered port is not a failure: `registered` is false.
HAL_TCV_LL_API int hal_tcv_inspect_port(limid_t limid, hal_tcv_port_state* state);

/// Fills `failure` with the port's last failure (zeroed when there is none or
/// no port has the limid). Returns 0, or -1 when `failure` is null.
HAL_TCV_LL_API int hal_tcv_inspect_last_failure(limid_t limid, hal_tcv_failure* failure);

/// Copies the port's last transitions, oldest first, at most `capacity` of
/// them (the latest ones), into `transitions` and their number into `count`
/// (0 when no port has the limid). Returns 0, or -1 when `count` is null, or
/// `transitions` is null with a `capacity`.
HAL_TCV_LL_API int hal_tcv_inspect_transitions(limid_t limid, hal_tcv_transition* transitions,
                                               size_t capacity, size_t* count);

/// How many times UpdateTcvStatusAll has run in this process.
HAL_TCV_LL_API uint64_t hal_tcv_inspect_poll_count(void);

/// Writes `state` as text, one "Name: value" line per field, into `text`
/// (always terminated when `size` > 0). Returns the length of the whole text,
/// as snprintf does, or -1 when `state` is null.
HAL_TCV_LL_API int hal_tcv_format_port_state(const hal_tcv_port_state* state, char* text,
                                             size_t size);

} // extern "C"

#endif // HAL_TCV_INSPECT_H
