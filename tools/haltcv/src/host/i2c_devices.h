// The device layer under the i2c-dev backend: combined I2C transfers on a
// named bus. LinuxI2cDevices does them with the kernel's i2c-dev interface
// (ioctl I2C_RDWR); tests put a fake in its place.
//
// An adapter that offers SMBus I2C-block transfers but no plain I2C ones (many
// SMBus host controllers) serves the same transfers through ioctl I2C_SMBUS,
// as long as each has a shape SMBus can carry: a register and a read of 1 to
// 32 bytes (I2C-block read; SMBus read byte for one byte where offered), a
// register and 1 to 32 bytes to write (I2C-block write), or a single byte
// (SMBus send byte, else an I2C-block write of that byte alone; a mux channel
// select). Splitting longer transfers is the caller's: it knows where a
// module's memories begin and end.
//
// A bus is a path from the chassis file, so it is opened as outside input:
// only a character device of i2c-dev (major 89) is opened at all, with
// O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK (a terminal never becomes the
// controlling one, nothing leaks into a child, nothing can hang the open);
// fstat must then show the node that was looked at, and the I2C_FUNCS ioctl
// must answer with plain I2C transfers or SMBus I2C-block reads and writes,
// before any transfer is made on it.
#ifndef HALTCV_TOOL_I2C_DEVICES_H
#define HALTCV_TOOL_I2C_DEVICES_H

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

struct i2c_rdwr_ioctl_data;
struct i2c_smbus_ioctl_data;

namespace haltcv::tool {

/// One message of a combined transfer; messages after the first follow a
/// repeated start.
struct I2cMessage {
  uint8_t address = 0; // 7-bit
  bool read = false;
  uint8_t* data = nullptr;
  uint16_t length = 0;
};

/// How a usable bus carries transfers.
enum class BusAccess {
  I2c,        // plain I2C transfers of any length (I2C_RDWR)
  SmbusBlock, // SMBus transfers of at most kSmbusBlockMax bytes (I2C_SMBUS)
};

/// The most bytes one SMBus I2C-block transfer carries.
constexpr uint32_t kSmbusBlockMax = 32;

/// "i2c" or "smbus-block".
std::string_view busAccessWord(BusAccess access);

class I2cDevices {
public:
  virtual ~I2cDevices() = default;
  /// 0, or a negative errno: -ENOENT/-EACCES/-ENODEV/-ENOTTY for a bus that
  /// cannot be used (see checkBus), -ENXIO/-EREMOTEIO when no device
  /// acknowledges, -EIO otherwise.
  virtual int transfer(const std::string& bus, I2cMessage* messages, std::size_t count) = 0;
  /// Why the bus cannot be used ("does not exist", "is not a character
  /// device", ...), or nothing when it can.
  virtual std::optional<std::string> checkBus(const std::string& bus) {
    (void)bus;
    return std::nullopt;
  }
  /// How a bus that checkBus found usable carries transfers.
  virtual BusAccess access(const std::string& bus) {
    (void)bus;
    return BusAccess::I2c;
  }
};

/// The system calls LinuxI2cDevices makes, as functions tests can replace.
/// Each returns what the call returns and leaves errno as the call does.
struct DeviceCalls {
  int (*stat)(const char* path, struct stat* st);
  int (*open)(const char* path, int flags);
  int (*fstat)(int fd, struct stat* st);
  int (*functionality)(int fd, unsigned long* funcs);        // ioctl(I2C_FUNCS)
  int (*transfer)(int fd, struct i2c_rdwr_ioctl_data* data); // ioctl(I2C_RDWR)
  int (*close)(int fd);
  int (*setAddress)(int fd, unsigned long address);        // ioctl(I2C_SLAVE)
  int (*smbus)(int fd, struct i2c_smbus_ioctl_data* data); // ioctl(I2C_SMBUS)
};

/// The kernel's calls.
DeviceCalls linuxDeviceCalls();

class LinuxI2cDevices : public I2cDevices {
public:
  explicit LinuxI2cDevices(DeviceCalls calls = linuxDeviceCalls()) : calls_(calls) {}
  ~LinuxI2cDevices() override;
  LinuxI2cDevices(const LinuxI2cDevices&) = delete;
  LinuxI2cDevices& operator=(const LinuxI2cDevices&) = delete;

  int transfer(const std::string& bus, I2cMessage* messages, std::size_t count) override;
  std::optional<std::string> checkBus(const std::string& bus) override;
  BusAccess access(const std::string& bus) override;

private:
  struct OpenBus {
    int fd = -1;
    BusAccess access = BusAccess::I2c;
    bool send_byte = false;      // SMBus send byte offered
    bool read_byte_data = false; // SMBus read byte offered
    int address = -1;            // the device SMBus transfers go to; -1 when unknown
  };

  /// The open bus, or nullptr with a negative errno in `error` and `why` set.
  OpenBus* open(const std::string& bus, int& error, std::string& why);
  /// Opens and checks the bus and adds it to buses_; its descriptor, or a
  /// negative errno with `why` set.
  int openBus(const std::string& bus, std::string& why);
  int smbusTransfer(OpenBus& open, I2cMessage* messages, std::size_t count);
  int smbusAddress(OpenBus& open, uint8_t address);

  DeviceCalls calls_;
  std::map<std::string, OpenBus> buses_; // buses stay open; a failed open is retried next time
};

/// What a person is told about a bus that cannot be used: the path, the
/// reason and what to do ("modprobe i2c-dev").
std::string busFaultMessage(const std::string& bus, const std::string& reason);

} // namespace haltcv::tool

#endif // HALTCV_TOOL_I2C_DEVICES_H
