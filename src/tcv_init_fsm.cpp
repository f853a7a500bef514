// The DWDM configuration holder, the initialisation state machine and the
// names of its states and of the CMIS module and data-path states.
#include "tcv_init_fsm.h"

#include <cerrno>
#include <cstdio>
#include <map>
#include <utility>

#include "hal_log.h"
#include "haltcv/cmis_codes.h"
#include "port_journal.h"

namespace {

// CMIS codes the machine waits for.
constexpr uint8_t kModuleLowPwr = 1;
constexpr uint8_t kModuleReady = 3;
constexpr uint8_t kDataPathActivated = 4;
constexpr int kDwdmIdentifier = 0x18; // SFF-8024 QSFP-DD: managed through CMIS
// Only this data path's state is ever read.
constexpr int kDataPathSelector = 1;

// fsm_state_name hands out c_str() of these strings, which live as long as the program.
const std::map<TcvInitFsmSt_t, std::string> fsm_state_name_map = {
    {APPLY_LOW_POWER, "APPLY_LOW_POWER"},
    {SET_DWDM_CONFIG, "SET_DWDM_CONFIG"},
    {RELEASE_LOW_POWER, "RELEASE_LOW_POWER"},
    {IDLE, "IDLE"},
};

const std::map<unsigned char, std::string> module_state_name_map = {
    {0, "Reserved state"},    {1, "ModuleLowPwr state"}, {2, "ModulePwrUp state"},
    {3, "ModuleReady state"}, {4, "ModulePwrDn state"},  {5, "Fault state"},
    {6, "Reserved state"},    {7, "Reserved state"},
};

// There is no entry for 0, so a data-path state of 0 prints as "UNKNOWN(0)".
const std::map<unsigned char, std::string> datapath_state_name_map = {
    {1, "DataPathDeactivated State"}, {2, "DataPathInit State"},     {3, "DataPathDeinit state"},
    {4, "DataPathActivated state"},   {5, "DataPathTxTurnOn state"}, {6, "DataPathTxTurnOff state"},
    {7, "DataPathInitialized state"},
};

// Example: key 9 gives "UNKNOWN(9)".
std::string unknown_name(int key) {
  char text[32];
  std::snprintf(text, sizeof text, "UNKNOWN(%d)", key);
  return text;
}

// Look-ups never insert into the tables.
template <typename Key>
std::string look_up(const std::map<Key, std::string>& table, Key key, int printed_key) {
  // find rather than operator[] keeps the tables const and unchanged.
  const auto it = table.find(key);
  return it != table.end() ? it->second : unknown_name(printed_key);
}

std::string fsm_state_to_string(TcvInitFsmSt_t state) {
  return look_up(fsm_state_name_map, state, static_cast<int>(state));
}

std::string module_state_to_string(unsigned char state) {
  return look_up(module_state_name_map, state, static_cast<int>(state));
}

std::string datapath_state_to_string(unsigned char state) {
  return look_up(datapath_state_name_map, state, static_cast<int>(state));
}

// Unlike the inspection formatter, this one prints "true" or "false".
const char* yes_no(bool value) {
  return value ? "true" : "false";
}

// Reads and records the module's CMIS module and data-path states; reports
// only (its failures go to the port's journal as well).
void trace_tcv_state_and_datapath(zlog_category_s* zc, const char* tag, tcv_t* tcv,
                                  const char* label, const TcvInitFsm* fsm) {
  // The two reads are independent: a failure of the first still lets the second run, and each
  // failure is journaled separately.
  unsigned char module_state = 0;
  if (const int rc = tcv_get_module_state(tcv, &module_state); rc != 0) {
    HAL_LOG_FAILURE_RECORD(zc, "[%s] %s, tcv_get_module_state() failed!", tag, label);
    port_journal::failed(fsm, "tcv_get_module_state", rc, tcv, "module state not read in %s",
                         label);
  } else {
    HAL_LOG_PROGRESS_RECORD(zc, "[%s] %s, TCV state is '%s'.", tag, label,
                            module_state_to_string(module_state).c_str());
  }

  unsigned char datapath_state = 0;
  if (const int rc = tcv_get_datapath_state(tcv, kDataPathSelector, &datapath_state); rc != 0) {
    HAL_LOG_FAILURE_RECORD(zc, "[%s] %s, tcv_get_datapath_state() failed!", tag, label);
    port_journal::failed(fsm, "tcv_get_datapath_state", rc, tcv, "data path state not read in %s",
                         label);
  } else {
    HAL_LOG_PROGRESS_RECORD(zc, "[%s] %s, TCV datapath state is '%s'.", tag, label,
                            datapath_state_to_string(datapath_state).c_str());
  }
}

// Stores the next state; the journal keeps the move (with the cause the
// handler gave) when the state changes or the machine starts over.
void enter(TcvInitFsm& fsm, TcvInitFsmSt_t next, bool restart = false) {
  // The move is journaled before state_ changes, so the journal records the old state as from.
  port_journal::moved(&fsm, fsm.state_, next, restart);
  fsm.state_ = next;
}

} // namespace

