/*
 * Runs the watch loop. Each pass runs the scenario steps that are due, polls the session, samples
 * every watched port and turns the differences from the previous samples into events. The events
 * go out as JSON lines, or, together with the tables, to the live screen or a plain-text dump. The
 * loop ends at --once, a --fail-on level, a stop signal, the duration, or a pause cut short by a
 * signal; on the simulator each pass moves the virtual clock on by one interval. StopSignals and
 * LiveScreen are locals, so their changes are undone when runWatch returns or throws.
 */
#include "watch/watch.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <deque>
#include <stdexcept>
#include <string_view>

#include <fmt/format.h>

#include "console/commands.h"
#include "core/exit_status.h"
#include "core/json_text.h"
#include "core/run_limits.h"
#include "core/standard_output.h"
#include "views/view_registry.h"
#include "watch/live_screen.h"
#include "watch/stop_signals.h"
#include "watch/watch_events.h"

namespace haltcv::tool {
namespace {

// The screen's events list keeps at most this many; remember drops the oldest beyond it.
constexpr std::size_t kRecentEvents = 10;

std::string screenHead(Session& session, bool live) {
  return fmt::format("haltcv watch on the {}: {}, a look every {}{}\n\n", session.backend().name(),
                     formatDuration(session.now()), formatDuration(session.interval()),
                     live ? "; Ctrl-C ends" : "");
}

/// The `status` and `dom` views of the watched cages, and the newest events.
ScreenParts screenParts(Session& session, const std::vector<PortState*>& ports,
                        const std::deque<std::string>& recent, bool colour, bool milliwatts) {
  ScreenParts parts;
  parts.ports = viewTable(session, *findView("status"), ports, colour);
  parts.readings =
      viewTable(session, milliwatts ? domInMilliwatts() : *findView("dom"), ports, colour);
  parts.events = recent;
  return parts;
}

/// Everything, as printed when there is no live screen or it ends.
std::string screenText(const ScreenParts& parts) {
  // Unlike fitScreen this cuts nothing, and the events heading is always present.
  std::string text = parts.head + parts.ports + "\n" + parts.readings + "\nEvents:\n";
  if (parts.events.empty())
    text += "  none yet\n";
  for (const std::string& event : parts.events)
    text += event + "\n";
  return text;
}

void remember(std::deque<std::string>& recent, std::string line) {
  recent.push_back(std::move(line));
  if (recent.size() > kRecentEvents)
    recent.pop_front();
}

// Gives UTC time in ISO 8601 form with milliseconds and a Z; ms is taken from the same time point,
// so it belongs to the printed second.
std::string wallClock() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  return fmt::format("{}.{:03}Z", text, ms);
}

} // namespace

// Only severity ranks 1 and 2 fail. Rank 2 fails whatever threshold is set, rank 1 only when the
// threshold's rank is also 1, and any other rank gives kExitOk.
int failOnStatus(std::optional<Level> threshold, Level worst) {
  if (!threshold)
    return kExitOk;
  const int rank = severity(worst);
  if (rank == 2)
    return kExitAlarm;
  if (rank == 1 && severity(*threshold) == 1)
    return kExitWarning;
  return kExitOk;
}

