// CMIS modules (QSFP-DD, OSFP, QSFP with CMIS): module and data-path state
// machines on the virtual clock, banked pages, and the tunable laser.
//
// Module state machine (one function, stepModule):
//   LowPwr -> PwrUp         low power no longer requested (at once)
//   PwrUp  -> Ready         after MaxDurationModulePwrUp (unless held)
//   PwrUp  -> PwrDn         low power requested again
//   Ready  -> PwrDn         low power requested and every data path DPDeactivated
//   PwrDn  -> LowPwr        after MaxDurationModulePwrDn; requests meanwhile are ignored
//   Fault                   left only by a reset
//   A firmware Run (CDB 0109h) resets the module into MgmtInit, which refuses
//   every access for cdb.mgmt_init and holds ModuleLowPwr meanwhile; the
//   state register cannot show MgmtInit, so listeners see the reset as the
//   move to ModuleLowPwr.
//   low power requested = LowPwrRequestSW OR (LowPwrAllowRequestHW AND LPMode asserted)
//
// Data-path state machine, per host lane (one function, stepDataPath):
//   deinit requested = module not Ready OR low power requested OR DPDeinit bit
//   Deactivated -> Init         no deinit requested (at once)
//   Init        -> Initialized  after MaxDurationDPInit; -> Deinit on a deinit request
//   Initialized -> TxTurnOn     OutputDisableTx clear (at once); -> Deinit on a deinit request
//   TxTurnOn    -> Activated    after MaxDurationDPTxTurnOn
//   Activated   -> TxTurnOff    OutputDisableTx set or deinit requested (at once)
//   TxTurnOff   -> Initialized  after MaxDurationDPTxTurnOff
//   Deinit      -> Deactivated  after MaxDurationDPDeinit
// So with no DPDeinit and no OutputDisableTx bit set, every data path comes up
// on its own once the module is Ready; hosts that stage a configuration first
// set DPDeinit before releasing low power.
//
// Each transition takes the longest time its duration code allows, the
// worst case a host must be ready to wait for. Every change of either
// machine, reset included, goes through setModule or setDataPath, which
// announce it to the module's listener (the chassis passes it on).
#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "cdb_engine.h"
#include "cmis_map.h"
#include "cmis_tuning.h"
#include "module_base.h"

namespace haltcv::sim {

namespace {

using namespace cmis;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr std::size_t kMaxLanes = 8;

/// Upper bound of each MaxDuration code's range; 13 (50 min or more) is taken as 50 min.
Duration maxDuration(uint8_t code) {
  static const Duration kUpperBound[] = {
      milliseconds(1),   milliseconds(5), milliseconds(10), milliseconds(50), milliseconds(100),
      milliseconds(500), seconds(1),      seconds(5),       seconds(10),      seconds(60),
      seconds(300),      seconds(600),    seconds(3000),    seconds(3000),
  };
  return kUpperBound[std::min<uint8_t>(code, 13)];
}

bool within(const ByteAddress& at, uint8_t page, const Field& field) {
  return at.page == page && at.offset >= field.offset && at.offset < field.offset + field.length;
}

uint8_t bit(std::size_t lane) {
  return static_cast<uint8_t>(1u << lane);
}

/// CMIS orders a monitor's flags HA, LA, HW, LW from the low bit up.
uint8_t cmisLevelBits(uint8_t levels) {
  return static_cast<uint8_t>((levels & kHighAlarm ? 1 : 0) | (levels & kLowAlarm ? 2 : 0) |
                              (levels & kHighWarning ? 4 : 0) | (levels & kLowWarning ? 8 : 0));
}

class CmisModule final : public ModuleBase {
public:
  explicit CmisModule(const ModuleDefinition& definition)
      : ModuleBase(definition, hostLanes(definition.image), CrossingRead::Wrap) {
    flat_ = getByte(image_, kCharacteristics) & kFlatMemory;
    if (!flat_) {
      DomLayout layout;
      layout.present = true;
      layout.value = {kTemperature, kVcc, kTxBias, kTxPower, kRxPower};
      layout.thresholds = {kThresholdsTemperature, kThresholdsVcc, kThresholdsTxBias,
                           kThresholdsTxPower, kThresholdsRxPower};
      setDomLayout(layout);
      Calibration calibration;
      static constexpr double kBiasMultiplier[] = {1, 2, 4, 1};
      calibration.bias_multiplier =
          kBiasMultiplier[(getByte(image_, kLaneMonitorsSupported) >> 3) & 0x3];
      setCalibration(calibration);
      if (definition.cdb) {
        CdbEngine::addPages(*definition.cdb, image_);
        CdbEngine::addPages(*definition.cdb, initial_image_);
        cdb_.emplace(*definition.cdb, image_);
        mgmt_init_time_ = definition.cdb->mgmt_init;
      }
    }
    restart();
    start();
  }