// Null for an unknown state, which lets the journal print its own "UNKNOWN(n)".
const char* fsm_state_name(TcvInitFsmSt_t state) {
  const auto it = fsm_state_name_map.find(state);
  return it != fsm_state_name_map.end() ? it->second.c_str() : nullptr;
}

/* ---- FsmDwdmConfig ------------------------------------------------------------ */

void FsmDwdmConfig::new_config(Dwdm_config_t const& config) {
  // need_low_power_ is recomputed on every call. It is true for a first configuration or a changed
  // grid or channel. Example: channel 12.0 on the same grid with only a new power keeps it false,
  // so only the power is rewritten.
  need_low_power_ = false;
  // Exact float equality: a NaN channel never equals anything, so it always re-tunes.
  const bool same_channel =
      exists_ && dwdm_config_.channel == config.channel && dwdm_config_.grid == config.grid;
  if (!same_channel)
    need_low_power_ = true;
  dwdm_config_.grid = config.grid;
  dwdm_config_.channel = config.channel;
  dwdm_config_.tx_power = config.tx_power;
  // Any new configuration, even an identical one, clears applied_, so idle() takes the machine
  // back to SET_DWDM_CONFIG.
  exists_ = true;
  applied_ = false;
}

// -1 marks a grid code findHostGrid does not know. set_dwdm_channel tunes on 50 GHz in that case.
int FsmDwdmConfig::get_int_grid() const {
  const haltcv::cmis::Grid* grid = haltcv::cmis::findHostGrid(dwdm_config_.grid);
  return grid != nullptr ? static_cast<int>(grid->ghz) : -1;
}

/* ---- TcvInitFsm: object ---------------------------------------------------------- */

TcvInitFsm::TcvInitFsm(zlog_category_s* zc, std::string ctrl_dev_name, unsigned int ctrl_dev_idx,
                       tcv_t** tcv_ref, HalTcvUserPort user_port)
    : zc_(zc), ctrl_dev_name_(std::move(ctrl_dev_name)), ctrl_dev_idx_(ctrl_dev_idx),
      tcv_ref_(tcv_ref), user_port_(user_port) {
  // The journal must exist before the first cause and move are recorded below.
  port_journal::open(this);
  char tag[32];
  // Example: type 3, port 7 gives "3:7".
  std::snprintf(tag, sizeof tag, "%u:%u", user_port_.port_type, user_port_.port);
  name_ = tag;
  HAL_LOG_PROGRESS_RECORD(zc_, "added %d/%d/%d, aka '%s'", static_cast<int>(user_port_.chassis),
                          static_cast<int>(user_port_.slot), static_cast<int>(user_port_.port),
                          name_.c_str());
  // The cage is held in low power from the moment the port exists.
  state_ = apply_low_power();
  // The cause is set before the move, because moved() takes the cause given last and then clears
  // it.
  port_journal::cause(this, "port created, cage held in low power");
  port_journal::moved(this, HAL_TCV_FSM_NONE, state_, false);
}

TcvInitFsm::~TcvInitFsm() {
  // After this, failed, cause and moved calls for this machine find no journal and do nothing.
  port_journal::close(this);
}

TcvInitFsmSt_t TcvInitFsm::apply_low_power() {
  // Low power is asserted unconditionally.
  LpMode(&ctrl_dev_name_, ctrl_dev_idx_, 1);
  HAL_LOG_PROGRESS_RECORD(zc_, "[%s] low power applied, lingering on APPLY_LOW_POWER.",
                          name_.c_str());
  return APPLY_LOW_POWER;
}

