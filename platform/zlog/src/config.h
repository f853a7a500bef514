// A zlog configuration as read from its file: levels, formats and rules, with
// the files the rules write to already open.
#ifndef HALTCV_ZLOG_CONFIG_H
#define HALTCV_ZLOG_CONFIG_H

#include "pattern.h"

#include <array>
#include <bitset>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace haltcv::zlog {

// Levels are 0..255, as zlog's own; a record outside that range is never written.
constexpr int kLevelCount = 256;
using LevelSet = std::bitset<kLevelCount>;

struct Level {
  std::string upper; // empty: no level has this number
  std::string lower;
  int syslog_priority = 0;
};

// Where a rule's records go.
class Sink {
public:
  enum class Kind { Stdout, Stderr, File, DynamicFile, Record };

  /// What a user-defined output does with a record: its text and the rendered path.
  using RecordFunction = std::function<void(std::string& text, std::string& path)>;

  static std::unique_ptr<Sink> standard(Kind kind);
  // Opens (and creates) the file now, so a path that cannot be written fails zlog_init.
  static std::unique_ptr<Sink> file(std::string path, int extra_flags, mode_t perms,
                                    std::string& error);
  static std::unique_ptr<Sink> dynamic_file(Pattern path, int extra_flags, mode_t perms);
  // `$name[, "path"]`: records go to the function registered under `name`
  // (bind_record), and nowhere while there is none.
  static std::unique_ptr<Sink> record(std::string name, Pattern path);

  const std::string& record_name() const { return path_; }
  bool is_record() const { return kind_ == Kind::Record; }
  void bind_record(RecordFunction function) { record_ = std::move(function); }

  ~Sink();
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  void write(const Record& record, std::string_view text);

private:
  explicit Sink(Kind kind) : kind_(kind) {}
  bool open_static();

  Kind kind_;
  std::string path_;
  Pattern path_pattern_;
  RecordFunction record_;
  int flags_ = 0;
  mode_t perms_ = 0;
  int fd_ = -1;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
};

struct Rule {
  // "*" for every category, "!" for those no other rule takes, "name_" for name
  // and name_*, anything else for exactly that name.
  std::string category;
  LevelSet levels;
  std::shared_ptr<const Pattern> format;
  std::unique_ptr<Sink> sink;

  bool matches(std::string_view name) const;
  bool is_catch_all() const { return category == "!"; }
};

struct Config {
  std::array<Level, kLevelCount> levels;
  std::vector<Rule> rules;
};

// Reads `path`. On failure returns false and sets `error` to a one-line reason.
bool load_config(const std::string& path, Config& config, std::string& error);

// What zlog_init(NULL) uses when ZLOG_CONF_PATH is not set either: every
// record to stdout in the default format.
Config builtin_config();

} // namespace haltcv::zlog

#endif // HALTCV_ZLOG_CONFIG_H
