/*
 * Shape checks for each kind of answer the library gives, whatever module or bus outcome produced
 * it. Each returns a short description of the first fault found, or an empty string when the
 * record passes. They test only ranges, flags and text termination, not whether the values match
 * the module in the cage.
 */
#include "answer_checks.h"

#include <cmath>
#include <cstring>

namespace soak {
namespace {

// A lane or copper flag must be exactly 0 or 1; any other byte value counts as malformed.
bool flag(uint8_t value) {
  return value == 0 || value == 1;
}

// A vendor text counts as terminated when a NUL appears anywhere in its 17 bytes; a text filling
// all 17 bytes with no NUL fails.
bool terminated(const char (&text)[17]) {
  return std::memchr(text, '\0', sizeof text) != nullptr;
}

} // namespace

std::string checkStatus(const Transceiver_status_t& status) {
  if (status.presence != TCV_PRESENCE_PRESENT && status.presence != TCV_PRESENCE_ABSENT)
    return "status presence " + std::to_string(status.presence);
  // Lanes are named 1-based in the message, so index 0 shows as lane 1.
  for (int lane = 0; lane < 4; ++lane) {
    if (!flag(status.txFault[lane]) || !flag(status.rxLos[lane]))
      return "status lane " + std::to_string(lane + 1) + " flag not 0 or 1";
  }
  if (!flag(status.copper))
    return "status copper " + std::to_string(status.copper);
  // Types 0, 1 and 2 are accepted; the rule that an empty cage carries type 0 is tested only once
  // the range passes.
  if (status.diagnosticType > 2)
    return "status diagnostic type " + std::to_string(status.diagnosticType);
  if (status.presence == TCV_PRESENCE_ABSENT && status.diagnosticType != 0)
    return "empty cage with a diagnostic type";
  return {};
}

std::string checkUnknownStatus(const Transceiver_status_t& status) {
  // The whole record, padding included, is compared byte for byte with a zeroed one, so any
  // nonzero byte fails.
  Transceiver_status_t zero;
  std::memset(&zero, 0, sizeof zero);
  return std::memcmp(&zero, &status, sizeof zero) == 0 ? std::string()
                                                       : "status of an unknown interface not zero";
}

std::string checkInfo(const Transceiver_info_t& info) {
  if (!terminated(info.vendorName) || !terminated(info.vendorSN) || !terminated(info.vendorPN))
    return "info text not terminated";
  if (info.mediaType < 0 || info.mediaType > 2)
    return "info media type " + std::to_string(info.mediaType);
  if (info.diagnosticType < 0 || info.diagnosticType > 2)
    return "info diagnostic type " + std::to_string(info.diagnosticType);
  return {};
}

std::string checkDiagnostics(const Transceiver_diagnostics_t& diagnostics) {
  // Any NaN or infinity in temperature, voltage, or any of the four lanes' rx power, tx power or
  // bias fails the whole record; the message does not say which reading.
  bool finite = std::isfinite(diagnostics.temperature) && std::isfinite(diagnostics.voltage);
  for (int lane = 0; lane < 4; ++lane) {
    finite = finite && std::isfinite(diagnostics.rxPower[lane]) &&
             std::isfinite(diagnostics.txPower[lane]) &&
             std::isfinite(diagnostics.biasCurrent[lane]);
  }
  return finite ? std::string() : "diagnostics reading not finite";
}

std::string checkTemperature(const Transceiver_temperature_t& temperature) {
  return std::isfinite(temperature.temperature) ? std::string() : "temperature not finite";
}

} // namespace soak
