// What the firmware actions other than show print as JSON, one object per
// line (views/ holds it so that the column reference describes its keys
// beside the firmware view's): a line per progress step of a download, and
// one result line per action.
#ifndef HALTCV_TOOL_FIRMWARE_LINES_H
#define HALTCV_TOOL_FIRMWARE_LINES_H

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "haltcv/tcv/cdb.h"

namespace haltcv::tool {

struct KeyMeaning {
  const char* key;
  const char* meaning;
};
/// Every key of the lines, in the order they come.
const std::vector<KeyMeaning>& firmwareLineKeys();

nlohmann::ordered_json progressLine(const std::string& interface, std::size_t done,
                                    std::size_t total);
/// The result of an action; `error` 0 for success (then `info`, when given,
/// adds the banks as they are now), else the failure with the command and
/// its status when the module failed one.
nlohmann::ordered_json resultLine(const std::string& interface, const char* action, int error,
                                  const tcv_cdb_outcome_t& outcome, double seconds,
                                  const tcv_fw_info_t* info);
/// The banks as the firmware view gives them in JSON.
nlohmann::ordered_json banksJson(const tcv_fw_info_t& info);

} // namespace haltcv::tool

#endif // HALTCV_TOOL_FIRMWARE_LINES_H
