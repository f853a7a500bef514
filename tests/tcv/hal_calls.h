// The getter sequences the HAL makes, one function per HAL operation, replayed
// from the lists the library's unit tests hold the library to
// (tests/shared/hal_operation_calls.h).
#ifndef HALTCV_TESTS_TCV_HAL_CALLS_H
#define HALTCV_TESTS_TCV_HAL_CALLS_H

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "exports.h"
#include "hal_operation_calls.h"

namespace tcvtest {

/// Makes one access-library call by name; returns what later calls depend on
/// (the connector code, the diagnostic type byte), else whatever it returned.
inline int callByName(tcv_t* h, const std::string& name) {
  using Getter = std::function<int(tcv_t*)>;
  // Returns the byte read rather than the status, as later calls decide on it; value starts at 0,
  // so the answer is 0 whenever the getter leaves it unwritten.
  const auto byte = [](int (*f)(tcv_t*, uint8_t*)) -> Getter {
    return [f](tcv_t* t) {
      uint8_t value = 0;
      f(t, &value);
      return static_cast<int>(value);
    };
  };
  // Returns the getter's status; the reading itself is dropped.
  const auto word = [](int (*f)(tcv_t*, uint16_t*)) -> Getter {
    return [f](tcv_t* t) {
      uint16_t value = 0;
      return f(t, &value);
    };
  };
  // Returns the status; the text is dropped.
  const auto text = [](int (*f)(tcv_t*, char*)) -> Getter {
    return [f](tcv_t* t) {
      char value[17];
      return f(t, value);
    };
  };
  // The bool becomes 0 or 1.
  const auto flag = [](bool (*f)(tcv_t*)) -> Getter { return [f](tcv_t* t) { return f(t); }; };
  // Built once on the first call. Getters already shaped int(tcv_t*) go in as they are; the float
  // wavelength is cut toward zero by the cast.
  static const std::map<std::string, Getter> kCalls = {
      {"tcv_get_identifier", tcv_get_identifier},
      {"tcv_get_connector", tcv_get_connector},
      {"tcv_get_extended_compliance_codes", tcv_get_extended_compliance_codes},
      {"tcv_get_wavelength", tcv_get_wavelength},
      {"tcv_get_wavelength_fraction", tcv_get_wavelength_fraction},
      {"tcv_get_nominal_bit_rate", tcv_get_nominal_bit_rate},
      {"tcv_get_wavelength_float",
       [](tcv_t* t) { return static_cast<int>(tcv_get_wavelength_float(t)); }},
      {"tcv_get_sm_length", tcv_get_sm_length},
      {"tcv_get_om1_length", tcv_get_om1_length},
      {"tcv_get_om2_length", tcv_get_om2_length},
      {"tcv_get_om3_length", tcv_get_om3_length},
      {"tcv_get_om4_copper_length", tcv_get_om4_copper_length},
      {"tcv_get_tx_fault", tcv_get_tx_fault},
      {"tcv_get_rx_los", tcv_get_rx_los},
      {"tcv_get_diagnostic_type", byte(tcv_get_diagnostic_type)},
      {"tcv_get_eth_compliance_codes", byte(tcv_get_eth_compliance_codes)},
      {"tcv_get_10g_compliance_codes", byte(tcv_get_10g_compliance_codes)},
      {"tcv_get_vendor_name", text(tcv_get_vendor_name)},
      {"tcv_get_vendor_sn", text(tcv_get_vendor_sn)},
      {"tcv_get_vendor_part_number", text(tcv_get_vendor_part_number)},
      {"sfft_transceiver_has_optical_connector", flag(sfft_transceiver_has_optical_connector)},
      {"sfft_transceiver_is_datacom", flag(sfft_transceiver_is_datacom)},
      {"sfft_tcv_is_optical", flag(sfft_tcv_is_optical)},
      {"tcv_get_temperature", word(tcv_get_temperature)},
      {"tcv_get_voltage", word(tcv_get_voltage)},
      {"tcv_get_rx_pwr", word(tcv_get_rx_pwr)},
      {"tcv_get_tx_pwr", word(tcv_get_tx_pwr)},
      {"tcv_get_tx_cur", word(tcv_get_tx_cur)},
      {"tcv_get_rx1_pwr", word(tcv_get_rx1_pwr)},
      {"tcv_get_rx2_pwr", word(tcv_get_rx2_pwr)},
      {"tcv_get_rx3_pwr", word(tcv_get_rx3_pwr)},
      {"tcv_get_rx4_pwr", word(tcv_get_rx4_pwr)},
      {"tcv_get_tx1_pwr", word(tcv_get_tx1_pwr)},
      {"tcv_get_tx2_pwr", word(tcv_get_tx2_pwr)},
      {"tcv_get_tx3_pwr", word(tcv_get_tx3_pwr)},
      {"tcv_get_tx4_pwr", word(tcv_get_tx4_pwr)},
      {"tcv_get_tx1_cur", word(tcv_get_tx1_cur)},
      {"tcv_get_tx2_cur", word(tcv_get_tx2_cur)},
      {"tcv_get_tx3_cur", word(tcv_get_tx3_cur)},
      {"tcv_get_tx4_cur", word(tcv_get_tx4_cur)},
      {"tcv_get_temp_low_alarm_threshold", word(tcv_get_temp_low_alarm_threshold)},
      {"tcv_get_temp_high_alarm_threshold", word(tcv_get_temp_high_alarm_threshold)},
      {"tcv_get_temp_low_warning_threshold", word(tcv_get_temp_low_warning_threshold)},
      {"tcv_get_temp_high_warning_threshold", word(tcv_get_temp_high_warning_threshold)},
      {"tcv_get_rx_power_low_alarm_threshold", word(tcv_get_rx_power_low_alarm_threshold)},
      {"tcv_get_rx_power_high_alarm_threshold", word(tcv_get_rx_power_high_alarm_threshold)},
      {"tcv_get_rx_power_low_warning_threshold", word(tcv_get_rx_power_low_warning_threshold)},
      {"tcv_get_rx_power_high_warning_threshold", word(tcv_get_rx_power_high_warning_threshold)},
      {"tcv_get_tx_power_low_alarm_threshold", word(tcv_get_tx_power_low_alarm_threshold)},
      {"tcv_get_tx_power_high_alarm_threshold", word(tcv_get_tx_power_high_alarm_threshold)},
      {"tcv_get_tx_power_low_warning_threshold", word(tcv_get_tx_power_low_warning_threshold)},
      {"tcv_get_tx_power_high_warning_threshold", word(tcv_get_tx_power_high_warning_threshold)},
      {"tcv_get_voltage_low_alarm_threshold", word(tcv_get_voltage_low_alarm_threshold)},
      {"tcv_get_voltage_high_alarm_threshold", word(tcv_get_voltage_high_alarm_threshold)},
      {"tcv_get_voltage_low_warning_threshold", word(tcv_get_voltage_low_warning_threshold)},
      {"tcv_get_voltage_high_warning_threshold", word(tcv_get_voltage_high_warning_threshold)},
      {"tcv_get_current_bias_low_alarm_threshold", word(tcv_get_current_bias_low_alarm_threshold)},
      {"tcv_get_current_bias_high_alarm_threshold",
       word(tcv_get_current_bias_high_alarm_threshold)},
      {"tcv_get_current_bias_low_warning_threshold",
       word(tcv_get_current_bias_low_warning_threshold)},
      {"tcv_get_current_bias_high_warning_threshold",
       word(tcv_get_current_bias_high_warning_threshold)},
  };
  // An unknown name throws instead of being skipped, so an operation list naming a getter absent
  // here fails the test.
  const auto call = kCalls.find(name);
  if (call == kCalls.end())
    throw std::logic_error("hal_calls.h cannot make the call " + name);
  return call->second(h);
}

/// Makes the operation's calls as the library would, deciding the calls that
/// depend on an answer from the answer just read.
inline void replay(tcv_t* h, const std::vector<hal_calls::Call>& operation, bool fourLane) {
  // Facts are filled in as answers arrive, so a call that depends on an answer must come after the
  // call giving it in the list.
  hal_calls::Facts facts;
  facts.four_lane = fourLane;
  for (const hal_calls::Call& call : operation) {
    // The same rule the library follows decides whether this call is made, given the facts
    // gathered so far.
    if (!hal_calls::made(call, facts))
      continue;
    const int answer = callByName(h, call.name);
    // Connector code 0 sets unspecified_connector, which later calls in the list are then judged
    // by.
    if (std::string(call.name) == "tcv_get_connector")
      facts.unspecified_connector = answer == 0;
    else if (std::string(call.name) == "tcv_get_diagnostic_type")
      facts.diagnostics = (answer & 0x0C) != 0;
  }
}

/// One status poll of an open module.
inline void quietPoll(tcv_t* h, bool fourLane) {
  // Replays the status list; the answers are discarded, so only the calls made on the bus remain.
  replay(h, hal_calls::kStatus, fourLane);
}

/// getTcvDigitalDiagnostics.
inline void diagnosticsPass(tcv_t* h, bool fourLane) {
  // Replays the diagnostics list; the fourLane flag is what decides which per-lane calls are made.
  replay(h, hal_calls::kDiagnostics, fourLane);
}

/// getTcvInfo.
inline void infoPass(tcv_t* h, bool fourLane) {
  // Replays the info list, which contains the connector and diagnostic-type calls whose answers
  // steer later ones.
  replay(h, hal_calls::kInfo, fourLane);
}

} // namespace tcvtest

#endif // HALTCV_TESTS_TCV_HAL_CALLS_H
