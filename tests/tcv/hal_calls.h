// The getter sequences the HAL makes, one function per HAL operation.
#ifndef HALTCV_TESTS_TCV_HAL_CALLS_H
#define HALTCV_TESTS_TCV_HAL_CALLS_H

#include "exports.h"

namespace tcvtest {

/// One status poll of an open module.
inline void quietPoll(tcv_t* h, bool fourLane) {
  uint8_t type = 0;
  tcv_get_diagnostic_type(h, &type);
  if (fourLane) {
    tcv_get_tx_fault(h);
    tcv_get_rx_los(h);
  } else if (tcv_get_connector(h) == 0) {
    sfft_transceiver_has_optical_connector(h);
  }
}

/// getTcvDigitalDiagnostics.
inline void diagnosticsPass(tcv_t* h, bool fourLane) {
  uint16_t raw = 0;
  tcv_get_temperature(h, &raw);
  tcv_get_voltage(h, &raw);
  if (fourLane) {
    for (auto getter : {tcv_get_rx1_pwr, tcv_get_rx2_pwr, tcv_get_rx3_pwr, tcv_get_rx4_pwr,
                        tcv_get_tx1_pwr, tcv_get_tx2_pwr, tcv_get_tx3_pwr, tcv_get_tx4_pwr,
                        tcv_get_tx1_cur, tcv_get_tx2_cur, tcv_get_tx3_cur, tcv_get_tx4_cur})
      getter(h, &raw);
  } else {
    tcv_get_rx_pwr(h, &raw);
    tcv_get_tx_pwr(h, &raw);
    tcv_get_tx_cur(h, &raw);
  }
}

/// getTcvInfo.
inline void infoPass(tcv_t* h, bool fourLane) {
  uint8_t byte = 0;
  char text[17];
  uint16_t raw = 0;
  tcv_get_identifier(h);
  tcv_get_connector(h);
  tcv_get_eth_compliance_codes(h, &byte);
  tcv_get_10g_compliance_codes(h, &byte);
  tcv_get_extended_compliance_codes(h);
  tcv_get_vendor_name(h, text);
  tcv_get_vendor_sn(h, text);
  tcv_get_vendor_part_number(h, text);
  if (fourLane)
    tcv_get_wavelength_float(h);
  else
    tcv_get_wavelength(h);
  tcv_get_wavelength_fraction(h);
  tcv_get_nominal_bit_rate(h);
  tcv_get_sm_length(h);
  tcv_get_om1_length(h);
  tcv_get_om2_length(h);
  tcv_get_om3_length(h);
  tcv_get_om4_copper_length(h);
  tcv_get_diagnostic_type(h, &byte);
  sfft_transceiver_is_datacom(h);
  sfft_tcv_is_optical(h);
  if ((byte & 0x0C) == 0)
    return;
  for (auto getter :
       {tcv_get_temp_low_alarm_threshold,           tcv_get_temp_high_alarm_threshold,
        tcv_get_temp_low_warning_threshold,         tcv_get_temp_high_warning_threshold,
        tcv_get_rx_power_low_alarm_threshold,       tcv_get_rx_power_high_alarm_threshold,
        tcv_get_rx_power_low_warning_threshold,     tcv_get_rx_power_high_warning_threshold,
        tcv_get_tx_power_low_alarm_threshold,       tcv_get_tx_power_high_alarm_threshold,
        tcv_get_tx_power_low_warning_threshold,     tcv_get_tx_power_high_warning_threshold,
        tcv_get_voltage_low_alarm_threshold,        tcv_get_voltage_high_alarm_threshold,
        tcv_get_voltage_low_warning_threshold,      tcv_get_voltage_high_warning_threshold,
        tcv_get_current_bias_low_alarm_threshold,   tcv_get_current_bias_high_alarm_threshold,
        tcv_get_current_bias_low_warning_threshold, tcv_get_current_bias_high_warning_threshold})
    getter(h, &raw);
}

} // namespace tcvtest

#endif // HALTCV_TESTS_TCV_HAL_CALLS_H
