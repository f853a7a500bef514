// SFF-8472 external calibration: modules that set A0h 92 bit 4 report raw
// A/D words and the constants that turn them into the standard units. Callers
// of the library always receive calibrated words.
#ifndef HALTCV_TCV_CALIBRATION_H
#define HALTCV_TCV_CALIBRATION_H

#include <array>
#include <cstdint>
#include <optional>

namespace haltcv::tcv {

/// value = slope x raw + offset; slope unsigned 8.8 fixed point, offset in the
/// calibrated unit.
struct LinearCalibration {
  uint16_t slope;
  int16_t offset;
};

/// Bias, TX power and Vcc words, rounded to nearest and clamped to 0..65535.
uint16_t calibrateUnsigned(uint16_t raw, LinearCalibration c);
/// Temperature: raw and result are signed 8.8 degC words, the result clamped
/// to the int16 range.
uint16_t calibrateTemperature(uint16_t raw, LinearCalibration c);
/// RX power = sum of coefficient[i] x raw^i for i = 0..4, rounded to nearest
/// and clamped to 0..65535. Empty when the constants make no finite number.
std::optional<uint16_t> calibrateRxPower(uint16_t raw, const std::array<float, 5>& coefficients);

} // namespace haltcv::tcv

#endif // HALTCV_TCV_CALIBRATION_H
