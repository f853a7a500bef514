// The views of `show`, one table of columns each (see view_registry.h). A
// column takes its value from the cage (PortView): the library's records for
// what the library reports (identity, status, its compliance flags, the
// state machine), the tool's own handle for what the records cannot say
// (medium, lengths, lanes, signalling rate, compliance names, monitors the
// module implements, values over their full range).
#include <cmath>

#include <fmt/format.h>

#include "core/monitor_names.h"
#include "haltcv/cmis_codes.h"
#include "haltcv/sff8024.h"
#include "haltcv/tcv/compliance_names.h"
#include "views/view_registry.h"

namespace haltcv::tool {

namespace {

using Scope = Column::Scope;
using Align = Table::Align;
using ojson = nlohmann::ordered_json;

// A column, built up: C("Temp C", "temperature_c", "meaning", value).unit("C")...
class C {
public:
  C(std::string_view header, std::string_view key, std::string_view meaning,
    std::function<Value(Row&)> value) {
    c_.header = header;
    c_.key = key;
    c_.meaning = meaning;
    c_.value = std::move(value);
  }
  C& unit(std::string_view u) {
    c_.unit = u;
    return *this;
  }
  C& decimals(int d) {
    c_.decimals = d;
    c_.align = Align::Right;
    return *this;
  }
  C& right() {
    c_.align = Align::Right;
    return *this;
  }
  C& left() {
    c_.align = Align::Left;
    return *this;
  }
  C& perRow() {
    c_.scope = Scope::Row;
    return *this;
  }
  C& needs(Needs n) {
    c_.needs = n;
    return *this;
  }
  C& state(std::string_view key) {
    c_.state_key = key;
    return *this;
  }
  operator Column() const { return c_; }

private:
  Column c_;
};

/* ---- what several views share ------------------------------------------------ */

std::string vendorText(const char* text) {
  return std::string(trim(text));
}

// The JSON head of every cage, whatever the view; `shown` names the head
// columns this view also puts in its table ("Cage", "Presence").
std::vector<Column> head(std::initializer_list<std::string_view> shown) {
  const auto shows = [&](std::string_view header) {
    return std::find(shown.begin(), shown.end(), header) != shown.end() ? header
                                                                        : std::string_view();
  };
  return {
      C("Interface", "interface", "the interface, as the library names it",
        [](Row& r) {
          return text(r.port.port.names.interface);
        }).needs(Needs::Nothing),
      C("", "limid", "the library's logical interface id",
        [](Row& r) {
          return integer(r.port.port.limid);
        }).needs(Needs::Nothing),
      C("", "slot", "the card's slot",
        [](Row& r) {
          return integer(r.port.port.card->slot);
        }).needs(Needs::Nothing),
      C("", "port", "the port's number on its card",
        [](Row& r) {
          return integer(r.port.port.cage->port);
        }).needs(Needs::Nothing),
      C(shows("Cage"), "cage",
        "how the host functions reach the cage: control device and index (the table shows "
        "DEVICE#INDEX), i2c device path, SFF index",
        [](Row& r) {
          const PortState& p = r.port.port;
          return jsonValue({{"control_device", p.names.control_device},
                            {"index", p.cage->index},
                            {"i2c_device", p.names.i2c_path},
                            {"sff_index", p.cage->sff_index}},
                           fmt::format("{}#{}", p.cage->control_device, p.cage->index));
        }).needs(Needs::Nothing),
      C(shows("Presence"), "presence",
        "present (the library holds the open module), absent, unreadable (present, but it "
        "could not be opened), card-out, or unknown (its bus cannot be used)",
        [](Row& r) {
          const std::string word = r.port.presenceWord();
          const Tone tone = word == "present"                           ? Tone::Good
                            : word == "unreadable" || word == "unknown" ? Tone::Alarm
                                                                        : Tone::Dim;
          Value v = text(word, tone);
          return v;
        }).needs(Needs::Nothing),
  };
}

std::vector<Column> with(std::vector<Column> first, std::vector<Column> more) {
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

// The tool's facts, or a read error when its own handle did not open.
template <typename F> Value fromFacts(Row& r, F&& f) {
  const ModuleFacts* facts = r.port.facts();
  if (facts == nullptr)
    return unavailable(-EIO);
  return f(*facts);
}

Value mediumValue(Row& r) {
  return fromFacts(r, [](const ModuleFacts& f) {
    return text(tcv_ext_medium_name(f.medium),
                f.medium == TCV_MEDIUM_UNKNOWN ? Tone::Dim : Tone::Plain);
  });
}

/* ---- inventory -------------------------------------------------------------- */

std::string lengthKey(tcv_length_kind_t kind) {
  switch (kind) {
  case TCV_LENGTH_SMF:
    return "smf_m";
  case TCV_LENGTH_OM1:
    return "om1_m";
  case TCV_LENGTH_OM2:
    return "om2_m";
  case TCV_LENGTH_OM3:
    return "om3_m";
  case TCV_LENGTH_OM4:
    return "om4_m";
  case TCV_LENGTH_OM5:
    return "om5_m";
  case TCV_LENGTH_CABLE_ASSEMBLY:
    return "cable_assembly_m";
  case TCV_LENGTH_COPPER_LINK:
    return "copper_link_m";
  }
  return "unknown_m";
}

std::string metresText(double metres) {
  if (metres >= 1000 && std::fmod(metres, 1000) == 0)
    return fmt::format("{:g} km", metres / 1000);
  return fmt::format("{:g} m", metres);
}

Value lengthsValue(Row& r) {
  return fromFacts(r, [](const ModuleFacts& f) {
    ojson keys = ojson::object();
    std::string shown;
    for (const tcv_length_t& length : f.lengths) {
      keys[lengthKey(length.kind)] = length.metres;
      shown += fmt::format("{}{} {}", shown.empty() ? "" : ", ", metresText(length.metres),
                           tcv_ext_length_name(length.kind));
    }
    return jsonValue(keys, shown.empty() ? "-" : shown);
  });
}

Value wavelengthValue(Row& r) {
  return fromFacts(r, [](const ModuleFacts& f) {
    if (f.wavelength_nm <= 0)
      return absent("-", f.medium == TCV_MEDIUM_OPTICAL ? "not stated by the module"
                                                        : "not an optical module");
    Value v = number(f.wavelength_nm);
    // Whole nanometres read better without decimals.
    if (std::fabs(f.wavelength_nm - std::round(f.wavelength_nm)) < 0.005)
      v.shown = Cell(fmt::format("{:.0f}", f.wavelength_nm));
    return v;
  });
}

Value signallingRateValue(Row& r) {
  return fromFacts(r, [](const ModuleFacts& f) {
    if (f.signalling_rate_mbd)
      return integer(*f.signalling_rate_mbd);
    return absent("-", f.signalling_rate_error == -ENOTSUP
                           ? "CMIS modules advertise applications instead"
                           : "not specified by the module");
  });
}

std::string applicationName(const tcv_application_t& a) {
  const std::string host = a.host_interface_name != nullptr
                               ? a.host_interface_name
                               : fmt::format("host code 0x{:02x}", a.host_interface);
  const std::string media = a.media_interface_name != nullptr
                                ? a.media_interface_name
                                : fmt::format("media code 0x{:02x}", a.media_interface);
  return fmt::format("{} / {}", host, media);
}

// SFF-8472 and SFF-8636: the compliance codes' names; CMIS: the applications.
Value complianceValue(Row& r) {
  return fromFacts(r, [](const ModuleFacts& f) {
    if (!f.applications.empty()) {
      std::vector<std::string> names;
      for (const tcv_application_t& a : f.applications)
        names.push_back(applicationName(a));
      return list(names);
    }
    return list(f.compliance);
  });
}

Value applicationsValue(Row& r) {
  return fromFacts(r, [](const ModuleFacts& f) {
    if (f.applications.empty())
      return Value();
    ojson all = ojson::array();
    for (const tcv_application_t& a : f.applications) {
      all.push_back({{"number", a.number},
                     {"name", applicationName(a)},
                     {"host_interface_code", a.host_interface},
                     {"media_interface_code", a.media_interface},
                     {"host_lanes", a.host_lane_count},
                     {"media_lanes", a.media_lane_count}});
    }
    return jsonValue(all);
  });
}

/// A vendor detail from the tool's facts of the module.
template <typename Pick> Value vendorDetail(Row& r, Pick pick) {
  const ModuleFacts* facts = r.port.facts();
  if (facts == nullptr || !facts->vendor)
    return unavailable(facts == nullptr ? -EIO : facts->vendor_error);
  return pick(*facts->vendor);
}

ViewDef inventory() {
  ViewDef v;
  v.name = "inventory";
  v.summary = "what each cage holds: identity, medium, wavelength, signalling rate, lanes, "
              "lengths and compliance";
  v.needs = Needs::Module;
  v.condition_column = 2;
  v.columns = with(
      head({"Cage"}),
      {
          C("Module", "", "identifier and connector, in SFF-8024 words",
            [](Row& r) {
              const Transceiver_info_t& i = r.port.info;
              return text(fmt::format("{} {}",
                                      sff8024::identifierName(static_cast<uint8_t>(i.identifier)),
                                      sff8024::connectorName(static_cast<uint8_t>(i.connector))));
            }),
          C("", "identifier", "the module's SFF-8024 identifier, named",
            [](Row& r) {
              return text(sff8024::identifierName(static_cast<uint8_t>(r.port.info.identifier)));
            }),
          C("", "identifier_code", "the identifier code (byte 0)",
            [](Row& r) { return integer(r.port.info.identifier); }),
          C("", "connector", "the SFF-8024 connector, named",
            [](Row& r) {
              return text(sff8024::connectorName(static_cast<uint8_t>(r.port.info.connector)));
            }),
          C("", "connector_code", "the connector code",
            [](Row& r) { return integer(r.port.info.connector); }),
          C("Vendor", "vendor_name", "vendor name",
            [](Row& r) { return text(vendorText(r.port.info.vendorName)); }),
          C("Part number", "vendor_part_number", "vendor part number",
            [](Row& r) { return text(vendorText(r.port.info.vendorPN)); }),
          C("Serial", "vendor_serial_number", "vendor serial number",
            [](Row& r) { return text(vendorText(r.port.info.vendorSN)); }),
          C("Rev", "vendor_revision", "vendor revision",
            [](Row& r) {
              return vendorDetail(r, [](const tcv_vendor_details_t& d) {
                return text(d.revision[0] != 0 ? d.revision : "-");
              });
            }),
          C("OUI", "vendor_oui", "the vendor's IEEE company id, as xx:xx:xx",
            [](Row& r) {
              return vendorDetail(r, [](const tcv_vendor_details_t& d) {
                return text(fmt::format("{:02x}:{:02x}:{:02x}", d.oui[0], d.oui[1], d.oui[2]));
              });
            }),
          C("Date", "date_code", "the vendor's date code: YYMMDD and a lot code",
            [](Row& r) {
              return vendorDetail(r, [](const tcv_vendor_details_t& d) {
                return text(d.date_code[0] != 0 ? d.date_code : "-");
              });
            }),
          C("Medium", "medium",
            "optical, passive copper cable, active copper cable, active optical cable, "
            "BASE-T or unknown, decided from the module's codes as the standards say",
            mediumValue),
          C("Wavelength nm", "wavelength_nm", "nominal wavelength; none for copper and cables",
            wavelengthValue)
              .unit("nm")
              .decimals(2),
          C("Rate MBd", "nominal_signalling_rate_mbd",
            "nominal signalling rate in MBd (SFF-8472 A0h 12, or 66 when 12 is 0xFF; "
            "SFF-8636 140 or 222); a 1000BASE-LX module states 1300; none on CMIS",
            signallingRateValue)
              .unit("MBd")
              .right(),
          C("Lanes", "lanes", "media lanes of the module (not of the cage)",
            [](Row& r) {
              return fromFacts(r, [](const ModuleFacts& f) { return integer(f.laneCount()); });
            }).right(),
          C("", "host_lanes", "electrical lanes toward the host",
            [](Row& r) {
              return fromFacts(r, [](const ModuleFacts& f) { return integer(f.lanes.host); });
            }),
          C("Length", "lengths",
            "the lengths the module states, each with what it measures: JSON keys smf_m, "
            "om1_m .. om5_m (reach over that fibre), cable_assembly_m (the cable's own "
            "length), copper_link_m (BASE-T reach)",
            lengthsValue)
              .unit("m"),
          C("DDM", "diagnostic_type",
            "the library's diagnostic type: 0 none, 1 monitors with average RX power, 2 with "
            "OMA RX power",
            [](Row& r) {
              return integer(r.port.info.diagnosticType);
            }).right(),
          C("Compliance", "compliance",
            "compliance codes by name (SFF-8024 extended code, 10G/40G Ethernet and "
            "InfiniBand, gigabit Ethernet, SFP+ cable); on CMIS the advertised applications, "
            "host / media interface",
            complianceValue),
          C("", "applications", "CMIS: the advertised applications with their codes and lanes",
            applicationsValue),
          C("", "datacom", "the library's datacom flag (sfft_transceiver_is_datacom)",
            [](Row& r) { return flag(r.port.info.datacom != 0, Cell(), Cell()); }),
          C("", "valid", "the library read every identity text of the module",
            [](Row& r) { return flag(r.port.info.valid != 0, Cell(), Cell()); }),
      });
  return v;
}

/* ---- status ----------------------------------------------------------------- */

// The library's status record exists for every registered port; a table
// shows its module fields only while a module is present.
Value whilePresent(Row& r, Value v) {
  if (!r.port.present)
    v.shown = Cell();
  return v;
}

// Lanes of the library's status record: the module's, at most the record's four.
Value laneFlags(Row& r, const uint8_t (&lanes)[4], Tone tone) {
  const unsigned count = std::min(r.port.lanes(), 4u);
  ojson flags = ojson::array();
  std::string shown;
  for (unsigned i = 0; i < count; ++i) {
    flags.push_back(lanes[i] != 0);
    if (lanes[i] != 0)
      shown += fmt::format("{}{}", shown.empty() ? "" : ",", i + 1);
  }
  return whilePresent(r, jsonValue(flags, shown.empty() ? Cell("-") : Cell(shown, tone)));
}

std::string dwdmText(const Dwdm_config_t& c) {
  return fmt::format("{} ch {} {:.2f} dBm", cmis::hostGridText(c.grid), c.channel, c.tx_power);
}

// The GHz of the grid sent; null for a grid value the library does not know.
ojson hostGridGhz(Dwdm_grid_t grid) {
  const cmis::Grid* row = cmis::findHostGrid(grid);
  return row != nullptr ? ojson(static_cast<int>(row->ghz)) : ojson(nullptr);
}

ViewDef status() {
  ViewDef v;
  v.name = "status";
  v.summary = "presence, lane alarms, medium, transmitter and the DWDM state machine";
  v.needs = Needs::Card;
  v.columns =
      with(head({"Presence"}),
           {
               C("TX fault", "tx_fault",
                 "lanes with TX fault, from the library's status (at most four lanes); JSON one "
                 "flag per lane",
                 [](Row& r) {
                   return laneFlags(r, r.port.status.txFault, Tone::Alarm);
                 }).needs(Needs::Card),
               C("RX LOS", "rx_los", "lanes with loss of signal, as TX fault",
                 [](Row& r) {
                   return laneFlags(r, r.port.status.rxLos, Tone::Warning);
                 }).needs(Needs::Card),
               C("Medium", "medium", "as in the inventory", mediumValue),
               C("", "copper",
                 "the library's copper flag: a module with an RJ45 PHY (not a copper cable)",
                 [](Row& r) {
                   return flag(r.port.status.copper != 0, Cell(), Cell());
                 }).needs(Needs::Card),
               C("DDM", "diagnostic_type", "the library's diagnostic type, as in the inventory",
                 [](Row& r) { return whilePresent(r, integer(r.port.status.diagnosticType)); })
                   .right()
                   .needs(Needs::Card),
               C("TX set", "tx_disabled_by_tool",
                 "what the tool last switched the transmitter to (the table: enabled/disabled)",
                 [](Row& r) {
                   return flag(r.port.port.tx_disabled, Cell("disabled", Tone::Warning),
                               Cell("enabled"));
                 }).needs(Needs::Nothing),
               C("State machine", "state_machine",
                 "where the library's initialisation state machine stands",
                 [](Row& r) {
                   return text(r.port.library.fsm_state_name);
                 }).needs(Needs::Card),
               C("DWDM configuration", "dwdm",
                 "the DWDM configuration the tool sent last: grid_ghz, channel, tx_power_dbm",
                 [](Row& r) {
                   const auto& c = r.port.port.dwdm;
                   if (!c) {
                     Value none;
                     none.shown = Cell("-");
                     return none;
                   }
                   return jsonValue({{"grid_ghz", hostGridGhz(c->grid)},
                                     {"channel", c->channel},
                                     {"tx_power_dbm", std::round(c->tx_power * 100.0) / 100.0}},
                                    dwdmText(*c));
                 }).needs(Needs::Nothing),
               C("Reason", "state_machine_reason",
                 "why the state machine has stayed away from IDLE for 3 polls or more: the "
                 "library's last failure on the port (with the access library's refusal "
                 "reason), or what it waits for; on a cage of presence unknown, why its bus "
                 "cannot be used; null otherwise",
                 [](Row& r) {
                   const std::string why = r.port.session.stateMachineReason(r.port.port);
                   if (why.empty())
                     return jsonValue(nullptr);
                   return jsonValue(why, Cell(why, Tone::Warning));
                 }).needs(Needs::Card),
           });
  return v;
}

/* ---- dom and thresholds --------------------------------------------------------- */

struct Monitor {
  tcv_monitor_t monitor;
  const char* name; // as the thresholds view lists it
  const char* unit;
  const char* key; // JSON key, unit included
  int decimals;
  bool power; // read in mW, shown in dBm
};

constexpr Monitor kMonitors[] = {
    {TCV_MONITOR_TEMPERATURE, "temperature", "C", "temperature_c", 2, false},
    {TCV_MONITOR_VCC, "voltage", "V", "voltage_v", 4, false},
    {TCV_MONITOR_TX_BIAS, "tx bias", "mA", "tx_bias_ma", 3, false},
    {TCV_MONITOR_TX_POWER, "tx power", "dBm", "tx_power_dbm", 2, true},
    {TCV_MONITOR_RX_POWER, "rx power", "dBm", "rx_power_dbm", 2, true},
};

double shownUnit(const Monitor& m, double value) {
  // 0 mW is no light at all: -inf dBm.
  return m.power ? (value > 0 ? 10.0 * std::log10(value) : -INFINITY) : value;
}

Value monitorValue(Row& r, const Monitor& m, unsigned lane) {
  const Reading& read = r.port.reading(m.monitor, lane);
  if (!read.value)
    return unavailable(read.error);
  return reading(shownUnit(m, *read.value), r.port.level(m.monitor, *read.value));
}

Column monitorColumn(const char* header, const Monitor& m, const char* state_key, bool per_lane,
                     std::string_view meaning) {
  C c(header, m.key, meaning,
      [m, per_lane](Row& r) { return monitorValue(r, m, per_lane ? r.index : TCV_MODULE_LANE); });
  c.unit(m.unit).decimals(m.decimals).needs(Needs::Diagnostics).state(state_key).left();
  if (per_lane)
    c.perRow();
  return c;
}

// An optical power in mW beside the dBm column (JSON only; tables show dBm).
Column milliwattColumn(const Monitor& m, const char* key) {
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
// from the thresholds: only the raised ones, "none" when none is.
Value moduleFlagsValue(Row& r) {
  ModuleHandle* module = r.port.session.module(r.port.port);
  tcv_monitor_flags_t flags{};
  const int rc = module == nullptr ? -EIO : module->flags(flags);
  if (rc != 0)
    return unavailable(rc);
  ojson raised = ojson::array();
  std::string shown;
  for (unsigned lane = 0; lane < TCV_FLAG_LANES; ++lane) {
    for (const Monitor& m : kMonitors) {
      const uint8_t bits = flags.flags[lane][m.monitor];
      if ((flags.reported[lane] & (1U << m.monitor)) == 0 || bits == 0)
        continue;
      const std::vector<std::string> names = flagNames(bits);
      ojson one{{"quantity", monitorKey(m.monitor)}};
      if (lane != TCV_MODULE_LANE)
        one["lane"] = lane;
      one["flags"] = names;
      raised.push_back(one);
      std::string words;
      for (const std::string& name : names)
        words += (words.empty() ? "" : ",") + name;
      shown += fmt::format("{}{}{} {}", shown.empty() ? "" : "; ", monitorKey(m.monitor),
                           lane != TCV_MODULE_LANE ? fmt::format(" {}", lane) : "", words);
    }
  }
  const bool any = !raised.empty();
  const bool alarm = shown.find("alarm") != std::string::npos;
  return jsonValue(
      {{"latched", flags.latched}, {"raised", raised}},
      Cell(any ? shown : "none", any ? (alarm ? Tone::Alarm : Tone::Warning) : Tone::Good));
}

std::vector<unsigned> laneRows(PortView& port) {
  std::vector<unsigned> rows;
  for (unsigned lane = 1; lane <= port.lanes(); ++lane)
    rows.push_back(lane);
  return rows;
}

// Optical power in mW for tables (--mw); JSON gives both units always.
constexpr Monitor kMilliwattMonitors[] = {
    {TCV_MONITOR_TX_POWER, "tx power", "mW", "tx_power_mw", 4, false},
    {TCV_MONITOR_RX_POWER, "rx power", "mW", "rx_power_mw", 4, false},
};

ViewDef dom(bool milliwatts) {
  ViewDef v;
  v.name = "dom";
  v.summary = "live readings, each marked against the module's own thresholds";
  v.needs = Needs::Diagnostics;
  v.condition_column = 2;
  v.columns = with(
      head({}),
      {
          C("Lane", "lane", "the media lane", [](Row& r) { return integer(r.index); })
              .perRow()
              .right(),
          C("", "diagnostic_type", "the library's diagnostic type, as in the inventory",
            [](Row& r) { return integer(r.port.info.diagnosticType); }),
          monitorColumn("Temp C", kMonitors[0], "temperature_state", false,
                        "module temperature; then its state: ok, low-warning, high-warning, "
                        "low-alarm, high-alarm, or unknown without thresholds"),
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
          C("Module flags", "module_flags",
            "the module's own alarm and warning flags (SFF-8472 A2h 112-117, SFF-8636 "
            "bytes 6-14, CMIS byte 9), beside the states computed from its thresholds: "
            "latched (true when reading cleared them: SFF-8636, CMIS) and the raised ones, "
            "each with its quantity, lane and flags; n/a when the module gives none",
            moduleFlagsValue)
              .needs(Needs::Diagnostics),
      });
  v.group = Group{"lanes",
                  Group::Shape::Array,
                  laneRows,
                  {},
                  "A reading the module does not implement shows n/a (JSON null, reason \"not "
                  "supported\"); one that failed shows read error (JSON null, reason \"read "
                  "error\"). Lanes are the module's media lanes."};
  return v;
}

Value thresholdValue(Row& r, tcv_threshold_t threshold) {
  const Monitor& m = kMonitors[r.index];
  const ModuleFacts* facts = r.port.facts();
  if (facts == nullptr)
    return unavailable(-EIO);
  const Reading& limit = facts->thresholds[m.monitor][threshold];
  if (!limit.value)
    return unavailable(limit.error);
  const double shown = shownUnit(m, *limit.value);
  if (!std::isfinite(shown))
    return absent("-inf", "0 mW");
  Value v = number(shown, m.decimals);
  const bool alarm = threshold == TCV_THRESHOLD_LOW_ALARM || threshold == TCV_THRESHOLD_HIGH_ALARM;
  v.shown = Cell(fmt::format("{:.{}f}", shown, m.decimals), alarm ? Tone::Alarm : Tone::Warning);
  return v;
}

Column thresholdColumn(const char* header, const char* key, tcv_threshold_t threshold,
                       std::string_view meaning) {
  return C(header, key, meaning, [threshold](Row& r) { return thresholdValue(r, threshold); })
      .needs(Needs::Diagnostics)
      .perRow()
      .right();
}

ViewDef thresholds() {
  ViewDef v;
  v.name = "thresholds";
  v.summary = "the module's own alarm and warning thresholds, over their full range";
  v.needs = Needs::Diagnostics;
  v.columns =
      with(head({}), {
                         C("Quantity", "", "temperature, voltage, tx bias, tx power, rx power",
                           [](Row& r) { return text(kMonitors[r.index].name); })
                             .perRow()
                             .needs(Needs::Diagnostics),
                         C("Unit", "", "their units: C, V, mA, dBm (the JSON keys carry them)",
                           [](Row& r) { return text(kMonitors[r.index].unit); })
                             .perRow()
                             .needs(Needs::Diagnostics),
                         thresholdColumn("Low alarm", "low_alarm", TCV_THRESHOLD_LOW_ALARM,
                                         "below it a reading is low-alarm"),
                         thresholdColumn("Low warning", "low_warning", TCV_THRESHOLD_LOW_WARNING,
                                         "below it, low-warning"),
                         thresholdColumn("High warning", "high_warning", TCV_THRESHOLD_HIGH_WARNING,
                                         "above it, high-warning"),
                         thresholdColumn("High alarm", "high_alarm", TCV_THRESHOLD_HIGH_ALARM,
                                         "above it, high-alarm"),
                     });
  v.group = Group{"", Group::Shape::Keyed,
                  [](PortView&) {
                    return std::vector<unsigned>{0, 1, 2, 3, 4};
                  },
                  [](PortView&, unsigned index) { return std::string(kMonitors[index].key); },
                  "JSON: one object per quantity under its key with its unit (temperature_c, "
                  "voltage_v, tx_bias_ma, tx_power_dbm, rx_power_dbm). A monitor the module "
                  "does not implement has n/a thresholds (null, reason \"not supported\")."};
  return v;
}

/* ---- ethcfg ---------------------------------------------------------------------- */

// Names of the flags of the library's records, in the access library's words.
std::vector<std::string> ethernetCompliance(const Eth_compliance_t& c) {
  // Position n carries bit n of the SFF-8472 byte 6 layout.
  const bool flags[] = {c.base1000Sx, c.base1000Lx, c.base1000Cx, c.base1000T,
                        c.base100Lx,  c.base100Fx,  c.baseBx10,   c.basePx};
  uint8_t byte = 0;
  for (unsigned bit = 0; bit < 8; ++bit)
    byte = static_cast<uint8_t>(byte | (flags[bit] ? 1U << bit : 0U));
  const std::vector<const char*> names = tcv::complianceNames(tcv::kGigabitEthernetBits, byte);
  return {names.begin(), names.end()};
}

std::vector<std::string> tenGigCompliance(const Eth_10g_compliance_t& c) {
  // The record's order: bits 3..0, then 7..4 of the SFF-8472 byte 3 layout.
  const uint8_t byte = static_cast<uint8_t>(
      (c.ib1xSx ? 0x08 : 0) | (c.ib1xLx ? 0x04 : 0) | (c.ib1xCopperActive ? 0x02 : 0) |
      (c.ib1xCopperPassive ? 0x01 : 0) | (c.base10gEr ? 0x80 : 0) | (c.base10gLrm ? 0x40 : 0) |
      (c.base10gLr ? 0x20 : 0) | (c.base10gSr ? 0x10 : 0));
  const std::vector<const char*> names = tcv::complianceNames(tcv::kSff8472TenGigBits, byte);
  return {names.begin(), names.end()};
}

ViewDef ethcfg() {
  ViewDef v;
  v.name = "ethcfg";
  v.summary = "compliance codes by name and the Ethernet configurations the library offers";
  v.needs = Needs::Module;
  v.columns =
      with(head({}),
           {
               C("Ethernet", "ethernet_compliance",
                 "the library's gigabit Ethernet flags, named (SFF-8472 A0h 6 / SFF-8636 134)",
                 [](Row& r) { return list(ethernetCompliance(r.port.info.complianceEth)); }),
               C("10G Ethernet", "ten_gigabit_compliance",
                 "the library's 10G Ethernet and InfiniBand flags, named (SFF-8472 A0h 3 layout)",
                 [](Row& r) { return list(tenGigCompliance(r.port.info.compliance10g)); }),
               C("", "extended_compliance_code",
                 "the library's SFF-8024 extended compliance code (0: none)",
                 [](Row& r) { return integer(r.port.info.extendedCompliance); }),
               C("", "extended_compliance", "that code named by SFF-8024 table 4-4; null for 0",
                 [](Row& r) {
                   const auto code = static_cast<uint8_t>(r.port.info.extendedCompliance);
                   if (code == 0)
                     return jsonValue(nullptr);
                   return text(sff8024::extendedComplianceName(code));
                 }),
               C("Compliance", "compliance", "every compliance name, as in the inventory",
                 complianceValue),
               C("Configurations", "available_configurations",
                 "the positions set in the library's Eth_available_cfg_t, numbered as the host's "
                 "declaration of the record numbers them",
                 [](Row& r) {
                   const Eth_available_cfg_t& cfg = r.port.availableConfigurations();
                   ojson numbers = ojson::array();
                   std::string shown;
                   for (int i = 0; i < 31; ++i) {
                     if (!cfg.available[i])
                       continue;
                     numbers.push_back(i);
                     shown += fmt::format("{}{}", shown.empty() ? "" : " ", i);
                   }
                   return jsonValue(numbers, shown);
                 }),
           });
  return v;
}

} // namespace

/* ---- tunable -------------------------------------------------------------------- */

const tcv_tunable_t* tunableOf(Row& r) {
  const ModuleFacts* facts = r.port.facts();
  return facts != nullptr && facts->tunable ? &*facts->tunable : nullptr;
}

/// The live tuning (page 12h), read once per cage and view.
Value tuningValue(Row& r, const std::function<Value(const tcv_tuning_t&)>& pick) {
  if (tunableOf(r) == nullptr)
    return absent("-", "not tunable");
  ModuleHandle* module = r.port.session.module(r.port.port);
  tcv_tuning_t tuning{};
  const int rc = module == nullptr ? -EIO : module->tuning(tuning);
  if (rc != 0)
    return unavailable(rc);
  return pick(tuning);
}

ViewDef tunable() {
  ViewDef v;
  v.name = "tunable";
  v.summary = "tunable lasers: the advertised grids, channel and power ranges, the current "
              "frequency and power, and the data-path state of each lane";
  v.needs = Needs::Module;
  v.condition_column = 2;
  v.columns = with(
      head({}),
      {
          C("Lane", "lane", "the media lane", [](Row& r) { return integer(r.index); })
              .perRow()
              .right(),
          C("Grids", "grids",
            "the advertised grids (CMIS page 04h): spacing_ghz with the lowest and highest "
            "channel; \"not tunable\" for other modules",
            [](Row& r) {
              const tcv_tunable_t* t = tunableOf(r);
              if (t == nullptr)
                return absent("not tunable", "not tunable");
              ojson grids = ojson::array();
              std::string shown;
              for (std::size_t i = 0; i < t->grid_count; ++i) {
                const tcv_grid_t& g = t->grids[i];
                grids.push_back({{"spacing_ghz", std::round(g.spacing_ghz * 1000) / 1000},
                                 {"low_channel", g.low_channel},
                                 {"high_channel", g.high_channel}});
                shown += fmt::format("{}{:g} GHz {}..{}", shown.empty() ? "" : ", ", g.spacing_ghz,
                                     g.low_channel, g.high_channel);
              }
              return jsonValue(grids, Cell(shown.empty() ? "-" : shown));
            }),
          C("Power dBm", "output_power_range",
            "the programmable output power range, min_dbm and max_dbm (null when the power is "
            "not programmable)",
            [](Row& r) {
              const tcv_tunable_t* t = tunableOf(r);
              if (t == nullptr)
                return absent("-", "not tunable");
              if (!t->power_programmable)
                return jsonValue(nullptr, Cell("fixed"));
              return jsonValue(
                  {{"min_dbm", t->min_power_dbm}, {"max_dbm", t->max_power_dbm}},
                  Cell(fmt::format("{:.2f}..{:.2f}", t->min_power_dbm, t->max_power_dbm)));
            }),
          C("", "fine_tuning",
            "fine tuning: supported, step_ghz, low_ghz and high_ghz (page 04h 129, 190-195)",
            [](Row& r) {
              const tcv_tunable_t* t = tunableOf(r);
              if (t == nullptr)
                return absent("-", "not tunable");
              return jsonValue({{"supported", t->fine_tuning},
                                {"step_ghz", t->fine_tuning_step_ghz},
                                {"low_ghz", t->fine_tuning_low_ghz},
                                {"high_ghz", t->fine_tuning_high_ghz}});
            }),
          C("Grid GHz", "grid_ghz", "the grid lane 1 is tuned on (page 12h 128)",
            [](Row& r) {
              return tuningValue(r, [](const tcv_tuning_t& t) {
                return t.grid_spacing_ghz > 0 ? number(t.grid_spacing_ghz, 3)
                                              : absent("-", "no spacing for this grid code");
              });
            }).right(),
          C("Channel", "channel", "the channel number of lane 1 (page 12h 136)",
            [](Row& r) {
              return tuningValue(r, [](const tcv_tuning_t& t) { return integer(t.channel); });
            }).right(),
          C("Frequency THz", "frequency_thz",
            "the current laser frequency of lane 1 (page 12h 168); null while not tuned",
            [](Row& r) {
              return tuningValue(r, [](const tcv_tuning_t& t) {
                if (t.frequency_mhz == 0)
                  return absent("-", "not tuned");
                return number(t.frequency_mhz / 1e6, 5);
              });
            })
              .unit("THz")
              .decimals(5),
          C("Target dBm", "target_power_dbm", "the target output power of lane 1 (page 12h 200)",
            [](Row& r) {
              return tuningValue(
                  r, [](const tcv_tuning_t& t) { return number(t.target_power_dbm, 2); });
            })
              .unit("dBm")
              .decimals(2),
          C("Data path", "data_path_state",
            "the CMIS data-path state of the lane (page 11h): DPDeactivated, DPInit, DPDeinit, "
            "DPActivated, DPTxTurnOn, DPTxTurnOff, DPInitialized",
            [](Row& r) {
              ModuleHandle* module = r.port.session.module(r.port.port);
              uint8_t state = 0;
              const int rc = module == nullptr ? -EIO : module->dataPathState(r.index, state);
              if (rc != 0)
                return unavailable(rc);
              return text(cmis::dataPathStateText(state));
            }).perRow(),
      });
  v.group = Group{"lanes",
                  Group::Shape::Array,
                  laneRows,
                  {},
                  "Lanes are the module's media lanes; the data-path state is CMIS only (n/a on "
                  "other modules)."};
  return v;
}

const std::vector<ViewDef>& views() {
  static const std::vector<ViewDef> all = {inventory(),  status(), dom(false),
                                           thresholds(), ethcfg(), tunable()};
  return all;
}

const ViewDef& domInMilliwatts() {
  static const ViewDef view = dom(true);
  return view;
}

} // namespace haltcv::tool
