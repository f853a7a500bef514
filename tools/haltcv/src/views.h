// What `show` prints: the library's view of every cage, as aligned tables or
// as JSON whose keys carry their units ("temperature_c", "rx_power_dbm").
#ifndef HALTCV_TOOL_VIEWS_H
#define HALTCV_TOOL_VIEWS_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "session.h"
#include "table.h"

namespace haltcv::tool {

enum class View { Inventory, Status, Dom, Thresholds, Ethcfg };

std::optional<View> parseView(std::string_view name);
/// "inventory|status|dom|thresholds|ethcfg"
std::string viewNames();

/// Where a reading stands against the module's own thresholds.
enum class Level { Ok, LowWarning, HighWarning, LowAlarm, HighAlarm, Unknown };
Level classify(float value, const Alarm_thresholds_t& thresholds, bool known);
std::string_view levelName(Level level);

/// `ports` empty: every cage of the chassis.
std::string viewTable(Session& session, View view, const std::vector<PortState*>& ports,
                      bool colour);
nlohmann::ordered_json viewJson(Session& session, View view, const std::vector<PortState*>& ports);

} // namespace haltcv::tool

#endif // HALTCV_TOOL_VIEWS_H