  std::optional<FirmwareBanks> firmwareBanks() const override {
    return cdb_ ? std::optional<FirmwareBanks>(cdb_->banks()) : std::nullopt;
  }

  ModuleState moduleState() const override { return module_state_; }
  DataPathState dataPathState(std::size_t lane) const override {
    checkLane(lane);
    return data_paths_[lane].state;
  }
  void holdInPwrUp(bool hold) override {
    hold_pwr_up_ = hold;
    settle();
    markStale();
  }
  void forceFault(uint8_t cause) override {
    putByte(image_, kFaultCause, cause);
    enterModule(ModuleState::Fault);
    settle();
    markStale();
  }

protected:
  bool answers(uint8_t device) const override { return device == kModuleAddress; }
  std::optional<ByteAddress> pageSelectByte(uint8_t) const override { return kPageSelect.at(); }
  std::optional<ByteAddress> bankSelectByte(uint8_t) const override {
    return flat_ ? std::nullopt : std::optional<ByteAddress>(kBankSelect.at());
  }

  uint8_t writableMask(const ByteAddress& at) const override {
    if (at.offset < 128) {
      if (at.offset == kGlobalControls.offset)
        return kGlobalControlsWritable;
      for (const Field& field : {kModuleMasks, kPasswordEntry, kBankSelect, kPageSelect})
        if (within(at, 0, field))
          return 0xFF;
      return 0;
    }
    if (cdb_ && cdb_->owns(at.key()))
      return 0xFF; // the command message and its payloads
    if (at.page == 0x10)
      return 0xFF; // data-path controls
    if (at.page == 0x12)
      return tunableLane(at) ? 0xFF : 0;
    return 0; // advertising, thresholds, status
  }

  bool clearsOnRead(const ByteAddress& at) const override {
    if (at.offset < 128)
      return within(at, 0, kLatchedModuleFlags);
    return within(at, 0x11, kLatchedLaneFlags) ||
           (at.page == 0x12 && at.offset >= kTuningFlags.offset &&
            at.offset < kTuningFlags.offset + kMaxLanes);
  }

  bool refusesWriteNow(const ByteAddress& at) override {
    auto lane = tunableLane(at);
    if (!lane)
      return false;
    if (*lane >= media_lanes_)
      return true; // a lane without a laser: nothing to tune
    // The target output power may change in service; only retuning needs the laser off.
    if (isTargetPower(at) || tuningAccepted(*lane))
      return false;
    latch(kTuningFlags.at(static_cast<unsigned>(*lane)), kFlagTuningNotAccepted);
    return true;
  }

  bool refusesAccess() const override {
    return age_ < mgmt_init_until_ || (cdb_ && cdb_->holdsBus(age_));
  }

  uint32_t writeLimit(const ByteAddress& first) const override {
    if (cdb_ && first.offset >= 128 && cdb_->owns(first.key()))
      return cdb_->writeLimit(first.key());
    return ModuleBase::writeLimit(first);
  }

  std::optional<PageKey> pageAfter(const PageKey& page) const override {
    return cdb_ ? cdb_->pageAfter(page) : std::nullopt;
  }

