// QSFP+ and QSFP28 modules: four lanes, latched flags in lower memory, page
// select at byte 127, the LPMode input and no per-lane cage signals.
#include "module_base.h"
#include "sff8636_map.h"

namespace haltcv::sim {

namespace {

using namespace sff8636;

// Half-open range: kMasks (offset 100, length 7) covers offsets 100 through 106.
bool within(const ByteAddress& at, const Field& field) {
  return at.offset >= field.offset && at.offset < field.offset + field.length;
}

// Models four lanes with CrossingRead::Wrap. DOM monitors are enabled only when the image holds
// page 03h, where their thresholds live. Unlike the SFF-8472 model, no calibration is set.
class Sff8636Module final : public ModuleBase {
public:
  explicit Sff8636Module(const ModuleDefinition& definition)
      : ModuleBase(definition, 4, CrossingRead::Wrap) {
    if (image_.has(PageKey::upperPage(3))) {
      DomLayout layout;
      layout.present = true;
      layout.value = {kTemperature, kVcc, kTxBias, kTxPower, kRxPower};
      layout.thresholds = {kThresholdsTemperature, kThresholdsVcc, kThresholdsTxBias,
                           kThresholdsTxPower, kThresholdsRxPower};
      setDomLayout(layout);
    }
    start();
  }

protected:
  bool answers(uint8_t device) const override { return device == kModuleAddress; }

  // Every access uses the same page select byte, 127, since the module answers on one device
  // address only.
  std::optional<ByteAddress> pageSelectByte(uint8_t) const override { return kPageSelect.at(); }

  uint8_t writableMask(const ByteAddress& at) const override {
    // Upper memory is writable only on page 02h; all other upper pages are read-only.
    if (at.offset >= 128)
      return at.page == 0x02 ? 0xFF : 0; // page 02h is the user EEPROM
    // TX disable and power control accept only their low four bits.
    if (at.offset == kTxDisable.offset)
      return 0x0F;
    if (at.offset == kPowerControl.offset)
      return 0x0F;
    for (const Field& field : {kRateSelect, kCdrControl, kMasks, kPasswordEntry, kPageSelect})
      if (within(at, field))
        return 0xFF;
    return 0;
  }

  // Bytes 3-14 of lower memory clear when read; upper-page offsets never clear.
  bool clearsOnRead(const ByteAddress& at) const override {
    return at.offset < 128 && within(at, kLatchedFlags);
  }

  // Packs each lane's condition into bit `lane`. For example, lane 2 with RX LOS and TX LOS sets
  // bit 2 of rx_los and, after the shift by 4, bit 6 of byte 3.
  void refreshStatus() override {
    uint8_t rx_los = 0, tx_los = 0, tx_fault = 0;
    for (std::size_t lane = 0; lane < 4; ++lane) {
      rx_los |= static_cast<uint8_t>(conditions_[lane].rx_los << lane);
      tx_los |= static_cast<uint8_t>(conditions_[lane].tx_los << lane);
      tx_fault |= static_cast<uint8_t>(conditions_[lane].tx_fault << lane);
    }
    // Flags go through latch rather than being written directly, unlike the plain status byte
    // below.
    latch(kLatchedLos.at(), static_cast<uint8_t>(tx_los << 4 | rx_los));
    latch(kLatchedTxFault.at(), tx_fault);
    if (dom().present) {
      // Temperature and Vcc levels occupy the high nibble of their bytes.
      latch(kLatchedTemperatureFlags.at(),
            static_cast<uint8_t>(monitorLevels(Monitor::Temperature) << 4));
      latch(kLatchedVccFlags.at(), static_cast<uint8_t>(monitorLevels(Monitor::Vcc) << 4));
      // Two lanes per byte, lane 1 in the high nibble of the first.
      const std::pair<Field, Monitor> lane_flags[] = {{kLatchedRxPowerFlags, Monitor::RxPower},
                                                      {kLatchedTxBiasFlags, Monitor::TxBias},
                                                      {kLatchedTxPowerFlags, Monitor::TxPower}};
      // Lane index 0 goes to the first byte's high nibble, 1 to its low nibble, 2 to the second
      // byte's high nibble, and 3 to its low nibble.
      for (const auto& [field, monitor] : lane_flags)
        for (unsigned lane = 0; lane < 4; ++lane)
          latch(field.at(lane / 2),
                static_cast<uint8_t>(monitorLevels(monitor, lane) << (lane % 2 ? 0 : 4)));
    }

    // The scan runs after latching, so flags raised in this call already count toward IntL.
    bool pending = false;
    for (unsigned i = 0; i < kLatchedFlags.length; ++i)
      pending |= image_.get(kLatchedFlags.at(i)) != 0;
    const bool not_ready = dataNotReady();
    intl_ = pending || not_ready;
    // Of the old status byte only the flat-memory bit survives; IntL and data-not-ready are
    // recomputed each time.
    uint8_t status = getByte(image_, kStatus) & kStatusFlatMemory;
    if (!*intl_)
      status |= kStatusIntL; // IntL is active low: the pin is high with nothing to report
    if (not_ready)
      status |= kStatusDataNotReady;
    putByte(image_, kStatus, status);
  }

  bool txOutputOff(std::size_t lane) const override {
    // Bit `lane` of byte 86; for example, lane 3 tests 0x08.
    return getByte(image_, kTxDisable) & (1u << lane);
  }
};

} // namespace

std::unique_ptr<Module> makeSff8636Module(const ModuleDefinition& definition) {
  return std::make_unique<Sff8636Module>(definition);
}

} // namespace haltcv::sim
