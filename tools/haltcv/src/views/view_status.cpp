// The `status` view's columns (see view_registry.h and view_parts.h).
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
// The library's status record exists for every registered port; a table
// shows its module fields only while a module is present.
Value whilePresent(Row& r, Value v) {
  // Only `shown` is replaced with an empty Cell; every other field of the Value is returned as the
  // caller built it, so the JSON side still carries the record's value for a cage with no module.
  if (!r.port.present)
    v.shown = Cell();
  return v;
}

// Lanes of the library's status record: the module's, at most the record's four.
Value laneFlags(Row& r, const uint8_t (&lanes)[4], Tone tone) {
  // The record holds four entries per flag array, so a module with eight lanes reports only lanes
  // 1-4 here, and the min keeps every index inside lanes[4].
  const unsigned count = std::min(r.port.lanes(), 4u);
  ojson flags = ojson::array();
  std::string shown;
  // Each lane adds one JSON bool, and the table lists the 1-based numbers of the set lanes,
  // comma-separated. For example, lanes {0,1,0,1} with count 4 give [false,true,false,true] and
  // "2,4".
  for (unsigned i = 0; i < count; ++i) {
    flags.push_back(lanes[i] != 0);
    if (lanes[i] != 0)
      shown += fmt::format("{}{}", shown.empty() ? "" : ",", i + 1);
  }
  // When no lane is set, or the count is 0, the table shows a plain dash with no tone. Otherwise
  // the lane list takes the caller's tone. whilePresent then clears the cell for an empty cage.
  return whilePresent(r, jsonValue(flags, shown.empty() ? Cell("-") : Cell(shown, tone)));
}

std::string dwdmText(const Dwdm_config_t& c) {
  // The grid text comes from cmis::hostGridText and the power is given to two decimals, so a
  // tx_power of -3.5 shows as "-3.50 dBm".
  return fmt::format("{} ch {} {:.2f} dBm", cmis::hostGridText(c.grid), c.channel, c.tx_power);
}

// The GHz of the grid sent; null for a grid value the library does not know.
ojson hostGridGhz(Dwdm_grid_t grid) {
  // findHostGrid gives null for a grid value missing from its table, and the JSON then holds null
  // instead of a number.
  const cmis::Grid* row = cmis::findHostGrid(grid);
  return row != nullptr ? ojson(row->ghz) : ojson(nullptr);
}

// ---- the module's own state (haltcv/tcv/module_status.h) ----------------------

/// The module's status, or why there is none. Where the column's standard
/// does not apply (`cmis`: CMIS only, else SFF-8636 only) JSON has null
/// ("not supported") and the table a dash: most cages hold other modules.
template <typename F> Value fromModuleStatus(Row& r, bool cmis, F&& f) {
  // `status` stays null unless moduleStatus returns 0, and only then is it dereferenced.
  const tcv_module_status_t* status = nullptr;
  const int rc = r.port.moduleStatus(status);
  // Two cases become "not supported" with a dash: -ENOTSUP from the port, and a module of the
  // other standard. The standard is checked only when rc is 0. For example, an SFF-8636 module
  // asked for a CMIS column (cmis true, status->cmis false) shows "-".
  if (rc == -ENOTSUP || (rc == 0 && status->cmis != cmis)) {
    Value none = unavailable(-ENOTSUP);
    none.shown = Cell("-");
    return none;
  }
  // Any other error keeps its own code and the cell that unavailable gives it.
  if (rc != 0)
    return unavailable(rc);
  // f runs only when the read succeeded and the module's standard matches the column's.
  return f(*status);
}

// Both ModuleLowPwr and ModulePwrDn count as low power. heldByValue uses this to decide whether
// the hardware request is worth naming.
bool lowPower(const tcv_module_status_t& s) {
  return s.module_state == cmis::module_state::kLowPwr ||
         s.module_state == cmis::module_state::kPwrDn;
}

Value moduleStateValue(Row& r) {
  return fromModuleStatus(r, true, [](const tcv_module_status_t& s) {
    // Tone: Ready is good, Fault is an alarm, and every other state (low power, powering up or
    // down) is a warning.
    const Tone tone = s.module_state == cmis::module_state::kReady   ? Tone::Good
                      : s.module_state == cmis::module_state::kFault ? Tone::Alarm
                                                                     : Tone::Warning;
    return text(cmis::moduleStateText(s.module_state), tone);
  });
}