  void afterWrite(const ByteAddress& first, uint32_t len) override {
    auto covers = [&](uint8_t page, uint8_t offset) {
      return (first.offset < 128 || first.page == page) && first.offset <= offset &&
             offset < first.offset + len;
    };
    if (covers(0, kGlobalControls.offset) && (getByte(image_, kGlobalControls) & kSoftwareReset)) {
      reset();
      return;
    }
    if (flat_)
      return;
    if (cdb_)
      cdb_->afterWrite(first, len, age_);
    if (covers(0x10, kApplyDpInit.offset))
      applyDataPathInit();
    for (std::size_t n = 0; n < media_lanes_; ++n) {
      auto lane = static_cast<unsigned>(n);
      if (covers(0x12, kTargetPower.offset + 2 * lane + 1))
        applyTargetPower(n);
      if (!tuningAccepted(n))
        continue;
      if (covers(0x12, kChannel.offset + 2 * lane + 1) ||
          covers(0x12, kFineTuningOffset.offset + 2 * lane + 1))
        startTuning(n);
    }
  }

  void refreshStatus() override {
    latch(kModuleMonitorFlags.at(),
          static_cast<uint8_t>(cmisLevelBits(monitorLevels(Monitor::Vcc)) << 4 |
                               cmisLevelBits(monitorLevels(Monitor::Temperature))));
    // CDB completion flags assert IntL unless masked (lower byte 31).
    const uint8_t cdb_flags = cdb_ ? kCdbCompleteFlags : 0;
    bool pending =
        (image_.get(kModuleFlags.at()) & ~cdb_flags) != 0 || (cdb_ && cdb_->unmaskedFlags() != 0);
    for (unsigned i = 1; i < kLatchedModuleFlags.length; ++i)
      pending |= image_.get(kLatchedModuleFlags.at(i)) != 0;

    if (!flat_) {
      refreshLanes();
      for (unsigned i = 0; i < kLatchedLaneFlags.length; ++i)
        pending |= image_.get(kLatchedLaneFlags.at(i)) != 0;
      for (unsigned n = 0; n < media_lanes_; ++n)
        pending |= image_.get(kTuningFlags.at(n)) != 0;
    }
    intl_ = pending;
    putByte(image_, kModuleState,
            static_cast<uint8_t>(static_cast<uint8_t>(module_state_) << 1 |
                                 (pending ? 0 : kInterruptDeasserted)));
  }

  void settle() override {
    if (cdb_ && cdb_->resetDue(age_)) {
      // A firmware Run: the module resets into the chosen image and spends
      // MgmtInit answering nothing.
      cdb_->takeRun();
      mgmt_init_pending_ = true;
      reset();
      return;
    }
    // Each pass applies every transition due now; a handful of passes covers
    // the longest chain of zero-time transitions.
    for (int pass = 0; pass < 16; ++pass) {
      bool changed = cdb_ && cdb_->step(age_);
      changed |= stepModule();
      for (std::size_t lane = 0; lane < data_paths_.size(); ++lane)
        changed |= stepDataPath(lane);
      changed |= stepTuning();
      if (!changed)
        return;
    }
    throw std::logic_error("CMIS state machines of '" + name() + "' do not settle");
  }

  std::optional<Duration> nextEvent() const override {
    std::optional<Duration> next;
    auto consider = [&](Duration at) { next = next ? std::min(*next, at) : at; };
    if (age_ < mgmt_init_until_)
      consider(mgmt_init_until_);
    if (cdb_)
      if (auto at = cdb_->nextEvent())
        consider(*at);
    if (module_state_ == ModuleState::PwrUp && !hold_pwr_up_)
      consider(module_since_ + max_duration_module_pwr_up_);
    if (module_state_ == ModuleState::PwrDn)
      consider(module_since_ + max_duration_module_pwr_dn_);
    for (const DataPath& dp : data_paths_)
      if (auto duration = timedDuration(dp.state))
        consider(dp.since + *duration);
    for (std::size_t n = 0; n < media_lanes_; ++n)
      if (tuning_[n].in_progress)
        consider(tuning_[n].done_at);
    return next;
  }

  bool txOutputOff(std::size_t lane) const override {
    return flat_ ? false : data_paths_[lane].state != DataPathState::Activated;
  }

