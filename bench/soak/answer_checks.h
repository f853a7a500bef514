// What every answer of the library must look like, whatever the module and
// whatever the bus did: each check returns what is wrong, or "" when nothing.
#ifndef HALTCV_SOAK_ANSWER_CHECKS_H
#define HALTCV_SOAK_ANSWER_CHECKS_H

#include <string>

#include "hal_tcv_ll.h"

namespace soak {

/// A registered port's status: present or absent, flags 0 or 1, a known
/// diagnostic type.
std::string checkStatus(const Transceiver_status_t& status);
/// The all-zero record of an interface that has no port.
std::string checkUnknownStatus(const Transceiver_status_t& status);
/// Terminated texts, a known media and diagnostic type.
std::string checkInfo(const Transceiver_info_t& info);
/// Finite readings.
std::string checkDiagnostics(const Transceiver_diagnostics_t& diagnostics);
std::string checkTemperature(const Transceiver_temperature_t& temperature);

} // namespace soak

#endif // HALTCV_SOAK_ANSWER_CHECKS_H
