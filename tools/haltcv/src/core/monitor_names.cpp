/*
 * Maps the access library's monitor enums and flag bytes to the lowercase keys the views print.
 * flagNames and namesOf list the names of the set bits in table order. anyFailure reads only the
 * tables' failure column, so a state-change or CDB-complete bit is named but never counts as a
 * failure.
 */
#include "core/monitor_names.h"

#include <utility>

namespace haltcv::tool {

const char* monitorKey(tcv_monitor_t monitor) {
  static const char* const kKeys[] = {"temperature", "vcc", "tx_bias", "tx_power", "rx_power"};
  // The enum's value indexes the array directly, so `monitor` must be one of its five values and
  // the array order must match the enum's.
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

namespace {

struct FlagName {
  uint8_t bit;
  const char* name;
  // True for bits that report a fault, as opposed to a change or a completed command.
  bool failure;
};

constexpr FlagName kLaneFlags[] = {
    {TCV_LANE_FLAG_DATA_PATH_STATE_CHANGED, "data-path-state-changed", false},
    {TCV_LANE_FLAG_TX_FAULT, "tx-fault", true},
    {TCV_LANE_FLAG_TX_LOS, "tx-los", true},
    {TCV_LANE_FLAG_TX_CDR_LOL, "tx-cdr-lol", true},
    {TCV_LANE_FLAG_TX_ADAPTIVE_EQ_FAIL, "tx-adaptive-eq-fail", true},
    {TCV_LANE_FLAG_RX_LOS, "rx-los", true},
    {TCV_LANE_FLAG_RX_CDR_LOL, "rx-cdr-lol", true},
    {TCV_LANE_FLAG_RX_OUTPUT_STATUS_CHANGED, "rx-output-status-changed", false},
};

constexpr FlagName kModuleFlags[] = {
    {TCV_MODULE_FLAG_STATE_CHANGED, "module-state-changed", false},
    {TCV_MODULE_FLAG_FIRMWARE_ERROR, "module-firmware-error", true},
    {TCV_MODULE_FLAG_DATA_PATH_FIRMWARE_ERROR, "data-path-firmware-error", true},
    {TCV_MODULE_FLAG_ABNORMAL_FIRMWARE, "abnormal-firmware", true},
    {TCV_MODULE_FLAG_CDB1_COMPLETE, "cdb1-complete", false},
    {TCV_MODULE_FLAG_CDB2_COMPLETE, "cdb2-complete", false},
};

// The table is taken by reference so N is deduced from it. Names come out in table order, not bit
// order, and zero flags give an empty list.
template <std::size_t N>
std::vector<std::string> namesOf(const FlagName (&table)[N], uint8_t flags) {
  std::vector<std::string> names;
  for (const FlagName& f : table)
    if (flags & f.bit)
      names.emplace_back(f.name);
  return names;
}

template <std::size_t N> bool anyFailure(const FlagName (&table)[N], uint8_t flags) {
  for (const FlagName& f : table)
    if (f.failure && (flags & f.bit))
      return true;
  return false;
}

} // namespace

const char* auxMonitorKey(tcv_aux_monitor_t monitor) {
  static const char* const kKeys[] = {"aux1", "aux2", "aux3", "custom"};
  return kKeys[monitor];
}

std::vector<std::string> laneFlagNames(uint8_t flags) {
  return namesOf(kLaneFlags, flags);
}

bool laneFlagsFail(uint8_t flags) {
  return anyFailure(kLaneFlags, flags);
}

std::vector<std::string> moduleFlagNames(uint8_t flags) {
  return namesOf(kModuleFlags, flags);
}

bool moduleFlagsFail(uint8_t flags) {
  return anyFailure(kModuleFlags, flags);
}

} // namespace haltcv::tool
