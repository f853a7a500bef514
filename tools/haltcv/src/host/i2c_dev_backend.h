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
  /// GPIO signals go through `gpio`.
  I2cDevBackend(const ChassisDescription& chassis, I2cDevices& devices, bool allow_write,
                Notice notice, GpioCalls gpio = linuxGpioCalls());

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
  /// One message per bus that cannot be used (busFaultMessage) and per
  /// presence signal that cannot be read, in chassis order: of the cages
  /// named, or of all cages when none is.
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

  Wired wire(const CageSignals& signals);
  int select(const I2cRoute& route);
  bool probe(Cage& cage);
  /// Whether an input signal (TX fault, LOS) is asserted; unreadable reads
  /// as released, said once.
  bool asserted(SignalLine* line, const CageKey& cage, const char* what);
  /// Drives an output signal of a cage: the notices and refusals of
  /// setLowPower, setTxDisable and resetModule.
  int drive(SignalLine* line, const CageKey& cage, const char* what, bool asserted);
  bool usable(const std::string& bus) const;
  const I2cRoute* routeOf(const char* path) const;
  void noticeOnce(const std::string& key, const std::string& text);

  I2cDevices& devices_;
  bool allow_write_;
  Notice notice_;
  std::map<std::string, I2cRoute> by_path_;
  SignalLines signal_lines_; // before the cages: their lines go first
  std::map<CageKey, Cage> by_control_;
  // Channel last selected on each mux (bus, address); forgotten on any failure.
  std::map<std::pair<std::string, uint8_t>, uint8_t> selected_;
  std::map<std::string, std::string> bus_faults_; // bus -> message
  std::vector<Fault> faults_;
  std::set<std::string> noticed_;
  unsigned refused_writes_ = 0;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

} // namespace haltcv::tool

#endif // HALTCV_TOOL_I2C_DEV_BACKEND_H
