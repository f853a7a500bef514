// The inspection functions of hal_tcv_inspect.h: a copy of what the registry,
// the port, its state machine and its journal hold, taken without changing
// any of it.
#include "hal_tcv_inspect.h"

#include <cstdio>
#include <cstring>

#include "hal_tcv_ll_impl.h"
#include "haltcv/cmis_codes.h"
#include "port_journal.h"
#include "tcv_init_fsm.h"

// The cast of the machine's state_ to hal_tcv_fsm_state in hal_tcv_inspect_port is only right
// because these four values agree, so the build fails if the machine's numbering changes.
static_assert(int{HAL_TCV_FSM_APPLY_LOW_POWER} == int{APPLY_LOW_POWER} &&
                  int{HAL_TCV_FSM_SET_DWDM_CONFIG} == int{SET_DWDM_CONFIG} &&
                  int{HAL_TCV_FSM_RELEASE_LOW_POWER} == int{RELEASE_LOW_POWER} &&
                  int{HAL_TCV_FSM_IDLE} == int{IDLE},
              "the published state numbers are the state machine's own");

namespace {

const char* yes_no(bool value) {
  return value ? "yes" : "no";
}

// "none", or "pending, 100 GHz grid, channel 12.00, -1.50 dBm".
void describe_dwdm(const hal_tcv_port_state& state, char* text, size_t size) {
  // Without a configuration the grid, channel and power fields are not read at all.
  if (!state.dwdm_config_present) {
    std::snprintf(text, size, "none");
    return;
  }
  const Dwdm_config_t& c = state.dwdm_config;
  // "applied" or "pending" is decided by dwdm_config_applied alone. The pending flag of the record
  // is not consulted.
  const char* progress = state.dwdm_config_applied ? "applied" : "pending";
  const double channel = static_cast<double>(c.channel);
  const double power = static_cast<double>(c.tx_power);
  // A grid code that findHostGrid does not know is printed raw instead of in GHz. snprintf cuts
  // the text to size, which is 96 bytes from the formatter.
  if (const haltcv::cmis::Grid* grid = haltcv::cmis::findHostGrid(c.grid))
    std::snprintf(text, size, "%s, %d GHz grid, channel %.2f, %.2f dBm", progress,
                  static_cast<int>(grid->ghz), channel, power);
  else
    std::snprintf(text, size, "%s, unknown grid %d, channel %.2f, %.2f dBm", progress,
                  static_cast<int>(c.grid), channel, power);
}

// The state machine of the port with this limid, or null.
const TcvInitFsm* fsm_of(limid_t limid) {
  // existing_instance never builds the singleton. Before GetInstance has run, or once destruction
  // has begun, every port reads as absent.
  const HalTcvLLImpl* hal = existing_instance();
  const TransceiverPort* port = hal != nullptr ? hal->getTransceiverPort(limid) : nullptr;
  return port != nullptr ? port->init_fsm_ : nullptr;
}

} // namespace

extern "C" {

// Returns -1 only for a null state. An unregistered limid is not an error: it returns 0 with
// registered false.
int hal_tcv_inspect_port(limid_t limid, hal_tcv_port_state* state) {
  if (state == nullptr)
    return -1;
  // Zeroing first means every field the early returns leave alone reads as false, zero or an empty
  // name. fsm_state is then set to NONE, which differs from zero.
  std::memset(state, 0, sizeof *state);
  state->fsm_state = HAL_TCV_FSM_NONE;

  const HalTcvLLImpl* hal = existing_instance();
  const TransceiverPort* port = hal != nullptr ? hal->getTransceiverPort(limid) : nullptr;
  if (port == nullptr)
    return 0;

  state->registered = true;
  // "Open" means only that the port holds a module handle.
  state->module_open = port->tcv_ != nullptr;
  state->open_attempts_left = port->init_retries_;
  state->last_open_result = port->tcv_init_result_;
  const TcvInitFsm* fsm = port->init_fsm_;
  if (fsm == nullptr)
    return 0;
  // The static_assert at the top of the file keeps this cast meaningful for the four known states.
  state->fsm_state = static_cast<hal_tcv_fsm_state>(fsm->state_);
  // "%s" with the field's size truncates a long name and always terminates it.
  std::snprintf(state->fsm_state_name, sizeof state->fsm_state_name, "%s",
                fsm->get_fsm_state().c_str());
  state->dwdm_required = fsm->dwdm_required_;
  const FsmDwdmConfig& config = fsm->config_;
  state->dwdm_config_present = config.exists_;
  // Applied and pending exclude each other, and both stay false without a configuration.
  state->dwdm_config_applied = config.exists_ && config.applied_;
  state->dwdm_config_pending = config.exists_ && !config.applied_;
  // The configuration is copied only when one exists. Otherwise the memset leaves it all zero.
  if (config.exists_)
    state->dwdm_config = config.dwdm_config_;
  return 0;
}

// The record is zeroed before the journal is asked. A port without a state machine or journal
// therefore yields an all-zero failure and still returns 0.
int hal_tcv_inspect_last_failure(limid_t limid, hal_tcv_failure* failure) {
  if (failure == nullptr)
    return -1;
  std::memset(failure, 0, sizeof *failure);
  if (const TcvInitFsm* fsm = fsm_of(limid); fsm != nullptr)
    port_journal::last_failure(fsm, failure);
  return 0;
}

int hal_tcv_inspect_transitions(limid_t limid, hal_tcv_transition* transitions, size_t capacity,
                                size_t* count) {
  // transitions may be null only when capacity is 0. *count then ends at 0, because at most
  // capacity records are copied.
  if (count == nullptr || (transitions == nullptr && capacity > 0))
    return -1;
  *count = 0;
  if (const TcvInitFsm* fsm = fsm_of(limid); fsm != nullptr)
    *count = port_journal::transitions(fsm, transitions, capacity);
  return 0;
}

// One count for the whole library, bumped once per status poll rather than per port.
uint64_t hal_tcv_inspect_poll_count(void) {
  return port_journal::polls();
}

// Returns snprintf's result. A value of size or more means the text was cut.
int hal_tcv_format_port_state(const hal_tcv_port_state* state, char* text, size_t size) {
  if (state == nullptr)
    return -1;
  if (!state->registered)
    return std::snprintf(text, size, "Registered: no\n");
  // 96 bytes fits the longest form for ordinary numbers. Longer text is cut by describe_dwdm's
  // snprintf.
  char dwdm[96];
  describe_dwdm(*state, dwdm, sizeof dwdm);
  // Attempts left and the last open result are printed as stored, with no decoding of the result
  // code.
  return std::snprintf(text, size,
                       "Registered: yes\n"
                       "Module open: %s\n"
                       "State machine: %s (%d)\n"
                       "DWDM required: %s\n"
                       "DWDM configuration: %s\n"
                       "Open attempts left: %d\n"
                       "Last open result: %d\n",
                       yes_no(state->module_open), state->fsm_state_name,
                       static_cast<int>(state->fsm_state), yes_no(state->dwdm_required), dwdm,
                       static_cast<int>(state->open_attempts_left),
                       static_cast<int>(state->last_open_result));
}

} // extern "C"
