/*
 * Turns engineering readings into raw 16-bit monitor fields, and moves SFF-8472 external
 * calibration between an image and a Calibration. encodeMonitor scales a value to field units. For
 * externally calibrated modules it then inverts the stored calibration: linear for most monitors,
 * a numeric search of the polynomial for RX power. Calibration is stored as 8.8 fixed-point
 * slopes, signed offsets and big-endian floats. levelsBeyond compares a raw value with four stored
 * thresholds.
 */
#include "dom_codec.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sff8472_map.h"

namespace haltcv::sim {

namespace {

// NaN and values up to 0 give 0 and large values saturate; for example 3.3 V times 10000 gives
// 33000.
uint16_t clampUnsigned(double raw) {
  if (std::isnan(raw) || raw <= 0)
    return 0;
  return static_cast<uint16_t>(std::min(65535.0, std::round(raw)));
}

// Rounded, clamped to int16 and returned as two's complement bits: -40 degC times 256 is -10240,
// stored as 0xD800.
uint16_t clampSigned(double raw) {
  double clamped = std::clamp(std::round(raw), -32768.0, 32767.0);
  return static_cast<uint16_t>(static_cast<int16_t>(clamped));
}

// Inverse of value = slope x raw + offset.
double uncalibrate(double value, const Calibration::Linear& linear) {
  // A zero slope yields 0 instead of dividing; slope 2, offset 100 and value 500 give 200.
  return linear.slope == 0 ? 0 : (value - linear.offset) / linear.slope;
}

// Horner's rule from the highest power; c[i] multiplies raw^i.
double rxPolynomial(const std::array<float, 5>& c, double raw) {
  double sum = 0;
  for (int i = 4; i >= 0; --i)
    sum = sum * raw + c[static_cast<std::size_t>(i)];
  return sum;
}

// The count whose polynomial value is nearest the target; the polynomial is
// taken to rise with the count, as a receiver's response does.
uint16_t uncalibrateRxPower(double target, const std::array<float, 5>& c) {
  // Binary search for the first count whose value reaches the target; a target beyond the value at
  // 65535 saturates there.
  uint32_t low = 0, high = 65535;
  if (rxPolynomial(c, high) < target)
    return 65535;
  while (low < high) {
    uint32_t mid = (low + high) / 2;
    if (rxPolynomial(c, mid) < target)
      low = mid + 1;
    else
      high = mid;
  }
  // The count just below wins when it is closer: with the identity polynomial, target 100.4 finds
  // 101 and then settles on 100.
  if (low > 0 && target - rxPolynomial(c, low - 1) < rxPolynomial(c, low) - target)
    --low;
  return static_cast<uint16_t>(low);
}

// Four consecutive bytes, most significant first, reinterpreted as a float through memcpy.
float readFloat(const ModuleImage& image, const ByteAddress& at) {
  ByteAddress next = at;
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i, ++next.offset)
    bits = bits << 8 | image.get(next);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void writeFloat(ModuleImage& image, ByteAddress at, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  for (int shift = 24; shift >= 0; shift -= 8, ++at.offset)
    image.set(at, static_cast<uint8_t>(bits >> shift));
}

// Bytes 0-1 hold the unsigned slope in 1/256 steps (0x0100 is 1.0) and bytes 2-3 the signed
// offset.
Calibration::Linear readLinear(const ModuleImage& image, const Field& field) {
  return {get16(image, field, 0) / 256.0, static_cast<int16_t>(get16(image, field, 2))};
}

void writeLinear(ModuleImage& image, const Field& field, const Calibration::Linear& linear) {
  put16(image, field, static_cast<uint16_t>(std::lround(linear.slope * 256.0)), 0);
  put16(image, field, static_cast<uint16_t>(linear.offset), 2);
}

} // namespace

Calibration readSff8472Calibration(const ModuleImage& image) {
  Calibration cal;
  // An internally calibrated image keeps the identity defaults, which encodeMonitor then ignores.
  cal.external = getByte(image, sff8472::kDiagnosticType) & sff8472::kDiagExternal;
  if (!cal.external)
    return cal;
  cal.tx_bias = readLinear(image, sff8472::kCalTxBias);
  cal.tx_power = readLinear(image, sff8472::kCalTxPower);
  cal.temperature = readLinear(image, sff8472::kCalTemperature);
  cal.vcc = readLinear(image, sff8472::kCalVcc);
  // Stored highest power first.
  for (unsigned i = 0; i < 5; ++i)
    cal.rx_power[4 - i] = readFloat(image, sff8472::kRxPowerCoefficients.at(4 * i));
  return cal;
}

// Writes every field whatever the external bit says, and leaves that bit as it is.
void writeSff8472Calibration(ModuleImage& image, const Calibration& cal) {
  writeLinear(image, sff8472::kCalTxBias, cal.tx_bias);
  writeLinear(image, sff8472::kCalTxPower, cal.tx_power);
  writeLinear(image, sff8472::kCalTemperature, cal.temperature);
  writeLinear(image, sff8472::kCalVcc, cal.vcc);
  for (unsigned i = 0; i < 5; ++i)
    writeFloat(image, sff8472::kRxPowerCoefficients.at(4 * i), cal.rx_power[4 - i]);
}

uint16_t encodeMonitor(Monitor monitor, double value, const Calibration& cal) {
  switch (monitor) {
  // 1/256 degC per count: 25 degC is 6400.
  case Monitor::Temperature: {
    double units = value * 256.0;
    return clampSigned(cal.external ? uncalibrate(units, cal.temperature) : units);
  }
  case Monitor::Vcc: {
    double units = value * 10000.0;
    return clampUnsigned(cal.external ? uncalibrate(units, cal.vcc) : units);
  }
  case Monitor::TxBias: {
    // 2 uA times the multiplier per count: 6 mA with multiplier 1 is 3000.
    double units = value * 500.0 / cal.bias_multiplier;
    return clampUnsigned(cal.external ? uncalibrate(units, cal.tx_bias) : units);
  }
  case Monitor::TxPower:
  case Monitor::RxPower: {
    // dBm to 0.1 uW counts: 0 dBm is 10000 and -10 dBm is 1000, and minus infinity gives 0.
    double units = std::isinf(value) && value < 0 ? 0.0 : std::pow(10.0, value / 10.0) * 10000.0;
    if (!cal.external)
      return clampUnsigned(units);
    if (monitor == Monitor::TxPower)
      return clampUnsigned(uncalibrate(units, cal.tx_power));
    return uncalibrateRxPower(units, cal.rx_power);
  }
  }
  return 0;
}

// Comparisons are strict, so a value equal to a threshold sets no bit; only temperature compares
// signed.
uint8_t levelsBeyond(Monitor monitor, uint16_t raw, const std::array<uint16_t, 4>& thresholds) {
  auto value = [monitor](uint16_t r) -> int32_t {
    return monitor == Monitor::Temperature ? static_cast<int16_t>(r) : r;
  };
  int32_t v = value(raw);
  uint8_t levels = 0;
  if (v > value(thresholds[0]))
    levels |= kHighAlarm;
  if (v < value(thresholds[1]))
    levels |= kLowAlarm;
  if (v > value(thresholds[2]))
    levels |= kHighWarning;
  if (v < value(thresholds[3]))
    levels |= kLowWarning;
  return levels;
}

} // namespace haltcv::sim
