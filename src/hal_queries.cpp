// The per-port queries: live diagnostics and temperature, identification with
// thresholds, and the Ethernet configurations a module supports. Each reads
// the module afresh.
#include <cstring>
#include <iostream>

#include "hal_internal.h"
#include "hal_tcv_ll_impl.h"
#include "raw_units.h"

namespace {

using RawReader = int (*)(tcv_t*, uint16_t*);
using RawConversion = float (*)(uint16_t);

} // namespace

/* ---- module decodes shared with the poll ------------------------------------ */

int diagnostic_type(tcv_t* tcv) {
  // Returns 2 when bit 0x04 of the type byte is set, otherwise 1 when bit 0x08 is set, otherwise
  // 0; a failed read also gives 0. Bit 0x04 is tested first, so a type byte of 0x0C gives 2.
  // getTcvInfo skips every threshold read when this is 0.
  uint8_t type = 0;
  if (tcv_get_diagnostic_type(tcv, &type) != 0)
    return 0;
  if (type & 0x04)
    return 2;
  return (type & 0x08) ? 1 : 0;
}

Tcv_compliance_t getTcvComplianceCodes(tcv_t* tcv) {
  uint8_t eth = 0;
  // A failed read is reported only on standard error; the caller still gets codes, with every flag
  // of that byte false, while the other byte decodes normally.
  if (tcv_get_eth_compliance_codes(tcv, &eth) != 0) {
    std::cerr << "error eth compliance codes" << std::endl;
    // Reset so a failed read decodes as no flags, whatever the call left in eth.
    eth = 0;
  }
  uint8_t tengig = 0;
  if (tcv_get_10g_compliance_codes(tcv, &tengig) != 0) {
    std::cerr << "error 10g eth compliance codes" << std::endl;
    tengig = 0;
  }

  // Zero-filled first so any field of the record not assigned below, and its padding, reads as 0.
  Tcv_compliance_t codes;
  std::memset(&codes, 0, sizeof codes);
  // The 10G group lists the low nibble from bit 3 down, then the high nibble from bit 7 down.
  codes.compliance10g.ib1xSx = bit(tengig, 3);
  codes.compliance10g.ib1xLx = bit(tengig, 2);
  codes.compliance10g.ib1xCopperActive = bit(tengig, 1);
  codes.compliance10g.ib1xCopperPassive = bit(tengig, 0);
  // The high nibble maps bit 7 to ER down to bit 4 to SR, so tengig 0x10 sets only base10gSr.
  codes.compliance10g.base10gEr = bit(tengig, 7);
  codes.compliance10g.base10gLrm = bit(tengig, 6);
  codes.compliance10g.base10gLr = bit(tengig, 5);
  codes.compliance10g.base10gSr = bit(tengig, 4);
  // Unlike the 10G group, the Ethernet flags follow the bits in ascending order: eth 0x08 sets
  // only base1000T.
  codes.complianceEth.base1000Sx = bit(eth, 0);
  codes.complianceEth.base1000Lx = bit(eth, 1);
  codes.complianceEth.base1000Cx = bit(eth, 2);
  codes.complianceEth.base1000T = bit(eth, 3);
  codes.complianceEth.base100Lx = bit(eth, 4);
  codes.complianceEth.base100Fx = bit(eth, 5);
  codes.complianceEth.baseBx10 = bit(eth, 6);
  codes.complianceEth.basePx = bit(eth, 7);
  return codes;
}

/* ---- diagnostics and temperature ------------------------------------------- */

