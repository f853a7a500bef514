// The device layer under the i2c-dev backend: combined I2C transfers on a
// named bus. LinuxI2cDevices does them with the kernel's i2c-dev interface
// (ioctl I2C_RDWR); tests put a fake in its place.
#ifndef HALTCV_TOOL_I2C_DEVICES_H
#define HALTCV_TOOL_I2C_DEVICES_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace haltcv::tool {

/// One message of a combined transfer; messages after the first follow a
/// repeated start.
struct I2cMessage {
  uint8_t address = 0; // 7-bit
  bool read = false;
  uint8_t* data = nullptr;
  uint16_t length = 0;
};

class I2cDevices {
public:
  virtual ~I2cDevices() = default;
  /// 0, or a negative errno: -ENOENT/-EACCES for a bus that cannot be opened,
  /// -ENXIO/-EREMOTEIO when no device acknowledges, -EIO otherwise.
  virtual int transfer(const std::string& bus, I2cMessage* messages, std::size_t count) = 0;
};

class LinuxI2cDevices : public I2cDevices {
public:
  LinuxI2cDevices() = default;
  ~LinuxI2cDevices() override;
  LinuxI2cDevices(const LinuxI2cDevices&) = delete;
  LinuxI2cDevices& operator=(const LinuxI2cDevices&) = delete;

  int transfer(const std::string& bus, I2cMessage* messages, std::size_t count) override;

private:
  int open(const std::string& bus);
  std::map<std::string, int> fds_; // buses stay open; a failed open is retried next time
};

} // namespace haltcv::tool

#endif // HALTCV_TOOL_I2C_DEVICES_H