  void restart() override {
    const uint8_t module_codes = getByte(image_, kDurationsModule);
    const uint8_t data_path_codes = getByte(image_, kDurationsDataPath);
    const uint8_t tx_codes = getByte(image_, kDurationsTx);
    max_duration_module_pwr_up_ = maxDuration(module_codes & 0xF);
    max_duration_module_pwr_dn_ = maxDuration(module_codes >> 4);
    max_duration_dp_init_ = maxDuration(data_path_codes & 0xF);
    max_duration_dp_deinit_ = maxDuration(data_path_codes >> 4);
    max_duration_dp_tx_turn_on_ = maxDuration(tx_codes & 0xF);
    max_duration_dp_tx_turn_off_ = maxDuration(tx_codes >> 4);

    media_lanes_ = 0;
    if (!flat_ && (getByte(image_, kTxControlsSupported) & kTransmitterIsTunable))
      media_lanes_ = std::clamp<std::size_t>(image_.get(kApplications.at(2)) & 0xF, 1, kMaxLanes);
    tuning_.fill({});
    hold_pwr_up_ = false;
    // MgmtInit takes its time only after a firmware Run; a hardware reset
    // here is over at once.
    mgmt_init_until_ = std::exchange(mgmt_init_pending_, false) ? age_ + mgmt_init_time_ : age_;
    if (cdb_)
      cdb_->restart();

    const std::size_t lanes = flat_ ? 0 : laneCount();
    data_paths_.resize(lanes, DataPath{DataPathState::Deactivated, age_});
    for (std::size_t lane = 0; lane < lanes; ++lane)
      setDataPath(lane, DataPathState::Deactivated);
    // Reset passes through MgmtInit, which ends in ModuleLowPwr; a flat-memory
    // module has no state machine and always reports ModuleReady.
    setModule(flat_ ? ModuleState::Ready : ModuleState::LowPwr);
    latch(kModuleFlags.at(), kModuleStateChanged);
  }

private:
  struct DataPath {
    DataPathState state;
    Duration since;
  };
  struct Tuning {
    bool in_progress = false;
    Duration done_at{};
    uint32_t frequency_mhz = 0;
  };

  static std::size_t hostLanes(const ModuleImage& image) {
    // Over the advertised applications (descriptors 1-8 in lower memory),
    // the highest host lane an instance may use: a module carrying two
    // 4-lane instances (lane assignment 0x11) has eight.
    std::size_t lanes = 0;
    for (unsigned app = 0; app < kApplications.length / 4; ++app) {
      const uint8_t host = image.get(kApplications.at(4 * app));
      if (host == 0x00 || host == 0xFF)
        break;
      const std::size_t count = image.get(kApplications.at(4 * app + 2)) >> 4;
      const uint8_t assignment = image.get(kApplications.at(4 * app + 3));
      std::size_t highestStart = 0;
      for (std::size_t lane = 0; lane < kMaxLanes; ++lane)
        if (assignment & (1u << lane))
          highestStart = lane;
      lanes = std::max(lanes, highestStart + count);
    }
    return lanes == 0 ? kMaxLanes : std::min(lanes, kMaxLanes);
  }

  bool lowPowerRequested() const {
    const uint8_t controls = getByte(image_, kGlobalControls);
    return (controls & kLowPwrRequestSW) || ((controls & kLowPwrAllowRequestHW) && lp_mode_pin_);
  }

  bool deinitRequested(std::size_t lane) const {
    return module_state_ != ModuleState::Ready || lowPowerRequested() ||
           (getByte(image_, kDpDeinit) & bit(lane));
  }

  bool txOffRequested(std::size_t lane) const {
    return getByte(image_, kOutputDisableTx) & bit(lane);
  }

  bool allDataPathsDeactivated() const {
    return std::all_of(data_paths_.begin(), data_paths_.end(),
                       [](const DataPath& dp) { return dp.state == DataPathState::Deactivated; });
  }

  // The one place the module state changes, and where each change is announced.
  void setModule(ModuleState state) {
    const ModuleState from = module_state_;
    module_state_ = state;
    module_since_ = age_;
    if (state != from)
      announce({StateChange::Machine::Module,
                0,
                static_cast<uint8_t>(from),
                static_cast<uint8_t>(state),
                {}});
  }

