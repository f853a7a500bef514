// The functions the library imports from its host, forwarded to the backend
// the tool runs on, and counted (bus_activity.h). The waits (usleep, nanosleep) come from
// haltcv_simhost, on the clock the session chose (see session.cpp).
#include <cerrno>
#include <string>

#include "hal_tcv_platform.h"
#include "host/backend.h"
#include "host/bus_activity.h"

namespace haltcv::tool {

namespace {
Backend* g_backend = nullptr;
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
  return hostBackend()->updateStatus(*ctrl_dev_name, ctrl_dev_idx);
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
  return hostBackend()->setLowPower(*ctrl_dev_name, ctrl_dev_idx, low_power != 0);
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
