// The access-library calls each of the library's per-port operations makes on
// an open module, in order, as data. Shared by two sets of tests so that they
// cannot drift apart: the library's unit tests expect exactly these calls of
// the library (tests/unit), and the access library's tests replay them to
// measure what each operation costs on the bus (tests/tcv/hal_calls.h).
#ifndef HALTCV_TESTS_SHARED_HAL_OPERATION_CALLS_H
#define HALTCV_TESTS_SHARED_HAL_OPERATION_CALLS_H

#include <string>
#include <vector>

namespace hal_calls {

/// When a call is made, besides always.
enum class Only {
  Always,
  FourLane,             // 40 and 100 Gb/s ports
  SingleLane,           // every other port
  UnspecifiedConnector, // single-lane, and the connector code just read is 0
  Diagnostics,          // the diagnostic type just read is 1 or 2 (byte & 0x0C)
};

struct Call {
  const char* name;
  Only only = Only::Always;
};

/// getTcvStatus of an open module; the poll makes the same calls.
inline const std::vector<Call> kStatus = {
    {"tcv_get_diagnostic_type"},
    {"tcv_get_tx_fault", Only::FourLane},
    {"tcv_get_rx_los", Only::FourLane},
    {"tcv_get_connector", Only::SingleLane},
    {"sfft_transceiver_has_optical_connector", Only::UnspecifiedConnector},
};

/// getTcvDigitalDiagnostics.
inline const std::vector<Call> kDiagnostics = {
    {"tcv_get_temperature"},
    {"tcv_get_voltage"},
    {"tcv_get_rx1_pwr", Only::FourLane},
    {"tcv_get_rx2_pwr", Only::FourLane},
    {"tcv_get_rx3_pwr", Only::FourLane},
    {"tcv_get_rx4_pwr", Only::FourLane},
    {"tcv_get_tx1_pwr", Only::FourLane},
    {"tcv_get_tx2_pwr", Only::FourLane},
    {"tcv_get_tx3_pwr", Only::FourLane},
    {"tcv_get_tx4_pwr", Only::FourLane},
    {"tcv_get_tx1_cur", Only::FourLane},
    {"tcv_get_tx2_cur", Only::FourLane},
    {"tcv_get_tx3_cur", Only::FourLane},
    {"tcv_get_tx4_cur", Only::FourLane},
    {"tcv_get_rx_pwr", Only::SingleLane},
    {"tcv_get_tx_pwr", Only::SingleLane},
    {"tcv_get_tx_cur", Only::SingleLane},
};

/// getTcvInfo: four-lane ports read the float wavelength only, and no bit rate.
inline const std::vector<Call> kInfo = {
    {"tcv_get_identifier"},
    {"tcv_get_connector"},
    {"tcv_get_eth_compliance_codes"},
    {"tcv_get_10g_compliance_codes"},
    {"tcv_get_extended_compliance_codes"},
    {"tcv_get_vendor_name"},
    {"tcv_get_vendor_sn"},
    {"tcv_get_vendor_part_number"},
    {"tcv_get_wavelength_float", Only::FourLane},
    {"tcv_get_wavelength", Only::SingleLane},
    {"tcv_get_wavelength_fraction", Only::SingleLane},
    {"tcv_get_nominal_bit_rate", Only::SingleLane},
    {"tcv_get_sm_length"},
    {"tcv_get_om1_length"},
    {"tcv_get_om2_length"},
    {"tcv_get_om3_length"},
    {"tcv_get_om4_copper_length"},
    {"tcv_get_diagnostic_type"},
    {"sfft_transceiver_is_datacom"},
    {"sfft_tcv_is_optical"},
    {"tcv_get_temp_low_alarm_threshold", Only::Diagnostics},
    {"tcv_get_temp_high_alarm_threshold", Only::Diagnostics},
    {"tcv_get_temp_low_warning_threshold", Only::Diagnostics},
    {"tcv_get_temp_high_warning_threshold", Only::Diagnostics},
    {"tcv_get_rx_power_low_alarm_threshold", Only::Diagnostics},
    {"tcv_get_rx_power_high_alarm_threshold", Only::Diagnostics},
    {"tcv_get_rx_power_low_warning_threshold", Only::Diagnostics},
    {"tcv_get_rx_power_high_warning_threshold", Only::Diagnostics},
    {"tcv_get_tx_power_low_alarm_threshold", Only::Diagnostics},
    {"tcv_get_tx_power_high_alarm_threshold", Only::Diagnostics},
    {"tcv_get_tx_power_low_warning_threshold", Only::Diagnostics},
    {"tcv_get_tx_power_high_warning_threshold", Only::Diagnostics},
    {"tcv_get_voltage_low_alarm_threshold", Only::Diagnostics},
    {"tcv_get_voltage_high_alarm_threshold", Only::Diagnostics},
    {"tcv_get_voltage_low_warning_threshold", Only::Diagnostics},
    {"tcv_get_voltage_high_warning_threshold", Only::Diagnostics},
    {"tcv_get_current_bias_low_alarm_threshold", Only::Diagnostics},
    {"tcv_get_current_bias_high_alarm_threshold", Only::Diagnostics},
    {"tcv_get_current_bias_low_warning_threshold", Only::Diagnostics},
    {"tcv_get_current_bias_high_warning_threshold", Only::Diagnostics},
};

/// What the module answered so far in the pass, and the port it is in.
struct Facts {
  bool four_lane = false;
  bool unspecified_connector = false;
  bool diagnostics = false;
};

inline bool made(const Call& call, const Facts& facts) {
  switch (call.only) {
  case Only::Always:
    return true;
  case Only::FourLane:
    return facts.four_lane;
  case Only::SingleLane:
    return !facts.four_lane;
  case Only::UnspecifiedConnector:
    return !facts.four_lane && facts.unspecified_connector;
  case Only::Diagnostics:
    return facts.diagnostics;
  }
  return false;
}

/// The names of the calls an operation makes, in order, each followed by
/// `suffix` (the unit tests' doubles log "(<i2c path>)").
inline std::vector<std::string> expected(const std::vector<Call>& operation, const Facts& facts,
                                         const std::string& suffix = {}) {
  std::vector<std::string> names;
  for (const Call& call : operation)
    if (made(call, facts))
      names.push_back(call.name + suffix);
  return names;
}

} // namespace hal_calls

#endif // HALTCV_TESTS_SHARED_HAL_OPERATION_CALLS_H
