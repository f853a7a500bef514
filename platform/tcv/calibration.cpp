/*
 * Turns raw monitor words into calibrated values using the module's linear or polynomial
 * constants, and turns values back into the 16-bit words the interface carries.
 */
#include "calibration.h"

#include <cmath>

namespace haltcv::tcv {
namespace {

double linear(double raw, LinearCalibration c) {
  // The slope is 8.8 fixed point: slope 256 means a factor of 1.0, so raw 1000 with offset -5
  // gives 995.
  return c.slope / 256.0 * raw + c.offset;
}

} // namespace

double calibrateUnsigned(uint16_t raw, LinearCalibration c) {
  return linear(raw, c);
}

double calibrateTemperature(uint16_t raw, LinearCalibration c) {
  // The word is reinterpreted as signed first, so 0xFF00 counts as -256, not 65280.
  return linear(static_cast<int16_t>(raw), c);
}

std::optional<double> calibrateRxPower(uint16_t raw, const std::array<float, 5>& coefficients) {
  // Horner's rule in double: raw^4 reaches 1.8e19, beyond float's exact range.
  double sum = 0.0;
  // Runs from coefficient 4 down to coefficient 0, so each step multiplies the partial sum by raw
  // once more.
  for (size_t i = coefficients.size(); i-- > 0;)
    sum = sum * raw + static_cast<double>(coefficients[i]);
  if (!std::isfinite(sum))
    return std::nullopt;
  return sum;
}

std::optional<uint16_t> toWord(double value, bool isSigned) {
  if (!std::isfinite(value))
    return std::nullopt;
  const double rounded = std::round(value);
  if (isSigned) {
    if (rounded < -32768.0 || rounded > 32767.0)
      return std::nullopt;
    return static_cast<uint16_t>(static_cast<int16_t>(rounded));
  }
  if (rounded > 65535.0)
    return std::nullopt;
  // Negative unsigned values clamp to 0 instead of being refused.
  return static_cast<uint16_t>(rounded < 0.0 ? 0.0 : rounded);
}

} // namespace haltcv::tcv
