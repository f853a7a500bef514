/*
 * Builds the parts of a module's page image that all three interfaces share: live monitor values,
 * thresholds, cable lengths and vendor identity. Each number is read from a profile section within
 * a range, and bad input is reported through the section's fail() with the offending key.
 * readLiveValues and readThresholds return engineering units, and encodeDom then writes them as
 * 16-bit raw fields through the calibration, so reading comes before encoding.
 */
#include "profile_builder.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace haltcv::sim {

namespace {

// What a profile may give for each monitor, live value or threshold: the
// encoder saturates at the limits of the raw field, so these only keep out
// what no module could measure (and NaN). Powers may be -inf: no light.
struct Range {
  double low, high;
};
// Indexed by the Monitor value, so the rows must follow that order: temperature, supply voltage,
// TX bias, TX power, RX power; kKeys in readThresholds uses the same order.
constexpr std::array<Range, kMonitorCount> kMonitorRange = {{
    {-273.15, 1000.0},  // temperature, degC
    {0.0, 100.0},       // supply voltage, V
    {0.0, 10000.0},     // TX bias, mA
    {-kInfinity, 60.0}, // TX power, dBm
    {-kInfinity, 60.0}, // RX power, dBm
}};

// An absent key gives `fallback`; a present one must lie within the monitor's range.
double monitorValue(Section& section, const char* key, Monitor monitor, double fallback) {
  const Range range = kMonitorRange[static_cast<std::size_t>(monitor)];
  return section.number(key, fallback, range.low, range.high);
}

// Lengths past what a byte holds are clamped, as modules do; beyond this
// a length is a mistake.
constexpr double kMaxLengthM = 1.0e6;

} // namespace

LiveValues readLiveValues(Section& monitors, std::size_t lanes, ModuleDefinition& definition) {
  LiveValues values;
  values.temperature_c =
      monitorValue(monitors, "temperature_c", Monitor::Temperature, values.temperature_c);
  values.vcc_v = monitorValue(monitors, "vcc_v", Monitor::Vcc, values.vcc_v);
  // Declared outside the lane loop on purpose: a listed lane that omits a monitor keeps the
  // previous lane's value, and unlisted lanes copy the last listed lane whole. For example, with
  // one listed lane and four lanes, lanes 1 to 3 repeat lane 0.
  LiveValues::Lane lane_values;
  LaneConditions conditions;
  std::vector<Section> listed = monitors.list("lanes");
  // Listing fewer lanes than the module has is allowed; listing more is a fault.
  if (listed.size() > lanes)
    monitors.fail("lanes", std::to_string(listed.size()) + " lanes listed, module has " +
                               std::to_string(lanes));
  // Cleared so that definition.lanes ends with exactly one entry per lane, in step with
  // values.lanes.
  definition.lanes.clear();
  for (std::size_t lane = 0; lane < lanes; ++lane) {
    if (lane < listed.size()) {
      Section& entry = listed[lane];
      lane_values.tx_bias_ma =
          monitorValue(entry, "tx_bias_ma", Monitor::TxBias, lane_values.tx_bias_ma);
      lane_values.tx_power_dbm =
          monitorValue(entry, "tx_power_dbm", Monitor::TxPower, lane_values.tx_power_dbm);
      lane_values.rx_power_dbm =
          monitorValue(entry, "rx_power_dbm", Monitor::RxPower, lane_values.rx_power_dbm);
      // The flags default to false instead of to the previous lane, so only unlisted lanes inherit
      // conditions.
      conditions.tx_fault = entry.flag("tx_fault", false);
      conditions.rx_los = entry.flag("rx_los", false);
      conditions.tx_los = entry.flag("tx_los", false);
      entry.finish();
    }
    values.lanes.push_back(lane_values);
    definition.lanes.push_back(conditions);
  }
  return values;
}

ThresholdTable readThresholds(Section& thresholds) {
  static const char* const kKeys[kMonitorCount] = {"temperature_c", "vcc_v", "tx_bias_ma",
                                                   "tx_power_dbm", "rx_power_dbm"};
  static const char* const kLevels[4] = {"high_alarm", "low_alarm", "high_warning", "low_warning"};
  ThresholdTable table{};
  for (std::size_t m = 0; m < kMonitorCount; ++m) {
    Section block = thresholds.child(kKeys[m]);
    if (!thresholds.has(kKeys[m]))
      thresholds.fail(kKeys[m], "missing (a module with diagnostics needs all 20 thresholds)");
    const Range range = kMonitorRange[m];
    for (std::size_t level = 0; level < 4; ++level)
      table[m][level] = block.number(kLevels[level], range.low, range.high);
    block.finish();
  }
  return table;
}

