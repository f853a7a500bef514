// The watch of resets and tcv_ext_take_module_reset (haltcv/tcv/module_reset.h).
#include "reset_watch.h"

#include <cerrno>

#include "exports.h"
#include "path_state.h"

namespace haltcv::tcv {
namespace {

// CMIS module states (lower byte 3 bits 3-1).
constexpr int32_t kModuleLowPwr = 1;
constexpr int32_t kModulePwrUp = 2;
constexpr int32_t kModuleReady = 3;
constexpr int32_t kModuleFault = 5;

// SFF-8636 byte 6 bit 0, the first byte of the module monitor flags.
constexpr uint8_t kInitializationComplete = 0x01;

/// Where a module stands only on its way up from a reset (or from a
/// low-power request of the host): low power, powering up, or a code no
/// settled module shows (management initialisation).
bool comingUp(int32_t state) {
  return state == kModuleLowPwr || state == kModulePwrUp || state == 0 || state > kModuleFault;
}

} // namespace

bool ResetWatch::liveRead(Field f, int32_t value) {
  if (f == Field::ModuleState)
    return moduleState(value);
  if (f != Field::DataNotReady)
    return false;
  // The handle reading it is open, and tcv_init opens only a ready module.
  const bool again = value != 0 && !notReady_;
  notReady_ = value != 0;
  return again && notice();
}

bool ResetWatch::latchedRead(Field f, const uint8_t* bytes, size_t len) {
  if (len == 0)
    return false;
  if (f == Field::ModuleFlags) {
    if ((bytes[0] & kModuleStateChangedFlag) != 0)
      return true;
    changeFlagReadInReady_ = changeFlagReadInReady_ || state_ == kModuleReady;
  } else if (f == Field::ModuleMonitorFlags) {
    // The first read after power-up finds the flag of that power-up.
    if (initFlagRead_ && (bytes[0] & kInitializationComplete) != 0)
      notice(); // live SFF-8636 data sit in lower memory: no page to select again
    initFlagRead_ = true;
  }
  return false;
}

bool ResetWatch::stateAfterChangeFlag(int32_t state) {
  // Ready, Ready again, and a change in between: the flag of the first entry
  // into Ready was taken by an earlier read, so this one is of a later entry.
  const bool cameBack = state == kModuleReady && state_ == kModuleReady && changeFlagReadInReady_;
  const bool left = moduleState(state);
  changeFlagReadInReady_ = state == kModuleReady;
  return (cameBack && notice()) || left;
}

bool ResetWatch::moduleState(int32_t state) {
  // Fault is left only by a reset; Ready only by a reset or a low-power request.
  const bool left = (state_ == kModuleReady || state_ == kModuleFault) && comingUp(state);
  if (state != kModuleReady)
    changeFlagReadInReady_ = false;
  state_ = state;
  return left && notice();
}

void ResetWatch::forget() {
  state_ = -1;
  changeFlagReadInReady_ = false;
  notReady_ = false;
  initFlagRead_ = false;
  noticed_.store(false);
}

} // namespace haltcv::tcv

// ---- tcv_ext_take_module_reset (haltcv/tcv/module_reset.h) -------------------

extern "C" int tcv_ext_take_module_reset(const char* i2c_path) {
  if (i2c_path == nullptr)
    return -EINVAL;
  return haltcv::tcv::PathState::takeReset(i2c_path) ? 1 : 0;
}
