// Scenarios: console commands at set times on the backend's clock, with polls
// one interval apart in between.
//
//   interval: 1s          # time between polls (default: the --interval option)
//   end: 20s              # last poll no later than this (default: 2 intervals after the last step)
//   steps:
//     - {at: 0s, do: insert card 3}
//     - {at: 2.5s, do: plug 1/3/6 sfp-10g-lr}
//
// A plain list of steps is a scenario too. Steps at the same time run in the
// order written, before the poll due then.
#ifndef HALTCV_TOOL_SCENARIO_H
#define HALTCV_TOOL_SCENARIO_H

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/commands.h"
#include "session/session.h"

namespace haltcv::tool {

/// A fault in a scenario file or one of its steps; what() is "FILE:LINE: fault".
class ScenarioError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct Scenario {
  struct Step {
    Duration at{};
    std::string command;
    int line = 0;
  };
  std::string source;
  std::optional<Duration> interval;
  std::optional<Duration> end;
  int interval_line = 0; // where they are given, 0 when they are not
  int end_line = 0;
  std::vector<Step> steps; // in time order
};

Scenario parseScenario(std::string_view text, const std::string& source);
Scenario loadScenarioFile(const std::string& path);

/// A ScenarioError naming the line that sets the end when polls every
/// `interval` up to `end` break the tool's limit (core/run_limits.h).
void checkScenarioLength(const Scenario& scenario, Duration interval, Duration end);

/// Runs the steps and the polls between them, from the session's time now.
/// A step that fails stops the run with a ScenarioError naming its line; a
/// run longer than the tool's limit is refused before it starts.
void runScenario(Session& session, Commands& commands, const Scenario& scenario);

} // namespace haltcv::tool

#endif // HALTCV_TOOL_SCENARIO_H
