/*
 * Carries out combined I2C transfers through the Linux i2c-dev interface. transfer opens the bus
 * node on first use and keeps its descriptor in fds_ until destruction. It copies each I2cMessage
 * into a kernel i2c_msg and submits the whole batch as one I2C_RDWR ioctl, returning 0 or a
 * negative errno.
 */
#include "i2c_devices.h"

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace haltcv::tool {

LinuxI2cDevices::~LinuxI2cDevices() {
  for (const auto& [bus, fd] : fds_)
    ::close(fd);
}

int LinuxI2cDevices::open(const std::string& bus) {
  const auto it = fds_.find(bus);
  if (it != fds_.end())
    return it->second;
  // i2c-dev checks no access mode on I2C_RDWR, so a node the user may only
  // read still serves a read-only session.
  int fd = ::open(bus.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0 && errno == EACCES)
    fd = ::open(bus.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return -errno;
  fds_.emplace(bus, fd);
  return fd;
}

int LinuxI2cDevices::transfer(const std::string& bus, I2cMessage* messages, std::size_t count) {
  const int fd = open(bus);
  if (fd < 0)
    return fd;
  // Each i2c_msg only points at the caller's data buffer, so reads land directly in it and every
  // buffer must stay valid for the ioctl.
  std::vector<i2c_msg> msgs(count);
  for (std::size_t i = 0; i < count; ++i) {
    msgs[i].addr = messages[i].address;
    msgs[i].flags = messages[i].read ? I2C_M_RD : 0;
    msgs[i].len = messages[i].length;
    msgs[i].buf = messages[i].data;
  }
  i2c_rdwr_ioctl_data data{msgs.data(), static_cast<uint32_t>(count)};
  if (::ioctl(fd, I2C_RDWR, &data) < 0)
    return -errno;
  return 0;
}

} // namespace haltcv::tool