Transceiver_diagnostics_t HalTcvLLImpl::getTcvDigitalDiagnostics(limid_t const& limid) const {
  // Zero-filled so each early return hands back zeros with valid false.
  Transceiver_diagnostics_t diag;
  std::memset(&diag, 0, sizeof diag);
  TransceiverPort* port = getTransceiverPort(limid);
  if (port == nullptr) {
    std::cerr << "getTcvDigitalDiagnostics" << kInvalidLimid << std::endl;
    return diag;
  }
  tcv_t* tcv = port->tcv_;
  if (tcv == nullptr) {
    std::cerr << "could not read transceiver digital diagnostics" << std::endl;
    return diag;
  }

  // One variable serves every read in this method; each successful read overwrites it before its
  // conversion.
  uint16_t raw = 0;
  if (tcv_get_temperature(tcv, &raw) == 0) {
    diag.temperature = temperature_from_raw(raw);
  } else {
    std::cerr << "tcv_get_temperature" << std::endl;
    // Temperature and voltage failures store 0 but do not feed all_read, so they leave diag.valid
    // untouched.
    diag.temperature = 0.0f;
  }
  if (tcv_get_voltage(tcv, &raw) == 0) {
    diag.voltage = voltage_from_raw(raw);
  } else {
    std::cerr << "tcv_get_voltage" << std::endl;
    diag.voltage = 0.0f;
  }

  // One table row per read: the reader, the name printed on failure, where the value goes, how it
  // is converted, and what is stored when the read fails (kNoPowerDbm for power, 0 for bias
  // current).
  struct LaneRead {
    RawReader read;
    const char* name;
    float* field;
    RawConversion convert;
    float on_failure;
  };
  const LaneRead four_lanes[] = {
      {tcv_get_rx1_pwr, "tcv_get_rx1_pwr", &diag.rxPower[0], power_from_raw, kNoPowerDbm},
      {tcv_get_rx2_pwr, "tcv_get_rx2_pwr", &diag.rxPower[1], power_from_raw, kNoPowerDbm},
      {tcv_get_rx3_pwr, "tcv_get_rx3_pwr", &diag.rxPower[2], power_from_raw, kNoPowerDbm},
      {tcv_get_rx4_pwr, "tcv_get_rx4_pwr", &diag.rxPower[3], power_from_raw, kNoPowerDbm},
      {tcv_get_tx1_pwr, "tcv_get_tx1_pwr", &diag.txPower[0], power_from_raw, kNoPowerDbm},
      {tcv_get_tx2_pwr, "tcv_get_tx2_pwr", &diag.txPower[1], power_from_raw, kNoPowerDbm},
      {tcv_get_tx3_pwr, "tcv_get_tx3_pwr", &diag.txPower[2], power_from_raw, kNoPowerDbm},
      {tcv_get_tx4_pwr, "tcv_get_tx4_pwr", &diag.txPower[3], power_from_raw, kNoPowerDbm},
      {tcv_get_tx1_cur, "tcv_get_tx1_cur", &diag.biasCurrent[0], bias_from_raw, 0.0f},
      {tcv_get_tx2_cur, "tcv_get_tx2_cur", &diag.biasCurrent[1], bias_from_raw, 0.0f},
      {tcv_get_tx3_cur, "tcv_get_tx3_cur", &diag.biasCurrent[2], bias_from_raw, 0.0f},
      {tcv_get_tx4_cur, "tcv_get_tx4_cur", &diag.biasCurrent[3], bias_from_raw, 0.0f},
  };
  const LaneRead single_lane[] = {
      {tcv_get_rx_pwr, "tcv_get_rx_pwr", &diag.rxPower[0], power_from_raw, kNoPowerDbm},
      {tcv_get_tx_pwr, "tcv_get_tx_pwr", &diag.txPower[0], power_from_raw, kNoPowerDbm},
      {tcv_get_tx_cur, "tcv_get_tx_cur", &diag.biasCurrent[0], bias_from_raw, 0.0f},
  };

  // Four-lane modules fill indices 0 to 3 of each array; other modules fill only index 0, and the
  // other lanes stay 0 from the memset. The check uses the port's own limid.
  const bool four_lane = is_40g_or_100g(port->limid_);
  const LaneRead* reads = four_lane ? four_lanes : single_lane;
  const size_t count = four_lane ? std::size(four_lanes) : std::size(single_lane);
  // Starts true and falls on the first failed lane read; later reads still run, so a single
  // failure leaves every other lane filled but valid false.
  bool all_read = true;
  for (size_t i = 0; i < count; ++i) {
    if (reads[i].read(tcv, &raw) == 0) {
      *reads[i].field = reads[i].convert(raw);
    } else {
      std::cerr << reads[i].name << std::endl;
      *reads[i].field = reads[i].on_failure;
      all_read = false;
    }
  }
  diag.valid = all_read;
  return diag;
}