// "1-4 DPActivated; 5-8 DPDeactivated": lanes of one state together.
Value dataPathValue(Row& r) {
  return fromModuleStatus(r, true, [](const tcv_module_status_t& s) {
    ojson lanes = ojson::array();
    // allActive starts false when there are no lanes, so an empty list is never shown as good. It
    // turns false at the first lane that is not DPActivated.
    bool allActive = s.lanes > 0;
    for (unsigned i = 0; i < s.lanes; ++i) {
      lanes.push_back({{"lane", i + 1},
                       {"state", cmis::dataPathStateText(s.data_path_state[i])},
                       {"deinit", (s.data_path_deinit >> i & 1) != 0}});
      allActive &= s.data_path_state[i] == cmis::data_path_state::kActivated;
    }
    std::vector<std::string> runs;
    // `first` opens each run and `last` grows while the next lane has the same state. `first =
    // ++last` then starts the next run just after it. Over eight lanes with states A,A,B,B,B,B,A,A
    // this gives "1-2 A; 3-6 B; 7-8 A". A run of one lane shows only its number.
    for (unsigned first = 0, last = 0; first < s.lanes; first = ++last) {
      while (last + 1 < s.lanes && s.data_path_state[last + 1] == s.data_path_state[first])
        ++last;
      runs.push_back(fmt::format("{}{} {}", first + 1,
                                 last > first ? fmt::format("-{}", last + 1) : "",
                                 cmis::dataPathStateText(s.data_path_state[first])));
    }
    // runs is empty only when s.lanes is 0. The JSON is then an empty array and the table shows a
    // dash.
    if (runs.empty())
      return jsonValue(lanes, Cell("-"));
    // The cell is good only when every lane is DPActivated; any other mix is a warning.
    return jsonValue(lanes, Cell(fmt::format("{}", fmt::join(runs, "; ")),
                                 allActive ? Tone::Good : Tone::Warning));
  });
}

// What holds the data paths back, where set: the lanes' DPDeinit bits and the
// low-power request (software, or the LPMode signal the module lets ask for
// it; that one only while the module is in low power, as it is set normally).
Value heldByValue(Row& r) {
  return fromModuleStatus(r, true, [](const tcv_module_status_t& s) {
    ojson deinit = ojson::array();
    std::vector<unsigned> lanes;
    // The loop covers all TCV_STATUS_LANES bits rather than s.lanes, so a DPDeinit bit set above
    // the module's lane count is still reported. The same lane numbers fill both the JSON array
    // and the table list.
    for (unsigned i = 0; i < TCV_STATUS_LANES; ++i)
      if (s.data_path_deinit >> i & 1) {
        deinit.push_back(i + 1);
        lanes.push_back(i + 1);
      }
    std::vector<std::string> why;
    if (!lanes.empty())
      why.push_back(fmt::format("DPDeinit {}", fmt::join(lanes, ",")));
    if (s.low_power_request_sw)
      why.push_back("LowPwrRequestSW");
    // JSON always carries the raw low_power_allow_request_hw flag. Only the table text depends on
    // lowPower(s).
    if (s.low_power_allow_request_hw && lowPower(s))
      why.push_back("LowPwrAllowRequestHW");
    // For example, DPDeinit bits 0 and 1 plus the software request give "DPDeinit 1,2;
    // LowPwrRequestSW" in warning tone. With nothing set the cell is a dash.
    return jsonValue({{"deinit_lanes", deinit},
                      {"low_power_request_sw", s.low_power_request_sw},
                      {"low_power_allow_request_hw", s.low_power_allow_request_hw}},
                     why.empty() ? Cell("-")
                                 : Cell(fmt::format("{}", fmt::join(why, "; ")), Tone::Warning));
  });
}

Value initialisationValue(Row& r) {
  // Passing false limits this column to SFF-8636 modules; CMIS and other modules get the "not
  // supported" dash.
  return fromModuleStatus(r, false, [](const tcv_module_status_t& s) {
    // data_not_ready takes precedence, so a set init_complete is not named while data is not
    // ready. "TC ready" is appended to whichever text applies, and only data_not_ready turns the
    // cell to a warning.
    std::string shown = s.data_not_ready  ? "data not ready"
                        : s.init_complete ? "complete"
                                          : "not seen complete";
    if (s.tc_ready)
      shown += ", TC ready";
    return jsonValue({{"data_not_ready", s.data_not_ready},
                      {"init_complete", s.init_complete},
                      {"tc_ready", s.tc_ready}},
                     Cell(shown, s.data_not_ready ? Tone::Warning : Tone::Plain));
  });
}

