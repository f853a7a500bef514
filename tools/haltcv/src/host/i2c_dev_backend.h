// The backend for real hardware: every cage of the chassis description is
// reached over a Linux i2c-dev bus, optionally behind a mux channel.
//
// What i2c-dev can and cannot do for the library:
//   - presence: the module's address (0x50) is probed with a one-byte read;
//     an answer means a module is there. The presence-changed flag is derived
//     from the previous probe of the same cage.
//   - TX fault and LOS pins, TX disable and low-power mode are wired to the
//     card's control device (CPLD/FPGA), not to the module bus: they read as
//     clear, and driving them fails with -ENOTSUP.
//   - module reads: combined write-register/read transfers.
//   - module writes (page selects, DWDM tuning, TX disable by register, the
//     copper PHY) only with allow_write; otherwise refused with -EPERM and
//     reported once per device register.
//   - mux channels are selected by writing the channel bit to the mux, even
//     when module writes are refused: that write routes the bus and changes
//     nothing in any module.
//   - every bus is checked once, when the backend is built (I2cDevices::
//     checkBus). A cage on a bus that cannot be used is not probed: its
//     presence is unknown (cageFault says why), never "empty".
#ifndef HALTCV_TOOL_I2C_DEV_BACKEND_H
#define HALTCV_TOOL_I2C_DEV_BACKEND_H

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/chassis_file.h"
#include "host/backend.h"
#include "host/i2c_devices.h"

namespace haltcv::tool {

/// How one cage is reached.
struct I2cRoute {
  std::string bus;
  std::optional<MuxChannel> mux;
};

class I2cDevBackend : public Backend {
public:
  using Notice = std::function<void(const std::string&)>;

  /// `devices` must outlive the backend. Notices (refused writes, signals that
  /// cannot be driven) go to `notice`, each distinct one once.
  I2cDevBackend(const ChassisDescription& chassis, I2cDevices& devices, bool allow_write,
                Notice notice);

  uint8_t updateStatus(const std::string& control_device, uint32_t index) override;
  std::optional<std::string> i2cPath(const std::string& control_device,
                                     uint32_t index) const override;
  int setTxDisable(const std::string& control_device, uint32_t index, bool disable) override;
  int setLowPower(const std::string& control_device, uint32_t index, bool low_power) override;
  int i2cRead(const char* path, uint8_t device, uint8_t reg, uint8_t* buf, uint32_t len) override;
  int i2cWrite(const char* path, uint8_t device, uint8_t reg, const uint8_t* buf,
               uint32_t len) override;
  Duration now() const override;
  void wait(Duration d) override;
  const char* name() const override { return "i2c-dev"; }
  std::optional<std::string> cageFault(const std::string& control_device,
                                       uint32_t index) const override;
  bool writesModules() const override { return allow_write_; }
  bool presenceAnswers() const override { return true; }

  /// One message per bus that cannot be used (busFaultMessage), in chassis order.
  const std::vector<std::string>& busFaults() const { return bus_fault_list_; }

  /// Writes refused so far.
  unsigned refusedWrites() const { return refused_writes_; }

private:
  struct Cage {
    I2cRoute route;
    bool present = false;
    std::string i2c_path;
  };

  int select(const I2cRoute& route);
  bool usable(const std::string& bus) const;
  const I2cRoute* routeOf(const char* path) const;
  void noticeOnce(const std::string& key, const std::string& text);

  I2cDevices& devices_;
  bool allow_write_;
  Notice notice_;
  std::map<std::string, I2cRoute> by_path_;
  std::map<std::pair<std::string, uint32_t>, Cage> by_control_;
  // Channel last selected on each mux (bus, address); forgotten on any failure.
  std::map<std::pair<std::string, uint8_t>, uint8_t> selected_;
  std::map<std::string, std::string> bus_faults_; // bus -> message
  std::vector<std::string> bus_fault_list_;
  std::set<std::string> noticed_;
  unsigned refused_writes_ = 0;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

} // namespace haltcv::tool

#endif // HALTCV_TOOL_I2C_DEV_BACKEND_H
