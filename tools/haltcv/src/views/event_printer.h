// One readable line per event:
//     3.000s  status  ten-gigabit-ethernet 1/3/6     module inserted: SFP/SFP+/SFP28 ...
#ifndef HALTCV_TOOL_EVENT_PRINTER_H
#define HALTCV_TOOL_EVENT_PRINTER_H

#include <cstdio>
#include <string>

#include "session/session.h"

namespace haltcv::tool {

std::string formatEvent(const Event& event, bool colour);

/// An EventSink that prints every event to `out`.
EventSink printTo(std::FILE* out, bool colour);

} // namespace haltcv::tool

#endif // HALTCV_TOOL_EVENT_PRINTER_H
