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
//   - module reads: combined write-register/read transfers; on an adapter that
//     offers only SMBus I2C-block transfers, consecutive reads of at most 32
//     bytes, none across byte 127/128 (lower memory and an upper page are
//     different memories on a paged module). Writes are split the same way.
//   - a cage with an `eeprom` file is reached through the optoe driver instead
//     (host/optoe_layout.h): reads and writes at the byte's file offset, the
//     page the library selects only remembered (the driver selects pages
//     itself; a select is taken without allow_write, as it writes nothing),
//     presence a read of byte 0 that succeeds.
//   - module writes (page selects, DWDM tuning, TX disable by register, the
//     copper PHY) only with allow_write; otherwise refused with -EPERM and
//     reported once per device register.
//   - mux channels are selected by writing the channel bit to the mux, even
//     when module writes are refused: that write routes the bus and changes
//     nothing in any module.
//   - every bus and eeprom file is checked once, when the backend is built
//     (I2cDevices::checkBus, EepromFiles::check). A cage on a bus or file that
//     cannot be used is not probed: its presence is unknown (cageFault says
//     why), never "empty".
#ifndef HALTCV_TOOL_I2C_DEV_BACKEND_H
#define HALTCV_TOOL_I2C_DEV_BACKEND_H

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/chassis_file.h"
#include "host/backend.h"
#include "host/eeprom_files.h"
#include "host/i2c_devices.h"

namespace haltcv::tool {

/// How one cage is reached.
struct I2cRoute {
  std::string bus;
  std::optional<MuxChannel> mux;
  std::string eeprom; // optoe: the cage's file, used instead of the bus when given
  EepromLayout layout = EepromLayout::Qsfp;

  /// The bus or file the cage depends on: what a fault is kept under.
  const std::string& resource() const { return eeprom.empty() ? bus : eeprom; }
};

class I2cDevBackend : public Backend {
public:
  using Notice = std::function<void(const std::string&)>;

  /// `devices` must outlive the backend. Notices (refused writes, signals that
  /// cannot be driven) go to `notice`, each distinct one once.
  I2cDevBackend(const ChassisDescription& chassis, I2cDevices& devices, bool allow_write,
                Notice notice);
  /// As above, with the eeprom files of optoe cages reached through `files`
  /// (which must outlive the backend) instead of the system's.
  I2cDevBackend(const ChassisDescription& chassis, I2cDevices& devices, EepromFiles& files,
                bool allow_write, Notice notice);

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

  /// One message per bus or eeprom file that cannot be used (busFaultMessage,
  /// eepromFaultMessage), in chassis order.
  const std::vector<std::string>& busFaults() const { return bus_fault_list_; }

  /// Writes refused so far.
  unsigned refusedWrites() const { return refused_writes_; }

private:
  struct Cage {
    I2cRoute route;
    bool present = false;
    std::string i2c_path;
  };

  // The library's page and bank selects of an optoe cage, per device.
  struct OptoeSelects {
    std::map<uint8_t, uint8_t> page;
    std::optional<uint8_t> bank;
  };

  void addCages(const ChassisDescription& chassis);
  int select(const I2cRoute& route);
  bool probePresence(const I2cRoute& route);
  bool usable(const std::string& resource) const;
  int refuseWrite(const char* path, uint8_t device, uint8_t reg, uint32_t len);
  int smbusRead(const std::string& bus, uint8_t device, uint8_t reg, uint8_t* buf, uint32_t len);
  int smbusWrite(const std::string& bus, uint8_t device, uint8_t reg, const uint8_t* buf,
                 uint32_t len);
  int eepromRead(const char* path, const I2cRoute& route, uint8_t device, uint8_t reg, uint8_t* buf,
                 uint32_t len);
  bool onlySelects(const I2cRoute& route, uint8_t device, uint8_t reg, uint32_t len) const;
  int eepromWrite(const char* path, const I2cRoute& route, uint8_t device, uint8_t reg,
                  const uint8_t* buf, uint32_t len);
  const I2cRoute* routeOf(const char* path) const;
  void noticeOnce(const std::string& key, const std::string& text);

  I2cDevices& devices_;
  std::unique_ptr<EepromFiles> own_files_; // the system's, unless the caller gave its own
  EepromFiles* files_;
  bool allow_write_;
  Notice notice_;
  std::map<std::string, I2cRoute> by_path_;
  std::map<std::pair<std::string, uint32_t>, Cage> by_control_;
  // Channel last selected on each mux (bus, address); forgotten on any failure.
  std::map<std::pair<std::string, uint8_t>, uint8_t> selected_;
  std::map<std::string, BusAccess> access_;       // usable bus -> how it carries transfers
  std::map<std::string, OptoeSelects> optoe_;     // i2c path of an optoe cage -> its selects
  std::map<std::string, std::string> bus_faults_; // bus or eeprom file -> message
  std::vector<std::string> bus_fault_list_;
  std::set<std::string> noticed_;
  unsigned refused_writes_ = 0;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

} // namespace haltcv::tool

#endif // HALTCV_TOOL_I2C_DEV_BACKEND_H
