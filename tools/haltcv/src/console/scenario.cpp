/*
 * Parses a scenario from YAML into its optional interval and end and a list of steps sorted by
 * time, and runs it on a session by interleaving the steps' commands with polls on the session's
 * clock. Every fault in the text or in a step's command becomes a ScenarioError of the form
 * source:line: what. runScenario works out the interval and end, refuses a run past the tool's
 * limit through checkScenarioLength, then walks the steps and the poll times together from the
 * session's time at its start.
 */
#include "console/scenario.h"

#include <algorithm>

#include <fmt/format.h>
#include <yaml-cpp/yaml.h>

#include "core/run_limits.h"
#include "core/text.h"
#include "haltcv/regular_file.h"

namespace haltcv::tool {

namespace {

// Some ten thousand steps.
constexpr std::size_t kMaxScenarioBytes = 1u << 20;

[[noreturn]] void fail(const std::string& source, int line, const std::string& what) {
  throw ScenarioError(fmt::format("{}:{}: {}", source, line, what));
}

// yaml-cpp marks count lines from 0; messages count from 1.
int lineOf(const YAML::Node& node) {
  return node.Mark().line + 1;
}

Duration readDuration(const std::string& source, const YAML::Node& node, const char* key) {
  if (!node.IsScalar())
    fail(source, lineOf(node), fmt::format("'{}' must be a duration such as 2s", key));
  const auto value = parseDuration(node.Scalar());
  if (!value)
    fail(source, lineOf(node),
         fmt::format("'{}' must be a duration such as 500ms or 2s, not '{}'", key, node.Scalar()));
  return *value;
}

// Unknown keys are named at their own line; 'do' must be a non-empty scalar, and its line is the
// one a failing command is reported at.
Scenario::Step readStep(const std::string& source, const YAML::Node& node) {
  if (!node.IsMap())
    fail(source, lineOf(node), "a step is a mapping with 'at' and 'do'");
  for (const auto& entry : node) {
    const std::string key = entry.first.Scalar();
    if (key != "at" && key != "do")
      fail(source, lineOf(entry.first), fmt::format("unknown key '{}' in a step", key));
  }
  if (!node["at"])
    fail(source, lineOf(node), "a step has no 'at'");
  if (!node["do"] || !node["do"].IsScalar() || node["do"].Scalar().empty())
    fail(source, lineOf(node), "a step needs 'do' with a command");
  Scenario::Step step;
  step.at = readDuration(source, node["at"], "at");
  step.command = node["do"].Scalar();
  step.line = lineOf(node["do"]);
  return step;
}

} // namespace

Scenario parseScenario(std::string_view text, const std::string& source) {
  YAML::Node root;
  try {
    root = YAML::Load(std::string(text));
  } catch (const YAML::ParserException& e) {
    fail(source, e.mark.line + 1, e.msg);
  }
  Scenario scenario;
  scenario.source = source;
  // A document that is a plain list is taken as the steps, with no interval or end of its own.
  YAML::Node steps = root;
  if (root.IsMap()) {
    for (const auto& entry : root) {
      const std::string key = entry.first.Scalar();
      if (key != "interval" && key != "end" && key != "steps")
        fail(source, lineOf(entry.first), fmt::format("unknown key '{}' in a scenario", key));
    }
    if (root["interval"]) {
      scenario.interval = readDuration(source, root["interval"], "interval");
      scenario.interval_line = lineOf(root["interval"]);
      if (scenario.interval->count() == 0)
        fail(source, lineOf(root["interval"]), "'interval' must be longer than zero");
    }
    if (root["end"]) {
      scenario.end = readDuration(source, root["end"], "end");
      scenario.end_line = lineOf(root["end"]);
    }
    steps = root["steps"];
    if (!steps)
      fail(source, lineOf(root), "a scenario has no 'steps'");
  }
  if (!steps.IsSequence())
    fail(source, steps.IsNull() ? 1 : lineOf(steps), "'steps' must be a list of steps");
  for (const auto& node : steps)
    scenario.steps.push_back(readStep(source, node));
  // stable_sort keeps steps with the same time in the order written.
  std::stable_sort(scenario.steps.begin(), scenario.steps.end(),
                   [](const Scenario::Step& a, const Scenario::Step& b) { return a.at < b.at; });
  return scenario;
}

Scenario loadScenarioFile(const std::string& path) {
  std::string text;
  const std::string error = readRegularFile(path, kMaxScenarioBytes, "scenario", text);
  if (!error.empty())
    throw ScenarioError(fmt::format("{}: {}", path, error));
  return parseScenario(text, path);
}

// The line blamed is the end's, else the interval's, else the last step's, which sets the default
// end; with none of these the error carries only the source.
void checkScenarioLength(const Scenario& scenario, Duration interval, Duration end) {
  const std::string what = runLimitFault(interval, end);
  if (what.empty())
    return;
  int line = scenario.end_line > 0 ? scenario.end_line : scenario.interval_line;
  if (line == 0 && !scenario.steps.empty())
    line = scenario.steps.back().line; // the step that sets the end
  if (line == 0)
    throw ScenarioError(fmt::format("{}: {}", scenario.source, what));
  fail(scenario.source, line, what);
}

void runScenario(Session& session, Commands& commands, const Scenario& scenario) {
  // With no end given, it is the last step's time plus two intervals: a last step at 2.5s with a
  // 1s interval ends at 4.5s.
  const Duration interval = scenario.interval.value_or(session.interval());
  const Duration start = session.now();
  const Duration last_step = scenario.steps.empty() ? Duration{} : scenario.steps.back().at;
  const Duration end = scenario.end.value_or(last_step + 2 * interval);
  checkScenarioLength(scenario, interval, end);

  // Times count from `start`, and the first poll is due at 0.
  std::size_t next_step = 0;
  Duration next_poll{};
  for (;;) {
    // A step due at or before the next poll runs first, so a step at 2s comes before the 2s poll.
    // The loop ends when no step is due and the next poll is past the end: with a 1s interval and
    // a 4.5s end, polls run at 0 to 4s and stop when the next is 5s.
    const bool step_due =
        next_step < scenario.steps.size() && scenario.steps[next_step].at <= next_poll;
    if (!step_due && next_poll > end)
      break;
    const Duration at = step_due ? scenario.steps[next_step].at : next_poll;
    const Duration elapsed = session.now() - start;
    // The clock only moves forward: when a command has already taken the session past this time,
    // nothing is advanced.
    if (at > elapsed)
      session.advance(at - elapsed);
    if (!step_due) {
      session.poll();
      next_poll += interval;
      continue;
    }
    // Only a CommandError is wrapped with the step's line; any other exception leaves the run as
    // it is.
    const Scenario::Step& step = scenario.steps[next_step++];
    try {
      commands.run(step.command);
    } catch (const CommandError& e) {
      fail(scenario.source, step.line, fmt::format("'{}' failed: {}", step.command, e.what()));
    }
  }
}

} // namespace haltcv::tool
