#include "host/i2c_devices.h"

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fmt/format.h>

namespace haltcv::tool {

namespace {

int openFile(const char* path, int flags) {
  return ::open(path, flags);
}

int functionality(int fd, unsigned long* funcs) {
  return ::ioctl(fd, I2C_FUNCS, funcs);
}

int combinedTransfer(int fd, i2c_rdwr_ioctl_data* data) {
  return ::ioctl(fd, I2C_RDWR, data);
}

constexpr int kOpenFlags = O_NOCTTY | O_CLOEXEC | O_NONBLOCK;

// The character-device major of every i2c-dev node (Linux's I2C_MAJOR).
constexpr unsigned kI2cDevMajor = 89;

// Why `st` is no i2c-dev node, or nothing.
std::optional<std::string> notI2cDev(const struct stat& st) {
  if (!S_ISCHR(st.st_mode))
    return std::string("is not a character device");
  if (major(st.st_rdev) != kI2cDevMajor)
    return fmt::format("is not an i2c-dev node (character device {}:{})", major(st.st_rdev),
                       minor(st.st_rdev));
  return std::nullopt;
}

} // namespace

DeviceCalls linuxDeviceCalls() {
  return {::stat, openFile, ::fstat, functionality, combinedTransfer, ::close};
}

LinuxI2cDevices::~LinuxI2cDevices() {
  for (const auto& [bus, fd] : fds_)
    calls_.close(fd);
}

int LinuxI2cDevices::open(const std::string& bus, std::string& why) {
  const auto it = fds_.find(bus);
  if (it != fds_.end())
    return it->second;
  // Opening a device is already an act on it (a watchdog starts counting, a
  // tape rewinds): only an i2c-dev node is opened, and the node opened must be
  // the one looked at.
  struct stat before {};
  if (calls_.stat(bus.c_str(), &before) != 0) {
    const int error = errno;
    why = error == ENOENT ? "does not exist"
                          : fmt::format("cannot be looked at: {}", std::strerror(error));
    return -error;
  }
  if (auto fault = notI2cDev(before)) {
    why = std::move(*fault);
    return -ENODEV;
  }
  // i2c-dev checks no access mode on I2C_RDWR, so a node the user may only
  // read still serves a read-only session.
  int fd = calls_.open(bus.c_str(), O_RDWR | kOpenFlags);
  if (fd < 0 && errno == EACCES)
    fd = calls_.open(bus.c_str(), O_RDONLY | kOpenFlags);
  if (fd < 0) {
    const int error = errno;
    why = error == ENOENT ? "does not exist"
                          : fmt::format("cannot be opened: {}", std::strerror(error));
    return -error;
  }
  struct stat st {};
  if (calls_.fstat(fd, &st) != 0 || notI2cDev(st) || st.st_rdev != before.st_rdev) {
    calls_.close(fd);
    why = "changed while it was opened";
    return -ENODEV;
  }
  unsigned long funcs = 0;
  if (calls_.functionality(fd, &funcs) != 0) {
    const int error = errno;
    calls_.close(fd);
    why = fmt::format("is not an I2C adapter (I2C_FUNCS: {})", std::strerror(error));
    return -ENOTTY;
  }
  if ((funcs & I2C_FUNC_I2C) == 0) {
    calls_.close(fd);
    why = "is an adapter without plain I2C transfers (I2C_RDWR), which module access needs";
    return -ENOTTY;
  }
  fds_.emplace(bus, fd);
  return fd;
}

std::optional<std::string> LinuxI2cDevices::checkBus(const std::string& bus) {
  std::string why;
  if (open(bus, why) < 0)
    return why;
  return std::nullopt;
}

int LinuxI2cDevices::transfer(const std::string& bus, I2cMessage* messages, std::size_t count) {
  std::string why;
  const int fd = open(bus, why);
  if (fd < 0)
    return fd;
  std::vector<i2c_msg> msgs(count);
  for (std::size_t i = 0; i < count; ++i) {
    msgs[i].addr = messages[i].address;
    msgs[i].flags = messages[i].read ? I2C_M_RD : 0;
    msgs[i].len = messages[i].length;
    msgs[i].buf = messages[i].data;
  }
  i2c_rdwr_ioctl_data data{msgs.data(), static_cast<uint32_t>(count)};
  if (calls_.transfer(fd, &data) < 0)
    return -errno;
  return 0;
}

std::string busFaultMessage(const std::string& bus, const std::string& reason) {
  return fmt::format("i2c bus {} {}: is the i2c-dev driver loaded (modprobe i2c-dev), and is {} "
                     "the bus the chassis file means?",
                     bus, reason, bus);
}

} // namespace haltcv::tool
