// SFF-8472 external calibration: modules that set A0h 92 bit 4 report raw
// A/D words and the constants that turn them into the standard units. Callers
// of the library always receive calibrated values.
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

/// Bias, TX power and Vcc, in the calibrated unit, neither rounded nor bounded.
double calibrateUnsigned(uint16_t raw, LinearCalibration c);
/// Temperature: the raw word is signed 8.8 degC; the result is in 1/256 degC.
double calibrateTemperature(uint16_t raw, LinearCalibration c);
/// RX power = sum of coefficient[i] x raw^i for i = 0..4, in 0.1 uW. Empty
/// when the constants make no finite number.
std::optional<double> calibrateRxPower(uint16_t raw, const std::array<float, 5>& coefficients);

/// A value in a monitor's raw unit as the 16-bit word the interface carries,
/// rounded to nearest: signed words for temperature, unsigned otherwise, where
/// values below zero read 0. Empty when the value lies beyond the word.
std::optional<uint16_t> toWord(double value, bool isSigned);

} // namespace haltcv::tcv

#endif // HALTCV_TCV_CALIBRATION_H
