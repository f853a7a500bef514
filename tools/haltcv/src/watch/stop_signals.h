// Ctrl-C and SIGTERM end a long-running command cleanly: while a StopSignals
// is alive the handler only raises a flag and wakes a wait through a pipe, so
// the command's loop ends between two looks and tidies up itself.
#ifndef HALTCV_TOOL_STOP_SIGNALS_H
#define HALTCV_TOOL_STOP_SIGNALS_H

#include <csignal>

#include "session/session.h"

namespace haltcv::tool {

class StopSignals {
public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  bool stopped() const;
  /// Waits `d` of real time; false when a stop signal came meanwhile.
  bool pause(Duration d) const;

private:
  struct sigaction saved_int_ {};
  struct sigaction saved_term_ {};
};

} // namespace haltcv::tool

#endif // HALTCV_TOOL_STOP_SIGNALS_H
