/*
 * Lists the module profiles and dumps in the simulator's data directories. moduleFiles walks
 * sim::dataDirs in order and keeps the first file of each name. listProfiles loads each .yaml
 * through summarise for the profiles table, while moduleNames takes only file names.
 * withModuleSuggestion feeds those names to nearestName.
 */
#include "core/profile_list.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include <fmt/format.h>
#include <yaml-cpp/yaml.h>

#include "core/nearest.h"
#include "core/table.h"
#include "haltcv/sff8024.h"
#include "haltcv/sim/profile.h"

namespace haltcv::tool {

namespace fs = std::filesystem;

namespace {

// Module files of the data directories with these extensions, first of a
// name only, in directory order.
std::vector<fs::path> moduleFiles(const std::set<std::string>& extensions) {
  std::vector<fs::path> files;
  std::set<std::string> seen;
  for (const fs::path& dir : sim::dataDirs()) {
    // The error_code overloads keep a missing or unreadable directory from throwing; such a
    // directory is skipped.
    std::error_code error;
    if (!fs::is_directory(dir, error))
      continue;
    std::vector<fs::path> here;
    for (const auto& entry : fs::directory_iterator(dir, error))
      if (extensions.count(entry.path().extension().string()) != 0)
        here.push_back(entry.path());
    // Sorting each directory makes the choice stable: among files sharing a stem in one directory
    // the first in path order is kept, and an earlier directory beats a later one.
    std::sort(here.begin(), here.end());
    for (const fs::path& path : here)
      if (seen.insert(path.stem().string()).second)
        files.push_back(path);
  }
  return files;
}

// "GPON OLT SFP, class C+: 1490 nm downstream ..." -> "GPON OLT SFP, class C+":
// profiles open their description with what the module is.
std::string firstPhrase(std::string text) {
  // Cuts at the first ". ", then at the first ": " of what is left; where a separator is missing,
  // the text stays whole.
  for (const char* end : {". ", ": "})
    text = text.substr(0, text.find(end));
  while (!text.empty() && (text.back() == '.' || text.back() == ' ' || text.back() == '\n'))
    text.pop_back();
  return text;
}

ProfileSummary summarise(const fs::path& path) {
  ProfileSummary summary;
  summary.name = path.stem().string();
  try {
    const sim::ModuleDefinition definition = sim::loadProfile(path);
    summary.form_factor = sff8024::identifierName(definition.image.identifier());
    summary.memory = std::string(sim::toString(*definition.image.standard()));
    const YAML::Node description = YAML::LoadFile(path.string())["description"];
    summary.what = description ? firstPhrase(description.as<std::string>()) : "";
  } catch (const std::exception& e) {
    summary.what = fmt::format("faulty: {}", e.what());
  }
  return summary;
}

} // namespace

std::vector<ProfileSummary> listProfiles() {
  std::vector<ProfileSummary> profiles;
  for (const fs::path& path : moduleFiles({".yaml"}))
    profiles.push_back(summarise(path));
  std::sort(profiles.begin(), profiles.end(),
            [](const ProfileSummary& a, const ProfileSummary& b) { return a.name < b.name; });
  return profiles;
}

std::vector<std::string> moduleNames() {
  std::vector<std::string> names;
  for (const fs::path& path : moduleFiles({".yaml", ".hex", ".bin"}))
    names.push_back(path.stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string profileTable(bool colour) {
  Table table({{"Profile"}, {"Form factor"}, {"Memory"}, {"What it is"}});
  for (const ProfileSummary& profile : listProfiles())
    table.add({profile.name, profile.form_factor, profile.memory, profile.what});
  return table.render(colour);
}

std::string withModuleSuggestion(const std::string& name, const std::string& message) {
  // Names with a slash or an extension are taken as paths, so no suggestion is made for them.
  if (name.find('/') != std::string::npos || !fs::path(name).extension().empty())
    return message;
  const std::string nearest = nearestName(name, moduleNames());
  // An exact match needs no hint, and nearestName returns an empty string when nothing is close.
  if (nearest.empty() || nearest == name)
    return message;
  return fmt::format("{}; did you mean '{}'? ('haltcv profiles' lists the profiles)", message,
                     nearest);
}

} // namespace haltcv::tool