  // Likewise for each lane's data path.
  void setDataPath(std::size_t lane, DataPathState state) {
    const DataPathState from = data_paths_[lane].state;
    data_paths_[lane] = {state, age_};
    if (state != from)
      announce({StateChange::Machine::DataPath,
                lane,
                static_cast<uint8_t>(from),
                static_cast<uint8_t>(state),
                {}});
  }

  bool enterModule(ModuleState state) {
    setModule(state);
    if (state == ModuleState::LowPwr || state == ModuleState::Ready || state == ModuleState::Fault)
      latch(kModuleFlags.at(), kModuleStateChanged);
    return true;
  }

  bool stepModule() {
    const Duration in_state = age_ - module_since_;
    switch (module_state_) {
    case ModuleState::LowPwr:
      return age_ >= mgmt_init_until_ && !lowPowerRequested() && enterModule(ModuleState::PwrUp);
    case ModuleState::PwrUp:
      if (lowPowerRequested())
        return enterModule(ModuleState::PwrDn);
      return !hold_pwr_up_ && in_state >= max_duration_module_pwr_up_ &&
             enterModule(ModuleState::Ready);
    case ModuleState::Ready:
      return !flat_ && lowPowerRequested() && allDataPathsDeactivated() &&
             enterModule(ModuleState::PwrDn);
    case ModuleState::PwrDn:
      return in_state >= max_duration_module_pwr_dn_ && enterModule(ModuleState::LowPwr);
    case ModuleState::Fault:
      return false;
    }
    return false;
  }

  std::optional<Duration> timedDuration(DataPathState state) const {
    switch (state) {
    case DataPathState::Init:
      return max_duration_dp_init_;
    case DataPathState::Deinit:
      return max_duration_dp_deinit_;
    case DataPathState::TxTurnOn:
      return max_duration_dp_tx_turn_on_;
    case DataPathState::TxTurnOff:
      return max_duration_dp_tx_turn_off_;
    default:
      return std::nullopt;
    }
  }

  bool enterDataPath(std::size_t lane, DataPathState state) {
    setDataPath(lane, state);
    if (state == DataPathState::Deactivated || state == DataPathState::Initialized ||
        state == DataPathState::Activated)
      latch(kDpStateChanged.at(), bit(lane));
    return true;
  }

  bool stepDataPath(std::size_t lane) {
    const DataPath& dp = data_paths_[lane];
    const Duration in_state = age_ - dp.since;
    const bool deinit = deinitRequested(lane);
    switch (dp.state) {
    case DataPathState::Deactivated:
      return !deinit && enterDataPath(lane, DataPathState::Init);
    case DataPathState::Init:
      if (deinit)
        return enterDataPath(lane, DataPathState::Deinit);
      return in_state >= max_duration_dp_init_ && enterDataPath(lane, DataPathState::Initialized);
    case DataPathState::Initialized:
      if (deinit)
        return enterDataPath(lane, DataPathState::Deinit);
      return !txOffRequested(lane) && enterDataPath(lane, DataPathState::TxTurnOn);
    case DataPathState::Deinit:
      return in_state >= max_duration_dp_deinit_ && enterDataPath(lane, DataPathState::Deactivated);
    case DataPathState::TxTurnOn:
      return in_state >= max_duration_dp_tx_turn_on_ &&
             enterDataPath(lane, DataPathState::Activated);
    case DataPathState::Activated:
      return (deinit || txOffRequested(lane)) && enterDataPath(lane, DataPathState::TxTurnOff);
    case DataPathState::TxTurnOff:
      return in_state >= max_duration_dp_tx_turn_off_ &&
             enterDataPath(lane, DataPathState::Initialized);
    }
    return false;
  }

  // ---- page 10h/11h ----

  void applyDataPathInit() {
    const uint8_t mask = getByte(image_, kApplyDpInit);
    putByte(image_, kApplyDpInit, 0); // a trigger, not a setting: reads back zero
    unsigned applications = 0;
    while (applications < 8 && image_.get(kApplications.at(4 * applications)) != 0xFF &&
           image_.get(kApplications.at(4 * applications)) != 0)
      ++applications;
    for (std::size_t lane = 0; lane < laneCount(); ++lane) {
      if (!(mask & bit(lane)))
        continue;
      const unsigned app_sel = getByte(image_, kDpConfig.lane(lane, 1)) >> 4;
      uint8_t status = kConfigSuccess;
      if (app_sel == 0 || app_sel > applications)
        status = kConfigInvalidAppSel;
      else if (data_paths_[lane].state != DataPathState::Deactivated)
        status = kConfigRejected;
      const ByteAddress at = kConfigStatus.at(static_cast<unsigned>(lane / 2));
      const unsigned shift = lane % 2 ? 4 : 0;
      image_.set(at, static_cast<uint8_t>((image_.get(at) & ~(0xF << shift)) | status << shift));
    }
  }