int runWatch(Session& session, const WatchOptions& options) {
  const bool sim = session.backend().simulator() != nullptr;
  session.insertAll();
  session.settle(sim ? 12 : 2);

  std::vector<PortState*> ports = options.ports;
  if (ports.empty())
    for (PortState& port : session.ports())
      ports.push_back(&port);

  // Scenario commands say nothing on the watch's output.
  std::FILE* quiet = std::fopen("/dev/null", "w");
  if (quiet == nullptr)
    throw std::runtime_error(fmt::format("watch: /dev/null: {}", std::strerror(errno)));
  // Closes /dev/null on every way out of runWatch, throws included.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> quiet_holder(quiet, std::fclose);
  Commands commands(session, {quiet, false});

  std::optional<Duration> duration = options.duration;
  std::size_t next_step = 0;
  // A scenario without --for ends at its own end time. Without one it ends two intervals after its
  // last step: a last step at 10 s with a 1 s interval gives 12 s.
  if (options.scenario && !duration) {
    const Duration last =
        options.scenario->steps.empty() ? Duration{} : options.scenario->steps.back().at;
    duration = options.scenario->end.value_or(last + 2 * session.interval());
  }
  if (duration) {
    // Checked before the first look. When the length came from the scenario, checkScenarioLength
    // is called first, and RunLimitError is thrown if it returns.
    if (const std::string fault = runLimitFault(session.interval(), *duration); !fault.empty()) {
      if (!options.duration)
        checkScenarioLength(*options.scenario, session.interval(), *duration);
      throw RunLimitError(fmt::format("--for {}: {}", formatDuration(*duration), fault));
    }
  }
  // Real time passes between looks, except on the simulator with an end set.
  const bool paced = !sim || !options.duration;

  const StopSignals signals;
  std::optional<LiveScreen> screen;
  // --once gets no live screen; its single look is printed as text.
  if (options.screen && !options.once)
    screen.emplace(options.out, options.terminal);

  // The first look is compared against default-constructed samples.
  std::vector<PortSample> last(ports.size());
  std::deque<std::string> recent;
  const Duration start = session.now();
  int status = kExitOk;
  for (bool first = true;; first = false) {
    const Duration elapsed = session.now() - start;
    if (options.scenario) {
      const auto& steps = options.scenario->steps;
      // Runs every step due by now, in order. next_step never goes back, so each step runs once,
      // and a failing command becomes a ScenarioError naming the scenario's source and the step's
      // line.
      for (; next_step < steps.size() && steps[next_step].at <= elapsed; ++next_step) {
        try {
          commands.run(steps[next_step].command);
        } catch (const CommandError& e) {
          throw ScenarioError(
              fmt::format("{}:{}: {}", options.scenario->source, steps[next_step].line, e.what()));
        }
      }
    }
    // Without a scenario the first look skips poll.
    if (!first || options.scenario)
      session.poll();

    std::vector<PortSample> now;
    for (std::size_t i = 0; i < ports.size(); ++i) {
      now.push_back(samplePort(session, *ports[i]));
      for (WatchEvent& event : changes(last[i], now.back(), session.now())) {
        // JSON lines go out only when no live screen is up and either --json is set or no table
        // was asked for. With --once and a table, the events show only in the table's list. The
        // simulator gets no wall-clock field.
        if (!screen && (options.json || !options.screen))
          fmt::print(options.out, "{}\n", jsonText(eventJson(event, sim ? "" : wallClock())));
        remember(recent, eventText(event));
      }
    }
    last = std::move(now);
    if (options.screen) {
      // What went to standard error meanwhile shows among the events.
      if (screen) {
        // Standard-error lines are stamped with the session time and join the same 10-entry list
        // as the events.
        for (const std::string& line : screen->takeErrorLines())
          remember(recent, fmt::format("{:>10}  {}", formatDuration(session.now()), line));
      }
      // The table shows the flags the events above were made of.
      session.setFlagsOfLastLook(true);
      ScreenParts parts = screenParts(session, ports, recent, options.colour, options.milliwatts);
      session.setFlagsOfLastLook(false);
      if (screen) {
        // The drawn head mentions Ctrl-C; the text kept for the normal screen is rebuilt without
        // it.
        parts.head = screenHead(session, true);
        screen->draw(parts);
        parts.head = screenHead(session, false);
        screen->keep(screenText(parts));
      } else {
        parts.head = screenHead(session, false);
        fmt::print(options.out, "{}", screenText(parts));
      }
    }
    flushOutput(options.out);

    // --fail-on: the first look at that level or worse ends the watch.
    status = failOnStatus(options.fail_on, worstLevel(last));
    // A non-Ok status ends the loop after that look has been printed; --once ends it after the
    // first look.
    if (options.once || status != kExitOk)
      break;
    if (signals.stopped())
      break;
    // Stops when one more interval would pass the duration. With a 5 s duration and a 2 s
    // interval, looks come at 0, 2 and 4, and at 4, 4 + 2 > 5 ends it.
    if (duration && session.now() - start + session.interval() > *duration)
      break;
    // pause returns false when a signal came during the wait, which ends the loop at once.
    if (paced && !signals.pause(session.interval()))
      break;
    // The loop moves only the simulator's clock.
    if (sim)
      session.advance(session.interval());
  }
  return status;
}

} // namespace haltcv::tool
