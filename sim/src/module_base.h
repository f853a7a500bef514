// What all simulated modules share: the bus protocol over page images, page
// selection, write rules, clear-on-read flags, live values and the clock.
// Each interface (SFF-8472, SFF-8636, CMIS) fills in the hooks.
#ifndef HALTCV_SIM_MODULE_BASE_H
#define HALTCV_SIM_MODULE_BASE_H

#include <array>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dom_codec.h"
#include "field.h"
#include "haltcv/sim/module.h"

namespace haltcv::sim {

/// Where the live values and their thresholds sit. Lane monitors repeat
/// `lane_stride` bytes apart from the lane-0 field.
struct DomLayout {
  bool present = false;
  std::array<Field, kMonitorCount> value{};
  std::array<Field, kMonitorCount> thresholds{}; // HA, LA, HW, LW, 2 bytes each
  unsigned lane_stride = 2;
};

class ModuleBase : public Module {
public:
  const std::string& name() const override { return name_; }
  MemoryStandard standard() const override { return standard_; }
  std::size_t laneCount() const override { return lanes_.size(); }
  const ModuleImage& image() override;

  int read(uint8_t device, uint8_t reg, uint8_t* buf, uint32_t len) override;
  int write(uint8_t device, uint8_t reg, const uint8_t* buf, uint32_t len) override;

  void setLpModePin(bool asserted) override;
  void setTxDisablePin(bool asserted) override;
  bool txFaultPin() const override { return false; }
  bool rxLosPin() const override { return false; }
  std::optional<bool> intL() override;

  void advance(Duration elapsed) override;
  Duration age() const override { return age_; }

  void setTemperature(double celsius) override;
  void setSupplyVoltage(double volts) override;
  void setTxBias(std::size_t lane, double milliamps) override;
  void setTxPower(std::size_t lane, double dbm) override;
  void setRxPower(std::size_t lane, double dbm) override;
  void setLaneConditions(std::size_t lane, const LaneConditions& conditions) override;
  LaneConditions laneConditions(std::size_t lane) const override;

  void setUnresponsive(bool unresponsive) override { unresponsive_ = unresponsive; }
  void holdDataNotReady(Duration duration) override {
    data_not_ready_until_ = age_ + duration;
    markStale();
  }
  void corruptChecksum(Checksum checksum) override;
  void holdInPwrUp(bool hold) override;
  void forceFault(uint8_t cause) override;
  void reset() override;
  void powerCycle() override;
  std::optional<FirmwareBanks> firmwareBanks() const override { return std::nullopt; }
  ModuleState moduleState() const override;
  DataPathState dataPathState(std::size_t lane) const override;
  void setStateListener(StateListener listener) override { state_listener_ = std::move(listener); }
  CopperPhy* phy() override { return phy_.get(); }

protected:
  ModuleBase(const ModuleDefinition& definition, std::size_t lanes, CrossingRead default_crossing);

  /// Finishes construction once the derived layout is known: reads the live
  /// values the image holds and settles the initial state.
  void start();

  // ---- hooks ----
  /// Device addresses other than the PHY that acknowledge.
  virtual bool answers(uint8_t device) const = 0;
  virtual std::optional<ByteAddress> pageSelectByte(uint8_t device) const = 0;
  virtual std::optional<ByteAddress> bankSelectByte(uint8_t) const { return std::nullopt; }
  /// Bits of the byte a host write may change; 0 for read-only bytes.
  virtual uint8_t writableMask(const ByteAddress& at) const = 0;
  virtual bool clearsOnRead(const ByteAddress& at) const = 0;
  /// A writable byte the module refuses at this moment (and flags why).
  virtual bool refusesWriteNow(const ByteAddress&) { return false; }
  /// The module answers no access now (it is busy or initialising).
  virtual bool refusesAccess() const { return false; }
  /// Longest write the module takes starting at `first`.
  virtual uint32_t writeLimit(const ByteAddress& first) const;
  /// Where an access running past byte 255 of upper page `page` goes on (at
  /// byte 128; the same page wraps). Empty: the interface's rule for crossing
  /// halves (reads as CrossingRead says, writes refused).
  virtual std::optional<PageKey> pageAfter(const PageKey&) const { return std::nullopt; }
  /// Reaction to a host write of `len` bytes from `first` (already applied).
  virtual void afterWrite(const ByteAddress&, uint32_t) {}
  /// Status bits, flags and states into the image; called before every read.
  virtual void refreshStatus() = 0;
  /// Transitions that take no time, at the current age.
  virtual void settle() {}
  /// Age at which the next timed transition is due.
  virtual std::optional<Duration> nextEvent() const { return std::nullopt; }
  virtual bool txOutputOff(std::size_t lane) const = 0;
  /// Called by reset() after the image is restored.
  virtual void restart() {}

