// Live values and thresholds: engineering units to the raw 16-bit fields, and
// where a threshold check sets its flag bits.
#ifndef HALTCV_SIM_DOM_CODEC_H
#define HALTCV_SIM_DOM_CODEC_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "haltcv/sim/image.h"

namespace haltcv::sim {

enum class Monitor { Temperature, Vcc, TxBias, TxPower, RxPower };
inline constexpr std::size_t kMonitorCount = 5;
inline constexpr bool isLaneMonitor(Monitor m) {
  return m == Monitor::TxBias || m == Monitor::TxPower || m == Monitor::RxPower;
}

/// How raw fields relate to engineering values. Internally calibrated modules
/// store the value in the common units; externally calibrated SFF-8472
/// modules store A/D counts that the host converts: value = slope x raw +
/// offset for temperature, Vcc, TX bias and TX power, and the RX power
/// polynomial sum of coefficient(i) x raw^i, i = 0..4.
struct Calibration {
  struct Linear {
    double slope = 1.0;
    int16_t offset = 0;
  };
  bool external = false;
  Linear temperature, vcc, tx_bias, tx_power;
  std::array<float, 5> rx_power{0.0f, 1.0f, 0.0f, 0.0f, 0.0f}; // coefficient of raw^i
  double bias_multiplier = 1.0; // CMIS: TX bias LSB is 2 uA x multiplier
};

/// SFF-8472 A2h bytes 56-91 and the external bit of A0h byte 92.
Calibration readSff8472Calibration(const ModuleImage& image);
void writeSff8472Calibration(ModuleImage& image, const Calibration& calibration);

/// Raw field for an engineering value: degC, V, mA, dBm. Clamped to the field.
uint16_t encodeMonitor(Monitor monitor, double value, const Calibration& calibration);

/// Threshold levels a raw value is beyond, as bits: 8 high alarm, 4 low alarm,
/// 2 high warning, 1 low warning. `thresholds` in stored order HA, LA, HW, LW.
uint8_t levelsBeyond(Monitor monitor, uint16_t raw, const std::array<uint16_t, 4>& thresholds);
inline constexpr uint8_t kHighAlarm = 8, kLowAlarm = 4, kHighWarning = 2, kLowWarning = 1;

} // namespace haltcv::sim

#endif // HALTCV_SIM_DOM_CODEC_H
