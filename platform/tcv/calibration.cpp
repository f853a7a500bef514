#include "calibration.h"

#include <cmath>

namespace haltcv::tcv {
namespace {

double linear(double raw, LinearCalibration c) {
  return c.slope / 256.0 * raw + c.offset;
}

uint16_t clampWord(double value, double low, double high) {
  const double clamped = value < low ? low : (value > high ? high : value);
  return static_cast<uint16_t>(static_cast<int32_t>(std::lround(clamped)));
}

} // namespace

uint16_t calibrateUnsigned(uint16_t raw, LinearCalibration c) {
  return clampWord(linear(raw, c), 0.0, 65535.0);
}

uint16_t calibrateTemperature(uint16_t raw, LinearCalibration c) {
  return clampWord(linear(static_cast<int16_t>(raw), c), -32768.0, 32767.0);
}

std::optional<uint16_t> calibrateRxPower(uint16_t raw, const std::array<float, 5>& coefficients) {
  // Horner's rule in double: raw^4 reaches 1.8e19, beyond float's exact range.
  double sum = 0.0;
  for (size_t i = coefficients.size(); i-- > 0;)
    sum = sum * raw + static_cast<double>(coefficients[i]);
  if (!std::isfinite(sum))
    return std::nullopt;
  return clampWord(sum, 0.0, 65535.0);
}

} // namespace haltcv::tcv