std::string TcvInitFsm::get_fsm_state() const {
  return fsm_state_to_string(state_);
}

/* ---- TcvInitFsm: behaviour -------------------------------------------------------- */

void TcvInitFsm::init() {
  // Every move here is journaled as a restart, so reopening into the same state still leaves a
  // record.
  if (tcv_absent()) {
    port_journal::cause(this, "module absent");
    enter(*this, apply_low_power(), true);
    return;
  }
  // A module with this identifier needs DWDM tuning. init=true forces the channel to be written
  // into the new module.
  if (tcv_get_identifier(*tcv_ref_) == kDwdmIdentifier) {
    dwdm_required_ = true;
    channel_due_ = true;
    enter(*this, set_dwdm_config(true), true);
  } else {
    dwdm_required_ = false;
    // Other modules skip tuning and go straight to releasing low power.
    enter(*this, release_low_power(), true);
  }
}

void TcvInitFsm::init(Dwdm_config_t const& config) {
  // The configuration is stored even when the module is absent, to be applied once it appears.
  config_.new_config(config);
  if (tcv_absent()) {
    port_journal::cause(this, "configuration received, module absent");
    // No restart flag: if the machine is already in APPLY_LOW_POWER, nothing is journaled, but the
    // cause is used up.
    enter(*this, apply_low_power());
    return;
  }
  // Taken up by idle() on a later poll, or by set_dwdm_config() if already there.
  HAL_LOG_PROGRESS_RECORD(zc_, "[%s] dwdm_config(%d, %.2f, %.2f) received.", name_.c_str(),
                          config_.get_int_grid(), static_cast<double>(config_.dwdm_config_.channel),
                          static_cast<double>(config_.dwdm_config_.tx_power));
}

void TcvInitFsm::execute() {
  // With the module absent the state is left where it is.
  if (tcv_absent())
    return;
  if (!must_execute())
    return;
  // IDLE is handled before the state is logged, so idle polls add no log line.
  if (state_ == IDLE) {
    enter(*this, idle());
    return;
  }
  HAL_LOG_PROGRESS_RECORD(zc_, "[%s] state is %s", name_.c_str(), get_fsm_state().c_str());
  switch (state_) {
  case SET_DWDM_CONFIG:
    // A changed grid or channel is written anyway; otherwise a module opened
    // since its channel was last written gets it as init() would give it.
    enter(*this, set_dwdm_config(channel_due_ && !config_.get_need_low_power()));
    break;
  case RELEASE_LOW_POWER:
    enter(*this, release_low_power());
    break;
  // Any state other than the three handled above, APPLY_LOW_POWER included, ends here.
  default: {
    HAL_LOG_FAILURE_RECORD(zc_, "[%s] at unexpected state %d, forcing RELEASE_LOW_POWER.",
                           name_.c_str(), static_cast<int>(state_));
    // The state number stands in as the status. With a null handle, no refusal is looked for.
    port_journal::failed(this, "execute", static_cast<int>(state_), nullptr,
                         "unexpected state %d, forced to RELEASE_LOW_POWER",
                         static_cast<int>(state_));
    const TcvInitFsmSt_t next = release_low_power();
    // This cause is set after release_low_power has set its own, so this one is what the journal
    // keeps.
    port_journal::cause(this, "unexpected state, forced to RELEASE_LOW_POWER");
    enter(*this, next);
    break;
  }
  }
}

