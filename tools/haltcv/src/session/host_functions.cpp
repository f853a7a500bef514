// The functions the library imports from its host, forwarded to the backend
// the tool runs on, and counted (bus_activity.h). The waits (usleep, nanosleep) come from
// haltcv_simhost, on the clock the session chose (see session.cpp).
#include <cerrno>
#include <set>
#include <string>
#include <utility>

#include "hal_tcv_platform.h"
#include "haltcv/tcv/module_reset.h"
#include "host/backend.h"
#include "host/bus_activity.h"

namespace haltcv::tool {

namespace {
Backend* g_backend = nullptr;

using CageKey = std::pair<std::string, uint32_t>;

/// Cages held in low power (LPMode) now, and cages asked for it since their
/// last status: a CMIS module then leaves ModuleReady by request, not by a
/// reset. Backends that cannot drive the signal never enter here.
std::set<CageKey> g_low_power_held;
std::set<CageKey> g_low_power_asked;

/// hal_tcv_platform.h, UpdateTcvStatus: a module that reset itself while the
/// host left it in high power is reported as changed, so the library opens it
/// again and gives it its configuration anew.
uint8_t withReset(Backend& backend, const CageKey& cage, uint8_t flags) {
  const bool asked = g_low_power_asked.erase(cage) != 0 || g_low_power_held.count(cage) != 0;
  const std::optional<std::string> path = backend.i2cPath(cage.first, cage.second);
  if (!path || tcv_ext_take_module_reset(path->c_str()) <= 0)
    return flags;
  if ((flags & TCV_STATUS_PRESENT) != 0 && !asked)
    flags |= TCV_STATUS_PRESENCE_CHANGED;
  return flags;
}

/// What the cage's LPMode now is, as this host drove it.
void lowPowerDriven(const CageKey& cage, bool asserted) {
  if (asserted) {
    g_low_power_held.insert(cage);
    g_low_power_asked.insert(cage);
  } else {
    g_low_power_held.erase(cage);
  }
}

} // namespace

void setHostBackend(Backend* backend) {
  g_backend = backend;
}

Backend* hostBackend() {
  return g_backend;
}

} // namespace haltcv::tool

using haltcv::tool::busActivity;
using haltcv::tool::hostBackend;

extern "C" {

uint8_t UpdateTcvStatus(std::string* ctrl_dev_name, uint32_t ctrl_dev_idx) {
  if (hostBackend() == nullptr || ctrl_dev_name == nullptr)
    return 0;
  haltcv::tool::Backend& backend = *hostBackend();
  return haltcv::tool::withReset(backend, {*ctrl_dev_name, ctrl_dev_idx},
                                 backend.updateStatus(*ctrl_dev_name, ctrl_dev_idx));
}

int TxDis(std::string* ctrl_dev_name, uint32_t ctrl_dev_idx, bool disable) {
  if (hostBackend() == nullptr || ctrl_dev_name == nullptr)
    return -ENODEV;
  const int result = hostBackend()->setTxDisable(*ctrl_dev_name, ctrl_dev_idx, disable);
  busActivity().txDisable({*ctrl_dev_name, ctrl_dev_idx, disable, result});
  return result;
}

int LpMode(std::string* ctrl_dev_name, uint32_t ctrl_dev_idx, int low_power) {
  if (hostBackend() == nullptr || ctrl_dev_name == nullptr)
    return -ENODEV;
  const int result = hostBackend()->setLowPower(*ctrl_dev_name, ctrl_dev_idx, low_power != 0);
  haltcv::tool::lowPowerDriven({*ctrl_dev_name, ctrl_dev_idx}, result == 0 && low_power != 0);
  return result;
}

int I2cReadCb(const char* path, uint8_t dev_addr, uint8_t reg, uint8_t* buf, uint32_t len) {
  if (hostBackend() == nullptr || path == nullptr)
    return -ENODEV;
  const int result = hostBackend()->i2cRead(path, dev_addr, reg, buf, len);
  busActivity().transaction(path, false, result);
  return result;
}

int I2cWriteCb(const char* path, uint8_t dev_addr, uint8_t reg, uint8_t* buf, uint32_t len) {
  if (hostBackend() == nullptr || path == nullptr)
    return -ENODEV;
  const int result = hostBackend()->i2cWrite(path, dev_addr, reg, buf, len);
  busActivity().transaction(path, true, result);
  return result;
}

} // extern "C"
