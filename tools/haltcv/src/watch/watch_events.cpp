/*
 * Compares two samples of a port and turns each difference into a WatchEvent whose detail is a
 * JSON object, then renders events as JSON documents or as one line of text. changes covers
 * presence, state, module state, per-lane LOS and TX fault, monitor read errors, threshold levels,
 * flag bytes and VDM flags, all tagged with the newer sample's interface. eventJson puts the time
 * and identity fields before the detail keys. eventText builds its text from whichever detail keys
 * are present, so it depends on the key names that changes writes.
 */
#include "watch/watch_events.h"

#include <cerrno>
#include <cmath>
#include <map>
#include <utility>

#include <fmt/format.h>

#include "core/json_text.h"

namespace haltcv::tool {
namespace {

using json = nlohmann::ordered_json;

// A unit name and the number of decimals its values are rounded to.
struct Unit {
  const char* name;
  int decimals;
};

// Units of tcv_monitor_t as the events give them (optical power in dBm), to
// the decimals of the raw unit, as the views' JSON (1/256 C, 100 uV, 2 uA).
constexpr Unit kUnits[] = {{"C", 3}, {"V", 4}, {"mA", 3}, {"dBm", 2}, {"dBm", 2}};

bool isPower(tcv_monitor_t monitor) {
  return monitor == TCV_MONITOR_TX_POWER || monitor == TCV_MONITOR_RX_POWER;
}

// Rounds half away from zero at the given decimals: 3.14159 at 2 gives 3.14.
double rounded(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale;
}

/// quantity, lane (lane monitors only), value in the event's unit.
json quantity(const MonitorSample& m) {
  json j{{"quantity", monitorKey(m.monitor)}};
  // Module-wide monitors carry no lane key, and eventText then prints no lane.
  if (m.lane != TCV_MODULE_LANE)
    j["lane"] = m.lane;
  return j;
}

void addValue(json& j, const MonitorSample& m) {
  if (!m.value)
    return;
  // kUnits is indexed by the monitor's enum value, so its order must follow tcv_monitor_t.
  const Unit& unit = kUnits[m.monitor];
  // Power arrives in mW: 1 mW gives 0.00 dBm and 0.5 mW gives -3.01 dBm. value_mw keeps the linear
  // value to 4 decimals.
  if (isPower(m.monitor)) {
    // No light is -inf dBm: JSON has no such number.
    j["value"] = *m.value > 0 ? json(rounded(10.0 * std::log10(*m.value), unit.decimals)) : json();
    j["value_mw"] = rounded(*m.value, 4);
  } else {
    j["value"] = rounded(*m.value, unit.decimals);
  }
  j["unit"] = unit.name;
}

using Key = std::pair<int, unsigned>;

// If a look has two samples of the same monitor and lane, the last one wins. The pointers are
// valid only while `s` lives.
std::map<Key, const MonitorSample*> byKey(const PortSample& s) {
  std::map<Key, const MonitorSample*> out;
  for (const MonitorSample& m : s.monitors)
    out[{m.monitor, m.lane}] = &m;
  return out;
}

// A flag byte counts only when the reported mask has the monitor's bit for that lane. An
// unreported byte reads as 0, so a monitor that becomes reported with clear flags gives no event.
uint8_t flagsOf(const PortSample& s, tcv_monitor_t monitor, unsigned lane) {
  if (!s.flags || (s.flags->reported[lane] & (1U << monitor)) == 0)
    return 0;
  return s.flags->flags[lane][monitor];
}

uint8_t auxFlagsOf(const PortSample& s, unsigned aux) {
  if (!s.flags || (s.flags->aux_reported & (1U << aux)) == 0)
    return 0;
  return s.flags->aux[aux];
}

/// Status flags (lane 0: the module's).
uint8_t statusOf(const PortSample& s, unsigned lane) {
  // Masking by status_reported means unreported bits never differ between looks.
  return s.flags ? s.flags->status[lane] & s.flags->status_reported[lane] : 0;
}

bool troubled(Level level) {
  return level != Level::Ok && level != Level::Unknown;
}

/// The VDM flags of an observable in a look: 0 when the look lacks it.
uint8_t vdmFlagsOf(const PortSample& s, uint16_t instance) {
  for (const VdmFlagSample& v : s.vdm)
    if (v.instance == instance)
      return v.flags;
  return 0;
}

/// "vdm-flags": an observable's latched flags differ from the last look's.
void addVdmChanges(const PortSample& before, const PortSample& now, std::vector<WatchEvent>& out,
                   Duration at) {
  // Matched by instance. An instance absent from the previous look counts as flags 0, and one that
  // disappears gives no event, since only the newer look's instances are walked.
  for (const VdmFlagSample& v : now.vdm) {
    if (v.flags == vdmFlagsOf(before, v.instance))
      continue;
    json j{{"observable", v.observable}, {"instance", v.instance}};
    // Lanes go out 1-based, like rx-los and tx-fault, except the module-wide location.
    if (v.location == TCV_VDM_MODULE_LOCATION)
      j["lane"] = "module";
    else
      j["lane"] = v.location + 1;
    j["flags"] = flagNames(v.flags);
    j["latched"] = true;
    if (v.value) {
      j["value"] = *v.value;
      j["unit"] = v.unit;
    }
    out.push_back({at, now.interface, "vdm-flags", std::move(j)});
  }
}

} // namespace

std::vector<WatchEvent> changes(const PortSample& before, const PortSample& now, Duration at) {
  std::vector<WatchEvent> out;
  const auto add = [&](std::string event, json detail) {
    out.push_back({at, now.interface, std::move(event), std::move(detail)});
  };
  // An empty string becomes JSON null, which eventText shows as "-".
  const auto fromTo = [](const std::string& from, const std::string& to) {
    return json{{"from", from.empty() ? json() : json(from)},
                {"to", to.empty() ? json() : json(to)}};
  };

  if (now.presence != before.presence)
    add("presence", fromTo(before.presence, now.presence));
  if (now.fsm != before.fsm)
    add("state", fromTo(before.fsm, now.fsm));
  if (now.module_state != before.module_state)
    add("module-state", fromTo(before.module_state, now.module_state));

  // Lanes: a lane missing from a look (no module) counts as clear.
  const auto lanes = [&](const std::vector<bool>& was, const std::vector<bool>& is,
                         const char* event) {
    // With `was` [true] and `is` [false, true], lane 1 goes off and lane 2 comes on; lanes are
    // reported 1-based.
    for (std::size_t lane = 0; lane < std::max(was.size(), is.size()); ++lane) {
      const bool a = lane < was.size() && was[lane];
      const bool b = lane < is.size() && is[lane];
      if (a != b)
        add(event, json{{"lane", lane + 1}, {"on", b}});
    }
  };
  lanes(before.rx_los, now.rx_los, "rx-los");
  lanes(before.tx_fault, now.tx_fault, "tx-fault");

  const auto previous = byKey(before);
  for (const MonitorSample& m : now.monitors) {
    const auto it = previous.find({m.monitor, m.lane});
    const MonitorSample* was = it == previous.end() ? nullptr : it->second;
    // A missing value is a failure unless missingForGood accepts its error. A read-error is
    // reported once, on the look where the failing starts.
    const bool failed = !m.value && !missingForGood(m.error);
    const bool had_failed = was != nullptr && !was->value && !missingForGood(was->error);
    if (failed && !had_failed) {
      json j = quantity(m);
      j["error"] = std::string(unavailableText(m.error));
      add("read-error", std::move(j));
      continue;
    }
    // A value still missing, whether for good or failing again, gives nothing more.
    if (!m.value)
      continue;
    if (had_failed)
      add("read-ok", quantity(m));
    // Levels are compared with the last look only when that look had a value; otherwise the
    // comparison is from Ok, so a first reading at a troubled level is a change from Ok.
    const Level from = was != nullptr && was->value ? was->level : Level::Ok;
    // Moves between Ok and Unknown give no event; any move that touches another level does.
    if (m.level != from && (troubled(m.level) || troubled(from))) {
      json j = quantity(m);
      j["from"] = std::string(levelName(from));
      j["to"] = std::string(levelName(m.level));
      addValue(j, m);
      add("threshold", std::move(j));
    }
  }

  // Flag events come only when the newer look has flags; a look without them after one that had
  // them reports nothing here.
  if (now.flags) {
    for (unsigned lane = 0; lane < TCV_FLAG_LANES; ++lane) {
      // The five monitors of kUnits are checked on every flag lane.
      for (unsigned monitor = 0; monitor < 5; ++monitor) {
        const auto mon = static_cast<tcv_monitor_t>(monitor);
        const uint8_t is = flagsOf(now, mon, lane);
        if (is == flagsOf(before, mon, lane))
          continue;
        json j{{"quantity", monitorKey(mon)}};
        // Flag lanes go out as their stored index, not plus one as for rx-los.
        if (lane != TCV_MODULE_LANE)
          j["lane"] = lane;
        j["flags"] = flagNames(is);
        j["latched"] = now.flags->latched;
        add("module-flags", std::move(j));
      }
    }
    for (unsigned a = 0; a < TCV_AUX_MONITORS; ++a) {
      const uint8_t is = auxFlagsOf(now, a);
      if (is == auxFlagsOf(before, a))
        continue;
      add("module-flags", json{{"quantity", auxMonitorKey(static_cast<tcv_aux_monitor_t>(a))},
                               {"flags", flagNames(is)},
                               {"latched", now.flags->latched}});
    }
    if (const uint8_t is = statusOf(now, 0); is != statusOf(before, 0))
      add("module-status-flags", json{{"flags", moduleFlagNames(is)}, {"latched", true}});
    // Status lane 0 is the module's and went out above; the remaining lanes become lane-flags
    // events.
    for (unsigned lane = 1; lane < TCV_FLAG_LANES; ++lane) {
      const uint8_t is = statusOf(now, lane);
      if (is != statusOf(before, lane))
        add("lane-flags", json{{"lane", lane}, {"flags", laneFlagNames(is)}, {"latched", true}});
    }
  }
  addVdmChanges(before, now, out, at);
  return out;
}

// The time comes first, then "time" only when a wall clock is given, then the identity fields.
// Detail keys come last and overwrite any key of the same name.
json eventJson(const WatchEvent& event, const std::string& wall_clock) {
  json j =
      jsonDocument(json{{"time_s", rounded(std::chrono::duration<double>(event.at).count(), 3)}});
  if (!wall_clock.empty())
    j["time"] = wall_clock;
  j["interface"] = event.interface;
  j["event"] = event.event;
  for (const auto& [key, value] : event.detail.items())
    j[key] = value;
  return j;
}

std::string eventText(const WatchEvent& event) {
  const json& d = event.detail;
  std::string what = event.event;
  if (d.contains("quantity"))
    what += " " + d["quantity"].get<std::string>();
  if (d.contains("observable"))
    what += " " + d["observable"].get<std::string>();
  if (d.contains("lane"))
    what += d["lane"].is_number() ? fmt::format(" lane {}", d["lane"].get<unsigned>())
                                  : " " + d["lane"].get<std::string>();
  if (d.contains("from") || d.contains("to")) {
    const auto word = [&](const char* key) {
      return d[key].is_null() ? std::string("-") : d[key].get<std::string>();
    };
    what += fmt::format(" {} -> {}", word("from"), word("to"));
  }
  if (d.contains("on"))
    what += d["on"].get<bool>() ? " on" : " off";
  // A null value alongside a unit is the no-light power case.
  if (d.contains("value") && d.contains("unit"))
    what += d["value"].is_null()
                ? fmt::format(" (no light)")
                : fmt::format(" ({} {})", jsonText(d["value"]), d["unit"].get<std::string>());
  if (d.contains("flags")) {
    std::string flags;
    for (const auto& f : d["flags"])
      flags += (flags.empty() ? "" : ",") + f.get<std::string>();
    // An empty flag list reads "clear".
    what += " " + (flags.empty() ? std::string("clear") : flags);
  }
  if (d.contains("error"))
    what += ": " + d["error"].get<std::string>();
  // The time is right-aligned in 10 characters, like the stamps watch puts on standard-error
  // lines.
  return fmt::format("{:>10}  {}  {}", formatDuration(event.at), event.interface, what);
}

} // namespace haltcv::tool
