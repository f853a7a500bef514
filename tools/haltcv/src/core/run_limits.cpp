/*
 * Counts the polls of a run from its interval and end, and words the refusal when that count
 * passes the tool's limit.
 */
#include "core/run_limits.h"

#include <fmt/format.h>

namespace haltcv::tool {

uint64_t runPolls(Duration interval, Duration end) {
  // Dividing durations truncates: a 1s interval up to 2.5s polls at 0, 1 and 2s, so 2 + 1 = 3.
  return static_cast<uint64_t>(end / interval) + 1;
}

std::string runLimitFault(Duration interval, Duration end) {
  const uint64_t polls = runPolls(interval, end);
  if (polls <= kMaxRunPolls)
    return {};
  return fmt::format("a poll every {} ns up to {} makes {} polls, more than the {} one run may "
                     "make: give a longer interval or an earlier end",
                     interval.count(), formatDuration(end), polls, kMaxRunPolls);
}

} // namespace haltcv::tool
