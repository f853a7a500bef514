// The host functions of hal_tcv_platform.h over the process-wide simulated
// chassis. A program that links this library in place of the real platform
// host gets modules out of the simulator.
#include <cerrno>
#include <exception>

#include "hal_tcv_platform.h"
#include "haltcv/sim/chassis.h"

using haltcv::sim::processChassis;

namespace {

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
    return processChassis().updateStatus(*ctrl_dev_name, ctrl_dev_idx);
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
  return guarded(
      [&] { return processChassis().setLpMode(*ctrl_dev_name, ctrl_dev_idx, low_power != 0); });
}

int I2cReadCb(const char* path, uint8_t dev_addr, uint8_t reg, uint8_t* buf, uint32_t len) {
  return guarded([&] { return processChassis().i2cRead(path, dev_addr, reg, buf, len); });
}

int I2cWriteCb(const char* path, uint8_t dev_addr, uint8_t reg, uint8_t* buf, uint32_t len) {
  return guarded([&] { return processChassis().i2cWrite(path, dev_addr, reg, buf, len); });
}

} // extern "C"
