// Fuzz target: the bundled zlog's configuration files and conversion patterns.
// The input is written as a configuration file and handed to zlog_init; when
// zlog takes it, records of every level go out through its rules.
//
// zlog writes wherever a rule says. The target runs in a scratch directory of
// its own, refuses inputs holding '/' (so every path stays inside it), clears
// the environment (%E cannot bring a path in) and empties the directory after
// every input.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "zlog.h"

namespace fs = std::filesystem;

namespace {

fs::path g_scratch;

void emptyScratch() {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(g_scratch, error))
    fs::remove_all(entry.path(), error);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  std::string dir = (base / "zlog-fuzz-XXXXXX").string();
  if (::mkdtemp(dir.data()) == nullptr || ::chdir(dir.c_str()) != 0) {
    std::perror("zlog fuzz scratch directory");
    std::abort();
  }
  g_scratch = dir;
  ::clearenv();
  // Removed at exit; a crash leaves it for the person who looks into it.
  std::atexit([] {
    std::error_code error;
    fs::remove_all(g_scratch, error);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (text.find('/') != std::string_view::npos)
    return -1; // not worth keeping in the corpus
  const std::string config = (g_scratch / "zlog.conf").string();
  {
    std::ofstream out(config, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  if (zlog_init(config.c_str()) == 0) {
    for (const char* name : {"hal-tcv-ll", "hal", "hal_tcv", "other"}) {
      zlog_category_t* category = zlog_get_category(name);
      for (const int level : {-1, 0, 1, 10, 12, 20, 40, 60, 80, 100, 120, 200, 254, 255, 256}) {
        // Records of levels no rule takes are handed over too, as the library
        // does with its failures.
        zlog_level_enabled(category, level);
        zlog(category, "src.c", 5, "fuzz", 4, 42, level, "record %d of %s", level, name);
      }
    }
    zlog_fini();
  }
  emptyScratch();
  return 0;
}