  void refreshLanes() {
    for (std::size_t lane = 0; lane < kMaxLanes; ++lane) {
      const auto state =
          lane < data_paths_.size() ? data_paths_[lane].state : DataPathState::Deactivated;
      const ByteAddress at = kDpState.at(static_cast<unsigned>(lane / 2));
      const unsigned shift = lane % 2 ? 4 : 0;
      image_.set(at, static_cast<uint8_t>((image_.get(at) & ~(0xF << shift)) |
                                          static_cast<uint8_t>(state) << shift));
    }
    std::array<uint8_t, 4> tx_power{}, tx_bias{}, rx_power{};
    uint8_t tx_fault = 0, tx_los = 0, rx_los = 0;
    for (std::size_t lane = 0; lane < laneCount(); ++lane) {
      const LaneConditions& c = conditions_[lane];
      tx_fault |= c.tx_fault ? bit(lane) : 0;
      tx_los |= c.tx_los ? bit(lane) : 0;
      rx_los |= c.rx_los ? bit(lane) : 0;
      const uint8_t rx_levels = cmisLevelBits(monitorLevels(Monitor::RxPower, lane));
      // Transmit monitors mean something only while the output is on.
      const uint8_t txp_levels =
          txOutputOff(lane) ? 0 : cmisLevelBits(monitorLevels(Monitor::TxPower, lane));
      const uint8_t bias_levels =
          txOutputOff(lane) ? 0 : cmisLevelBits(monitorLevels(Monitor::TxBias, lane));
      for (unsigned level = 0; level < 4; ++level) {
        tx_power[level] |= (txp_levels >> level & 1) ? bit(lane) : 0;
        tx_bias[level] |= (bias_levels >> level & 1) ? bit(lane) : 0;
        rx_power[level] |= (rx_levels >> level & 1) ? bit(lane) : 0;
      }
    }
    latch(kTxFaultFlags.at(), tx_fault);
    latch(kTxLosFlags.at(), tx_los);
    latch(kRxLosFlags.at(), rx_los);
    for (unsigned level = 0; level < 4; ++level) {
      latch(kTxPowerFlags.at(level), tx_power[level]);
      latch(kTxBiasFlags.at(level), tx_bias[level]);
      latch(kRxPowerFlags.at(level), rx_power[level]);
    }
    for (unsigned n = 0; n < media_lanes_; ++n)
      putByte(image_, kTuningStatus.lane(n, 1), tuning_[n].in_progress ? kTuningInProgress : 0);
  }

  // ---- tunable laser (page 12h) ----

  /// Media lane a page 12h control byte belongs to; empty for other bytes.
  static std::optional<std::size_t> tunableLane(const ByteAddress& at) {
    if (at.page != 0x12)
      return std::nullopt;
    if (within(at, 0x12, {kModuleAddress, 0x12, kGridSpacing.offset, kMaxLanes}))
      return at.offset - kGridSpacing.offset;
    for (const Field& field : {kChannel, kFineTuningOffset, kTargetPower})
      if (within(at, 0x12, {kModuleAddress, 0x12, field.offset, 2 * kMaxLanes}))
        return (at.offset - field.offset) / 2;
    return std::nullopt;
  }

  static bool isTargetPower(const ByteAddress& at) {
    return within(at, 0x12, {kModuleAddress, 0x12, kTargetPower.offset, 2 * kMaxLanes});
  }

  /// Media lane n is carried by the host lanes of its share of the data path.
  std::size_t hostLaneOf(std::size_t media_lane) const {
    return std::min(laneCount() - 1,
                    media_lane * laneCount() / std::max<std::size_t>(media_lanes_, 1));
  }

