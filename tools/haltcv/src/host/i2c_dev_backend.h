// The backend for real hardware: every cage of the chassis description is
// reached over a Linux i2c-dev bus, optionally behind a mux channel.
//
// What i2c-dev can and cannot do for the library:
//   - presence: the cage's presence signal when the chassis file gives one
//     (cage_signals.h); else the module's address (0x50) is probed with a
//     one-byte read, and an answer means a module is there. The
//     presence-changed flag is derived from the previous reading of the same
//     cage.
//   - TX fault and LOS, TX disable, low-power mode and reset are cage signals
//     of the card's control device (CPLD/FPGA), not of the module bus. Where
//     the chassis file wires them they are read and driven (driven only with
//     allow_write, like every other act on a module); where it does not, TX
//     fault and LOS read as clear and driving fails with -ENOTSUP.
//   - a presence signal is read once when the backend is built: one that
//     cannot be read makes its cage's presence unknown, like a bus that
//     cannot be used.
//   - module reads: combined write-register/read transfers; on an adapter that
//     offers only SMBus I2C-block transfers, consecutive reads of at most 32
//     bytes, none across byte 127/128 (lower memory and an upper page are
//     different memories on a paged module). Writes are split the same way.
//   - a cage with an `eeprom` file is reached through the optoe driver instead
//     (host/optoe_layout.h): reads and writes at the byte's file offset, the
//     page the library selects only remembered (the driver selects pages
//     itself; a select is taken without allow_write, as it writes nothing),
//     presence a read of byte 0 that succeeds (without a presence signal).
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
#include "host/cage_signals.h"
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
  /// GPIO signals go through `gpio`.
  I2cDevBackend(const ChassisDescription& chassis, I2cDevices& devices, bool allow_write,
                Notice notice, GpioCalls gpio = linuxGpioCalls());
  /// As above, with the eeprom files of optoe cages reached through `files`
  /// (which must outlive the backend) instead of the system's.
  I2cDevBackend(const ChassisDescription& chassis, I2cDevices& devices, EepromFiles& files,
                bool allow_write, Notice notice, GpioCalls gpio = linuxGpioCalls());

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
  bool presenceAnswers(const std::string& control_device, uint32_t index) const override;

  /// Pulses the cage's ResetL (asserted, held, released); -ENOTSUP when the
  /// chassis file wires no reset, -EPERM without allow_write.
  int resetModule(const std::string& control_device, uint32_t index);

  /// A cage as the library names it (control device, index).
  using CageKey = std::pair<std::string, uint32_t>;
  /// One message per bus or eeprom file that cannot be used (busFaultMessage,
  /// eepromFaultMessage) and per presence signal that cannot be read, in
  /// chassis order: of the cages named, or of all cages when none is.
  std::vector<std::string> faultsOf(const std::vector<CageKey>& cages = {}) const;

  /// Writes refused so far.
  unsigned refusedWrites() const { return refused_writes_; }

private:
  /// The cage signals the chassis file wires; null where it wires none.
  struct Wired {
    std::unique_ptr<SignalLine> presence, low_power, reset, tx_disable, tx_fault, rx_los;
  };
  struct Cage {
    I2cRoute route;
    bool present = false;
    std::string i2c_path;
    Wired signals;
    std::string signal_fault; // why presence cannot be read
  };
  struct Fault {
    std::string message;
    std::set<CageKey> cages;
  };

  // The library's page and bank selects of an optoe cage, per device.
  struct OptoeSelects {
    std::map<uint8_t, uint8_t> page;
    std::optional<uint8_t> bank;
  };

  void addCages(const ChassisDescription& chassis);
  Wired wire(const CageSignals& signals);
  int select(const I2cRoute& route);
  bool probePresence(const I2cRoute& route);
  /// Whether an input signal (TX fault, LOS) is asserted; unreadable reads
  /// as released, said once.
  bool asserted(SignalLine* line, const CageKey& cage, const char* what);
  /// Drives an output signal of a cage: the notices and refusals of
  /// setLowPower, setTxDisable and resetModule.
  int drive(SignalLine* line, const CageKey& cage, const char* what, bool asserted);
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
  SignalLines signal_lines_; // before the cages: their lines go first
  std::map<CageKey, Cage> by_control_;
  // Channel last selected on each mux (bus, address); forgotten on any failure.
  std::map<std::pair<std::string, uint8_t>, uint8_t> selected_;
  std::map<std::string, BusAccess> access_;       // usable bus -> how it carries transfers
  std::map<std::string, OptoeSelects> optoe_;     // i2c path of an optoe cage -> its selects
  std::map<std::string, std::string> bus_faults_; // bus or eeprom file -> message
  std::vector<Fault> faults_;
  std::set<std::string> noticed_;
  unsigned refused_writes_ = 0;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

} // namespace haltcv::tool

#endif // HALTCV_TOOL_I2C_DEV_BACKEND_H
