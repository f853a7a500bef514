// Per-port initialisation state machine: holds the cage in low-power mode,
// writes the DWDM configuration to tunable (QSFP-DD) modules while they are in
// CMIS ModuleLowPwr, releases low power and waits for ModuleReady and
// DataPathActivated. Every wait is one check per poll; nothing blocks.
#ifndef TCV_INIT_FSM_H
#define TCV_INIT_FSM_H

#include <cstdint>
#include <string>

#include "hal_tcv_ll.h"
#include "zlog.h"

/// Identity of a port, for the state machine's log tag.
struct HalTcvUserPort {
  uint32_t chassis;
  uint32_t slot;
  uint32_t port_type;
  uint32_t port;
};

enum TcvInitFsmSt_t : int32_t {
  APPLY_LOW_POWER = 0,   // cage in low power; nothing to do until init()
  SET_DWDM_CONFIG = 1,   // cage in low power, waiting to write the DWDM configuration
  RELEASE_LOW_POWER = 2, // released, waiting for ModuleReady and DataPathActivated
  IDLE = 3,              // done; watching for a new configuration
};

/// The state's name ("IDLE"), or null for a value without one. Stays inside
/// the library.
const char* fsm_state_name(TcvInitFsmSt_t state);

/// The last DWDM configuration the host sent, and what is left to do with it.
class HAL_TCV_LL_API FsmDwdmConfig {
public:
  void new_config(Dwdm_config_t const& config);
  bool get_exists() const { return exists_; }
  bool get_need_low_power() const { return need_low_power_; }
  bool is_applied() const { return applied_; }
  void ack_applied() { applied_ = true; }
  /// Grid spacing in GHz: 50, 100, or -1 for an unknown grid.
  int get_int_grid() const;

  Dwdm_config_t dwdm_config_; // read only once exists_ is true
  bool exists_ = false;
  bool need_low_power_ = false; // grid or channel changed (or first configuration)
  bool applied_ = false;
};

class HAL_TCV_LL_API TcvInitFsm {
public:
  TcvInitFsm(zlog_category_s* zc, std::string ctrl_dev_name, unsigned int ctrl_dev_idx,
             tcv_t** tcv_ref, HalTcvUserPort user_port);
  virtual ~TcvInitFsm();

  TcvInitFsm(const TcvInitFsm&) = delete;
  TcvInitFsm& operator=(const TcvInitFsm&) = delete;

  TcvInitFsmSt_t apply_low_power();
  bool must_execute() const { return state_ != APPLY_LOW_POWER; }
  bool tcv_absent() const { return *tcv_ref_ == nullptr; }

  /// Examines a freshly opened module (or its absence) and starts the sequence.
  void init();
  /// Accepts a configuration from the host.
  void init(Dwdm_config_t const& config);
  /// One step; called on every poll.
  void execute();

  TcvInitFsmSt_t set_dwdm_config(bool init);
  bool set_dwdm_channel();
  TcvInitFsmSt_t release_low_power();
  TcvInitFsmSt_t idle();

  std::string get_fsm_state() const;

  zlog_category_s* zc_;
  std::string ctrl_dev_name_; // its address is LpMode's first argument
  uint32_t ctrl_dev_idx_;
  tcv_t** tcv_ref_; // the owning port's handle; null while no module is open
  HalTcvUserPort user_port_;
  TcvInitFsmSt_t state_ = APPLY_LOW_POWER;
  FsmDwdmConfig config_;
  std::string name_; // log tag "<port_type>:<port>"
  bool dwdm_required_ = false;
  // A freshly opened DWDM module has not had grid and channel written yet:
  // set by init(), cleared when set_dwdm_channel() succeeds. Until then a
  // pass of set_dwdm_config programs them as init() would, so a replaced
  // module never runs on the channel it came with.
  bool channel_due_ = false;
};

#endif // TCV_INIT_FSM_H
