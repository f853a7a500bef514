// The functions the library imports from its host, forwarded to the backend
// the tool runs on.
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "backend.h"
#include "hal_tcv_platform.h"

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
  return hostBackend()->setTxDisable(*ctrl_dev_name, ctrl_dev_idx, disable);
}

int LpMode(std::string* ctrl_dev_name, uint32_t ctrl_dev_idx, int low_power) {
  if (hostBackend() == nullptr || ctrl_dev_name == nullptr)
    return -ENODEV;
  return hostBackend()->setLowPower(*ctrl_dev_name, ctrl_dev_idx, low_power != 0);
}

int I2cReadCb(const char* path, uint8_t dev_addr, uint8_t reg, uint8_t* buf, uint32_t len) {
  if (hostBackend() == nullptr || path == nullptr)
    return -ENODEV;
  return hostBackend()->i2cRead(path, dev_addr, reg, buf, len);
}

int I2cWriteCb(const char* path, uint8_t dev_addr, uint8_t reg, uint8_t* buf, uint32_t len) {
  if (hostBackend() == nullptr || path == nullptr)
    return -ENODEV;
  return hostBackend()->i2cWrite(path, dev_addr, reg, buf, len);
}

// The libraries wait in two ways: the library lets a copper SFP's PHY settle
// for 300 ms (usleep) after its transmitter comes back on, and the access
// library polls the PHY's soft reset every 20 ms (nanosleep). On the simulator
// those waits belong to the virtual clock: the simulated PHY sees the time
// pass, and the tool stays fast. On hardware, and before a backend is
// installed, they are real waits. These definitions take the place of the C
// library's for everything the tool loads; nothing else it loads sleeps.
int nanosleep(const timespec* request, timespec* remaining) {
  haltcv::tool::Backend* backend = hostBackend();
  if (backend != nullptr && backend->simulator() != nullptr && request != nullptr) {
    backend->wait(std::chrono::seconds(request->tv_sec) +
                  std::chrono::nanoseconds(request->tv_nsec));
    return 0;
  }
  const int error = clock_nanosleep(CLOCK_MONOTONIC, 0, request, remaining);
  if (error != 0) {
    errno = error;
    return -1;
  }
  return 0;
}

int usleep(useconds_t usec) {
  const timespec request{static_cast<time_t>(usec / 1000000),
                         static_cast<long>(usec % 1000000) * 1000};
  timespec remaining{};
  timespec next = request;
  while (nanosleep(&next, &remaining) != 0) {
    if (errno != EINTR)
      return -1;
    next = remaining;
  }
  return 0;
}

} // extern "C"
