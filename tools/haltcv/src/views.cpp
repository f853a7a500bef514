/*
 * Builds what `show` prints, one table or one JSON object per cage. Each cage is first read once
 * into a Snapshot: the library's port record, the module status and, only when the library holds
 * an open module, the module info plus, on request, its diagnostics. viewTable and viewJson both
 * take the snapshots first, then hand them to one builder per view. The builders only read the
 * snapshot, except the ethcfg builders, which ask the library again for the available
 * configurations. Cages without readable module data are shown through cageCondition or
 * presenceWord, which test card, presence and open module in that order.
 */
#include "views.h"

#include <cmath>

#include <fmt/format.h>

#include "haltcv/sff8024.h"
#include "haltcv/tcv/compliance_names.h"

namespace haltcv::tool {

namespace {

using json = nlohmann::ordered_json;
using sff8024::connectorName;
using sff8024::identifierName;

/// Names of the flags of the library's records, in the access library's words.
std::vector<std::string> ethernetCompliance(const Eth_compliance_t& c) {
  // Position n carries bit n of the SFF-8472 byte 6 layout.
  const bool flags[] = {c.base1000Sx, c.base1000Lx, c.base1000Cx, c.base1000T,
                        c.base100Lx,  c.base100Fx,  c.baseBx10,   c.basePx};
  // Bit n of the byte is set when flags[n] is true, so only base1000Lx and base100Fx set gives
  // 0x22.
  uint8_t byte = 0;
  for (unsigned bit = 0; bit < 8; ++bit)
    byte = static_cast<uint8_t>(byte | (flags[bit] ? 1U << bit : 0U));
  // The byte is looked up in the Gigabit Ethernet bit table, and the returned C strings are copied
  // into std::string.
  const std::vector<const char*> names = tcv::complianceNames(tcv::kGigabitEthernetBits, byte);
  return {names.begin(), names.end()};
}

// Unlike the loop above, each flag is masked into its bit explicitly. For example, ib1xSx and
// base10gSr set give 0x18.
std::vector<std::string> tenGigCompliance(const Eth_10g_compliance_t& c) {
  // The record's order: bits 3..0, then 7..4 of the SFF-8472 byte 3 layout.
  const uint8_t byte = static_cast<uint8_t>(
      (c.ib1xSx ? 0x08 : 0) | (c.ib1xLx ? 0x04 : 0) | (c.ib1xCopperActive ? 0x02 : 0) |
      (c.ib1xCopperPassive ? 0x01 : 0) | (c.base10gEr ? 0x80 : 0) | (c.base10gLrm ? 0x40 : 0) |
      (c.base10gLr ? 0x20 : 0) | (c.base10gSr ? 0x10 : 0));
  const std::vector<const char*> names = tcv::complianceNames(tcv::kSff8472TenGigBits, byte);
  return {names.begin(), names.end()};
}

// Everything one view needs of one cage, read once.
struct Snapshot {
  // Points at a PortState owned by the session. Every table and JSON builder dereferences it, so
  // it must stay valid while the snapshots are used.
  PortState* port = nullptr;
  bool card_in = false; // the library has a port for the cage
  bool present = false;
  bool opened = false; // the library holds an open module
  // True for 40G and 100G cages. It picks four lanes instead of one for the per-lane arrays, and
  // the float wavelength field.
  bool four_lanes = false;
  // Value-initialised, so anything not read stays zero. A cage without an open module therefore
  // has diagnosticType 0 and zero lengths.
  Transceiver_status_t status{};
  Transceiver_info_t info{};
  Transceiver_diagnostics_t diag{};
  std::string fsm;
};

// Reads one cage with the Hush held throughout. The cage type is checked before the early return,
// so four_lanes is set even when the card is out.
Snapshot snapshot(Session& session, PortState& port, bool with_diagnostics) {
  const Session::Hush hush(session);
  Snapshot s;
  s.port = &port;
  const hal_tcv_port_state library = session.libraryState(port);
  s.card_in = library.registered;
  s.four_lanes = port.cage->type == FM_PORT_TYPE_FORTY_GIGABIT_ETHERNET ||
                 port.cage->type == FM_PORT_TYPE_HUNDRED_GIGABIT_ETHERNET;
  if (!s.card_in)
    return s;
  // Status is read for any registered port, including one with no module, so presence can be
  // decided from it.
  s.status = session.hal().getTcvStatus(port.limid);
  s.present = s.status.presence == TCV_PRESENCE_PRESENT;
  s.opened = library.module_open;
  s.fsm = library.fsm_state_name;
  // Info and diagnostics come only from an open module. Diagnostics are read only when the caller
  // asked for them, which viewTable and viewJson do just for the dom view.
  if (s.opened) {
    s.info = session.hal().getTcvInfo(port.limid);
    if (with_diagnostics)
      s.diag = session.hal().getTcvDigitalDiagnostics(port.limid);
  }
  return s;
}

// With an empty list, every port the session has is read, in the session's order. Otherwise the
// given ports are read in their order, and a repeated port gives a repeated entry.
std::vector<Snapshot> snapshots(Session& session, const std::vector<PortState*>& ports,
                                bool with_diagnostics) {
  std::vector<Snapshot> out;
  if (ports.empty()) {
    for (PortState& port : session.ports())
      out.push_back(snapshot(session, port, with_diagnostics));
  } else {
    for (PortState* port : ports)
      out.push_back(snapshot(session, *port, with_diagnostics));
  }
  return out;
}

// Rounds half away from zero at the given decimals. For example, rounded(1310.456, 2) gives
// 131045.6, which rounds to 131046, then 1310.46.
double rounded(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale;
}

// What a cage shows instead of module data.
Cell cageCondition(const Snapshot& s) {
  // An empty Cell means module data can be shown. Callers test the text for emptiness, so the
  // checks must stay in this order.
  if (!s.card_in)
    return {"card out", Tone::Dim};
  if (!s.present)
    return {"empty", Tone::Dim};
  if (!s.opened)
    return {"not readable", Tone::Alarm};
  return {};
}

// The JSON counterpart of cageCondition. It gives "unreadable" for a module that is present but
// not opened by the library.
std::string presenceWord(const Snapshot& s) {
  if (!s.card_in)
    return "card-out";
  if (!s.present)
    return "absent";
  return s.opened ? "present" : "unreadable";
}

std::string vendorText(const char* text) {
  return std::string(trim(text));
}

// Four-lane modules carry a float wavelength. Others carry whole nanometres plus hundredths, so
// 1550 and 12 give 1550.12.
double wavelengthNm(const Snapshot& s) {
  if (s.four_lanes)
    return s.info.wavelengthFloat;
  return s.info.wavelength + s.info.wavelengthFraction / 100.0;
}

std::string wavelengthText(const Snapshot& s) {
  const double nm = wavelengthNm(s);
  // Zero or a negative wavelength is printed as "-".
  if (nm <= 0)
    return "-";
  // A value within 0.005 of a whole number is printed without decimals, so 1310.0 gives "1310" and
  // 1550.12 gives "1550.12".
  if (std::fabs(nm - std::round(nm)) < 0.005)
    return fmt::format("{:.0f}", nm);
  return fmt::format("{:.2f}", nm);
}

std::string reachText(const Snapshot& s) {
  const Transceiver_info_t& i = s.info;
  // Single-mode length wins. Multiples of 1000 m are shown in km, so 10000 gives "10 km SMF" and
  // 1500 gives "1500 m SMF".
  if (i.lengthSm > 0) {
    if (i.lengthSm % 1000 == 0)
      return fmt::format("{} km SMF", i.lengthSm / 1000);
    return fmt::format("{} m SMF", i.lengthSm);
  }
  // Otherwise the first non-zero multimode length is shown, in the order OM4 (or copper when the
  // status says copper), OM3, OM2, OM1.
  const std::pair<int32_t, const char*> multimode[] = {
      {i.lengthOm4Copper, s.status.copper ? "copper" : "OM4"},
      {i.lengthOm3, "OM3"},
      {i.lengthOm2, "OM2"},
      {i.lengthOm1, "OM1"},
  };
  for (const auto& [metres, fibre] : multimode) {
    if (metres > 0)
      return fmt::format("{} m {}", metres, fibre);
  }
  return "-";
}

// Lists the 1-based numbers of lanes with a non-zero flag. For example, {0,1,0,1} with count 4
// gives "2,4", and no flag set gives "-"; count must not exceed 4.
std::string laneText(const uint8_t (&lanes)[4], int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (lanes[i] != 0)
      text += fmt::format("{}{}", text.empty() ? "" : ",", i + 1);
  }
  return text.empty() ? "-" : text;
}

std::string dwdmText(const PortState& port) {
  if (!port.dwdm)
    return "-";
  // Any grid other than GRID_100GHz is shown as 50 GHz.
  return fmt::format("{} GHz ch {} {:.2f} dBm", port.dwdm->grid == GRID_100GHz ? 100 : 50,
                     port.dwdm->channel, port.dwdm->tx_power);
}

// Unknown and any unlisted level fall through to Dim.
Tone levelTone(Level level) {
  switch (level) {
  case Level::Ok:
    return Tone::Good;
  case Level::LowWarning:
  case Level::HighWarning:
    return Tone::Warning;
  case Level::LowAlarm:
  case Level::HighAlarm:
    return Tone::Alarm;
  case Level::Unknown:
    break;
  }
  return Tone::Dim;
}

bool thresholdsKnown(const Snapshot& s) {
  // Thresholds are trusted for colouring only when the module is open, advertises diagnostics and
  // its info is marked valid.
  return s.opened && s.info.diagnosticType != 0 && s.info.valid;
}

Cell reading(float value, int decimals, const Alarm_thresholds_t& limits, bool known) {
  const Level level = classify(value, limits, known);
  // Pads the value to 8 columns, then adds the level name. For example, 35.5 with 2 decimals gives
  // "   35.50 ok".
  return {fmt::format("{:>8.{}f} {}", value, decimals, levelName(level)), levelTone(level)};
}

/* ---- tables ----------------------------------------------------------------- */

std::string inventoryTable(const std::vector<Snapshot>& all, bool colour) {
  Table table({{"Interface"},
               {"Cage"},
               {"Module"},
               {"Vendor"},
               {"Part number"},
               {"Serial"},
               {"Wavelength nm", Table::Align::Right},
               {"Rate Mb/s", Table::Align::Right},
               {"Reach"},
               {"DDM", Table::Align::Right}});
  for (const Snapshot& s : all) {
    // The cage is labelled as control device and index, e.g. "dev#3".
    const std::string cage =
        fmt::format("{}#{}", s.port->cage->control_device, s.port->cage->index);
    const Cell condition = cageCondition(s);
    if (!condition.text.empty()) {
      // A cage without module data gets only three cells: interface, cage and the condition.
      table.add({s.port->names.interface, cage, condition});
      continue;
    }
    const Transceiver_info_t& i = s.info;
    // Only the low byte of the identifier and connector codes is looked up. A nominal bit rate of
    // 0 prints as "-".
    table.add({s.port->names.interface, cage,
               fmt::format("{} {}", identifierName(static_cast<uint8_t>(i.identifier)),
                           connectorName(static_cast<uint8_t>(i.connector))),
               vendorText(i.vendorName), vendorText(i.vendorPN), vendorText(i.vendorSN),
               wavelengthText(s), i.nominalBitRate > 0 ? std::to_string(i.nominalBitRate) : "-",
               reachText(s), std::to_string(i.diagnosticType)});
  }
  return table.render(colour);
}

std::string statusTable(const std::vector<Snapshot>& all, bool colour) {
  Table table({{"Interface"},
               {"Presence"},
               {"TX fault"},
               {"RX LOS"},
               {"Medium"},
               {"DDM", Table::Align::Right},
               {"TX set"},
               {"State machine"},
               {"DWDM configuration"}});
  for (const Snapshot& s : all) {
    const PortState& port = *s.port;
    // A card that is out gets only its interface and a dimmed "card out".
    if (!s.card_in) {
      table.add({port.names.interface, {"card out", Tone::Dim}});
      continue;
    }
    const int lanes = s.four_lanes ? 4 : 1;
    // Cells with no module are left empty. laneText's "-" means no lane is flagged, which keeps
    // the plain tone; anything else is coloured.
    const std::string faults = s.present ? laneText(s.status.txFault, lanes) : "";
    const std::string losses = s.present ? laneText(s.status.rxLos, lanes) : "";
    table.add({port.names.interface,
               {presenceWord(s), s.present ? (s.opened ? Tone::Good : Tone::Alarm) : Tone::Dim},
               {faults, faults == "-" ? Tone::Plain : Tone::Alarm},
               {losses, losses == "-" ? Tone::Plain : Tone::Warning},
               s.present ? (s.status.copper ? "copper" : "optical") : "",
               s.present ? std::to_string(s.status.diagnosticType) : "",
               port.tx_disabled ? Cell("disabled", Tone::Warning) : Cell("enabled"),
               s.fsm,
               dwdmText(port)});
  }
  return table.render(colour);
}

// One row per lane. Temperature and voltage are module-wide, so they appear only on the first
// lane's row.
std::string domTable(const std::vector<Snapshot>& all, bool colour) {
  Table table({{"Interface"},
               {"Lane", Table::Align::Right},
               {"Temp C"},
               {"Vcc V"},
               {"Bias mA"},
               {"TX dBm"},
               {"RX dBm"}});
  for (const Snapshot& s : all) {
    const Cell condition = cageCondition(s);
    if (!condition.text.empty()) {
      table.add({s.port->names.interface, "", condition});
      continue;
    }
    // An open module that reports diagnostic type 0 gets a single "no diagnostics" row.
    if (s.info.diagnosticType == 0) {
      table.add({s.port->names.interface, "", {"no diagnostics", Tone::Dim}});
      continue;
    }
    const bool known = thresholdsKnown(s);
    const Transceiver_info_t& i = s.info;
    const int lanes = s.four_lanes ? 4 : 1;
    for (int lane = 0; lane < lanes; ++lane) {
      const bool first = lane == 0;
      // The bias thresholds are scaled by 1000 like the reading, so classify compares both in the
      // column's mA. Scaling both sides keeps their order unchanged.
      Alarm_thresholds_t bias_ma = i.biasCurrent;
      bias_ma.lowAlarm *= 1000;
      bias_ma.highAlarm *= 1000;
      bias_ma.lowWarning *= 1000;
      bias_ma.highWarning *= 1000;
      table.add({first ? s.port->names.interface : "", std::to_string(lane + 1),
                 first ? reading(s.diag.temperature, 2, i.temperature, known) : Cell(),
                 first ? reading(s.diag.voltage, 3, i.voltage, known) : Cell(),
                 reading(s.diag.biasCurrent[lane] * 1000, 2, bias_ma, known),
                 reading(s.diag.txPower[lane], 2, i.txPower, known),
                 reading(s.diag.rxPower[lane], 2, i.rxPower, known)});
    }
  }
  return table.render(colour);
}

// One monitored quantity. Name and unit are for the table and key for JSON; field selects its
// thresholds in Transceiver_info_t, and scale and decimals apply before printing.
struct Quantity {
  const char* name;
  const char* unit;
  const char* key; // JSON key, unit included
  Alarm_thresholds_t Transceiver_info_t::*field;
  double scale;
  int decimals;
};

// The order here sets the row order of the thresholds table and the key order of the thresholds
// JSON.
constexpr Quantity kQuantities[] = {
    {"temperature", "C", "temperature_c", &Transceiver_info_t::temperature, 1, 2},
    {"voltage", "V", "voltage_v", &Transceiver_info_t::voltage, 1, 4},
    {"tx bias", "mA", "tx_bias_ma", &Transceiver_info_t::biasCurrent, 1000, 3},
    {"tx power", "dBm", "tx_power_dbm", &Transceiver_info_t::txPower, 1, 2},
    {"rx power", "dBm", "rx_power_dbm", &Transceiver_info_t::rxPower, 1, 2},
};

std::string thresholdsTable(const std::vector<Snapshot>& all, bool colour) {
  Table table({{"Interface"},
               {"Quantity"},
               {"Unit"},
               {"Low alarm", Table::Align::Right},
               {"Low warning", Table::Align::Right},
               {"High warning", Table::Align::Right},
               {"High alarm", Table::Align::Right}});
  for (const Snapshot& s : all) {
    const Cell condition = cageCondition(s);
    if (!condition.text.empty()) {
      table.add({s.port->names.interface, condition});
      continue;
    }
    if (s.info.diagnosticType == 0) {
      table.add({s.port->names.interface, {"no diagnostics", Tone::Dim}});
      continue;
    }
    // Five rows per port. The interface name is printed only on the first of them.
    bool first = true;
    for (const Quantity& q : kQuantities) {
      const Alarm_thresholds_t& t = s.info.*q.field;
      // The threshold is scaled, then formatted. For example, a bias high alarm of 0.015 with
      // scale 1000 and 3 decimals gives "15.000".
      const auto number = [&](float v) { return fmt::format("{:.{}f}", v * q.scale, q.decimals); };
      table.add({first ? s.port->names.interface : "",
                 q.name,
                 q.unit,
                 {number(t.lowAlarm), Tone::Alarm},
                 {number(t.lowWarning), Tone::Warning},
                 {number(t.highWarning), Tone::Warning},
                 {number(t.highAlarm), Tone::Alarm}});
      first = false;
    }
  }
  return table.render(colour);
}

// Collects the indices 0 to 30 whose available flag is set.
std::vector<int> configurations(const Eth_available_cfg_t& cfg) {
  std::vector<int> out;
  for (int i = 0; i < 31; ++i) {
    if (cfg.available[i])
      out.push_back(i);
  }
  return out;
}

// Joins items with ", ", and gives "-" when there are none.
std::string listText(const std::vector<std::string>& items) {
  std::string text;
  for (const auto& item : items)
    text += (text.empty() ? "" : ", ") + item;
  return text.empty() ? "-" : text;
}

std::string ethcfgTable(Session& session, const std::vector<Snapshot>& all, bool colour) {
  Table table({{"Interface"}, {"Ethernet"}, {"10G Ethernet"}, {"Configurations"}});
  for (const Snapshot& s : all) {
    const Cell condition = cageCondition(s);
    if (!condition.text.empty()) {
      table.add({s.port->names.interface, condition});
      continue;
    }
    // Each row queries the library for the configurations, under its own Hush.
    const Session::Hush hush(session);
    std::string numbers;
    for (const int n : configurations(session.hal().getTcvEthAvailableCfg(s.port->limid)))
      numbers += fmt::format("{}{}", numbers.empty() ? "" : " ", n);
    table.add({s.port->names.interface, listText(ethernetCompliance(s.info.complianceEth)),
               listText(tenGigCompliance(s.info.compliance10g)), numbers});
  }
  return table.render(colour);
}

/* ---- JSON ------------------------------------------------------------------- */

json portHead(const Snapshot& s) {
  // The head every JSON object starts with. It is present even for cages without a card or module.
  const PortState& port = *s.port;
  return json{{"interface", port.names.interface},
              {"limid", port.limid},
              {"slot", port.card->slot},
              {"port", port.cage->port},
              {"cage",
               {{"control_device", port.names.control_device},
                {"index", port.cage->index},
                {"i2c_device", port.names.i2c_path},
                {"sff_index", port.cage->sff_index}}},
              {"presence", presenceWord(s)}};
}

json inventoryJson(const Snapshot& s) {
  json j = portHead(s);
  // Without an open module the object carries only the head.
  if (!s.opened)
    return j;
  const Transceiver_info_t& i = s.info;
  j["identifier"] = identifierName(static_cast<uint8_t>(i.identifier));
  j["identifier_code"] = i.identifier;
  j["connector"] = connectorName(static_cast<uint8_t>(i.connector));
  j["connector_code"] = i.connector;
  j["vendor_name"] = vendorText(i.vendorName);
  j["vendor_part_number"] = vendorText(i.vendorPN);
  j["vendor_serial_number"] = vendorText(i.vendorSN);
  j["wavelength_nm"] = rounded(wavelengthNm(s), 2);
  j["nominal_bit_rate_mbps"] = i.nominalBitRate;
  j["length_smf_m"] = i.lengthSm;
  j["length_om1_m"] = i.lengthOm1;
  j["length_om2_m"] = i.lengthOm2;
  j["length_om3_m"] = i.lengthOm3;
  // The OM4 length field doubles as the copper length, so its key depends on the status's copper
  // flag.
  j[s.status.copper ? "length_copper_m" : "length_om4_m"] = i.lengthOm4Copper;
  j["diagnostic_type"] = i.diagnosticType;
  // mediaType 2 is shown as optical and 1 as not optical; any other value is "unknown".
  j["media"] = i.mediaType == 2 ? "optical" : i.mediaType == 1 ? "not optical" : "unknown";
  j["datacom"] = i.datacom;
  j["valid"] = i.valid;
  return j;
}

json statusJson(const Snapshot& s) {
  json j = portHead(s);
  const PortState& port = *s.port;
  // The tool's own settings (TX disable, DWDM) are reported even when the card is out.
  j["tx_disabled_by_tool"] = port.tx_disabled;
  if (port.dwdm) {
    j["dwdm"] = {{"grid_ghz", port.dwdm->grid == GRID_100GHz ? 100 : 50},
                 {"channel", port.dwdm->channel},
                 {"tx_power_dbm", rounded(port.dwdm->tx_power, 2)}};
  }
  if (!s.card_in)
    return j;
  j["state_machine"] = s.fsm;
  const int lanes = s.four_lanes ? 4 : 1;
  json faults = json::array();
  json losses = json::array();
  for (int i = 0; i < lanes; ++i) {
    faults.push_back(s.status.txFault[i] != 0);
    losses.push_back(s.status.rxLos[i] != 0);
  }
  j["tx_fault"] = faults;
  j["rx_los"] = losses;
  j["copper"] = s.status.copper != 0;
  j["diagnostic_type"] = s.status.diagnosticType;
  return j;
}

// Stores the scaled, rounded value, and its state under the key cut at its last underscore, so
// "tx_bias_ma" also gives "tx_bias_state". The state is classified on the unscaled value against
// the unscaled limits.
void putReading(json& j, const std::string& key, float value, double scale, int decimals,
                const Alarm_thresholds_t& limits, bool known) {
  j[key] = rounded(value * scale, decimals);
  const std::string base = key.substr(0, key.rfind('_'));
  j[base + "_state"] = levelName(classify(value, limits, known));
}

json domJson(const Snapshot& s) {
  json j = portHead(s);
  if (!s.opened)
    return j;
  j["diagnostic_type"] = s.info.diagnosticType;
  // Diagnostic type 0 stops after the type, so no readings are emitted.
  if (s.info.diagnosticType == 0)
    return j;
  const bool known = thresholdsKnown(s);
  const Transceiver_info_t& i = s.info;
  j["valid"] = s.diag.valid;
  putReading(j, "temperature_c", s.diag.temperature, 1, 2, i.temperature, known);
  putReading(j, "voltage_v", s.diag.voltage, 1, 4, i.voltage, known);
  json lanes = json::array();
  for (int lane = 0; lane < (s.four_lanes ? 4 : 1); ++lane) {
    json l = {{"lane", lane + 1}};
    putReading(l, "tx_bias_ma", s.diag.biasCurrent[lane], 1000, 3, i.biasCurrent, known);
    putReading(l, "tx_power_dbm", s.diag.txPower[lane], 1, 2, i.txPower, known);
    putReading(l, "rx_power_dbm", s.diag.rxPower[lane], 1, 2, i.rxPower, known);
    lanes.push_back(l);
  }
  j["lanes"] = lanes;
  return j;
}

json thresholdsJson(const Snapshot& s) {
  json j = portHead(s);
  if (!s.opened)
    return j;
  j["diagnostic_type"] = s.info.diagnosticType;
  if (s.info.diagnosticType == 0)
    return j;
  // Each quantity becomes an object of four thresholds under its unit-bearing key, scaled and
  // rounded like its readings.
  for (const Quantity& q : kQuantities) {
    const Alarm_thresholds_t& t = s.info.*q.field;
    j[q.key] = {{"low_alarm", rounded(t.lowAlarm * q.scale, q.decimals)},
                {"low_warning", rounded(t.lowWarning * q.scale, q.decimals)},
                {"high_warning", rounded(t.highWarning * q.scale, q.decimals)},
                {"high_alarm", rounded(t.highAlarm * q.scale, q.decimals)}};
  }
  return j;
}

json ethcfgJson(Session& session, const Snapshot& s) {
  json j = portHead(s);
  if (!s.opened)
    return j;
  j["ethernet_compliance"] = ethernetCompliance(s.info.complianceEth);
  j["ten_gigabit_compliance"] = tenGigCompliance(s.info.compliance10g);
  j["extended_compliance_code"] = s.info.extendedCompliance;
  const Session::Hush hush(session);
  // Asked anew from the library per port, like the ethcfg table, with the Hush held.
  j["available_configurations"] =
      configurations(session.hal().getTcvEthAvailableCfg(s.port->limid));
  return j;
}

} // namespace

