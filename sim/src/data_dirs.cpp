// Where modules are looked up by name.
#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "haltcv/sim/profile.h"

#ifndef HALTCV_SIM_BUILD_DIR
#define HALTCV_SIM_BUILD_DIR ""
#endif
#ifndef HALTCV_SIM_SOURCE_DATA_DIR
#define HALTCV_SIM_SOURCE_DATA_DIR ""
#endif
#ifndef HALTCV_SIM_INSTALLED_DATA_DIR
#define HALTCV_SIM_INSTALLED_DATA_DIR "../share/haltcv"
#endif

namespace haltcv::sim {

namespace fs = std::filesystem;

namespace {

std::mutex dirs_mutex;
std::optional<std::vector<fs::path>> chosen_dirs;

// The folder of this library as the process loaded it, symbolic links resolved.
fs::path libraryDir() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&libraryDir), &info) == 0 || info.dli_fname == nullptr)
    return {};
  std::error_code error;
  const fs::path file = fs::canonical(info.dli_fname, error);
  return error ? fs::path() : file.parent_path();
}

// The source tree's data serves only the library in its own build folder: an
// installed copy must never depend on, or be surprised by, the tree it was
// built from.
std::vector<fs::path> builtinDirs() {
  const fs::path lib_dir = libraryDir();
  if (lib_dir.empty())
    return {};
  std::error_code error;
  const fs::path build_dir = fs::weakly_canonical(HALTCV_SIM_BUILD_DIR, error);
  const bool in_build_tree = !error && !build_dir.empty() && lib_dir == build_dir;
  const fs::path base = in_build_tree
                            ? fs::path(HALTCV_SIM_SOURCE_DATA_DIR)
                            : (lib_dir / HALTCV_SIM_INSTALLED_DATA_DIR).lexically_normal();
  return {base / "profiles", base / "dumps"};
}

bool looksLikePath(std::string_view name) {
  const fs::path path(name);
  const std::string ext = path.extension().string();
  return name.find('/') != std::string_view::npos || ext == ".yaml" || ext == ".yml" ||
         ext == ".hex" || ext == ".bin";
}

} // namespace

std::vector<fs::path> dataDirs() {
  std::vector<fs::path> dirs;
  if (const char* env = std::getenv("HALTCV_SIM_DATA_PATH")) {
    std::istringstream parts(env);
    for (std::string part; std::getline(parts, part, ':');)
      if (!part.empty())
        dirs.emplace_back(part);
  }
  std::lock_guard<std::mutex> lock(dirs_mutex);
  const std::vector<fs::path> rest = chosen_dirs ? *chosen_dirs : builtinDirs();
  dirs.insert(dirs.end(), rest.begin(), rest.end());
  // A folder named twice (by the variable and by setDataDirs, or by two
  // routes to one prefix) is searched, and listed in errors, once.
  std::vector<fs::path> unique;
  for (const fs::path& dir : dirs)
    if (std::find(unique.begin(), unique.end(), dir.lexically_normal()) == unique.end())
      unique.push_back(dir.lexically_normal());
  return unique;
}

void setDataDirs(std::vector<fs::path> dirs) {
  std::lock_guard<std::mutex> lock(dirs_mutex);
  chosen_dirs = std::move(dirs);
}

void resetDataDirs() {
  std::lock_guard<std::mutex> lock(dirs_mutex);
  chosen_dirs.reset();
}

std::vector<std::string> profileNames(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().extension() == ".yaml")
      names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

fs::path findModuleFile(std::string_view name_or_path) {
  if (looksLikePath(name_or_path)) {
    fs::path path(name_or_path);
    if (!fs::is_regular_file(path))
      throw std::invalid_argument("no module file " + path.string());
    return path;
  }
  std::string searched;
  for (const fs::path& dir : dataDirs()) {
    for (const char* ext : {".yaml", ".hex", ".bin"}) {
      fs::path candidate = dir / (std::string(name_or_path) + ext);
      if (fs::is_regular_file(candidate))
        return candidate;
    }
    searched += " " + dir.string();
  }
  throw std::invalid_argument("no profile or dump named '" + std::string(name_or_path) + "' in" +
                              (searched.empty() ? " (no data directories)" : searched));
}

ModuleDefinition loadModuleFile(std::string_view name_or_path) {
  const fs::path path = findModuleFile(name_or_path);
  const std::string ext = path.extension().string();
  return ext == ".yaml" || ext == ".yml" ? loadProfile(path) : loadDump(path);
}

} // namespace haltcv::sim
