/*
 * Opens named i2c-dev buses when they are first used, checks each one, and keeps its descriptor
 * and the way it carries transfers in buses_. It then sends combined transfers either as one
 * I2C_RDWR ioctl or, on SMBus-only adapters, as a single I2C_SMBUS ioctl. checkBus, access and
 * transfer all go through open(), so whichever of them runs first opens the bus and later calls
 * reuse the cached entry. A failed open leaves no entry, so the next call tries again. Every
 * system call goes through calls_, so tests can replace it, and the destructor closes each cached
 * descriptor.
 */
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

int setAddress(int fd, unsigned long address) {
  return ::ioctl(fd, I2C_SLAVE, address);
}

int smbusTransfer(int fd, i2c_smbus_ioctl_data* data) {
  return ::ioctl(fd, I2C_SMBUS, data);
}

constexpr int kOpenFlags = O_NOCTTY | O_CLOEXEC | O_NONBLOCK;

// The character-device major of every i2c-dev node (Linux's I2C_MAJOR).
constexpr unsigned kI2cDevMajor = 89;

// Why `st` is no i2c-dev node, or nothing.
std::optional<std::string> notI2cDev(const struct stat& st) {
  if (!S_ISCHR(st.st_mode))
    return std::string("is not a character device");
  // Example: a character device with major 4 and minor 1 passes the first test but fails this one,
  // giving "is not an i2c-dev node (character device 4:1)".
  if (major(st.st_rdev) != kI2cDevMajor)
    return fmt::format("is not an i2c-dev node (character device {}:{})", major(st.st_rdev),
                       minor(st.st_rdev));
  return std::nullopt;
}

} // namespace

DeviceCalls linuxDeviceCalls() {
  return {::stat,           openFile, ::fstat,    functionality,
          combinedTransfer, ::close,  setAddress, smbusTransfer};
}

std::string_view busAccessWord(BusAccess access) {
  return access == BusAccess::SmbusBlock ? "smbus-block" : "i2c";
}

LinuxI2cDevices::~LinuxI2cDevices() {
  for (const auto& [bus, open] : buses_)
    calls_.close(open.fd);
}

LinuxI2cDevices::OpenBus* LinuxI2cDevices::open(const std::string& bus, int& error,
                                                std::string& why) {
  const auto it = buses_.find(bus);
  // A cached bus is returned without being checked again, and `error` and `why` are left
  // untouched.
  if (it != buses_.end())
    return &it->second;
  error = openBus(bus, why);
  if (error < 0)
    return nullptr;
  return &buses_.at(bus);
}

int LinuxI2cDevices::openBus(const std::string& bus, std::string& why) {
  // Opening a device is already an act on it (a watchdog starts counting, a
  // tape rewinds): only an i2c-dev node is opened, and the node opened must be
  // the one looked at.
  struct stat before {};
  // The path is looked at before it is opened, so opening anything other than an i2c-dev node is
  // never attempted.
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
  // Only a permission error falls back to read-only; any other open failure is reported as it is.
  if (fd < 0 && errno == EACCES)
    fd = calls_.open(bus.c_str(), O_RDONLY | kOpenFlags);
  if (fd < 0) {
    const int error = errno;
    why = error == ENOENT ? "does not exist"
                          : fmt::format("cannot be opened: {}", std::strerror(error));
    return -error;
  }
  struct stat st {};
  // If the path was replaced between stat and open, the device numbers differ, and the descriptor
  // is closed before any ioctl reaches it.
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
  constexpr unsigned long kBlock = I2C_FUNC_SMBUS_READ_I2C_BLOCK | I2C_FUNC_SMBUS_WRITE_I2C_BLOCK;
  OpenBus open;
  open.fd = fd;
  // Plain I2C is preferred even when SMBus block transfers are also offered; the send_byte and
  // read_byte_data flags stay false then because only the SMBus path reads them.
  if ((funcs & I2C_FUNC_I2C) != 0) {
    open.access = BusAccess::I2c;
  } else if ((funcs & kBlock) == kBlock) {
    open.access = BusAccess::SmbusBlock;
    open.send_byte = (funcs & I2C_FUNC_SMBUS_WRITE_BYTE) != 0;
    open.read_byte_data = (funcs & I2C_FUNC_SMBUS_READ_BYTE_DATA) != 0;
  } else {
    calls_.close(fd);
    why = "is an adapter that offers neither I2C transfers (I2C_RDWR) nor SMBus I2C-block "
          "reads and writes, one of which module access needs";
    return -ENOTTY;
  }
  // This is the only place a bus enters buses_, so an entry always describes an adapter that
  // passed every check above.
  buses_.emplace(bus, open);
  return fd;
}

