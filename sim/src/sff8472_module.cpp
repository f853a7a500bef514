// SFP, SFP+ and SFP28 modules: A0h identity, A2h diagnostics and status, the
// TX_DISABLE input and the TX_FAULT and LOS outputs of the cage.
#include "module_base.h"
#include "sff8472_map.h"

namespace haltcv::sim {

namespace {

using namespace sff8472;

// Models a single lane, the 1 passed to ModuleBase, with CrossingRead::Continue. A2h exists only
// when the image holds its lower page, and whether A2h is paged follows an option bit in A0h.
class Sff8472Module final : public ModuleBase {
public:
  // has_a2_ is declared before paged_a2_, so it is already set when paged_a2_'s initializer reads
  // it; swapping the two declarations would break this.
  explicit Sff8472Module(const ModuleDefinition& definition)
      : ModuleBase(definition, 1, CrossingRead::Continue),
        has_a2_(image_.has(PageKey::lower(kDiagnosticsAddress))),
        paged_a2_(has_a2_ && (getByte(image_, kOptionsHigh) & kOptionA2Paging)) {
    // Without A2h no DOM layout or calibration is set, so the module has no monitors to report.
    if (has_a2_) {
      DomLayout layout;
      layout.present = true;
      layout.value = {kTemperature, kVcc, kTxBias, kTxPower, kRxPower};
      layout.thresholds = {kThresholdsTemperature, kThresholdsVcc, kThresholdsTxBias,
                           kThresholdsTxPower, kThresholdsRxPower};
      setDomLayout(layout);
      setCalibration(readSff8472Calibration(image_));
    }
    // start() runs last, after the layout and calibration are in place.
    start();
  }

  // The cage pins follow lane 0's present conditions directly; nothing is latched for them.
  bool txFaultPin() const override { return conditions_[0].tx_fault; }
  bool rxLosPin() const override { return conditions_[0].rx_los; }

protected:
  bool answers(uint8_t device) const override {
    return device == kModuleAddress || (device == kDiagnosticsAddress && has_a2_);
  }

  std::optional<ByteAddress> pageSelectByte(uint8_t device) const override {
    if (device == kDiagnosticsAddress && paged_a2_)
      return kPageSelect.at();
    return std::nullopt;
  }

  // Returns the bits of a byte the host may change. For example, any byte of the password field
  // gets 0xFF, while every A0h byte and every A2h byte not listed here gets 0.
  uint8_t writableMask(const ByteAddress& at) const override {
    if (at.device != kDiagnosticsAddress)
      return 0; // A0h is the module's identity: never writable
    if (at.offset == kStatusControl.offset)
      return kStatusSoftTxDisable | kStatusSoftRateSelect;
    if (at.offset == kExtendedControl.offset)
      return 0x09; // soft RS(1) select, power level select
    if (at.offset >= kPassword.offset && at.offset < kPassword.offset + kPassword.length)
      return 0xFF;
    if (at.offset == kPageSelect.offset)
      return paged_a2_ ? 0xFF : 0;
    if (at.offset >= kUserEeprom.offset && at.offset < kUserEeprom.offset + kUserEeprom.length)
      return 0xFF;
    return 0;
  }

  bool clearsOnRead(const ByteAddress&) const override { return false; }

  // Rebuilds the status byte on each call: of the old byte it keeps only the two soft bits the
  // host wrote. The pin, fault, LOS and data-not-ready bits are recomputed, so a cleared condition
  // clears its bit.
  void refreshStatus() override {
    if (!has_a2_)
      return;
    uint8_t status =
        getByte(image_, kStatusControl) & (kStatusSoftTxDisable | kStatusSoftRateSelect);
    if (tx_disable_pin_)
      status |= kStatusTxDisablePin;
    if (conditions_[0].tx_fault)
      status |= kStatusTxFault;
    if (conditions_[0].rx_los)
      status |= kStatusRxLos;
    if (dataNotReady())
      status |= kStatusDataNotReady;
    putByte(image_, kStatusControl, status);

    // Live (not latched) flags, two bits per monitor (high, low) from bit 7 of
    // byte 112 down: temperature, Vcc, TX bias, TX power, then RX power in
    // bits 7-6 of byte 113.
    uint16_t alarms = 0, warnings = 0;
    // Temperature is placed at shift 14, which is bits 15-14 of the word, and each later monitor
    // drops by two. RX power therefore lands at shift 6, which put16 writes as the second byte.
    int shift = 14;
    for (Monitor m : {Monitor::Temperature, Monitor::Vcc, Monitor::TxBias, Monitor::TxPower,
                      Monitor::RxPower}) {
      uint8_t levels = monitorLevels(m);
      alarms |= static_cast<uint16_t>(((levels & kHighAlarm ? 2 : 0) | (levels & kLowAlarm ? 1 : 0))
                                      << shift);
      warnings |= static_cast<uint16_t>(
          ((levels & kHighWarning ? 2 : 0) | (levels & kLowWarning ? 1 : 0)) << shift);
      shift -= 2;
    }
    put16(image_, kAlarmFlags, alarms);
    put16(image_, kWarningFlags, warnings);
  }

  // The lane argument is ignored because there is one lane; the output is off if either the pin or
  // the soft bit asks for it.
  bool txOutputOff(std::size_t) const override {
    return tx_disable_pin_ || (getByte(image_, kStatusControl) & kStatusSoftTxDisable);
  }

private:
  // Both flags are fixed at construction from the loaded image.
  const bool has_a2_;
  const bool paged_a2_;
};

} // namespace

std::unique_ptr<Module> makeSff8472Module(const ModuleDefinition& definition) {
  return std::make_unique<Sff8472Module>(definition);
}

} // namespace haltcv::sim
