// How the access library tells that a module reset itself (haltcv/tcv/
// module_reset.h): a reset puts every volatile control back to its power-on
// value, so whatever the host set (a tunable laser's channel, the lanes'
// transmitters) is gone while the module comes back up on its own. One watch
// per i2c path, beside the latched flags it learns from (path_state.h):
// whichever handle reads the bytes, the host hears of the reset.
//
// Signs, each found in bytes some read took anyway:
//   CMIS: the module state (lower byte 3 bits 3-1) read as ModuleLowPwr,
//     ModulePwrUp or a reserved code (the module still in management
//     initialisation) after it was seen ModuleReady or ModuleFault; or
//     ModuleStateChangedFlag (lower byte 8 bit 0) latched while the state is
//     ModuleReady again, once a read of byte 8 since Ready had found no such
//     change: the module left Ready and came back between two looks. A
//     sweep reads the state with the module flags; any other read that finds
//     the flag latched reads the state after it, and nothing else does.
//   SFF-8636: Data_Not_Ready (byte 2 bit 0) set on a module that was open
//     (tcv_init needs it clear), or the one-shot initialization-complete
//     flag (byte 6 bit 0) latched after an earlier read of byte 6.
// A host that asked for low power (LPMode) sees the same CMIS states: the
// host tells its own request from a reset (hal_tcv_platform.h).
#ifndef HALTCV_TCV_RESET_WATCH_H
#define HALTCV_TCV_RESET_WATCH_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "memory_map.h"

namespace haltcv::tcv {

/// CMIS lower byte 8 bit 0.
constexpr uint8_t kModuleStateChangedFlag = 0x01;

class ResetWatch {
public:
  /// A live field was read; only the module state and Data_Not_Ready tell.
  /// True when it shows a reset (the notice waits for the host).
  bool liveRead(Field f, int32_t value);
  /// Latched bytes were read. True when they hold the CMIS state-change
  /// flag: the caller reads the module state then, and hands it to
  /// stateAfterChangeFlag.
  bool latchedRead(Field f, const uint8_t* bytes, size_t len);
  /// The module state read because the state-change flag was latched; true
  /// when it shows a reset.
  bool stateAfterChangeFlag(int32_t state);
  /// Whether a reset was noticed since the last call; the notice is taken.
  bool take() { return noticed_.exchange(false); }
  /// Another module came on the path: nothing seen of the last one counts.
  void forget();

private:
  bool moduleState(int32_t state);
  bool notice() {
    noticed_.store(true);
    return true;
  }

  int32_t state_ = -1;                 // the last CMIS module state read; -1 none yet
  bool changeFlagReadInReady_ = false; // byte 8 read since the state was last seen Ready
  bool notReady_ = false;              // SFF-8636 Data_Not_Ready as last read
  bool initFlagRead_ = false;          // SFF-8636 byte 6 read once since the module came
  std::atomic<bool> noticed_{false};   // asked from the host's poll
};

} // namespace haltcv::tcv

#endif // HALTCV_TCV_RESET_WATCH_H
