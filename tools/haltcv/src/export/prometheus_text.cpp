/*
 * Renders a Snapshot as Prometheus text from one table, families(). Each entry pairs the name,
 * type, labels and help shown in the reference with an Emit callback that writes that family's
 * samples. renderPrometheus walks the table in order, writes # HELP and # TYPE for each family,
 * then hands the callback a Samples writer bound to the same output string and the family's name.
 * The callbacks read ports in snapshot order, convert units through inUnit and skip any missing
 * reading, threshold or state, so a family can end up with headers and no samples.
 * prometheusFamilies copies its descriptions from the same table, so the listed families and the
 * rendered ones cannot differ.
 */
#include "export/prometheus_text.h"

#include <cmath>
#include <functional>

#include <fmt/format.h>

#include "core/json_text.h"
#include "core/monitor_names.h"

namespace haltcv::tool {
namespace {

/// The samples of one family, written as they come.
class Samples {
public:
  // Keeps a reference to the caller's string and a borrowed name, so both must outlive it;
  // renderPrometheus creates one per family on the stack, next to the string it writes into.
  explicit Samples(std::string& out, const char* name) : out_(out), name_(name) {}
  /// One sample; `labels` are name/value pairs.
  void add(std::initializer_list<std::pair<const char*, std::string_view>> labels, double value) {
    out_ += name_;
    // Without labels the braces are omitted, giving "name value". With labels they appear in the
    // order given, e.g. haltcv_tx_bias_amperes{interface="eth0",lane="1"} 0.0065.
    if (labels.size() != 0) {
      out_ += '{';
      bool first = true;
      for (const auto& [label, text] : labels) {
        out_ += first ? "" : ",";
        out_ += label;
        out_ += "=\"";
        // Label names are written as given; only the values go through escapeLabelValue.
        out_ += escapeLabelValue(text);
        out_ += '"';
        first = false;
      }
      out_ += '}';
    }
    out_ += ' ';
    out_ += number(value);
    out_ += '\n';
  }

private:
  // NaN and the infinities are spelled as the exposition format spells them, not as fmt would
  // write them.
  static std::string number(double value) {
    if (std::isnan(value))
      return "NaN";
    if (std::isinf(value))
      return value > 0 ? "+Inf" : "-Inf";
    // Without the noise of binary arithmetic (0.0007079000000000001).
    return fmt::format("{}", tidyNumber(value));
  }
  std::string& out_;
  const char* name_;
};

using Emit = std::function<void(const Snapshot&, Samples&)>;

// One row of the table: the text shown in help and reference, and the callback that writes the
// samples.
struct Family {
  PrometheusFamily description;
  Emit emit;
};

// The label words of tcv_threshold_t.
constexpr const char* kLevelWords[kThresholdCount] = {"high_alarm", "low_alarm", "high_warning",
                                                      "low_warning"};
// Every port with a presence text gets one sample per word here, 1 for its own and 0 for the rest;
// a text not in this list gives all zeros.
constexpr const char* kPresenceWords[] = {"present", "absent", "unreadable", "card-out", "unknown"};

std::string laneText(unsigned lane) {
  return std::to_string(lane);
}

/// To 0.01 dB, as the views give dBm in JSON.
double dbm(double mw) {
  // Equivalent to rounding 10·log10 to two digits in one step: 0.5 mW gives round(-301.03) = -301,
  // so -3.01. inUnit passes only positive power.
  return std::round(1000 * std::log10(mw)) / 100;
}

/// A reading in its base unit: mA to A, mW to W (or dBm, which a zero
/// power has none of).
std::optional<double> inUnit(tcv_monitor_t monitor, double value, bool in_dbm) {
  // Temperature and supply voltage pass through unchanged; a bias of 6.5 mA becomes 0.0065 A, and
  // a power of 0.5 mW becomes 0.0005 W.
  switch (monitor) {
  case TCV_MONITOR_TX_BIAS:
    return value / 1000;
  case TCV_MONITOR_TX_POWER:
  case TCV_MONITOR_RX_POWER:
    // This is the only path that yields none: a non-positive power asked for in dBm, whose sample
    // is then skipped.
    if (in_dbm)
      return value > 0 ? std::optional<double>(dbm(value)) : std::nullopt;
    return value / 1000;
  case TCV_MONITOR_TEMPERATURE:
  case TCV_MONITOR_VCC:
    break;
  }
  return value;
}

/// The readings of one monitor; lane-wide ones carry a lane label.
Emit readings(tcv_monitor_t monitor, bool in_dbm = false) {
  // monitor and in_dbm are captured by value, so each table callback keeps the arguments it was
  // built with.
  return [monitor, in_dbm](const Snapshot& snapshot, Samples& out) {
    for (const PortSnapshot& port : snapshot.ports)
      for (const MonitorSample& m : port.sample.monitors) {
        // A sample of another monitor, or one without a value, writes nothing, so the family has
        // no line for that port and lane.
        if (m.monitor != monitor || !m.value)
          continue;
        const std::optional<double> value = inUnit(monitor, *m.value, in_dbm);
        if (!value)
          continue;
        // Module-wide readings carry only the interface label, and lane readings add the lane
        // number, so one family holds two label sets.
        if (m.lane == TCV_MODULE_LANE)
          out.add({{"interface", port.sample.interface}}, *value);
        else
          out.add({{"interface", port.sample.interface}, {"lane", laneText(m.lane)}}, *value);
      }
  };
}

Emit thresholds(tcv_monitor_t monitor, bool in_dbm = false) {
  return [monitor, in_dbm](const Snapshot& snapshot, Samples& out) {
    for (const PortSnapshot& port : snapshot.ports)
      for (std::size_t t = 0; t < kThresholdCount; ++t) {
        // Indexed by monitor, then threshold; t also indexes kLevelWords, so the two orders must
        // agree.
        const std::optional<double>& limit = port.thresholds[monitor][t];
        if (!limit)
          continue;
        if (const std::optional<double> value = inUnit(monitor, *limit, in_dbm))
          out.add({{"interface", port.sample.interface}, {"level", kLevelWords[t]}}, *value);
      }
  };
}

/// Whether `value` lies beyond threshold `t`: above a high one, below a low one.
bool beyond(std::size_t t, double value, double limit) {
  // Strict comparison, so a reading equal to the limit counts as not crossed. A high alarm at 70
  // with a reading of 70 gives 0; a low warning at 3.0 with a reading of 2.9 gives 1.
  return t == TCV_THRESHOLD_HIGH_ALARM || t == TCV_THRESHOLD_HIGH_WARNING ? value > limit
                                                                          : value < limit;
}

// Compares raw readings with raw limits, both in the library's units, so no inUnit conversion is
// needed. It writes one sample per valued reading and known limit, always with a lane label,
// module-wide monitors included.
void thresholdsCrossed(const Snapshot& snapshot, Samples& out) {
  for (const PortSnapshot& port : snapshot.ports)
    for (const MonitorSample& m : port.sample.monitors) {
      if (!m.value)
        continue;
      for (std::size_t t = 0; t < kThresholdCount; ++t) {
        const std::optional<double>& limit = port.thresholds[m.monitor][t];
        if (limit)
          out.add({{"interface", port.sample.interface},
                   {"monitor", monitorKey(m.monitor)},
                   {"lane", laneText(m.lane)},
                   {"level", kLevelWords[t]}},
                  beyond(t, *m.value, *limit) ? 1 : 0);
      }
    }
}

void moduleFlags(const Snapshot& snapshot, Samples& out) {
  for (const PortSnapshot& port : snapshot.ports) {
    // A port without flags writes nothing in this family.
    if (!port.sample.flags)
      continue;
    const tcv_monitor_flags_t& flags = *port.sample.flags;
    for (unsigned lane = 0; lane < TCV_FLAG_LANES; ++lane)
      for (unsigned monitor = 0; monitor < kMonitorCount; ++monitor) {
        // reported[lane] has one bit per monitor; only monitors reported for that lane get
        // samples, four of them, one per level.
        if ((flags.reported[lane] & (1u << monitor)) == 0)
          continue;
        // flags[lane][monitor] has one bit per threshold index in kLevelWords order, so bit 0 set
        // means high_alarm is raised.
        for (std::size_t t = 0; t < kThresholdCount; ++t)
          out.add({{"interface", port.sample.interface},
                   {"monitor", monitorKey(static_cast<tcv_monitor_t>(monitor))},
                   {"lane", laneText(lane)},
                   {"level", kLevelWords[t]}},
                  (flags.flags[lane][monitor] & (1u << t)) != 0 ? 1 : 0);
      }
  }
}

void presence(const Snapshot& snapshot, Samples& out) {
  for (const PortSnapshot& port : snapshot.ports) {
    // An empty presence text writes no samples for the port, unlike the word "unknown".
    if (port.sample.presence.empty())
      continue;
    for (const char* word : kPresenceWords)
      out.add({{"interface", port.sample.interface}, {"state", word}},
              port.sample.presence == word ? 1 : 0);
  }
}

/// The one state a port is in, with the value 1.
Emit currentState(std::string PortSample::*field) {
  // field picks which string of PortSample holds the state, so one lambda serves both fsm and
  // module_state; an empty string means no sample for that port.
  return [field](const Snapshot& snapshot, Samples& out) {
    for (const PortSnapshot& port : snapshot.ports)
      if (!(port.sample.*field).empty())
        out.add({{"interface", port.sample.interface}, {"state", port.sample.*field}}, 1);
  };
}

// Entry i is lane i + 1, as readPort fills them from lane 1; an empty entry, a lane whose state
// could not be read, is skipped.
void dataPathStates(const Snapshot& snapshot, Samples& out) {
  for (const PortSnapshot& port : snapshot.ports)
    for (std::size_t i = 0; i < port.data_path_states.size(); ++i)
      if (!port.data_path_states[i].empty())
        out.add({{"interface", port.sample.interface},
                 {"lane", laneText(static_cast<unsigned>(i + 1))},
                 {"state", port.data_path_states[i]}},
                1);
}

// Unlike dataPathStates, every lane in the vector gets a sample, 0 or 1; entry 0 is lane 1.
Emit laneStatus(std::vector<bool> PortSample::*field) {
  return [field](const Snapshot& snapshot, Samples& out) {
    for (const PortSnapshot& port : snapshot.ports) {
      const std::vector<bool>& lanes = port.sample.*field;
      for (std::size_t i = 0; i < lanes.size(); ++i)
        out.add({{"interface", port.sample.interface},
                 {"lane", laneText(static_cast<unsigned>(i + 1))}},
                lanes[i] ? 1 : 0);
    }
  };
}

// One sample per port, with the uint64_t counter converted to double.
Emit portCounter(uint64_t PortSnapshot::*field) {
  return [field](const Snapshot& snapshot, Samples& out) {
    for (const PortSnapshot& port : snapshot.ports)
      out.add({{"interface", port.sample.interface}}, static_cast<double>(port.*field));
  };
}

// Two samples per port, told apart by the result label.
void busTransactions(const Snapshot& snapshot, Samples& out) {
  for (const PortSnapshot& port : snapshot.ports) {
    out.add({{"interface", port.sample.interface}, {"result", "ok"}},
            static_cast<double>(port.bus_succeeded));
    out.add({{"interface", port.sample.interface}, {"result", "failed"}},
            static_cast<double>(port.bus_failed));
  }
}

// Built once on first use; row order is both the order /metrics writes the families and the order
// prometheusFamilies lists them.
const std::vector<Family>& families() {
  static const std::vector<Family> all = {
      {{"haltcv_port_presence", "gauge", "interface, state",
        "What the cage holds: 1 for the state it is in (present, absent, unreadable, card-out, "
        "unknown), 0 for the others."},
       presence},
      {{"haltcv_port_state", "gauge", "interface, state",
        "The library's state machine of the port: 1 for the state it is in, no sample for the "
        "others; none while the card is out."},
       currentState(&PortSample::fsm)},
      {{"haltcv_module_state", "gauge", "interface, state",
        "CMIS module state (ModuleLowPwr .. ModuleFault): 1 for the state the module is in."},
       currentState(&PortSample::module_state)},
      {{"haltcv_data_path_state", "gauge", "interface, lane, state",
        "CMIS data-path state of each media lane (DPDeactivated .. DPInitialized): 1 for the "
        "state the lane is in."},
       dataPathStates},
      {{"haltcv_temperature_celsius", "gauge", "interface",
        "Module temperature in degrees Celsius."},
       readings(TCV_MONITOR_TEMPERATURE)},
      {{"haltcv_supply_voltage_volts", "gauge", "interface", "Module supply voltage in volts."},
       readings(TCV_MONITOR_VCC)},
      {{"haltcv_tx_bias_amperes", "gauge", "interface, lane", "Laser bias current in amperes."},
       readings(TCV_MONITOR_TX_BIAS)},
      {{"haltcv_tx_power_watts", "gauge", "interface, lane", "Transmitted optical power in watts."},
       readings(TCV_MONITOR_TX_POWER)},
      {{"haltcv_tx_power_dbm", "gauge", "interface, lane",
        "Transmitted optical power in dBm; no sample for zero power."},
       readings(TCV_MONITOR_TX_POWER, true)},
      {{"haltcv_rx_power_watts", "gauge", "interface, lane", "Received optical power in watts."},
       readings(TCV_MONITOR_RX_POWER)},
      {{"haltcv_rx_power_dbm", "gauge", "interface, lane",
        "Received optical power in dBm; no sample for zero power."},
       readings(TCV_MONITOR_RX_POWER, true)},
      {{"haltcv_temperature_threshold_celsius", "gauge", "interface, level",
        "The module's own temperature thresholds in degrees Celsius."},
       thresholds(TCV_MONITOR_TEMPERATURE)},
      {{"haltcv_supply_voltage_threshold_volts", "gauge", "interface, level",
        "The module's own supply voltage thresholds in volts."},
       thresholds(TCV_MONITOR_VCC)},
      {{"haltcv_tx_bias_threshold_amperes", "gauge", "interface, level",
        "The module's own laser bias thresholds in amperes."},
       thresholds(TCV_MONITOR_TX_BIAS)},
      {{"haltcv_tx_power_threshold_watts", "gauge", "interface, level",
        "The module's own transmitted power thresholds in watts."},
       thresholds(TCV_MONITOR_TX_POWER)},
      {{"haltcv_tx_power_threshold_dbm", "gauge", "interface, level",
        "The module's own transmitted power thresholds in dBm."},
       thresholds(TCV_MONITOR_TX_POWER, true)},
      {{"haltcv_rx_power_threshold_watts", "gauge", "interface, level",
        "The module's own received power thresholds in watts."},
       thresholds(TCV_MONITOR_RX_POWER)},
      {{"haltcv_rx_power_threshold_dbm", "gauge", "interface, level",
        "The module's own received power thresholds in dBm."},
       thresholds(TCV_MONITOR_RX_POWER, true)},
      {{"haltcv_threshold_crossed", "gauge", "interface, monitor, lane, level",
        "1 when the reading lies beyond the module's threshold of that level (above a high one, "
        "below a low one), else 0; lane 0 is the module's own monitors."},
       thresholdsCrossed},
      {{"haltcv_module_flag", "gauge", "interface, monitor, lane, level",
        "The module's own alarm and warning flags as the look read them (latched ones since the "
        "look before): 1 raised, 0 clear; lane 0 is the module's own monitors."},
       moduleFlags},
      {{"haltcv_rx_los", "gauge", "interface, lane",
        "Loss of signal on the lane as the library's last poll reported it: 1 lost, 0 not."},
       laneStatus(&PortSample::rx_los)},
      {{"haltcv_tx_fault", "gauge", "interface, lane",
        "Transmitter fault on the lane as the library's last poll reported it: 1 faulty, 0 not."},
       laneStatus(&PortSample::tx_fault)},
      {{"haltcv_read_errors_total", "counter", "interface",
        "Readings the exporter's looks could not read from the module (monitors it does not "
        "implement are not counted)."},
       portCounter(&PortSnapshot::read_errors)},
      {{"haltcv_bus_transactions_total", "counter", "interface, result",
        "I2C transactions on the cage's bus since the exporter started, by result (ok, failed)."},
       busTransactions},
      {{"haltcv_looks_total", "counter", "",
        "Looks the exporter took: one library poll and one read of every cage each."},
       [](const Snapshot& s, Samples& out) { out.add({}, static_cast<double>(s.looks)); }},
      {{"haltcv_poll_duration_seconds", "gauge", "",
        "How long the last look took, in seconds of real time."},
       [](const Snapshot& s, Samples& out) { out.add({}, s.look_seconds); }},
  };
  return all;
}

} // namespace

const std::vector<PrometheusFamily>& prometheusFamilies() {
  // Copied once from families(), so the list and the rendered output share one source.
  static const std::vector<PrometheusFamily> all = [] {
    std::vector<PrometheusFamily> list;
    for (const Family& family : families())
      list.push_back(family.description);
    return list;
  }();
  return all;
}

// Escapes only backslash, double quote and line feed: a"b becomes a\"b, and one backslash becomes
// two.
std::string escapeLabelValue(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (const char c : value) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '"')
      out += "\\\"";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

std::string renderPrometheus(const Snapshot& snapshot) {
  std::string out;
  // The capacity is an estimate of 256 bytes plus 4 KiB per port; the string grows past it when
  // needed.
  out.reserve(256 + snapshot.ports.size() * 4096);
  for (const Family& family : families()) {
    // Headers are written for every family, even one whose callback adds no sample.
    out += fmt::format("# HELP {} {}\n# TYPE {} {}\n", family.description.name,
                       family.description.help, family.description.name, family.description.type);
    // Samples appends to the same out string, so each family's lines follow its headers directly.
    Samples samples(out, family.description.name);
    family.emit(snapshot, samples);
  }
  return out;
}

} // namespace haltcv::tool