  bool tuningAccepted(std::size_t media_lane) const {
    return module_state_ == ModuleState::LowPwr ||
           data_paths_[hostLaneOf(media_lane)].state == DataPathState::Deactivated;
  }

  void startTuning(std::size_t n) {
    const auto lane = static_cast<unsigned>(n);
    const uint8_t grid_byte = image_.get(kGridSpacing.at(lane));
    const int channel = static_cast<int16_t>(image_.get16(kChannel.at(2 * lane)));
    const Grid* grid = haltcv::cmis::findGridByCode(grid_byte >> 4);
    std::optional<uint32_t> frequency;
    if (grid && gridSupported(image_, *grid)) {
      auto [low, high] = channelRange(image_, *grid);
      if (channel >= low && channel <= high)
        frequency = channelFrequencyMhz(*grid, channel);
    }
    if (!frequency) {
      latch(kTuningFlags.at(lane), kFlagInvalidChannel);
      return;
    }
    if (grid_byte & 0x01) { // fine tuning enabled
      const int offset_mhz = static_cast<int16_t>(image_.get16(kFineTuningOffset.at(2 * lane)));
      const bool supported = getByte(image_, kFineTuningSupport) & 0x80;
      const int low = static_cast<int16_t>(image_.get16(kFineTuning.at(2)));
      const int high = static_cast<int16_t>(image_.get16(kFineTuning.at(4)));
      if (!supported || offset_mhz < low || offset_mhz > high) {
        latch(kTuningFlags.at(lane), kFlagFineTuningOutOfRange);
        return;
      }
      *frequency = static_cast<uint32_t>(static_cast<int64_t>(*frequency) + offset_mhz);
    }
    tuning_[n] = {true, age_ + tuning_time_, *frequency};
  }

  bool stepTuning() {
    bool changed = false;
    for (std::size_t n = 0; n < media_lanes_; ++n) {
      Tuning& tuning = tuning_[n];
      if (!tuning.in_progress || age_ < tuning.done_at)
        continue;
      tuning.in_progress = false;
      const auto lane = static_cast<unsigned>(n);
      for (unsigned i = 0; i < 4; ++i)
        image_.set(kCurrentFrequency.at(4 * lane + i),
                   static_cast<uint8_t>(tuning.frequency_mhz >> (24 - 8 * i)));
      latch(kTuningFlags.at(lane), kFlagTuningComplete);
      changed = true;
    }
    return changed;
  }

  void applyTargetPower(std::size_t n) {
    const auto lane = static_cast<unsigned>(n);
    const int target = static_cast<int16_t>(image_.get16(kTargetPower.at(2 * lane)));
    const bool programmable = getByte(image_, kProgrammablePower) & 0x80;
    const int low = static_cast<int16_t>(get16(image_, kPowerMin));
    const int high = static_cast<int16_t>(get16(image_, kPowerMax));
    if (!programmable || target < low || target > high) {
      latch(kTuningFlags.at(lane), kFlagPowerOutOfRange);
      return;
    }
    // The laser settles on the target: TX power follows once the output is on.
    setTxPower(hostLaneOf(n), target / 100.0);
  }

  bool flat_ = false;
  std::optional<CdbEngine> cdb_;
  Duration mgmt_init_time_{};
  Duration mgmt_init_until_{}; // access refused and ModuleLowPwr held until then
  bool mgmt_init_pending_ = false;
  ModuleState module_state_ = ModuleState::LowPwr;
  Duration module_since_{};
  bool hold_pwr_up_ = false;
  std::vector<DataPath> data_paths_;
  std::size_t media_lanes_ = 0;
  std::array<Tuning, kMaxLanes> tuning_{};

  Duration max_duration_module_pwr_up_{};
  Duration max_duration_module_pwr_dn_{};
  Duration max_duration_dp_init_{};
  Duration max_duration_dp_deinit_{};
  Duration max_duration_dp_tx_turn_on_{};
  Duration max_duration_dp_tx_turn_off_{};
};

} // namespace

std::unique_ptr<Module> makeCmisModule(const ModuleDefinition& definition) {
  return std::make_unique<CmisModule>(definition);
}

} // namespace haltcv::sim
