// What `watch` reports: the changes between two looks at a cage, each an
// event with its time. On a pipe each event is one JSON object on its own
// line; on a terminal the newest events sit under the live table.
//
//   {"time_s":3.0,"interface":"ten-gigabit-ethernet
//   1/3/5","event":"presence","from":"absent","to":"present"}
//
// Events: "presence" (from, to), "state" (the library's state machine: from,
// to), "module-state" (CMIS: from, to), "rx-los" and "tx-fault" (lane, on),
// "threshold" (quantity, lane, from, to, value with its unit; optical power
// in dBm and mW), "module-flags" (quantity, lane, flags as the module sets
// them, latched; CMIS aux monitors too), "module-status-flags" (CMIS lower
// byte 8: flags, latched), "lane-flags" (CMIS page 11h: lane, flags,
// latched), "vdm-flags" (a VDM observable's threshold crossings: observable,
// instance, lane or "module", flags, latched, value with its unit),
// "read-error" and "read-ok" (quantity, lane). The first look
// reports the presence and the states of every cage, and whatever is not fine.
#ifndef HALTCV_TOOL_WATCH_EVENTS_H
#define HALTCV_TOOL_WATCH_EVENTS_H

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/monitor_names.h"
#include "core/text.h"
#include "watch/watch_sample.h"

namespace haltcv::tool {

struct WatchEvent {
  Duration at{};
  std::string interface;
  std::string event;
  nlohmann::ordered_json detail = nlohmann::ordered_json::object();
};

/// The events between `before` (an empty sample for the first look) and `now`.
std::vector<WatchEvent> changes(const PortSample& before, const PortSample& now, Duration at);

/// One JSON object: time_s, interface, event, then the event's own keys;
/// `wall_clock` (hardware) adds "time", UTC to the millisecond.
nlohmann::ordered_json eventJson(const WatchEvent& event, const std::string& wall_clock = {});
/// One line for a person: "3.000s  ten-gigabit-ethernet 1/3/5  rx-los lane 1 on".
std::string eventText(const WatchEvent& event);

} // namespace haltcv::tool

#endif // HALTCV_TOOL_WATCH_EVENTS_H