Transceiver_temperature_t HalTcvLLImpl::GetTcvTemperature(limid_t const& limid) const {
  // Zero-filled, so valid stays false unless the temperature read succeeds.
  Transceiver_temperature_t result;
  std::memset(&result, 0, sizeof result);
  TransceiverPort* port = getTransceiverPort(limid);
  if (port == nullptr) {
    std::cerr << "GetTcvTemperature" << kInvalidLimid << std::endl;
    return result;
  }
  if (port->tcv_ == nullptr) {
    std::cerr << "could not read transceiver digital diagnostics" << std::endl;
    return result;
  }
  uint16_t raw = 0;
  if (tcv_get_temperature(port->tcv_, &raw) != 0) {
    std::cerr << "tcv_get_temperature" << std::endl;
    return result;
  }
  result.temperature = temperature_from_raw(raw);
  result.valid = true;
  return result;
}

/* ---- identification --------------------------------------------------------- */

Transceiver_info_t HalTcvLLImpl::getTcvInfo(limid_t const& limid) const {
  Transceiver_info_t info;
  std::memset(&info, 0, sizeof info);
  TransceiverPort* port = getTransceiverPort(limid);
  if (port == nullptr) {
    std::cerr << "getTcvInfo" << kInvalidLimid << std::endl;
    return info;
  }
  tcv_t* tcv = port->tcv_;
  // No handle: the zeroed record goes back with no message and valid false.
  if (tcv == nullptr)
    return info;

  info.identifier = tcv_get_identifier(tcv);
  info.connector = tcv_get_connector(tcv);
  const Tcv_compliance_t codes = getTcvComplianceCodes(tcv);
  info.compliance10g = codes.compliance10g;
  info.complianceEth = codes.complianceEth;
  info.extendedCompliance = tcv_get_extended_compliance_codes(tcv);

  // Fed by both the text reads and the threshold reads.
  bool all_read = true;
  struct TextRead {
    int (*read)(tcv_t*, char*);
    char* field;
    const char* message;
  };
  const TextRead texts[] = {
      {tcv_get_vendor_name, info.vendorName, "error vendorName"},
      {tcv_get_vendor_sn, info.vendorSN, "error vendorSN"},
      {tcv_get_vendor_part_number, info.vendorPN, "error vendorPN"},
  };
  // Each field takes 17 bytes: a failed read zeroes all of them, and the terminator at index 16 is
  // written after every read, so a 16-character vendor name still ends there.
  for (const TextRead& text : texts) {
    if (text.read(tcv, text.field) != 0) {
      std::cerr << text.message << std::endl;
      all_read = false;
      std::memset(text.field, 0, 17);
    }
    text.field[16] = '\0';
  }

  // Tested on the limid argument; 40G and 100G modules fill only the float wavelength and report a
  // bit rate of 0, while others fill the integer wavelength, its fraction and the bit rate.
  if (is_40g_or_100g(limid)) {
    info.wavelengthFloat = tcv_get_wavelength_float(tcv);
    info.nominalBitRate = 0;
  } else {
    info.wavelength = tcv_get_wavelength(tcv);
    info.wavelengthFraction = tcv_get_wavelength_fraction(tcv);
    info.nominalBitRate = tcv_get_nominal_bit_rate(tcv);
  }
  info.lengthSm = tcv_get_sm_length(tcv);
  info.lengthOm1 = tcv_get_om1_length(tcv);
  info.lengthOm2 = tcv_get_om2_length(tcv);
  info.lengthOm3 = tcv_get_om3_length(tcv);
  info.lengthOm4Copper = tcv_get_om4_copper_length(tcv);
  info.diagnosticType = diagnostic_type(tcv);
  info.datacom = sfft_transceiver_is_datacom(tcv);
  // 2 when the module is optical, otherwise 1.
  info.mediaType = sfft_tcv_is_optical(tcv) ? 2 : 1;
  // Set here so the early return below reports only the identification reads; the threshold loop
  // recomputes it from the same all_read.
  info.valid = all_read;
  // Diagnostic type 0 leaves every threshold at 0 from the memset.
  if (info.diagnosticType == 0)
    return info; // no usable diagnostics: the thresholds are not read

  struct ThresholdRead {
    RawReader read;
    float* field;
    RawConversion convert;
    const char* message;
    float on_failure;
  };
  // Four thresholds each for temperature, receive power, transmit power, voltage and bias current,
  // 20 reads in all; a failed one stores its row's on_failure value.
  const ThresholdRead thresholds[] = {
      {tcv_get_temp_low_alarm_threshold, &info.temperature.lowAlarm, temperature_from_raw,
       "error tcv_get_temp_low_alarm_threshold", 0.0f},
      {tcv_get_temp_high_alarm_threshold, &info.temperature.highAlarm, temperature_from_raw,
       "error tcv_get_temp_high_alarm_threshold", 0.0f},
      {tcv_get_temp_low_warning_threshold, &info.temperature.lowWarning, temperature_from_raw,
       "error tcv_get_temp_low_warning_threshold", 0.0f},
      {tcv_get_temp_high_warning_threshold, &info.temperature.highWarning, temperature_from_raw,
       "error tcv_get_temp_high_warning_threshold", 0.0f},
      {tcv_get_rx_power_low_alarm_threshold, &info.rxPower.lowAlarm, power_from_raw,
       "error tcv_get_rx_power_low_alarm_threshold", kNoPowerDbm},
      {tcv_get_rx_power_high_alarm_threshold, &info.rxPower.highAlarm, power_from_raw,
       "error tcv_get_rx_power_high_alarm_threshold", kNoPowerDbm},
      {tcv_get_rx_power_low_warning_threshold, &info.rxPower.lowWarning, power_from_raw,
       "error tcv_get_rx_power_low_warning_threshold", kNoPowerDbm},
      {tcv_get_rx_power_high_warning_threshold, &info.rxPower.highWarning, power_from_raw,
       "error tcv_get_rx_power_high_warning_threshold", kNoPowerDbm},
      {tcv_get_tx_power_low_alarm_threshold, &info.txPower.lowAlarm, power_from_raw,
       "error tcv_get_tx_power_low_alarm_threshold", kNoPowerDbm},
      {tcv_get_tx_power_high_alarm_threshold, &info.txPower.highAlarm, power_from_raw,
       "error tcv_get_tx_power_high_alarm_threshold", kNoPowerDbm},
      {tcv_get_tx_power_low_warning_threshold, &info.txPower.lowWarning, power_from_raw,
       "error tcv_get_tx_power_low_warning_threshold", kNoPowerDbm},
      {tcv_get_tx_power_high_warning_threshold, &info.txPower.highWarning, power_from_raw,
       "error tcv_get_tx_power_high_warning_threshold", kNoPowerDbm},
      {tcv_get_voltage_low_alarm_threshold, &info.voltage.lowAlarm, voltage_from_raw,
       "error tcv_get_voltage_low_alarm_threshold", 0.0f},
      {tcv_get_voltage_high_alarm_threshold, &info.voltage.highAlarm, voltage_from_raw,
       "error tcv_get_voltage_high_alarm_threshold", 0.0f},
      {tcv_get_voltage_low_warning_threshold, &info.voltage.lowWarning, voltage_from_raw,
       "error tcv_get_voltage_low_warning_threshold", 0.0f},
      {tcv_get_voltage_high_warning_threshold, &info.voltage.highWarning, voltage_from_raw,
       "error tcv_get_voltage_high_warning_threshold", 0.0f},
      {tcv_get_current_bias_low_alarm_threshold, &info.biasCurrent.lowAlarm, bias_from_raw,
       "error tcv_get_current_bias_low_alarm_threshold", 0.0f},
      {tcv_get_current_bias_high_alarm_threshold, &info.biasCurrent.highAlarm, bias_from_raw,
       "error tcv_get_current_bias_high_alarm_threshold", 0.0f},
      {tcv_get_current_bias_low_warning_threshold, &info.biasCurrent.lowWarning, bias_from_raw,
       "error tcv_get_current_bias_low_warning_threshold", 0.0f},
      {tcv_get_current_bias_high_warning_threshold, &info.biasCurrent.highWarning, bias_from_raw,
       "error tcv_get_current_bias_high_warning_threshold", 0.0f},
  };
  uint16_t raw = 0; // one variable serves every threshold read
  // A failed threshold does not stop the loop; it only clears all_read, so valid is false if any
  // of the text or threshold reads failed.
  for (const ThresholdRead& threshold : thresholds) {
    if (threshold.read(tcv, &raw) == 0) {
      *threshold.field = threshold.convert(raw);
    } else {
      std::cerr << threshold.message << std::endl;
      all_read = false;
      *threshold.field = threshold.on_failure;
    }
  }
  info.valid = all_read;
  return info;
}