// Matches exact, case-sensitive names. Anything else gives nullopt.
std::optional<View> parseView(std::string_view name) {
  if (name == "inventory")
    return View::Inventory;
  if (name == "status")
    return View::Status;
  if (name == "dom")
    return View::Dom;
  if (name == "thresholds")
    return View::Thresholds;
  if (name == "ethcfg")
    return View::Ethcfg;
  return std::nullopt;
}

std::string viewNames() {
  return "inventory|status|dom|thresholds|ethcfg";
}

// Alarms are tested before warnings, so a value under the low alarm is LowAlarm, not LowWarning.
// Comparisons are strict, so a value equal to a limit is within it. With limits -40 low alarm and
// -35 low warning, -38 gives LowWarning.
Level classify(float value, const Alarm_thresholds_t& t, bool known) {
  if (!known)
    return Level::Unknown;
  if (value < t.lowAlarm)
    return Level::LowAlarm;
  if (value > t.highAlarm)
    return Level::HighAlarm;
  if (value < t.lowWarning)
    return Level::LowWarning;
  if (value > t.highWarning)
    return Level::HighWarning;
  return Level::Ok;
}

std::string_view levelName(Level level) {
  switch (level) {
  case Level::Ok:
    return "ok";
  case Level::LowWarning:
    return "low-warning";
  case Level::HighWarning:
    return "high-warning";
  case Level::LowAlarm:
    return "low-alarm";
  case Level::HighAlarm:
    return "high-alarm";
  case Level::Unknown:
    break;
  }
  return "unknown";
}

