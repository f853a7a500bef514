// Chassis description files: the cards of a chassis, their ports and device
// maps, and what sits in each cage (a simulated module, or the real bus that
// reaches it). A description is checked whole before anything uses it, so a
// fault is reported as "FILE:LINE: what is wrong" and nothing half-built runs.
//
//   chassis: 1                  # chassis index, 0..255
//   local-slot: 3               # card the software runs on (default: first MPU, else first card)
//   cards:
//     - slot: 3
//       line-card: 1            # line-card number of the slot record (default: the slot)
//       mpu: false
//       copper-sfp-sleep: false
//       qsfp-wait-ready: false
//       ports:
//         - {number: 1, type: gpon}
//         - {number: 13, type: gigabit-ethernet, medium: electrical}
//       device-map:
//         - {port: 1, control-device: olt-cpld, index: 0, i2c-device: i2c-10,
//            sff-index: 1, module: gpon-b-plus}
//
// A device-map row takes its port type from the port it names; `type` may be
// given as well and must then agree. `module` (simulator) is a profile name or
// a dump path, relative to the file. `bus` and `mux` (i2c-dev) say how the
// cage is reached on real hardware; `eeprom` names the optoe driver's file of
// the cage instead, read in the layout `eeprom-layout` names (qsfp or sfp;
// by default sfp for SFP-type ports, qsfp for the others). `presence`,
// `low-power`, `reset`, `tx-disable`, `tx-fault` and `rx-los` name the board's
// cage signals (CageSignals), each a sysfs attribute or a GPIO line with its
// active level:
//
//   presence: {file: /sys/devices/platform/cpld/port5_present, active: low}
//   low-power: {gpiochip: /dev/gpiochip2, line: 17, active: high}
#ifndef HALTCV_TOOL_CHASSIS_FILE_H
#define HALTCV_TOOL_CHASSIS_FILE_H

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "haltcv/chassis/chassis_model.h"

namespace haltcv::tool {

/// A fault in a description; what() is "FILE:LINE: fault".
class ChassisFileError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

/// A mux channel in front of a cage: the mux answers on the cage's bus.
struct MuxChannel {
  uint8_t address = 0x70;
  uint8_t channel = 0;
};

/// One cage signal of a board: a sysfs attribute file ("0"/"1") or a line of
/// a GPIO chip, and the level at which the signal is asserted.
struct CageSignal {
  enum class Source { File, Gpio };
  Source source = Source::File;
  std::string path;  // the attribute file or the gpiochip device
  unsigned line = 0; // GPIO line offset on the chip
  bool active_high = true;
};

/// The signals a board wires for one cage; the ones not given are not wired.
struct CageSignals {
  std::optional<CageSignal> presence;
  std::optional<CageSignal> low_power;
  std::optional<CageSignal> reset;
  std::optional<CageSignal> tx_disable;
  std::optional<CageSignal> tx_fault;
  std::optional<CageSignal> rx_los;

  bool any() const { return presence || low_power || reset || tx_disable || tx_fault || rx_los; }
};

/// "file /sys/.../port5_present, active low", "gpiochip /dev/gpiochip2 line 17, active high".
std::string signalSourceText(const CageSignal& signal);

/// How a cage's signals reach the host on real hardware, per signal, for a
/// person: "presence: probe of 0x50; low-power, tx-disable: not wired" when
/// the chassis file wires none.
std::string cageSignalsText(const CageSignals& signals);
/// How the optoe driver lays a module's memory out in its eeprom file.
enum class EepromLayout {
  Qsfp, // one address: lower memory, then 128 bytes for each upper page
  Sfp,  // two addresses: A0h, then A2h lower, then 128 bytes for each A2h page
};

/// "qsfp" or "sfp".
std::string_view eepromLayoutWord(EepromLayout layout);

/// One device-map row and what is in the cage it names.
struct CageDescription {
  uint32_t port = 0;
  fm_port_type type = FM_PORT_TYPE_GIGABIT_ETHERNET;
  std::string control_device;
  uint32_t index = 0;
  std::string i2c_device; // below /dev/
  uint32_t sff_index = 0;
  std::string module; // simulator: profile name or dump path; empty cage when empty
  std::string bus;    // i2c-dev: the device node; "/dev/" + i2c_device when not given
  std::optional<MuxChannel> mux;
  CageSignals signals; // i2c-dev: the board's cage signals
  std::string eeprom;  // optoe: the cage's eeprom file; when given, no bus is used
  EepromLayout eeprom_layout = EepromLayout::Qsfp;
  int line = 0; // where the row starts, for later messages
  int module_line = 0;
};

struct CardDescription {
  std::string name;
  uint8_t slot = 0;
  uint8_t line_card = 0;
  bool mpu = false;
  bool copper_sfp_sleep = false;
  bool qsfp_wait_ready = false;
  std::vector<chassis::PortConfig> ports;
  std::vector<CageDescription> cages;
  int line = 0;
};

struct ChassisDescription {
  std::string source; // the file as named by the user, or "built-in chassis"
  std::string name;
  uint8_t chassis = 1;
  uint8_t local_slot = 0;
  std::vector<CardDescription> cards;

  const CardDescription* card(uint32_t slot) const;
  const CardDescription& localCard() const;
};

/// Checks that a module named in a cage exists; returns an empty string when
/// it does, else the reason it does not.
using ModuleCheck = std::function<std::string(const std::string& module)>;

/// Parses and checks a description. `source` names it in messages, `base_dir`
/// anchors relative module paths (empty: the working directory).
ChassisDescription parseChassis(std::string_view text, const std::string& source,
                                const std::string& base_dir = {},
                                const ModuleCheck& check_module = {});
/// Reads the file, then as parseChassis.
ChassisDescription loadChassisFile(const std::string& path, const ModuleCheck& check_module = {});

/// The interface-name word of a port type ("ten-gigabit-ethernet"); empty for
/// types that have none.
std::string_view portTypeWord(fm_port_type type);
std::optional<fm_port_type> portTypeFromWord(std::string_view word);

/// The feature-model record of a card.
chassis::CardConfig toCardConfig(const ChassisDescription& chassis, const CardDescription& card);

/// Names the library gives a cage on this chassis: whether the local card is an
/// MPU decides the interface-name slot and the device-name prefixes.
struct CageNames {
  std::string interface;      // "ten-gigabit-ethernet 1/3/5"
  std::string control_device; // as UpdateTcvStatus, TxDis and LpMode receive it
  std::string i2c_path;       // as the bus callbacks receive it
};
CageNames cageNames(const ChassisDescription& chassis, const CardDescription& card,
                    const CageDescription& cage);

} // namespace haltcv::tool

#endif // HALTCV_TOOL_CHASSIS_FILE_H
