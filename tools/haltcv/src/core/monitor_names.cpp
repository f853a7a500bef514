#include "core/monitor_names.h"

#include <utility>

namespace haltcv::tool {

const char* monitorKey(tcv_monitor_t monitor) {
  static const char* const kKeys[] = {"temperature", "vcc", "tx_bias", "tx_power", "rx_power"};
  return kKeys[monitor];
}

std::vector<std::string> flagNames(uint8_t flags) {
  static const std::pair<uint8_t, const char*> kNames[] = {{TCV_FLAG_HIGH_ALARM, "high-alarm"},
                                                           {TCV_FLAG_LOW_ALARM, "low-alarm"},
                                                           {TCV_FLAG_HIGH_WARNING, "high-warning"},
                                                           {TCV_FLAG_LOW_WARNING, "low-warning"}};
  std::vector<std::string> names;
  for (const auto& [bit, name] : kNames)
    if (flags & bit)
      names.emplace_back(name);
  return names;
}

} // namespace haltcv::tool
