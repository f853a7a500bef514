// A snapshot in the Prometheus text exposition format 0.0.4: every family with
// its # HELP and # TYPE, names in base units under the prefix haltcv_, labels
// interface, lane, level, monitor, state. A value the look could not read has
// no sample at all. The families and their help texts are one table
// (prometheusFamilies), which `haltcv columns export` and the manual show.
#ifndef HALTCV_TOOL_EXPORT_PROMETHEUS_TEXT_H
#define HALTCV_TOOL_EXPORT_PROMETHEUS_TEXT_H

#include <string>
#include <string_view>
#include <vector>

#include "export/snapshot.h"

namespace haltcv::tool {

inline constexpr const char* kPrometheusContentType = "text/plain; version=0.0.4; charset=utf-8";

struct PrometheusFamily {
  const char* name;
  const char* type; // gauge, counter
  const char* labels;
  const char* help;
};

/// Every family /metrics may carry, in the order it carries them.
const std::vector<PrometheusFamily>& prometheusFamilies();

/// A label value as the format wants it: backslash, double quote and line
/// feed escaped.
std::string escapeLabelValue(std::string_view value);

std::string renderPrometheus(const Snapshot& snapshot);

} // namespace haltcv::tool

#endif // HALTCV_TOOL_EXPORT_PROMETHEUS_TEXT_H
