// The tool's limit on one run's length. On the simulator the clock is
// virtual and polls follow each other as fast as they compute: a tiny
// interval up to a far end would make a run that never finishes. Every
// command that polls up to an end (demo and watch scenarios, watch --for,
// an exporter's run) asks the same rule and refuses with the same words.
#ifndef HALTCV_TOOL_RUN_LIMITS_H
#define HALTCV_TOOL_RUN_LIMITS_H

#include <cstdint>
#include <string>

#include "core/text.h"

namespace haltcv::tool {

/// The most polls one run may make.
inline constexpr uint64_t kMaxRunPolls = 1'000'000;

/// The polls of a run that polls at 0 and every `interval` up to `end`.
uint64_t runPolls(Duration interval, Duration end);

/// Empty when such a run keeps within kMaxRunPolls; else why it is refused:
/// "a poll every 1 ns up to 2.000s makes 2000000001 polls, more than the
/// 1000000 one run may make: give a longer interval or an earlier end".
std::string runLimitFault(Duration interval, Duration end);

} // namespace haltcv::tool

#endif // HALTCV_TOOL_RUN_LIMITS_H