TcvInitFsmSt_t TcvInitFsm::set_dwdm_config(bool init) {
  const Dwdm_config_t& config = config_.dwdm_config_;
  // Without a configuration the cage is held in low power and the state retried on later polls.
  if (config_.get_exists()) {
    bool channel_set = true;
    // Grid and channel only when the module was just opened or they changed.
    if (init || config_.get_need_low_power()) {
      HAL_LOG_PROGRESS_RECORD(zc_, "[%s] init== %s || need_low_power== %s.", name_.c_str(),
                              yes_no(init), yes_no(config_.get_need_low_power()));
      // A false result skips the power write as well, and the cage stays in low power.
      channel_set = set_dwdm_channel();
    }
    if (channel_set) {
      // Decided by the same test that chose to write the channel, before ack_applied runs.
      const bool channel_written = init || config_.get_need_low_power();
      // The power is written on every pass, whether or not the channel was rewritten.
      const int rc = tcv_set_dwdm_tx_power(*tcv_ref_, config.tx_power);
      if (rc == 0) {
        config_.ack_applied();
        HAL_LOG_PROGRESS_RECORD(zc_, "[%s] dwdm_config(%d, %.2f, %.2f) applied.", name_.c_str(),
                                config_.get_int_grid(), static_cast<double>(config.channel),
                                static_cast<double>(config.tx_power));
        port_journal::cause(this, channel_written ? "module in ModuleLowPwr, configuration written"
                                                  : "transmit power written, channel unchanged");
        // Low power is released on the next poll, in RELEASE_LOW_POWER.
        return RELEASE_LOW_POWER;
      }
      HAL_LOG_FAILURE_RECORD(zc_, "[%s] tcv_set_dwdm_tx_power(%.2f) failed!", name_.c_str(),
                             static_cast<double>(config.tx_power));
      port_journal::failed(this, "tcv_set_dwdm_tx_power", rc, *tcv_ref_,
                           "transmit power %.2f not written", static_cast<double>(config.tx_power));
      port_journal::cause(this, "tcv_set_dwdm_tx_power failed");
    }
  } else {
    HAL_LOG_PROGRESS_RECORD(zc_, "[%s] config_.get_exists() == false.", name_.c_str());
    port_journal::cause(this, "no DWDM configuration yet");
  }

  // Nothing (or not all) written: hold low power and try again on the next poll.
  LpMode(&ctrl_dev_name_, ctrl_dev_idx_, 1);
  HAL_LOG_PROGRESS_RECORD(zc_, "[%s] SET_DWDM_CONFIG low power applied.", name_.c_str());
  // Staying in SET_DWDM_CONFIG makes execute() try again on the next poll.
  return SET_DWDM_CONFIG;
}

bool TcvInitFsm::set_dwdm_channel() {
  int grid = config_.get_int_grid();
  unsigned char module_state = 0;
  if (const int rc = tcv_get_module_state(*tcv_ref_, &module_state); rc != 0) {
    HAL_LOG_FAILURE_RECORD(zc_, "[%s] tcv_get_module_state() failed.", name_.c_str());
    port_journal::failed(this, "tcv_get_module_state", rc, *tcv_ref_,
                         "module state not read before tuning");
    port_journal::cause(this, "tcv_get_module_state failed");
    return false;
  }
  // The channel is never programmed outside low-power mode.
  if (module_state != kModuleLowPwr) {
    HAL_LOG_PROGRESS_RECORD(zc_, "[%s] tcv_module_state is not low power (%s)!", name_.c_str(),
                            module_state_to_string(module_state).c_str());
    port_journal::cause(this, "waiting for ModuleLowPwr to tune");
    // Waiting is not journaled as a failure, only as the cause.
    return false;
  }
  // An unknown grid is journaled as a failure with -EINVAL, but tuning still goes ahead.
  if (grid == -1) {
    HAL_LOG_FAILURE_RECORD(zc_, "[%s] received unknown grid %d, using GRID_50GHz!", name_.c_str(),
                           static_cast<int>(config_.dwdm_config_.grid));
    port_journal::failed(this, "dwdm_config", -EINVAL, nullptr,
                         "unknown grid %d, tuned on the 50 GHz grid",
                         static_cast<int>(config_.dwdm_config_.grid));
    grid = 50;
  }
  if (const int rc = tcv_set_dwdm_channel(*tcv_ref_, grid, config_.dwdm_config_.channel); rc != 0) {
    HAL_LOG_FAILURE_RECORD(zc_, "[%s] tcv_set_dwdm_channel(%d, %.2f) failed!", name_.c_str(), grid,
                           static_cast<double>(config_.dwdm_config_.channel));
    port_journal::failed(this, "tcv_set_dwdm_channel", rc, *tcv_ref_,
                         "channel %.2f on the %d GHz grid not written",
                         static_cast<double>(config_.dwdm_config_.channel), grid);
    port_journal::cause(this, "tcv_set_dwdm_channel failed");
    return false;
  }
  // Cleared only when the write succeeds, so a reopened module stays due until its channel is
  // actually written.
  channel_due_ = false;
  return true;
}

