// The zlog API over one process-wide configuration. A single mutex guards it:
// records are short, and writing them one at a time keeps lines whole.
#include "config.h"
#include "pattern.h"

#pragma GCC visibility push(default)
#include "zlog.h"
#pragma GCC visibility pop

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

using haltcv::zlog::Config;
using haltcv::zlog::kLevelCount;
using haltcv::zlog::LevelSet;
using haltcv::zlog::Record;
using haltcv::zlog::Rule;

// A named logging category bound to its rules at its first lookup. It is owned by
// State::categories, and its rule pointers point into State::config.rules, so it lives exactly as
// long as that State.
struct zlog_category_s {
  std::string name;
  LevelSet levels;                // union of what its rules take
  std::vector<const Rule*> rules; // in file order, as records are written
};

namespace {

// Everything that zlog_init builds and zlog_fini frees together.
struct State {
  Config config;
  std::unordered_map<std::string, std::unique_ptr<zlog_category_s>> categories;
};

// Guards g_state and everything reached through it, including the contents of each category. Every
// entry point takes it before touching them.
std::mutex g_mutex;
std::unique_ptr<State> g_state; // set between a successful zlog_init and zlog_fini

void report(const std::string& reason) {
  std::fprintf(stderr, "zlog: %s\n", reason.c_str());
}

// Takes the rules whose name test accepts the category, in the order of config.rules. Catch-all
// rules apply only when no named rule matched. Each rule taken adds its levels to the category's
// union.
std::unique_ptr<zlog_category_s> bind_rules(const Config& config, const char* name) {
  auto category = std::make_unique<zlog_category_s>();
  category->name = name;
  for (const Rule& rule : config.rules) {
    if (!rule.is_catch_all() && rule.matches(category->name)) {
      category->rules.push_back(&rule);
      category->levels |= rule.levels;
    }
  }
  if (category->rules.empty()) {
    for (const Rule& rule : config.rules) {
      if (rule.is_catch_all()) {
        category->rules.push_back(&rule);
        category->levels |= rule.levels;
      }
    }
  }
  return category;
}

bool level_in_range(int level) {
  return level >= 0 && level < kLevelCount;
}

// Callers pass lengths from sizeof(__FILE__) - 1; a shorter string still ends at its NUL.
std::string_view bounded(const char* text, size_t length) {
  return text ? std::string_view(text, strnlen(text, length)) : std::string_view();
}

} // namespace

extern "C" {

// The configuration comes from the argument, then from ZLOG_CONF_PATH, and otherwise from
// builtin_config. An empty string counts the same as null.
int zlog_init(const char* config) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_state) {
    report("zlog_init called again without zlog_fini");
    return -1;
  }
  auto state = std::make_unique<State>();
  std::string path = config ? config : "";
  if (path.empty()) {
    if (const char* from_env = std::getenv("ZLOG_CONF_PATH"))
      path = from_env;
  }
  if (path.empty()) {
    state->config = haltcv::zlog::builtin_config();
  } else {
    std::string error;
    // When loading fails, g_state stays unset, so zlog_init can be called again.
    if (!haltcv::zlog::load_config(path, state->config, error)) {
      report(error);
      return -1;
    }
  }
  // State is published only after loading has succeeded, so other calls never see a half-built
  // configuration.
  g_state = std::move(state);
  return 0;
}

// Frees every category as well. Category pointers obtained earlier belong to the freed state and
// must be fetched again after the next zlog_init.
void zlog_fini(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_state.reset();
}

int zlog_set_record(const char* rname, zlog_record_fn record) {
  if (!rname || !*rname || !record)
    return -1;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_state) {
    report("zlog_set_record called before zlog_init");
    return -1;
  }
  // Binds the callback to every record sink with this name. It returns 0 even when no sink
  // matches.
  for (Rule& rule : g_state->config.rules) {
    if (!rule.sink->is_record() || rule.sink->record_name() != rname)
      continue;
    rule.sink->bind_record([record](std::string& text, std::string& path) {
      // The message views the sink's own text and path, and only while `record` runs.
      zlog_msg_t msg{text.data(), text.size(), path.data()};
      record(&msg);
    });
  }
  return 0;
}

int zlog_initialized(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_state ? 1 : 0;
}

zlog_category_t* zlog_get_category(const char* cname) {
  if (!cname)
    return nullptr;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_state)
    return nullptr;
  // operator[] inserts an empty slot on the first lookup, which is then filled once. Later lookups
  // of the same name return that same object.
  auto& slot = g_state->categories[cname];
  if (!slot)
    slot = bind_rules(g_state->config, cname);
  return slot.get();
}

int zlog_level_enabled(zlog_category_t* category, const int level) {
  if (!category || !level_in_range(level))
    return 0;
  std::lock_guard<std::mutex> lock(g_mutex);
  // Once zlog_fini has run, g_state is null and every level reads as disabled.
  return g_state && category->levels.test(static_cast<std::size_t>(level)) ? 1 : 0;
}

void vzlog(zlog_category_t* category, const char* file, size_t filelen, const char* func,
           size_t funclen, long line, const int level, const char* format, va_list args) {
  if (!category || !level_in_range(level) || !format)
    return;
  std::lock_guard<std::mutex> lock(g_mutex);
  // Disabled levels return before any formatting work is done.
  if (!g_state || !category->levels.test(static_cast<std::size_t>(level)))
    return;

  std::string message;
  va_list copy;
  va_copy(copy, args);
  // vsnprintf consumes a va_list, so the length is measured on a copy, leaving `args` for the real
  // write.
  const int needed = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (needed > 0) {
    // One extra byte holds vsnprintf's NUL, and it is dropped afterwards. A zero or failing length
    // leaves the message empty.
    message.resize(static_cast<std::size_t>(needed) + 1);
    std::vsnprintf(message.data(), message.size(), format, args);
    message.resize(static_cast<std::size_t>(needed));
  }

  const auto& level_info = g_state->config.levels[static_cast<std::size_t>(level)];
  Record record;
  record.category = category->name;
  record.file = bounded(file, filelen);
  record.func = bounded(func, funclen);
  record.line = line;
  // A level with no configured name prints as UNKNOWN or unknown.
  const bool named = !level_info.upper.empty();
  record.level_upper = named ? std::string_view(level_info.upper) : std::string_view("UNKNOWN");
  record.level_lower = named ? std::string_view(level_info.lower) : std::string_view("unknown");
  record.message = message;
  // The time is read once per record, so every rule prints the same timestamp.
  clock_gettime(CLOCK_REALTIME, &record.when);
  localtime_r(&record.when.tv_sec, &record.local);

  std::string text;
  for (const Rule* rule : category->rules) {
    // The category's level set is the union over all its rules, so each rule still checks whether
    // it takes this level. `text` is reused from one rule to the next.
    if (!rule->levels.test(static_cast<std::size_t>(level)))
      continue;
    text.clear();
    rule->format->render(record, text);
    rule->sink->write(record, text);
  }
}

void zlog(zlog_category_t* category, const char* file, size_t filelen, const char* func,
          size_t funclen, long line, const int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vzlog(category, file, filelen, func, funclen, line, level, format, args);
  va_end(args);
}

} // extern "C"
