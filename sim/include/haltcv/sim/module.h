// A simulated pluggable module: its memory, its bus behaviour, its pins and,
// for CMIS modules, its state machines on the virtual clock.
//
// Bus results (read/write):
//   0        success
//   -ENXIO   the device address does not answer: module unresponsive, A2h on a
//            module without diagnostics, the PHY address on an optical module,
//            a CMIS module in MgmtInit after a firmware Run, or holding off
//            access while a CDB command runs (all of it in foreground mode,
//            only while capturing the command in background mode)
//   -EIO     the module took the address and refused the transfer: write
//            longer than the write limit (in pages 9Fh-AFh the CDB length
//            the module advertises), write crossing byte 127/128, a
//            crossing read or a protected write when the quirks say so, a PHY
//            framing the bridge refuses
//   -EINVAL  null buffer, zero-length read
//   -ENODATA a byte of a page the memory advertises but the module's dump file
//            does not hold (ModuleDefinition::absent_pages): a replay has
//            nothing to answer with, and says so rather than read zeros
//
// Memory behaviour chosen where the standards leave room:
//   - Crossing reads: by default SFF-8472 memories run the address counter on
//     (bytes 0-255 of A0h read as one EEPROM); SFF-8636 and CMIS wrap inside the
//     half the read started in, as some QSFP modules do, so a host that does
//     not split its reads at 128 sees wrong bytes. Profiles can choose.
//   - Writes to read-only bytes are acknowledged and ignored (profiles can
//     choose to refuse them). Writes longer than 8 bytes are refused whole.
//   - Selecting a page (or CMIS bank/page pair) the module lacks sets the
//     select bytes back to 0, so the host reads page 00h and can tell by
//     reading the select byte back.
//   - Latched flags clear when read; a condition still present sets its flag
//     again at once, so only flags of past events read as zero the second time.
//     The flags of a dump read as captured until read (with IntL asserted
//     meanwhile); a monitor whose thresholds are all zero (none stated, as in
//     a dump without its threshold page) raises none of its own.
//   - Zero-duration transitions (CMIS LowPwr -> PwrUp on release, DPDeactivated
//     -> DPInit, ...) happen during the write or pin change that causes them;
//     the timed ones wait for the clock.
#ifndef HALTCV_SIM_MODULE_H
#define HALTCV_SIM_MODULE_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "haltcv/sim/cdb.h"
#include "haltcv/sim/copper_phy.h"
#include "haltcv/sim/image.h"
#include "haltcv/sim/types.h"

namespace haltcv::sim {

/// Per-lane conditions a module sees on its line side.
struct LaneConditions {
  bool tx_fault = false;
  bool rx_los = false;
  bool tx_los = false;
};

/// How a read that runs from one 128-byte half into the next is answered.
enum class CrossingRead {
  Continue, // the address counter runs on: 127 into the page in view, 255 back to 0
  Wrap,     // the counter wraps inside the half it started in: 127 -> 0, 255 -> 128
  Nack,     // the read is refused
};

/// How writes to read-only bytes are answered.
enum class ProtectedWrite { Ignore, Nack };

struct Quirks {
  std::optional<CrossingRead> crossing_read; // empty: the interface's default
  ProtectedWrite protected_write = ProtectedWrite::Ignore;
  uint32_t max_write_bytes = 8;
};

/// Everything needed to make a module: its memory at insertion and what the
/// memory cannot say.
struct ModuleDefinition {
  std::string name;
  ModuleImage image;
  std::optional<PhyConfig> phy;
  Quirks quirks;
  std::vector<LaneConditions> lanes; // missing lanes have no fault
  Duration data_ready_time{};        // Data_Not_Ready after insertion (SFF-8472, SFF-8636)
  Duration tuning_time = std::chrono::milliseconds(200); // CMIS tunable: write to tuning complete
  /// Pages the memory advertises that its dump file lacks: reads of them
  /// fail with -ENODATA. Empty for profiles.
  std::vector<PageKey> absent_pages;
  /// A dump: its controls hold what the host had set when it was read
  /// (Chassis::plug sets them back to their power-on values).
  bool captured = false;
  /// CMIS modules with CDB (profile section `cdb`): commands, firmware banks.
  std::optional<CdbDefinition> cdb;
};

/// One transition of a CMIS module's state machines. Every transition of
/// either machine goes through one place in the module and is announced from
/// there (see Module::setStateListener and Chassis::subscribeStateChanges).
struct StateChange {
  enum class Machine { Module, DataPath };
  Machine machine = Machine::Module;
  std::size_t lane = 0; // the data path's host lane, 0 = lane 1; 0 for the module
  uint8_t from = 0;     // ModuleState or DataPathState value
  uint8_t to = 0;
  /// The module announces its own time since insertion (a reset does not
  /// restart it); the chassis passes it on as time on its clock.
  Duration at{};
};

/// "ModuleLowPwr -> ModulePwrUp", "lane 1 DPDeactivated -> DPInit".
std::string describe(const StateChange& change);

using StateListener = std::function<void(const StateChange&)>;

class Module {
public:
  virtual ~Module() = default;

