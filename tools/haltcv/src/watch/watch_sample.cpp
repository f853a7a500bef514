/*
 * Builds one PortSample for a cage through PortView. Presence and the state machine are always
 * filled; lane LOS and TX fault only once a module is present; monitors, flags, CMIS state and VDM
 * only once it is opened. worstLevel folds the monitor levels of many samples into one.
 */
#include "watch/watch_sample.h"

#include <cerrno>
#include <cmath>

#include "haltcv/cmis_codes.h"

namespace haltcv::tool {
namespace {

constexpr tcv_monitor_t kModuleMonitors[] = {TCV_MONITOR_TEMPERATURE, TCV_MONITOR_VCC};
constexpr tcv_monitor_t kLaneMonitors[] = {TCV_MONITOR_TX_BIAS, TCV_MONITOR_TX_POWER,
                                           TCV_MONITOR_RX_POWER};

// Monitors the module's facts do not implement are skipped, so a sample lists only implemented
// ones. Without a value the level stays Unknown.
void addMonitor(PortSample& sample, PortView& view, tcv_monitor_t monitor, unsigned lane) {
  const ModuleFacts* facts = view.facts();
  if (facts == nullptr || !facts->implements(monitor, lane))
    return;
  const Reading& reading = view.reading(monitor, lane);
  MonitorSample m;
  m.monitor = monitor;
  m.lane = lane;
  m.value = reading.value;
  m.error = reading.error;
  if (reading.value)
    m.level = view.level(monitor, *reading.value);
  sample.monitors.push_back(m);
}

} // namespace

PortSample samplePort(Session& session, PortState& port) {
  PortView view(session, port);
  PortSample sample;
  sample.interface = port.names.interface;
  sample.presence = view.presenceWord();
  sample.fsm = view.library.fsm_state_name;
  if (!view.present)
    return sample;
  const unsigned lanes = view.lanes();
  // LOS and TX fault cover at most the first four lanes, even when lanes() reports more.
  for (unsigned lane = 0; lane < lanes && lane < 4; ++lane) {
    sample.rx_los.push_back(view.status.rxLos[lane] != 0);
    sample.tx_fault.push_back(view.status.txFault[lane] != 0);
  }
  if (!view.opened)
    return sample;
  for (tcv_monitor_t monitor : kModuleMonitors)
    addMonitor(sample, view, monitor, TCV_MODULE_LANE);
  // Lane monitors count from 1; module monitors use TCV_MODULE_LANE.
  for (unsigned lane = 1; lane <= lanes; ++lane)
    for (tcv_monitor_t monitor : kLaneMonitors)
      addMonitor(sample, view, monitor, lane);
  if (ModuleHandle* module = session.module(port)) {
    tcv_monitor_flags_t flags{};
    sample.flags_error = module->flags(flags);
    // On failure flags stays empty and flags_error keeps the code.
    if (sample.flags_error == 0)
      sample.flags = flags;
    uint8_t state = 0;
    // A failed read leaves module_state empty.
    if (module->moduleState(state) == 0)
      sample.module_state = cmis::moduleStateText(state);
  }
  const std::vector<tcv_vdm_observable_t>* observables = nullptr;
  if (view.has(Needs::Vdm) && view.vdm(observables) == 0) {
    for (const tcv_vdm_observable_t& o : *observables) {
      VdmFlagSample v;
      v.instance = o.instance;
      // An unknown observable is named by its type, e.g. "type 200".
      v.observable = o.known ? o.name : "type " + std::to_string(o.type_id);
      v.location = o.location;
      v.flags = o.flags_error == 0 ? o.flags : 0;
      // F16 numbers as they are; scaled words to a step finer than any scale.
      if (o.value_error == 0)
        v.value = o.data_type == TCV_VDM_F16 ? o.value : std::round(o.value * 1e4) / 1e4;
      v.unit = o.known ? o.unit : "raw";
      sample.vdm.push_back(std::move(v));
    }
  }
  return sample;
}

Level worstLevel(const std::vector<PortSample>& samples) {
  // Starts at Ok, so empty input gives Ok. Only a strictly higher severity replaces it.
  Level worst = Level::Ok;
  for (const PortSample& sample : samples)
    for (const MonitorSample& m : sample.monitors)
      if (severity(m.level) > severity(worst))
        worst = m.level;
  return worst;
}

} // namespace haltcv::tool