  // ---- helpers for derived modules ----
  const DomLayout& dom() const { return dom_; }
  void setDomLayout(const DomLayout& layout) { dom_ = layout; }
  void setCalibration(const Calibration& calibration) { calibration_ = calibration; }
  /// Threshold levels (kHighAlarm...) the monitor is beyond on that lane;
  /// none for a monitor whose thresholds are all zero (none stated).
  uint8_t monitorLevels(Monitor monitor, std::size_t lane = 0) const;
  bool dataNotReady() const;
  void checkLane(std::size_t lane) const;
  /// Hands a state transition to the listener, stamped with the module's time.
  void announce(StateChange change) const;
  /// ORs condition bits into a latched byte.
  void latch(const ByteAddress& at, uint8_t bits) {
    image_.set(at, static_cast<uint8_t>(image_.get(at) | bits));
  }
  /// A change that may latch a flag, made without refreshing the status: the
  /// next intL() refreshes first. Everything that refreshes needs no mark.
  void markStale() { stale_ = true; }

  MemoryStandard standard_;
  ModuleImage image_;
  ModuleImage initial_image_;
  std::set<PageKey> absent_pages_; // of a dump: reads fail with -ENODATA
  // A dump's readings are what the module measured when it was read: its
  // transmitter readings stay as captured instead of going dark with the
  // module's own state.
  bool captured_readings_ = false;
  Duration age_{};
  Duration since_insertion_{}; // like age_, but never reset
  bool lp_mode_pin_ = true;    // modules meet a pulled-up LPMode line when inserted
  bool tx_disable_pin_ = false;
  std::vector<LaneConditions> conditions_;
  std::optional<PhyConfig> phy_config_;
  std::unique_ptr<CopperPhy> phy_;
  Duration tuning_time_;
  /// IntL as refreshStatus() last found it; stays empty on modules without it.
  std::optional<bool> intl_;

private:
  struct LaneRaw {
    uint16_t tx_bias = 0, tx_power = 0, rx_power = 0;
  };

  void refresh();
  void writeMonitors();
  PageKey upperInView(uint8_t device) const;
  ByteAddress addressOf(uint8_t device, uint8_t offset) const;
  /// The bytes of an access from `reg` that runs on across page ends.
  std::vector<ByteAddress> pagedRun(uint8_t device, uint8_t reg, uint32_t len) const;
  /// After a paged access: the page select shows the page it ended in.
  void followPage(uint8_t device, const ByteAddress& last);
  void keepSelectionValid(uint8_t device);
  uint16_t& laneRaw(std::size_t lane, Monitor monitor);

  std::string name_;
  Quirks quirks_;
  CrossingRead crossing_;
  DomLayout dom_;
  Calibration calibration_;
  uint16_t temperature_raw_ = 0, vcc_raw_ = 0;
  std::vector<LaneRaw> lanes_;
  bool unresponsive_ = false;
  StateListener state_listener_;
  Duration data_ready_time_;
  std::optional<Duration> data_not_ready_until_;
  bool stale_ = true; // intl_ may be out of date
};

std::unique_ptr<Module> makeSff8472Module(const ModuleDefinition& definition);
std::unique_ptr<Module> makeSff8636Module(const ModuleDefinition& definition);
std::unique_ptr<Module> makeCmisModule(const ModuleDefinition& definition);

} // namespace haltcv::sim

#endif // HALTCV_SIM_MODULE_BASE_H