  virtual const std::string& name() const = 0;
  virtual MemoryStandard standard() const = 0;
  /// Lanes with monitors: 1 for SFPs, 4 for QSFPs; for CMIS modules the
  /// highest host lane any advertised application may use (8 without any).
  virtual std::size_t laneCount() const = 0;
  /// The memory as a host read would see it now (live values, flags, states).
  virtual const ModuleImage& image() = 0;

  /// One bus transaction at a 7-bit device address, starting at register `reg`.
  virtual int read(uint8_t device, uint8_t reg, uint8_t* buf, uint32_t len) = 0;
  virtual int write(uint8_t device, uint8_t reg, const uint8_t* buf, uint32_t len) = 0;

  /// Cage signals. SFPs have TX_DISABLE and drive TX_FAULT and LOS; QSFP and
  /// CMIS modules have LPMode and report faults through their memory only.
  /// A new module sees LPMode asserted and TX_DISABLE released, as on boards
  /// that pull LPMode up until software releases it.
  virtual void setLpModePin(bool asserted) = 0;
  virtual void setTxDisablePin(bool asserted) = 0;
  virtual bool txFaultPin() const = 0;
  virtual bool rxLosPin() const = 0;
  /// IntL, the interrupt output of QSFP and CMIS modules, which the cage sees
  /// active low; true here means asserted. Asserted while a latched flag is
  /// set and has not been read (SFF-8636 lower bytes 3-14; CMIS lower bytes
  /// 8-12, page 11h bytes 134-153 and the tuning flags of page 12h) and, on
  /// SFF-8636 modules, while Data_Not_Ready is set; released once the flags
  /// are read clear. The memory shows the same state: SFF-8636 byte 2 bit 1
  /// (the pin's level, 0 while asserted), CMIS byte 3 bit 0 (1 = deasserted).
  /// Empty on SFPs, which have no such output.
  virtual std::optional<bool> intL() = 0;

  virtual void advance(Duration elapsed) = 0;
  /// Virtual time since insertion or the last reset.
  virtual Duration age() const = 0;

  /// Live values in engineering units; lane 0 is the first lane. A lane index
  /// beyond laneCount() throws std::out_of_range. Values beyond what the raw
  /// field holds are clamped; power of -inf dBm reads as raw 0.
  virtual void setTemperature(double celsius) = 0;
  virtual void setSupplyVoltage(double volts) = 0;
  virtual void setTxBias(std::size_t lane, double milliamps) = 0;
  virtual void setTxPower(std::size_t lane, double dbm) = 0;
  virtual void setRxPower(std::size_t lane, double dbm) = 0;
  virtual void setLaneConditions(std::size_t lane, const LaneConditions& conditions) = 0;
  virtual LaneConditions laneConditions(std::size_t lane) const = 0;

  /// Faults. A module set unresponsive answers no address until released.
  virtual void setUnresponsive(bool unresponsive) = 0;
  /// Raises Data_Not_Ready (SFF-8636 byte 2 bit 0, SFF-8472 A2h 110 bit 0)
  /// for `duration` from now. No effect on CMIS modules.
  virtual void holdDataNotReady(Duration duration) = 0;
  /// Stores a wrong value in the checksum byte; std::invalid_argument when the
  /// module has no such checksum.
  virtual void corruptChecksum(Checksum checksum) = 0;
  /// CMIS: keep the module in ModulePwrUp while held.
  virtual void holdInPwrUp(bool hold) = 0;
  /// CMIS: enter ModuleFault with the given fault cause (lower byte 41).
  virtual void forceFault(uint8_t cause) = 0;
  /// Hardware reset: volatile controls back to their insertion values, state
  /// machines restarted, held faults released. The firmware banks are flash:
  /// they stay, the committed one starts, a download in progress is lost
  /// (its bank stays invalid).
  virtual void reset() = 0;
  /// Power removed and applied again (a module plugged back in, a cage losing
  /// power): a reset whose time since insertion starts again.
  virtual void powerCycle() = 0;
  /// The firmware banks A and B; empty on modules without CDB firmware management.
  virtual std::optional<FirmwareBanks> firmwareBanks() const = 0;

  /// CMIS observers; std::logic_error on other modules.
  virtual ModuleState moduleState() const = 0;
  virtual DataPathState dataPathState(std::size_t lane) const = 0;
  /// Called with every module- and data-path-state transition, as it happens
  /// (never on modules without CMIS state machines). One listener; an empty
  /// one removes it.
  virtual void setStateListener(StateListener listener) = 0;

  /// The PHY of a copper module; null otherwise.
  virtual CopperPhy* phy() = 0;
};

/// Builds a module from its definition; std::invalid_argument for an identifier of
/// no supported interface.
std::unique_ptr<Module> createModule(const ModuleDefinition& definition);

} // namespace haltcv::sim

#endif // HALTCV_SIM_MODULE_H
