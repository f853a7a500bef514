// `haltcv watch`: looks at the cages every interval and reports what changed
// (watch_events.h). On a terminal a live table, redrawn in place, with the
// newest events under it; on a pipe one JSON object per line per event. On
// the simulator the clock is virtual and each look advances it by the
// interval; a scenario's steps run at their times meanwhile. Ctrl-C (or
// SIGTERM) ends it cleanly: the terminal is given back, the exit status 0.
#ifndef HALTCV_TOOL_WATCH_H
#define HALTCV_TOOL_WATCH_H

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/scenario.h"
#include "session/session.h"
#include "views/port_view.h"
#include "watch/live_screen.h"

namespace haltcv::tool {

struct WatchOptions {
  std::vector<PortState*> ports; // empty: every cage
  bool once = false;             // one look, then the exit status of --fail-on
  bool json = false;             // JSON lines even on a terminal
  bool screen = false;           // the live table (a terminal, and not json)
  bool colour = false;
  bool milliwatts = false; // the live table's optical powers in mW
  /// Stop after this long on the session's clock. On the simulator the looks
  /// then follow each other without waiting in real time.
  std::optional<Duration> duration;
  std::optional<Scenario> scenario; // simulator: steps run at their times
  std::optional<Level> fail_on;     // exit 3/4 at the first look at this level or worse
  std::FILE* out = stdout;
  std::optional<TerminalSize> terminal; // the live screen's size, when not the terminal's
};

/// A watch whose end is further than the tool's limit allows
/// (core/run_limits.h): "--for 2.000s: a poll every ...".
class RunLimitError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

/// Runs until Ctrl-C, the duration, --once or the first look at the --fail-on
/// level; returns the exit status. Refuses (RunLimitError, ScenarioError) an
/// end beyond the tool's limit before the first look.
int runWatch(Session& session, const WatchOptions& options);

/// The exit status for --fail-on `threshold` when the worst reading is `worst`:
/// kExitAlarm for an alarm, kExitWarning for a warning when the threshold is
/// a warning, else kExitOk.
int failOnStatus(std::optional<Level> threshold, Level worst);

} // namespace haltcv::tool

#endif // HALTCV_TOOL_WATCH_H
