// The raw units of the access library's 16-bit words, in the single
// precision of the host's records: 1/256 degC, 100 uV, 2 uA, 0.1 uW.
#ifndef HAL_RAW_UNITS_H
#define HAL_RAW_UNITS_H

#include <cstdint>

/// The smallest non-zero optical power (0.1 uW), and what a zero reading shows.
constexpr float kNoPowerDbm = -40.0f;

/// Raw optical power (0.1 uW units, never 0) in dBm.
float raw_power_to_dbm(int raw);
float temperature_from_raw(uint16_t raw);
float voltage_from_raw(uint16_t raw);
float bias_from_raw(uint16_t raw);
/// dBm; kNoPowerDbm for a zero reading, whose logarithm does not exist.
float power_from_raw(uint16_t raw);

#endif // HAL_RAW_UNITS_H