ViewDef status() {
  ViewDef v;
  v.name = "status";
  v.summary = "presence, lane alarms, medium, the module's own state, transmitter and the DWDM "
              "state machine";
  // The view as a whole needs a card. Columns marked Needs::Nothing below (cage signals, TX set,
  // DWDM) read only the tool's own port and cage data.
  v.needs = Needs::Card;
  v.columns =
      with(head({"Presence"}),
           {
               C("TX fault", "tx_fault",
                 "lanes with TX fault, from the library's status (at most four lanes); JSON one "
                 "flag per lane",
                 [](Row& r) {
                   // TX fault lanes are shown as alarms; the RX LOS column below reuses laneFlags
                   // with a warning tone.
                   return laneFlags(r, r.port.status.txFault, Tone::Alarm);
                 }).needs(Needs::Card),
               C("RX LOS", "rx_los", "lanes with loss of signal, as TX fault",
                 [](Row& r) {
                   return laneFlags(r, r.port.status.rxLos, Tone::Warning);
                 }).needs(Needs::Card),
               C("", "cage_signals",
                 "how the host reads the cage's presence and drives its signals: \"simulated\" "
                 "on the simulator; on i2c-dev each signal's source from the chassis file "
                 "(\"presence: file PATH, active low; low-power: gpiochip PATH line N, active "
                 "high\"), \"presence: probe of 0x50\" without a presence signal, and which of "
                 "low-power and tx-disable are not wired",
                 [](Row& r) {
                   // With a simulator backend the text is always "simulated". Otherwise it
                   // describes the cage's configured signals through cageSignalsText.
                   return text(r.port.session.backend().simulator() != nullptr
                                   ? std::string("simulated")
                                   : cageSignalsText(r.port.port.cage->signals));
                 }).needs(Needs::Nothing),
               C("Medium", "medium", "as in the inventory", mediumValue),
               C("", "copper",
                 "the library's copper flag: a module with an RJ45 PHY (not a copper cable)",
                 [](Row& r) {
                   // Any nonzero copper value becomes true, and both table cells are passed as
                   // empty Cells.
                   return flag(r.port.status.copper != 0, Cell(), Cell());
                 }).needs(Needs::Card),
               C("DDM", "diagnostic_type", "the library's diagnostic type, as in the inventory",
                 [](Row& r) { return whilePresent(r, integer(r.port.status.diagnosticType)); })
                   .right()
                   .needs(Needs::Card),
               C("TX set", "tx_disabled_by_tool",
                 "what the tool last switched the transmitter to (the table: enabled/disabled)",
                 [](Row& r) {
                   // The value is read from the port's tx_disabled field, not from the module, and
                   // "disabled" is shown as a warning.
                   return flag(r.port.port.tx_disabled, Cell("disabled", Tone::Warning),
                               Cell("enabled"));
                 }).needs(Needs::Nothing),
               C("Module state", "module_state",
                 "CMIS: the module's own state (lower byte 3): ModuleLowPwr, ModulePwrUp, "
                 "ModuleReady, ModulePwrDn, ModuleFault; - (null) for other modules",
                 moduleStateValue),
               C("Data path", "data_path",
                 "CMIS: each lane's data-path state (page 11h 128-131), lanes of one state "
                 "together in the table; JSON one object per lane: lane, state (DPDeactivated, "
                 "DPInit, DPDeinit, DPActivated, DPTxTurnOn, DPTxTurnOff, DPInitialized) and "
                 "deinit (its DPDeinit bit, page 10h 128); - (null) for other modules",
                 dataPathValue),
               C("Held by", "data_path_held_by",
                 "CMIS: what holds data paths back, where set: the lanes whose DPDeinit bit is "
                 "set, LowPwrRequestSW (lower byte 26 bit 4), LowPwrAllowRequestHW (bit 6: the "
                 "LPMode signal may ask for low power; the table names it only while the "
                 "module is in ModuleLowPwr or ModulePwrDn); JSON deinit_lanes, "
                 "low_power_request_sw, low_power_allow_request_hw; - (null) for other modules",
                 heldByValue),
               C("Init", "initialisation",
                 "SFF-8636: the module's initialisation flags: data_not_ready (byte 2 bit 0, "
                 "now), init_complete and tc_ready (byte 6 bits 0 and 1: one-shot flags, as "
                 "seen since the module came); - (null) for other modules",
                 initialisationValue),
               C("State machine", "state_machine",
                 "where the library's initialisation state machine stands",
                 [](Row& r) {
                   // The library's state name is shown as text with no tone.
                   return text(r.port.library.fsm_state_name);
                 }).needs(Needs::Card),
               C("DWDM configuration", "dwdm",
                 "the DWDM configuration the tool sent last: grid_ghz, channel, tx_power_dbm",
                 [](Row& r) {
                   const auto& c = r.port.port.dwdm;
                   // When no DWDM configuration has been sent, the Value is default-built apart
                   // from its dash cell.
                   if (!c) {
                     Value none;
                     none.shown = Cell("-");
                     return none;
                   }
                   // Power is rounded to two decimals so the JSON matches the table; -3.456
                   // becomes round(-345.6)/100 = -3.46. The channel goes through llround so the
                   // JSON holds an integer.
                   return jsonValue({{"grid_ghz", hostGridGhz(c->grid)},
                                     // A whole number: the tool refuses any other.
                                     {"channel", std::llround(c->channel)},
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
                   // An empty reason gives JSON null; any text is shown as a warning, in the table
                   // and the JSON alike.
                   if (why.empty())
                     return jsonValue(nullptr);
                   return jsonValue(why, Cell(why, Tone::Warning));
                 }).needs(Needs::Card),
           });
  return v;
}

} // namespace

ViewDef statusView() {
  // Exposes the view built inside the anonymous namespace under an external name.
  return status();
}

} // namespace haltcv::tool::view_parts
