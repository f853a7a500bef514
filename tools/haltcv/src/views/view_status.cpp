// The `status` view's columns (see view_registry.h and view_parts.h).
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/monitor_names.h"
#include "haltcv/cmis_codes.h"
#include "haltcv/sff8024.h"
#include "haltcv/tcv/compliance_names.h"
#include "views/view_parts.h"

namespace haltcv::tool::view_parts {

namespace {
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

} // namespace

ViewDef statusView() {
  return status();
}

} // namespace haltcv::tool::view_parts
