// Raw-unit conversions of the host's records, in single precision.
#include "raw_units.h"

#include <cmath>

namespace {

constexpr float kTemperatureLsb = 0.00390625f; // 1/256 degC
constexpr float kVoltageLsb = 0.0001f;         // 100 uV
constexpr float kBiasLsb = 0.000002f;          // 2 uA

} // namespace

// Only the low 16 bits count, so -1 reads as 65535. With 0.1 uW units, dBm = 10 * (log10(word) -
// 4): 10000 gives 1 mW = 0 dBm, and 1 gives -40 dBm. Zero gives negative infinity.
float raw_power_to_dbm(int raw) {
  const auto word = static_cast<uint16_t>(raw & 0xFFFF);
  return (log10f(static_cast<float>(word)) - 4.0f) * 10.0f;
}

float temperature_from_raw(uint16_t raw) {
  // The high byte is signed whole degrees and the low byte 1/256 steps. 0x1980 gives 25.5 and
  // 0xFF80 gives -1 + 0.5 = -0.5.
  return static_cast<float>(static_cast<int8_t>(raw >> 8)) +
         static_cast<float>(raw & 0xFF) * kTemperatureLsb;
}

float voltage_from_raw(uint16_t raw) {
  // In volts: 33000 gives 3.3.
  return static_cast<float>(raw) * kVoltageLsb;
}

float bias_from_raw(uint16_t raw) {
  // In amperes: 3000 gives 0.006.
  return static_cast<float>(raw) * kBiasLsb;
}

float power_from_raw(uint16_t raw) {
  // A zero reading is mapped to kNoPowerDbm before the logarithm.
  return raw == 0 ? kNoPowerDbm : raw_power_to_dbm(raw);
}
