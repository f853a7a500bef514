/*
 * Turns a Snapshot into JSON shaped like OpenConfig's models and maps SFF-8024 codes to the
 * model's names. openconfigJson builds one component per port in snapshot order. component
 * assembles the component state, the transceiver state from the port's identity, the physical
 * channels from the monitor samples, and two threshold entries from the port's threshold table.
 * Readings and thresholds go through twoDigits, and powers through dbm, which drops non-positive
 * milliwatts. put and the optional checks leave out any key whose value is missing rather than
 * writing null, and ordered_json keeps keys in the order the code inserts them.
 */
#include "export/openconfig_json.h"

#include <cmath>

#include <fmt/format.h>

namespace haltcv::tool {
namespace {

using ojson = nlohmann::ordered_json;

// One row of the code-to-name tables below; several codes may share a name, as both tables show.
struct Named {
  uint8_t code;
  const char* name;
};

// SFF-8024 identifiers whose form factor OpenConfig names. One code stands
// for SFP, SFP+ and SFP28 alike: it is SFP here.
constexpr Named kFormFactors[] = {
    {0x02, "NON_PLUGGABLE"}, {0x03, "SFP"},  {0x06, "XFP"},       {0x0A, "X2"},
    {0x0B, "SFP"},           {0x0C, "QSFP"}, {0x0D, "QSFP_PLUS"}, {0x11, "QSFP28"},
    {0x18, "QSFP56_DD"},     {0x19, "OSFP"}, {0x1A, "SFP_DD"},    {0x1B, "DSFP"},
    {0x1E, "QSFP_PLUS"},
};

// SFF-8024 connectors that OpenConfig names.
constexpr Named kConnectors[] = {
    {0x01, "SC_CONNECTOR"},
    {0x07, "LC_CONNECTOR"},
    {0x0C, "MPO_CONNECTOR"},
    {0x0D, "MPO_CONNECTOR"},
};

// Scans the fixed table linearly and returns the first matching row; nullptr when no row has the
// code, which the public wrappers turn into OTHER or none.
template <std::size_t N> const char* find(const Named (&table)[N], uint8_t code) {
  for (const Named& row : table)
    if (row.code == code)
      return row.name;
  return nullptr;
}

/// OpenConfig's decimal64 with two fraction digits.
double twoDigits(double value) {
  // Rounds half away from zero at the second fraction digit: 36.456 becomes 3645.6, rounds to
  // 3646, and gives 36.46.
  return std::round(value * 100) / 100;
}

// Converts milliwatts to dBm at two digits. Zero or negative power has no logarithm and yields
// none, which callers read as leaving the key out. 0.5 mW gives 10 × log10(0.5) = -3.0103, so
// -3.01; 1 mW gives 0.
std::optional<double> dbm(double mw) {
  return mw > 0 ? std::optional<double>(twoDigits(10 * std::log10(mw))) : std::nullopt;
}

/// YYMMDD as the yang date-and-time of that day; none when it is not a date.
std::optional<std::string> dateAndTime(const std::string& code) {
  // Only six ASCII digits pass, so "19072" or "1907a3" yield none before stoi ever sees them.
  if (code.size() != 6)
    return std::nullopt;
  for (const char c : code)
    if (c < '0' || c > '9')
      return std::nullopt;
  const int month = std::stoi(code.substr(2, 2));
  const int day = std::stoi(code.substr(4, 2));
  // Month 1-12 and day 1-31 are the whole check, and the year digits pass as they are: 190723
  // becomes 2019-07-23T00:00:00Z, while 191323 yields none.
  if (month < 1 || month > 12 || day < 1 || day > 31)
    return std::nullopt;
  // Date codes came with these interfaces, all after 2000.
  return fmt::format("20{}-{}-{}T00:00:00Z", code.substr(0, 2), code.substr(2, 2),
                     code.substr(4, 2));
}

// Writes the key only when there is a value, so a missing text leaves the key out instead of
// adding null.
void put(ojson& object, const char* key, const std::optional<std::string>& value) {
  if (value)
    object[key] = *value;
}

// Returns the first sample of that monitor on that lane, or none when there is no such sample or
// it holds no value (m.value is itself optional).
std::optional<double> reading(const PortSnapshot& port, tcv_monitor_t monitor, unsigned lane) {
  for (const MonitorSample& m : port.sample.monitors)
    if (m.monitor == monitor && m.lane == lane)
      return m.value;
  return std::nullopt;
}

ojson channels(const PortSnapshot& port) {
  // The channel count is the highest lane any sample carries, so a lane between 1 and that maximum
  // with no readings still gets an entry holding just its index. A port whose samples all carry
  // lane 0, or that has none, gets an empty list.
  unsigned lanes = 0;
  for (const MonitorSample& m : port.sample.monitors)
    lanes = std::max(lanes, m.lane);
  ojson list = ojson::array();
  for (unsigned lane = 1; lane <= lanes; ++lane) {
    ojson state = {{"index", lane}};
    // A power reading of zero or less has no dBm, so its key is left out, as the field reference
    // states.
    if (const auto rx = reading(port, TCV_MONITOR_RX_POWER, lane); rx && dbm(*rx))
      state["input-power"] = {{"instant", *dbm(*rx)}};
    if (const auto tx = reading(port, TCV_MONITOR_TX_POWER, lane); tx && dbm(*tx))
      state["output-power"] = {{"instant", *dbm(*tx)}};
    if (const auto bias = reading(port, TCV_MONITOR_TX_BIAS, lane))
      state["laser-bias-current"] = {{"instant", twoDigits(*bias)}};
    // The index appears both as the list entry's key and inside its state.
    list.push_back({{"index", lane}, {"state", std::move(state)}});
  }
  return list;
}

/// One severity's thresholds: upper and lower of each monitor, as the model
/// names them; powers in dBm, bias in mA.
ojson thresholdsOf(const PortSnapshot& port, const char* severity, tcv_threshold_t upper,
                   tcv_threshold_t lower) {
  struct Field {
    tcv_monitor_t monitor;
    const char* name;
  };
  // Each monitor with the prefix of its threshold keys; -upper and -lower are appended per bound.
  static constexpr Field kFields[] = {
      {TCV_MONITOR_TEMPERATURE, "module-temperature"}, {TCV_MONITOR_VCC, "supply-voltage"},
      {TCV_MONITOR_RX_POWER, "input-power"},           {TCV_MONITOR_TX_POWER, "output-power"},
      {TCV_MONITOR_TX_BIAS, "laser-bias-current"},
  };
  // Severity appears both inside the state and beside it, as the list entry's key.
  ojson state = {{"severity", severity}};
  for (const Field& field : kFields) {
    const bool power =
        field.monitor == TCV_MONITOR_RX_POWER || field.monitor == TCV_MONITOR_TX_POWER;
    // For each monitor the upper bound is written before the lower, and ordered_json keeps that
    // order.
    for (const auto& [which, suffix] : {std::pair{upper, "-upper"}, std::pair{lower, "-lower"}}) {
      // The table is indexed by monitor, then by tcv_threshold_t; an absent bound leaves its key
      // out.
      const std::optional<double>& limit = port.thresholds[field.monitor][which];
      if (!limit)
        continue;
      // Power bounds become dBm, so a bound of 0 mW or less is dropped too; other monitors keep
      // their unit, rounded. A 2.0 mW upper bound gives input-power-upper 3.01.
      const std::optional<double> value = power ? dbm(*limit) : std::optional(twoDigits(*limit));
      if (value)
        state[std::string(field.name) + suffix] = *value;
    }
  }
  return {{"severity", severity}, {"state", std::move(state)}};
}

ojson component(const PortSnapshot& port) {
  const PortSample& s = port.sample;
  // Only the exact text "present" counts; any other presence text, the empty one included, makes
  // empty true.
  const bool present = s.presence == "present";
  ojson state = {{"name", s.interface}, {"type", "TRANSCEIVER"}, {"empty", !present}};
  put(state, "firmware-version", port.identity.firmware_version);
  if (const auto t = reading(port, TCV_MONITOR_TEMPERATURE, TCV_MODULE_LANE))
    state["temperature"] = {{"instant", twoDigits(*t)}};

  ojson transceiver_state = ojson::object();
  // present is written only when the presence is known one way or the other; for any other text
  // the key is left out.
  if (s.presence == "present" || s.presence == "absent")
    transceiver_state["present"] = present ? "PRESENT" : "NOT_PRESENT";
  const ModuleIdentity& id = port.identity;
  // A form factor is always written when the identifier was read, OTHER for codes the table lacks,
  // whereas a connector without a name is left out.
  if (id.identifier)
    transceiver_state["form-factor"] = openconfigFormFactor(*id.identifier);
  if (id.connector)
    if (const auto connector = openconfigConnector(*id.connector))
      transceiver_state["connector-type"] = *connector;
  put(transceiver_state, "vendor", id.vendor);
  put(transceiver_state, "vendor-part", id.vendor_part);
  put(transceiver_state, "serial-no", id.serial_no);
  // A date code that is not a valid YYMMDD yields none, and put then leaves the key out.
  if (id.date_code)
    put(transceiver_state, "date-code", dateAndTime(*id.date_code));
  if (const auto v = reading(port, TCV_MONITOR_VCC, TCV_MODULE_LANE))
    transceiver_state["supply-voltage"] = {{"instant", twoDigits(*v)}};

  ojson transceiver = {{"state", std::move(transceiver_state)}};
  transceiver["physical-channels"] = {{"channel", channels(port)}};
  ojson thresholds = ojson::array();
  // CRITICAL pairs with the alarm thresholds and WARNING with the warning ones. Both entries are
  // emitted even when no bound is known; each then holds only its severity.
  thresholds.push_back(
      thresholdsOf(port, "CRITICAL", TCV_THRESHOLD_HIGH_ALARM, TCV_THRESHOLD_LOW_ALARM));
  thresholds.push_back(
      thresholdsOf(port, "WARNING", TCV_THRESHOLD_HIGH_WARNING, TCV_THRESHOLD_LOW_WARNING));
  transceiver["thresholds"] = {{"threshold", std::move(thresholds)}};
  // The component's name is the interface, the same text as state.name.
  return {{"name", s.interface},
          {"state", std::move(state)},
          {"openconfig-platform-transceiver:transceiver", std::move(transceiver)}};
}

} // namespace

// Never null: a code outside kFormFactors maps to OTHER.
const char* openconfigFormFactor(uint8_t identifier) {
  const char* name = find(kFormFactors, identifier);
  return name != nullptr ? name : "OTHER";
}

// Unlike the form factor, an unnamed connector gives none, so callers can leave the key out.
std::optional<const char*> openconfigConnector(uint8_t connector) {
  const char* name = find(kConnectors, connector);
  return name != nullptr ? std::optional(name) : std::nullopt;
}

const std::vector<OpenconfigField>& openconfigFields() {
  // Built once on first call; a function-local static is initialized thread-safely, and the
  // reference stays valid for the program's life. Its rows describe the keys component writes, in
  // the order it writes them.
  static const std::vector<OpenconfigField> all = {
      {"name", "", "the interface, as the library names it; components are listed in cage order"},
      {"state.name", "", "the same name"},
      {"state.type", "", "TRANSCEIVER"},
      {"state.empty", "", "false while a module is present, true otherwise"},
      {"state.firmware-version", "",
       "CMIS modules: the active firmware, major.minor as the module states it"},
      {"state.temperature.instant", "C", "module temperature"},
      {"transceiver.state.present", "",
       "PRESENT or NOT_PRESENT; left out when the cage's presence is not known (card out, bus "
       "fault)"},
      {"transceiver.state.form-factor", "",
       "the SFF-8024 identifier as OpenConfig names form factors: SFP (SFP, SFP+ and SFP28 share "
       "one code), QSFP, QSFP_PLUS, QSFP28, QSFP56_DD (QSFP-DD), OSFP, SFP_DD, DSFP, XFP, X2, "
       "NON_PLUGGABLE; OTHER for the rest"},
      {"transceiver.state.connector-type", "",
       "SC_CONNECTOR, LC_CONNECTOR or MPO_CONNECTOR; left out for connectors OpenConfig does "
       "not name (copper, RJ45, pigtails)"},
      {"transceiver.state.vendor", "", "vendor name; left out when blanks only"},
      {"transceiver.state.vendor-part", "", "vendor part number"},
      {"transceiver.state.serial-no", "", "vendor serial number"},
      {"transceiver.state.date-code", "",
       "the date code's YYMMDD as a date-and-time at midnight UTC (2019-07-23T00:00:00Z); left "
       "out when it is not a date"},
      {"transceiver.state.supply-voltage.instant", "V", "module supply voltage"},
      {"transceiver.physical-channels.channel[].index", "", "the media lane, from 1"},
      {"transceiver.physical-channels.channel[].state.input-power.instant", "dBm",
       "received power; left out for zero power"},
      {"transceiver.physical-channels.channel[].state.output-power.instant", "dBm",
       "transmitted power; left out for zero power"},
      {"transceiver.physical-channels.channel[].state.laser-bias-current.instant", "mA",
       "laser bias current"},
      {"transceiver.thresholds.threshold[].severity", "",
       "CRITICAL (the module's alarm thresholds) or WARNING (its warning thresholds)"},
      {"transceiver.thresholds.threshold[].state.module-temperature-upper, -lower", "C",
       "temperature thresholds"},
      {"transceiver.thresholds.threshold[].state.supply-voltage-upper, -lower", "V",
       "supply voltage thresholds"},
      {"transceiver.thresholds.threshold[].state.input-power-upper, -lower", "dBm",
       "received power thresholds"},
      {"transceiver.thresholds.threshold[].state.output-power-upper, -lower", "dBm",
       "transmitted power thresholds"},
      {"transceiver.thresholds.threshold[].state.laser-bias-current-upper, -lower", "mA",
       "laser bias thresholds"},
  };
  return all;
}

nlohmann::ordered_json openconfigJson(const Snapshot& snapshot) {
  // Ports are taken in snapshot order, which the reference calls cage order; an empty snapshot
  // gives an empty component list under the same wrapper.
  ojson components = ojson::array();
  for (const PortSnapshot& port : snapshot.ports)
    components.push_back(component(port));
  return {{"openconfig-platform:components", {{"component", std::move(components)}}}};
}

} // namespace haltcv::tool