TcvInitFsmSt_t TcvInitFsm::release_low_power() {
  // Repeated on every poll while waiting: the release is idempotent.
  LpMode(&ctrl_dev_name_, ctrl_dev_idx_, 0);
  HAL_LOG_PROGRESS_RECORD(zc_, "[%s] RELEASE_LOW_POWER low power released.", name_.c_str());
  // A non-DWDM module goes idle at once, without waiting for any module or data-path state.
  if (!dwdm_required_) {
    HAL_LOG_PROGRESS_RECORD(zc_, "[%s] doesn't require DWDM config, next InitFsm state is %s.",
                            name_.c_str(), fsm_state_to_string(IDLE).c_str());
    port_journal::cause(this, "module needs no DWDM configuration");
    return IDLE;
  }

  unsigned char module_state = 0;
  if (const int rc = tcv_get_module_state(*tcv_ref_, &module_state); rc != 0) {
    HAL_LOG_FAILURE_RECORD(zc_, "[%s] tcv_get_module_state() failed!", name_.c_str());
    port_journal::failed(this, "tcv_get_module_state", rc, *tcv_ref_,
                         "module state not read while waiting for ModuleReady");
    port_journal::cause(this, "tcv_get_module_state failed");
    // Each failed read or unmet state keeps RELEASE_LOW_POWER, so the next poll releases again and
    // re-checks.
    return RELEASE_LOW_POWER;
  }
  HAL_LOG_PROGRESS_RECORD(zc_, "[%s] waiting TCV module state '%s', state is '%s'.", name_.c_str(),
                          module_state_to_string(kModuleReady).c_str(),
                          module_state_to_string(module_state).c_str());
  // ModuleReady is checked first, and the data path is read only once the module is ready.
  if (module_state != kModuleReady) {
    port_journal::cause(this, "waiting for ModuleReady");
    return RELEASE_LOW_POWER;
  }

  unsigned char datapath_state = 0;
  if (const int rc = tcv_get_datapath_state(*tcv_ref_, kDataPathSelector, &datapath_state);
      rc != 0) {
    HAL_LOG_FAILURE_RECORD(zc_, "[%s] tcv_get_datapath_state() failed!", name_.c_str());
    port_journal::failed(this, "tcv_get_datapath_state", rc, *tcv_ref_,
                         "data path state not read while waiting for DataPathActivated");
    port_journal::cause(this, "tcv_get_datapath_state failed");
    return RELEASE_LOW_POWER;
  }
  HAL_LOG_PROGRESS_RECORD(zc_, "[%s] waiting TCV datapath state '%s', state is '%s'.",
                          name_.c_str(), datapath_state_to_string(kDataPathActivated).c_str(),
                          datapath_state_to_string(datapath_state).c_str());
  if (datapath_state != kDataPathActivated) {
    port_journal::cause(this, "waiting for DataPathActivated");
    return RELEASE_LOW_POWER;
  }

  HAL_LOG_PROGRESS_RECORD(zc_, "[%s] release low power finished.", name_.c_str());
  port_journal::cause(this, "ModuleReady and DataPathActivated");
  // Both CMIS states are reached: the machine rests until a new configuration arrives.
  return IDLE;
}

TcvInitFsmSt_t TcvInitFsm::idle() {
  // Non-DWDM ports never leave IDLE from here.
  if (!dwdm_required_)
    return IDLE;
  // Only a configuration from init(config), which clears applied_, moves an idle DWDM port on.
  if (config_.is_applied())
    return IDLE;
  // Both CMIS states are logged just before retuning starts.
  trace_tcv_state_and_datapath(zc_, name_.c_str(), *tcv_ref_, "IDLE", this);
  HAL_LOG_PROGRESS_RECORD(zc_, "[%s] new config detected, next InitFsm state is %s.", name_.c_str(),
                          fsm_state_to_string(SET_DWDM_CONFIG).c_str());
  port_journal::cause(this, "new configuration");
  return SET_DWDM_CONFIG;
}