/* ---- Ethernet configurations -------------------------------------------------- */

Eth_available_cfg_t HalTcvLLImpl::getTcvEthAvailableCfg(limid_t const& limid) {
  // Zero-filled so every position no rule below sets stays false.
  Eth_available_cfg_t cfg;
  std::memset(&cfg, 0, sizeof cfg);
  TransceiverPort* port = getTransceiverPort(limid);
  if (port == nullptr) {
    std::cerr << "getTcvEthAvailableCfg" << kInvalidLimid << std::endl;
    return cfg;
  }
  if (port->tcv_ == nullptr) {
    std::cerr << "getTcvEthAvailableCfg"
              << "could not read transceiver port available configuration" << std::endl;
    return cfg;
  }

  // Positions come from the compliance flags alone; a module whose compliance reads both fail
  // still gets positions 11, 12 and 13, which are set for every port with a handle.
  const Tcv_compliance_t codes = getTcvComplianceCodes(port->tcv_);
  const Eth_compliance_t& eth = codes.complianceEth;
  const Eth_10g_compliance_t& tengig = codes.compliance10g;
  // Marks each given index true; the groups are unioned, so an index named by two groups is simply
  // set again.
  const auto set = [&cfg](std::initializer_list<int> positions) {
    for (int position : positions)
      cfg.available[position] = true;
  };
  // Worked example: a 1000BASE-T module alone ends with 4, 11, 12, 13, 14, 15, 21, 27, 28 and 29
  // set, ten positions.
  if (eth.base1000T)
    set({4, 14, 15, 21, 27, 28, 29});
  // A module with both 1000BASE-T and a 1000BASE-SX, LX or CX flag gets the union of both groups,
  // eleven positions with 11 to 13.
  if (eth.base1000Sx || eth.base1000Lx || eth.base1000Cx)
    set({4, 15, 20, 21, 27, 28, 29});
  // Any 10G flag adds 6, 15 and 20; 15 and 20 may already be set by a 1G group.
  if (tengig.base10gEr || tengig.base10gLrm || tengig.base10gLr || tengig.base10gSr)
    set({6, 15, 20});
  set({11, 12, 13});
  return cfg;
}
