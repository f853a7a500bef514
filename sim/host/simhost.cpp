// The host functions of hal_tcv_platform.h over the process-wide simulated
// chassis. A program that links this library in place of the real platform
// host gets modules out of the simulator.
#include <cerrno>
#include <exception>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "hal_tcv_platform.h"
#include "haltcv/sim/chassis.h"
#include "haltcv/tcv/module_reset.h"

// Weak, like the access library's other functions the HAL imports beyond the
// common ones: a program with another access library still loads this host,
// which then reports no resets.
#pragma weak tcv_ext_take_module_reset

using haltcv::sim::processChassis;

namespace {

/// Cages this host asked for low power (LPMode) since their last status: a
/// CMIS module then leaves ModuleReady as after a reset, by request.
class LowPowerAsked {
public:
  void asked(const std::string& name, uint32_t index) {
    const std::lock_guard<std::mutex> lock(mutex_);
    cages_.emplace(name, index);
  }
  /// Whether it was asked since the last call for the cage.
  bool take(const std::string& name, uint32_t index) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return cages_.erase({name, index}) != 0;
  }

private:
  std::mutex mutex_;
  std::set<std::pair<std::string, uint32_t>> cages_;
};

LowPowerAsked& lowPowerAsked() {
  static LowPowerAsked* const instance = new LowPowerAsked; // outlives the process's last poll
  return *instance;
}

/// hal_tcv_platform.h, UpdateTcvStatus: a module that reset itself while this
/// host left it in high power is reported as changed, so the HAL opens it
/// again and gives it its configuration anew.
uint8_t withReset(haltcv::sim::Chassis& chassis, const std::string& name, uint32_t index,
                  uint8_t flags) {
  const bool asked = lowPowerAsked().take(name, index);
  const std::optional<haltcv::sim::CageId> cage = chassis.findCage(name, index);
  if (!cage || tcv_ext_take_module_reset == nullptr)
    return flags;
  const std::string path = chassis.cageConfig(*cage).i2c_path;
  const bool reset = tcv_ext_take_module_reset(path.c_str()) > 0;
  if (reset && (flags & TCV_STATUS_PRESENT) != 0 && !asked && !chassis.lpModeAsserted(*cage))
    flags |= TCV_STATUS_PRESENCE_CHANGED;
  return flags;
}

// Nothing may unwind into the C callers; a simulator failure reads as a bus error.
template <typename F> int guarded(F&& f) {
  try {
    return f();
  } catch (const std::exception&) {
    return -EIO;
  }
}

} // namespace

extern "C" {

uint8_t UpdateTcvStatus(std::string* ctrl_dev_name, uint32_t ctrl_dev_idx) {
  if (!ctrl_dev_name)
    return 0;
  try {
    haltcv::sim::Chassis& chassis = processChassis();
    return withReset(chassis, *ctrl_dev_name, ctrl_dev_idx,
                     chassis.updateStatus(*ctrl_dev_name, ctrl_dev_idx));
  } catch (const std::exception&) {
    return 0;
  }
}

int TxDis(std::string* ctrl_dev_name, uint32_t ctrl_dev_idx, bool disable) {
  if (!ctrl_dev_name)
    return -EINVAL;
  return guarded(
      [&] { return processChassis().setTxDisable(*ctrl_dev_name, ctrl_dev_idx, disable); });
}

int LpMode(std::string* ctrl_dev_name, uint32_t ctrl_dev_idx, int low_power) {
  if (!ctrl_dev_name)
    return -EINVAL;
  return guarded([&] {
    const int result = processChassis().setLpMode(*ctrl_dev_name, ctrl_dev_idx, low_power != 0);
    if (result == 0 && low_power != 0)
      lowPowerAsked().asked(*ctrl_dev_name, ctrl_dev_idx);
    return result;
  });
}

int I2cReadCb(const char* path, uint8_t dev_addr, uint8_t reg, uint8_t* buf, uint32_t len) {
  return guarded([&] { return processChassis().i2cRead(path, dev_addr, reg, buf, len); });
}

int I2cWriteCb(const char* path, uint8_t dev_addr, uint8_t reg, uint8_t* buf, uint32_t len) {
  return guarded([&] { return processChassis().i2cWrite(path, dev_addr, reg, buf, len); });
}

} // extern "C"
