// The module profiles the simulator finds by name (`haltcv profiles`), and
// the nearest of their names for a module name that is not there.
#ifndef HALTCV_TOOL_PROFILE_LIST_H
#define HALTCV_TOOL_PROFILE_LIST_H

#include <string>
#include <vector>

namespace haltcv::tool {

struct ProfileSummary {
  std::string name;        // the name to plug it by
  std::string form_factor; // SFF-8024 identifier name: "QSFP28"
  std::string memory;      // "sff8472", "sff8636", "cmis"
  std::string what;        // the description's first phrase, or why the profile is faulty
};

/// Every profile of the data directories, by name; where two directories
/// hold the same name, the one found first (the one `plug` takes).
std::vector<ProfileSummary> listProfiles();

/// The names the simulator plugs modules by: profiles and dumps of the data
/// directories, sorted, without reading them.
std::vector<std::string> moduleNames();

/// `haltcv profiles`: one line per profile.
std::string profileTable(bool colour);

/// `message` (a failed module look-up) with the nearest profile or dump name
/// suggested, when `name` is a bare name close to one.
std::string withModuleSuggestion(const std::string& name, const std::string& message);

} // namespace haltcv::tool

#endif // HALTCV_TOOL_PROFILE_LIST_H
