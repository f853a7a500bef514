// The `dom` and `thresholds` view's columns (see view_registry.h and view_parts.h).
#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/monitor_names.h"
#include "haltcv/cmis_codes.h"
#include "haltcv/sff8024.h"
#include "haltcv/tcv/compliance_names.h"
#include "views/view_parts.h"

namespace haltcv::tool::view_parts {

namespace {
struct Monitor {
  // Holds both the index into each module's thresholds table and the bit tested in the flags'
  // reported masks (1U << monitor), so both views and the flag scan agree on which quantity a
  // Monitor names.
  tcv_monitor_t monitor;
  const char* name; // as the thresholds view lists it
  const char* unit;
  const char* key;   // JSON key, unit included
  int decimals;      // in tables
  int json_decimals; // in JSON: as many as the raw unit resolves
  // When set, shownUnit turns the raw mW into dBm for display, while levels and thresholds stay
  // compared in mW.
  bool power;        // read in mW, shown in dBm
};

// The raw units: 1/256 C (3 decimals tell its steps apart), 100 uV, 2 uA
// (times a CMIS bias multiplier), 0.1 uW; dBm to the hundredth.
constexpr Monitor kMonitors[] = {
    {TCV_MONITOR_TEMPERATURE, "temperature", "C", "temperature_c", 2, 3, false},
    {TCV_MONITOR_VCC, "voltage", "V", "voltage_v", 4, 4, false},
    {TCV_MONITOR_TX_BIAS, "tx bias", "mA", "tx_bias_ma", 3, 3, false},
    {TCV_MONITOR_TX_POWER, "tx power", "dBm", "tx_power_dbm", 2, 2, true},
    {TCV_MONITOR_RX_POWER, "rx power", "dBm", "rx_power_dbm", 2, 2, true},
};

// Converts power from mW to dBm as 10·log10(mW): for example, 1 mW gives 0 dBm and 0.5 mW gives
// -3.01 dBm. Any value not above zero, including a negative one, becomes -inf. Other quantities
// pass through unchanged.
double shownUnit(const Monitor& m, double value) {
  // 0 mW is no light at all: -inf dBm.
  return m.power ? (value > 0 ? 10.0 * std::log10(value) : -INFINITY) : value;
}

// Renders one live reading. It gets the Reading from the cage by (monitor, lane), so the dBm
// column and its mW partner both use that same cage lookup.
Value monitorValue(Row& r, const Monitor& m, unsigned lane) {
  const Reading& read = r.port.reading(m.monitor, lane);
  // A reading without a value carries the error that explains why, which unavailable turns into
  // n/a, read error or "-".
  if (!read.value)
    return unavailable(read.error);
  // The level is judged on the raw value in the module's own unit, because the thresholds are held
  // in that unit. Only the shown number is converted to dBm.
  return reading(shownUnit(m, *read.value), r.port.level(m.monitor, *read.value));
}

// Builds a reading column. A per-lane column reads the row's lane (r.index). A module-wide one
// (temperature, Vcc) reads TCV_MODULE_LANE, so it does not vary with the row.
Column monitorColumn(const char* header, const Monitor& m, const char* state_key, bool per_lane,
                     std::string_view meaning) {
  C c(header, m.key, meaning,
      [m, per_lane](Row& r) { return monitorValue(r, m, per_lane ? r.index : TCV_MODULE_LANE); });
  c.unit(m.unit)
      .decimals(m.decimals)
      .jsonDecimals(m.json_decimals)
      .needs(Needs::Diagnostics)
      .state(state_key)
      .left();
  // Only per-lane columns repeat on each lane row. Module-wide ones are left as the cage's single
  // value.
  if (per_lane)
    c.perRow();
  return c;
}

// An optical power in mW beside the dBm column (JSON only; tables show dBm).
Column milliwattColumn(const Monitor& m, const char* key) {
  // Shares the monitor and lane (r.index) with the dBm column, and shows the raw mW to 4 decimals.
  // It carries no level, so it takes no tone from the thresholds.
  return C("", key, "the same power in mW (0 is no light)",
           [m](Row& r) {
             const Reading& read = r.port.reading(m.monitor, r.index);
             if (!read.value)
               return unavailable(read.error);
             return number(*read.value, 4);
           })
      .unit("mW")
      .decimals(4)
      .needs(Needs::Diagnostics)
      .perRow();
}

// The module's own flags (haltcv/tcv/flags.h) beside the states computed
// from the thresholds: only the raised ones, "none" when none is. CMIS
// modules add their status flags (lower byte 8) and aux monitors.
Value moduleFlagsValue(Row& r) {
  // The flags come from the cage's single per-view read. Since reading clears latched flags, this
  // column and the lane-flags column must use that one snapshot rather than read again.
  const tcv_monitor_flags_t* flags = nullptr;
  // A nonzero code (for example -EIO when the tool's handle did not open) shows as unavailable
  // instead of flags.
  if (const int rc = r.port.flags(flags); rc != 0)
    return unavailable(rc);
  ojson raised = ojson::array();
  std::vector<std::string> shown;
  bool alarm = false;
  // Records one raised quantity twice: as a JSON object (the lane omitted for TCV_MODULE_LANE) and
  // as table text such as "tx_power 2 high-warning". Any alarm bit among them turns the cell's
  // tone to alarm.
  const auto add = [&](const char* quantity, unsigned lane, uint8_t bits) {
    const std::vector<std::string> names = flagNames(bits);
    ojson one{{"quantity", quantity}};
    if (lane != TCV_MODULE_LANE)
      one["lane"] = lane;
    one["flags"] = names;
    raised.push_back(one);
    shown.push_back(fmt::format("{}{} {}", quantity,
                                lane != TCV_MODULE_LANE ? fmt::format(" {}", lane) : "",
                                fmt::join(names, ",")));
    alarm |= (bits & (TCV_FLAG_HIGH_ALARM | TCV_FLAG_LOW_ALARM)) != 0;
  };
  // A quantity is listed only when its reported bit is set for that lane and some flag is raised.
  // The reported mask tells "the module gives this flag and it is clear" apart from "the module
  // gives no flag here".
  for (unsigned lane = 0; lane < TCV_FLAG_LANES; ++lane)
    for (const Monitor& m : kMonitors)
      if ((flags->reported[lane] & (1U << m.monitor)) != 0 && flags->flags[lane][m.monitor] != 0)
        add(monitorKey(m.monitor), lane, flags->flags[lane][m.monitor]);
  // Aux monitors are module-wide, so they are added under TCV_MODULE_LANE with no lane in their
  // JSON.
  for (unsigned a = 0; a < TCV_AUX_MONITORS; ++a)
    if ((flags->aux_reported & (1U << a)) != 0 && flags->aux[a] != 0)
      add(auxMonitorKey(static_cast<tcv_aux_monitor_t>(a)), TCV_MODULE_LANE, flags->aux[a]);
  // latched and raised are present even when nothing is raised, so JSON readers find an empty
  // array rather than a missing key.
  ojson result{{"latched", flags->latched}, {"raised", raised}};
  // Status slot 0 holds the module's own status flags. Lane rows are numbered from 1 (laneRows),
  // and laneFlagsValue reads their slots by that number.
  if (flags->status_reported[0] != 0) {
    const std::vector<std::string> status = moduleFlagNames(flags->status[0]);
    result["status"] = status;
    if (!status.empty())
      shown.insert(shown.begin(), fmt::format("{}", fmt::join(status, ",")));
    alarm |= moduleFlagsFail(flags->status[0]);
  }
  // Nothing raised shows "none" in the good tone, while the JSON still carries latched and the
  // empty raised list.
  if (shown.empty())
    return jsonValue(result, Cell("none", Tone::Good));
  // The tone is alarm when any alarm bit or a failing module status flag was seen, and warning
  // otherwise.
  return jsonValue(
      result, Cell(fmt::format("{}", fmt::join(shown, "; ")), alarm ? Tone::Alarm : Tone::Warning));
}

// A lane's status flags (CMIS page 11h): the raised ones, "none" when none
// is, n/a when the module gives none on the lane.
Value laneFlagsValue(Row& r) {
  const tcv_monitor_flags_t* flags = nullptr;
  if (const int rc = r.port.flags(flags); rc != 0)
    return unavailable(rc);
  // A row beyond the flag slots, or a lane the module reports no status for, gives -ENOTSUP, shown
  // as n/a (null).
  if (r.index >= TCV_FLAG_LANES || flags->status_reported[r.index] == 0)
    return unavailable(-ENOTSUP);
  const uint8_t raised = flags->status[r.index];
  const std::vector<std::string> names = laneFlagNames(raised);
  // An empty array (rather than null) says the module gives this lane's flags and none is raised.
  if (names.empty())
    return jsonValue(ojson::array(), Cell("none", Tone::Good));
  return jsonValue(names, Cell(fmt::format("{}", fmt::join(names, ",")),
                               laneFlagsFail(raised) ? Tone::Alarm : Tone::Warning));
}

// Optical power in mW for tables (--mw); JSON gives both units always.
constexpr Monitor kMilliwattMonitors[] = {
    {TCV_MONITOR_TX_POWER, "tx power", "mW", "tx_power_mw", 4, 4, false},
    {TCV_MONITOR_RX_POWER, "rx power", "mW", "rx_power_mw", 4, 4, false},
};

// Builds the dom view. With milliwatts the TX and RX table columns use kMilliwattMonitors, whose
// power is false, so shownUnit passes the raw mW through; the monitor ids are the same, so the
// readings and levels are too. The mW-only JSON columns are added in both cases.
ViewDef dom(bool milliwatts) {
  ViewDef v;
  v.name = "dom";
  v.summary = "live readings, each marked against the module's own thresholds";
  v.needs = Needs::Diagnostics;
  v.condition_column = 2;
  // head({}) shows none of the head columns in the table (their headers are empty), but they still
  // go into each cage's JSON.
  v.columns = with(
      head({}),
      {
          C("Lane", "lane", "the media lane", [](Row& r) { return integer(r.index); })
              .perRow()
              .right(),
          C("", "diagnostic_type", "the library's diagnostic type, as in the inventory",
            [](Row& r) { return integer(r.port.info.diagnosticType); }),
          monitorColumn("Temp C", kMonitors[0], "temperature_state", false,
                        "module temperature (JSON to 0.001 C, its raw unit being 1/256 C); then "
                        "its state: ok, low-warning, high-warning, low-alarm, high-alarm, or "
                        "unknown without thresholds"),
          monitorColumn("Vcc V", kMonitors[1], "voltage_state", false, "supply voltage"),
          monitorColumn("Bias mA", kMonitors[2], "tx_bias_state", true,
                        "laser bias current, over its full range (a CMIS bias multiplier "
                        "included)"),
          milliwatts ? monitorColumn("TX mW", kMilliwattMonitors[0], "tx_power_state", true,
                                     "transmitted optical power in mW (--mw)")
                     : monitorColumn("TX dBm", kMonitors[3], "tx_power_state", true,
                                     "transmitted optical power; no light (0 mW) is -inf, null in "
                                     "JSON"),
          milliwatts ? monitorColumn("RX mW", kMilliwattMonitors[1], "rx_power_state", true,
                                     "received optical power in mW (--mw)")
                     : monitorColumn("RX dBm", kMonitors[4], "rx_power_state", true,
                                     "received optical power, as TX"),
          milliwattColumn(kMonitors[3], "tx_power_mw"),
          milliwattColumn(kMonitors[4], "rx_power_mw"),
          C("Lane flags", "lane_flags",
            "the lane's own latched status flags (CMIS page 11h 134-138, 147-148, 153), "
            "those the module gives: data-path-state-changed, tx-fault, tx-los, tx-cdr-lol, "
            "tx-adaptive-eq-fail, rx-los, rx-cdr-lol, rx-output-status-changed; none when "
            "none is raised, n/a (null) where the module gives none (SFF-8472, SFF-8636)",
            laneFlagsValue)
              .perRow()
              .left()
              .needs(Needs::Diagnostics),
          C("Module flags", "module_flags",
            "the module's own alarm and warning flags (SFF-8472 A2h 112-117, SFF-8636 "
            "bytes 6-14, CMIS bytes 9-11 and page 11h 139-152), beside the states computed "
            "from its thresholds: latched (true when reading cleared them: SFF-8636, CMIS), "
            "the raised ones, each with its quantity (temperature, vcc, tx_bias, tx_power, "
            "rx_power; CMIS aux1, aux2, aux3, custom), lane and flags, and on CMIS status: "
            "the module's raised status flags of byte 8 (module-state-changed, "
            "module-firmware-error, data-path-firmware-error, abnormal-firmware, "
            "cdb1-complete, cdb2-complete); n/a when the module gives none",
            moduleFlagsValue)
              .needs(Needs::Diagnostics),
      });
  // One row per media lane, numbered 1 to lanes(). Each row's r.index is that lane number, used
  // both for readings and for status flag slots.
  v.group = Group{"lanes",
                  Group::Shape::Array,
                  laneRows,
                  {},
                  "A reading the module does not implement shows n/a (JSON null, reason \"not "
                  "supported\"); one that failed shows read error (JSON null, reason \"read "
                  "error\"); one whose page a replayed dump file lacks shows - (JSON null, "
                  "reason \"not in the file\"). Lanes are the module's media lanes."};
  return v;
}

// `milliwatts`: the table shows optical powers in mW (--mw); JSON keeps dBm.
Value thresholdValue(Row& r, tcv_threshold_t threshold, bool milliwatts) {
  // Here r.index is a kMonitors position (0 to 4, from the thresholds group rows), not a lane.
  // Thresholds come from the tool's module facts rather than live reads, so they need the tool's
  // own handle and give -EIO without it.
  const Monitor& m = kMonitors[r.index];
  const ModuleFacts* facts = r.port.facts();
  if (facts == nullptr)
    return unavailable(-EIO);
  // Thresholds are indexed by monitor id, then by threshold kind, and are held in the raw unit (mW
  // for power).
  const Reading& limit = facts->thresholds[m.monitor][threshold];
  if (!limit.value)
    return unavailable(limit.error);
  const double shown = shownUnit(m, *limit.value);
  const bool in_mw = milliwatts && m.power;
  // A power threshold of 0 mW converts to -inf dBm, which has no finite JSON number. With --mw the
  // table cell instead shows zero at the mW precision, for example "0.0000".
  if (!std::isfinite(shown)) {
    Value none = absent("-inf", "0 mW");
    if (in_mw)
      none.shown = Cell(fmt::format("{:.{}f}", 0.0, kMilliwattMonitors[0].decimals));
    return none;
  }
  // JSON keeps dBm even with --mw; only the table text switches. For example, a 0.5 mW limit goes
  // to JSON as -3.01 and shows in the table as 0.5000.
  Value v = number(shown, m.decimals);
  v.json_decimals = m.json_decimals;
  // Alarm thresholds take the alarm tone and warning thresholds the warning tone, whatever the
  // reading is.
  const bool alarm = threshold == TCV_THRESHOLD_LOW_ALARM || threshold == TCV_THRESHOLD_HIGH_ALARM;
  const std::string cell =
      in_mw ? fmt::format("{:.{}f}", *limit.value, kMilliwattMonitors[0].decimals)
            : fmt::format("{:.{}f}", shown, m.decimals);
  v.shown = Cell(cell, alarm ? Tone::Alarm : Tone::Warning);
  return v;
}

Column thresholdColumn(const char* header, const char* key, tcv_threshold_t threshold,
                       bool milliwatts, std::string_view meaning) {
  return C(header, key, meaning,
           [threshold, milliwatts](Row& r) { return thresholdValue(r, threshold, milliwatts); })
      .needs(Needs::Diagnostics)
      .perRow()
      .right();
}

ViewDef thresholds(bool milliwatts) {
  ViewDef v;
  v.name = "thresholds";
  v.summary = "the module's own alarm and warning thresholds, over their full range";
  v.needs = Needs::Diagnostics;
  v.columns =
      with(head({}),
           {
               C("Quantity", "", "temperature, voltage, tx bias, tx power, rx power",
                 [](Row& r) { return text(kMonitors[r.index].name); })
                   .perRow()
                   .needs(Needs::Diagnostics),
               C("Unit", "", "their units: C, V, mA, dBm (mW with --mw; the JSON keys carry them)",
                 [milliwatts](Row& r) {
                   // Only the two power rows change unit with --mw. Temperature, voltage and bias
                   // keep theirs.
                   const Monitor& m = kMonitors[r.index];
                   return text(milliwatts && m.power ? "mW" : m.unit);
                 })
                   .perRow()
                   .needs(Needs::Diagnostics),
               thresholdColumn("Low alarm", "low_alarm", TCV_THRESHOLD_LOW_ALARM, milliwatts,
                               "below it a reading is low-alarm"),
               thresholdColumn("Low warning", "low_warning", TCV_THRESHOLD_LOW_WARNING, milliwatts,
                               "below it, low-warning"),
               thresholdColumn("High warning", "high_warning", TCV_THRESHOLD_HIGH_WARNING,
                               milliwatts, "above it, high-warning"),
               thresholdColumn("High alarm", "high_alarm", TCV_THRESHOLD_HIGH_ALARM, milliwatts,
                               "above it, high-alarm"),
           });
  // The rows are keyed by kMonitors position, and each JSON key is that monitor's key plus
  // "_thresholds". Since the key comes from kMonitors, the power keys stay "_dbm_thresholds" even
  // with --mw.
  v.group = Group{
      "", Group::Shape::Keyed,
      [](PortView&) {
        // The same five rows appear for every module. Reordering kMonitors changes both which
        // quantity each row shows and its JSON key.
        return std::vector<unsigned>{0, 1, 2, 3, 4};
      },
      [](PortView&, unsigned index) { return std::string(kMonitors[index].key) + "_thresholds"; },
      "JSON: one object per quantity under its key with its unit "
      "(temperature_c_thresholds, voltage_v_thresholds, tx_bias_ma_thresholds, "
      "tx_power_dbm_thresholds, rx_power_dbm_thresholds; dom's temperature_c is "
      "the reading). A monitor the module "
      "does not implement has n/a thresholds (null, reason \"not supported\"); "
      "thresholds a replayed dump file lacks show - (null, reason \"not in the "
      "file\")."};
  return v;
}

} // namespace

ViewDef domView(bool milliwatts) {
  return dom(milliwatts);
}

ViewDef thresholdsView(bool milliwatts) {
  return thresholds(milliwatts);
}

} // namespace haltcv::tool::view_parts