std::optional<std::string> LinuxI2cDevices::checkBus(const std::string& bus) {
  int error = 0;
  std::string why;
  if (open(bus, error, why) == nullptr)
    return why;
  return std::nullopt;
}

BusAccess LinuxI2cDevices::access(const std::string& bus) {
  int error = 0;
  std::string why;
  const OpenBus* open = this->open(bus, error, why);
  // An unusable bus reads as I2c here, so a caller must ask checkBus first to tell the two apart.
  return open == nullptr ? BusAccess::I2c : open->access;
}

int LinuxI2cDevices::smbusAddress(OpenBus& open, uint8_t address) {
  if (open.address == address)
    return 0;
  // I2C_SLAVE, not I2C_SLAVE_FORCE: an address a kernel driver has bound
  // (optoe, at24) is the driver's, and is left to it (-EBUSY).
  if (calls_.setAddress(open.fd, address) < 0) {
    // The cached address is forgotten on failure, so the next transfer retries I2C_SLAVE instead
    // of assuming a device was selected.
    open.address = -1;
    return -errno;
  }
  open.address = address;
  return 0;
}

int LinuxI2cDevices::smbusTransfer(OpenBus& open, I2cMessage* messages, std::size_t count) {
  // Only two shapes are accepted: a lone write of a register plus payload, or a one-byte register
  // write followed by a read of 1 to 32 bytes from the same address.
  if (count == 0 || count > 2 || messages[0].read || messages[0].length == 0)
    return -EOPNOTSUPP;
  const I2cMessage& first = messages[0];
  const bool read = count == 2;
  if (read && (!messages[1].read || messages[1].address != first.address || first.length != 1 ||
               messages[1].length == 0 || messages[1].length > kSmbusBlockMax))
    return -EOPNOTSUPP;
  // Example: a 5-byte write is register plus 4 payload bytes, while a 1-byte write gives payload 0
  // and becomes a send byte. A zero length was rejected above, so this cannot wrap.
  const uint32_t payload = first.length - 1u; // bytes after the register
  if (!read && payload > kSmbusBlockMax)
    return -EOPNOTSUPP;
  if (const int selected = smbusAddress(open, first.address); selected < 0)
    return selected;

  i2c_smbus_data data{};
  i2c_smbus_ioctl_data args{};
  args.command = first.data[0];
  args.data = &data;
  if (read) {
    I2cMessage& answer = messages[1];
    args.read_write = I2C_SMBUS_READ;
    args.size =
        answer.length == 1 && open.read_byte_data ? I2C_SMBUS_BYTE_DATA : I2C_SMBUS_I2C_BLOCK_DATA;
    // For an I2C-block read, the first byte of block carries the count asked for.
    data.block[0] = static_cast<uint8_t>(answer.length);
    if (calls_.smbus(open.fd, &args) < 0)
      return -errno;
    if (args.size == I2C_SMBUS_BYTE_DATA) {
      answer.data[0] = data.byte;
      return 0;
    }
    // Example: if 16 bytes were asked for and the adapter reports 12, the result is -EIO and the
    // caller's buffer is left untouched.
    if (data.block[0] < answer.length)
      return -EIO; // the adapter gave fewer bytes than asked for
    std::memcpy(answer.data, data.block + 1, answer.length);
    return 0;
  }
  args.read_write = I2C_SMBUS_WRITE;
  // A lone byte (a mux's channel mask) is a send byte; where that is not
  // offered, an I2C-block write of nothing after it puts the same byte alone
  // on the bus.
  args.size = payload == 0 && open.send_byte ? I2C_SMBUS_BYTE : I2C_SMBUS_I2C_BLOCK_DATA;
  data.block[0] = static_cast<uint8_t>(payload);
  // The payload is at most 32 bytes, which fits in the kernel's block after its count byte.
  std::memcpy(data.block + 1, first.data + 1, payload);
  if (calls_.smbus(open.fd, &args) < 0)
    return -errno;
  return 0;
}

int LinuxI2cDevices::transfer(const std::string& bus, I2cMessage* messages, std::size_t count) {
  int error = 0;
  std::string why;
  OpenBus* open = this->open(bus, error, why);
  if (open == nullptr)
    return error;
  if (open->access == BusAccess::SmbusBlock)
    return smbusTransfer(*open, messages, count);
  const int fd = open->fd;
  std::vector<i2c_msg> msgs(count);
  for (std::size_t i = 0; i < count; ++i) {
    msgs[i].addr = messages[i].address;
    msgs[i].flags = messages[i].read ? I2C_M_RD : 0;
    msgs[i].len = messages[i].length;
    // The kernel messages point straight at the caller's buffers, so bytes that are read land in
    // messages[i].data with no copy.
    msgs[i].buf = messages[i].data;
  }
  // A single ioctl sends every message, with repeated starts between them, so no other master can
  // interleave between the register write and the read.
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