void encodeDom(ModuleImage& image, const DomFields& fields, const LiveValues& values,
               const ThresholdTable& thresholds, const Calibration& calibration) {
  for (std::size_t m = 0; m < kMonitorCount; ++m)
    for (unsigned level = 0; level < 4; ++level)
      put16(image, fields.thresholds[m],
            encodeMonitor(static_cast<Monitor>(m), thresholds[m][level], calibration), 2 * level);
  // Temperature and supply voltage are module-wide, so each has a single field and is not repeated
  // per lane.
  put16(image, fields.value[static_cast<int>(Monitor::Temperature)],
        encodeMonitor(Monitor::Temperature, values.temperature_c, calibration));
  put16(image, fields.value[static_cast<int>(Monitor::Vcc)],
        encodeMonitor(Monitor::Vcc, values.vcc_v, calibration));
  // Only bias and the two optical powers are written per lane, once for each lane in values.
  for (std::size_t lane = 0; lane < values.lanes.size(); ++lane) {
    const LiveValues::Lane& v = values.lanes[lane];
    put16(image, fields.value[static_cast<int>(Monitor::TxBias)].lane(lane, 2),
          encodeMonitor(Monitor::TxBias, v.tx_bias_ma, calibration));
    put16(image, fields.value[static_cast<int>(Monitor::TxPower)].lane(lane, 2),
          encodeMonitor(Monitor::TxPower, v.tx_power_dbm, calibration));
    put16(image, fields.value[static_cast<int>(Monitor::RxPower)].lane(lane, 2),
          encodeMonitor(Monitor::RxPower, v.rx_power_dbm, calibration));
  }
}

Lengths readLengths(Section& section) {
  Lengths lengths;
  lengths.smf_m = section.number("smf_m", 0, 0, kMaxLengthM);
  lengths.om1_m = section.number("om1_m", 0, 0, kMaxLengthM);
  lengths.om2_m = section.number("om2_m", 0, 0, kMaxLengthM);
  lengths.om3_m = section.number("om3_m", 0, 0, kMaxLengthM);
  lengths.om4_m = section.number("om4_m", 0, 0, kMaxLengthM);
  lengths.om5_m = section.number("om5_m", 0, 0, kMaxLengthM);
  lengths.copper_m = section.number("copper_m", 0, 0, kMaxLengthM);
  return lengths;
}

uint8_t lengthByte(double meters, double unit_m) {
  // Worked example: 1500 m at a 10 m unit gives 150; 3000 m would give 300, which clamps to 255;
  // 14 m rounds to 1.
  return static_cast<uint8_t>(std::clamp(std::round(meters / unit_m), 0.0, 255.0));
}

void putVendor(ModuleImage& image, Section& identity, const VendorFields& fields) {
  const std::pair<const char*, const Field*> texts[] = {{"vendor_name", &fields.name},
                                                        {"vendor_pn", &fields.pn},
                                                        {"vendor_rev", &fields.rev},
                                                        {"vendor_sn", &fields.sn},
                                                        {"date_code", &fields.date}};
  for (const auto& [key, field] : texts) {
    const std::string text = identity.text(key, "");
    // A text that is too long is rejected, never cut short.
    if (text.size() > field->length)
      identity.fail(key, "'" + text + "' is longer than " + std::to_string(field->length) +
                             " characters");
    putText(image, *field, text);
  }
  // An absent OUI becomes zeros, as many as the field is long.
  putBytes(image, fields.oui, byteList(identity, "vendor_oui", fields.oui.length));
}

std::vector<uint8_t> byteList(Section& section, const std::string& key, std::size_t count) {
  // When the key is absent, the result is `count` zeros.
  if (!section.has(key)) {
    section.integers(key, 0, 255); // marks the key read
    return std::vector<uint8_t>(count, 0);
  }
  std::vector<long> values = section.integers(key, 0, 255);
  // The list length must equal `count` exactly.
  if (values.size() != count)
    section.fail(key, "expected " + std::to_string(count) + " bytes, got " +
                          std::to_string(values.size()));
  // Each value was already bounded to 0-255, so it fits in a byte.
  return {values.begin(), values.end()};
}

} // namespace haltcv::sim