std::string viewTable(Session& session, View view, const std::vector<PortState*>& ports,
                      bool colour) {
  // Diagnostics are read only for the dom view, the only view here that shows them.
  const auto all = snapshots(session, ports, view == View::Dom);
  switch (view) {
  case View::Inventory:
    return inventoryTable(all, colour);
  case View::Status:
    return statusTable(all, colour);
  case View::Dom:
    return domTable(all, colour);
  case View::Thresholds:
    return thresholdsTable(all, colour);
  case View::Ethcfg:
    return ethcfgTable(session, all, colour);
  }
  // Reached only for a value outside the View enumerators.
  return {};
}

json viewJson(Session& session, View view, const std::vector<PortState*>& ports) {
  const auto all = snapshots(session, ports, view == View::Dom);
  json list = json::array();
  for (const Snapshot& s : all) {
    switch (view) {
    case View::Inventory:
      list.push_back(inventoryJson(s));
      break;
    case View::Status:
      list.push_back(statusJson(s));
      break;
    case View::Dom:
      list.push_back(domJson(s));
      break;
    case View::Thresholds:
      list.push_back(thresholdsJson(s));
      break;
    case View::Ethcfg:
      list.push_back(ethcfgJson(session, s));
      break;
    }
  }
  // Indexed by the enum value, so this order must match the declaration of View.
  const char* names[] = {"inventory", "status", "dom", "thresholds", "ethcfg"};
  // time_s is the session clock in seconds, rounded to milliseconds.
  return json{{"view", names[static_cast<int>(view)]},
              {"chassis", session.chassis().chassis},
              {"backend", session.backend().name()},
              {"time_s", rounded(std::chrono::duration<double>(session.now()).count(), 3)},
              {"polls", session.polls()},
              {"ports", list}};
}

} // namespace haltcv::tool
