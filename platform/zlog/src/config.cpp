/*
 * Turns zlog configuration text into a Config and writes records through the sinks it builds.
 * load_config reads the file, resets the Config, seeds the predefined levels and runs a Parser
 * over the text. The Parser joins continued lines, dispatches each entry by its current section
 * and appends one Rule per rule line, keeping the formats and the default format seen so far. Each
 * Rule gets a Sink from one of the Sink factories. Sink::write then sends rendered text to stdout,
 * stderr, a fixed file reopened when its path names a new file, a file whose path is rendered per
 * record, or a bound record function.
 */
#include "config.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "haltcv/regular_file.h"

namespace haltcv::zlog {
namespace {

// Parsed once per Parser::parse as the format of rules naming none, unless [global] replaces it,
// and once by builtin_config.
constexpr const char* kDefaultFormat = "%d %V [%p:%F:%L] %m%n";
// Applies only when open creates the file; an existing file keeps its mode. [global] "file perms"
// overrides it.
constexpr mode_t kDefaultFilePerms = 0600;
// Far more than any real configuration; a file this large is a mistake.
constexpr std::size_t kMaxConfigBytes = 1u << 20;

// zlog's own level table; [levels] may rename these or add more.
void predefine_levels(std::array<Level, kLevelCount>& levels) {
  struct Predefined {
    int value;
    const char* upper;
    const char* lower;
    int syslog_priority;
  };
  // Each entry is stored at the index equal to its value, so WARN lands in levels[80]; every other
  // slot keeps an empty upper name, meaning no level.
  static const Predefined predefined[] = {
      {20, "DEBUG", "debug", LOG_DEBUG},    {40, "INFO", "info", LOG_INFO},
      {60, "NOTICE", "notice", LOG_NOTICE}, {80, "WARN", "warn", LOG_WARNING},
      {100, "ERROR", "error", LOG_ERR},     {120, "FATAL", "fatal", LOG_ALERT},
      {254, "UNKNOWN", "unknown", LOG_ERR},
  };
  for (const Predefined& p : predefined)
    levels[static_cast<std::size_t>(p.value)] = Level{p.upper, p.lower, p.syslog_priority};
}

// Returns a view into the caller's buffer, so that buffer must outlive the result.
std::string_view trim(std::string_view s) {
  const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!s.empty() && space(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && space(s.back()))
    s.remove_suffix(1);
  return s;
}

// "my_fmt2" passes; "a-b" and the empty string fail.
bool is_identifier(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
}

// Each byte goes through convert as unsigned char, so bytes above 127 do not reach it as negative
// values.
std::string with_case(std::string_view s, int (*convert)(int)) {
  std::string out(s);
  for (char& c : out)
    c = static_cast<char>(convert(static_cast<unsigned char>(c)));
  return out;
}

// Sizes are compared first, so std::equal never reads past the end of b.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Position of `ch` outside double quotes, or npos.
std::size_t find_unquoted(std::string_view s, char ch) {
  // Each '"' toggles the state, with no escaping; in `"a;b"; fmt` the ';' at index 2 is quoted, so
  // the result is 5.
  bool quoted = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '"')
      quoted = !quoted;
    else if (s[i] == ch && !quoted)
      return i;
  }
  return std::string_view::npos;
}

// Accepts digits only, with no sign or spaces, and checks the limit after every digit so value
// never overflows. With base 8 and limit 07777, "10000" reaches 4096 on its last digit and is
// rejected. value is left partly built on failure.
bool parse_unsigned(std::string_view s, int base, unsigned long limit, unsigned long& value) {
  if (s.empty())
    return false;
  value = 0;
  for (char c : s) {
    if (c < '0' || c >= '0' + base)
      return false;
    value = value * static_cast<unsigned long>(base) + static_cast<unsigned long>(c - '0');
    if (value > limit)
      return false;
  }
  return true;
}

// Exact, case-sensitive match on the LOG_ names; priority stays unchanged when nothing matches.
bool syslog_priority(std::string_view name, int& priority) {
  static const std::pair<const char*, int> names[] = {
      {"LOG_EMERG", LOG_EMERG}, {"LOG_ALERT", LOG_ALERT},     {"LOG_CRIT", LOG_CRIT},
      {"LOG_ERR", LOG_ERR},     {"LOG_WARNING", LOG_WARNING}, {"LOG_NOTICE", LOG_NOTICE},
      {"LOG_INFO", LOG_INFO},   {"LOG_DEBUG", LOG_DEBUG},
  };
  for (const auto& [text, value] : names) {
    if (name == text) {
      priority = value;
      return true;
    }
  }
  return false;
}

// Loops over partial writes and retries after EINTR; any other error drops the rest of the text.
void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return; // a log record is not worth failing the caller for
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

int open_for_append(const std::string& path, int extra_flags, mode_t perms) {
  // O_APPEND puts every write at the current end even with other writers; O_CLOEXEC keeps the
  // descriptor out of exec'd children; extra_flags carries O_SYNC from a '-' output.
  return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | extra_flags, perms);
}

// Holds references to the Config and the error string, which must outlive it; section_ and the
// formats carry over between calls to parse.
class Parser {
public:
  Parser(Config& config, std::string path, std::string& error)
      : config_(config), path_(std::move(path)), error_(error) {}

  bool parse(std::istream& in);

private:
  // Enumerators are in the required section order; parse_section compares them with <=.
  enum class Section { None, Global, Levels, Formats, Rules };

  // Yields messages such as "zlog.conf:12: reason" and always returns false, so callers can return
  // it directly.
  bool fail(const std::string& reason) {
    error_ = path_ + ":" + std::to_string(line_no_) + ": " + reason;
    return false;
  }

  bool parse_line(std::string_view line);
  bool parse_section(std::string_view line);
  bool parse_global(std::string_view line);
  bool parse_level(std::string_view line);
  bool parse_format(std::string_view line);
  bool parse_rule(std::string_view line);
  bool parse_level_selector(std::string_view selector, LevelSet& levels);
  bool parse_output(std::string_view output, Rule& rule);
  bool parse_quoted_pattern(std::string_view text, const std::string& what,
                            std::shared_ptr<const Pattern>& pattern);
  int find_level(std::string_view name) const;

  Config& config_;
  std::string path_;
  std::string& error_;
  int line_no_ = 0;
  Section section_ = Section::None;
  // Taken by every rule that names no format; since [global] must precede [rules], its replacement
  // reaches all rules.
  std::shared_ptr<const Pattern> default_format_;
  // std::less<> lets parse_rule look a string_view up without building a string.
  std::map<std::string, std::shared_ptr<const Pattern>, std::less<>> formats_;
  mode_t file_perms_ = kDefaultFilePerms;
};

bool Parser::parse(std::istream& in) {
  std::string error;
  default_format_ = std::make_shared<const Pattern>(Pattern::parse(kDefaultFormat, error));

  std::string raw;
  int next_line_no = 0;
  while (std::getline(in, raw)) {
    line_no_ = ++next_line_no;
    std::string line = raw;
    // A line ending in '\' goes on in the next one.
    for (;;) {
      // Trailing spaces go before the '\' test, so a backslash followed by spaces still continues
      // the line.
      while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
        line.pop_back();
      if (line.empty() || line.back() != '\\')
        break;
      line.pop_back();
      // A backslash on the last line is dropped and the entry ends there.
      if (!std::getline(in, raw))
        break;
      ++next_line_no;
      // The continuation is appended as is; only the joined entry's outer ends are trimmed.
      line += raw;
    }
    if (!parse_line(trim(line)))
      return false;
  }
  return true;
}

bool Parser::parse_line(std::string_view line) {
  // Only a line starting with '#' is a comment; a '#' later on stays part of the entry.
  if (line.empty() || line.front() == '#')
    return true;
  if (line.front() == '[')
    return parse_section(line);
  switch (section_) {
  case Section::Global:
    return parse_global(line);
  case Section::Levels:
    return parse_level(line);
  case Section::Formats:
    return parse_format(line);
  case Section::Rules:
    return parse_rule(line);
  case Section::None:
    break;
  }
  return fail("entry before any [section]");
}

bool Parser::parse_section(std::string_view line) {
  if (line.back() != ']')
    return fail("section header without closing ']'");
  // The name is trimmed, so "[ rules ]" works, but matched case-sensitively; "[]" yields an empty,
  // unknown name.
  const std::string_view name = trim(line.substr(1, line.size() - 2));
  Section section;
  if (name == "global")
    section = Section::Global;
  else if (name == "levels")
    section = Section::Levels;
  else if (name == "formats")
    section = Section::Formats;
  else if (name == "rules")
    section = Section::Rules;
  else
    return fail("unknown section [" + std::string(name) + "]");
  // Same order as zlog demands, so a file read here reads there too.
  if (section <= section_)
    return fail("section [" + std::string(name) +
                "] out of order: sections go global, levels, formats, rules, each once");
  // Section::None is the lowest value, so the first header always passes, while a repeated or
  // earlier section fails.
  section_ = section;
  return true;
}

bool Parser::parse_global(std::string_view line) {
  // Splitting at the first '=' lets the value itself contain '='; the key must match with exactly
  // one inner space.
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos)
    return fail("expected 'key = value' in [global]");
  const std::string_view key = trim(line.substr(0, eq));
  const std::string_view value = trim(line.substr(eq + 1));
  if (key == "default format")
    return parse_quoted_pattern(value, "default format", default_format_);
  if (key == "file perms") {
    unsigned long perms = 0;
    // "644" gives mode 420 and "0644" is accepted too; a digit 8 or 9, or anything above 07777,
    // fails.
    if (!parse_unsigned(value, 8, 07777, perms))
      return fail("file perms must be an octal mode such as 600");
    file_perms_ = static_cast<mode_t>(perms);
    return true;
  }
  // Buffer sizes, reload and fsync periods, lock files and keys of later zlog
  // versions change nothing here.
  return true;
}

bool Parser::parse_level(std::string_view line) {
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos)
    return fail("expected 'NAME = number[, LOG_priority]' in [levels]");
  const std::string_view name = trim(line.substr(0, eq));
  std::string_view value = trim(line.substr(eq + 1));
  // Used when no ", LOG_..." follows the number.
  int priority = LOG_DEBUG;
  // For "TRACE = 10, LOG_INFO" the priority becomes LOG_INFO and the value narrows to "10".
  if (const std::size_t comma = value.find(','); comma != std::string_view::npos) {
    const std::string_view priority_name = trim(value.substr(comma + 1));
    if (!syslog_priority(priority_name, priority))
      return fail("unknown syslog priority '" + std::string(priority_name) + "'");
    value = trim(value.substr(0, comma));
  }
  if (!is_identifier(name))
    return fail("level name '" + std::string(name) + "' is not made of letters, digits and '_'");
  unsigned long number = 0;
  // 0 and 255 stay free for the '*' and '!' of rule selectors.
  if (!parse_unsigned(value, 10, 254, number) || number == 0)
    return fail("level " + std::string(name) + " needs a number from 1 to 254");
  // Redefining a name at its own number is allowed, so "WARN = 80" restates it, while "WARN = 90"
  // fails since WARN is predefined at 80.
  const int existing = find_level(name);
  if (existing >= 0 && existing != static_cast<int>(number))
    return fail("level " + std::string(name) + " is already level " + std::to_string(existing));
  // A new name at an occupied number replaces the names already in that slot.
  config_.levels[number] = Level{with_case(name, ::toupper), with_case(name, ::tolower), priority};
  return true;
}

bool Parser::parse_format(std::string_view line) {
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos)
    return fail("expected 'name = \"pattern\"' in [formats]");
  const std::string name(trim(line.substr(0, eq)));
  if (!is_identifier(name))
    return fail("format name '" + name + "' is not made of letters, digits and '_'");
  // Checked before the pattern is parsed, so a duplicate fails even with a valid pattern.
  if (formats_.count(name) != 0)
    return fail("format " + name + " is defined twice");
  std::shared_ptr<const Pattern> pattern;
  if (!parse_quoted_pattern(trim(line.substr(eq + 1)), "format " + name, pattern))
    return false;
  formats_.emplace(name, std::move(pattern));
  return true;
}

bool Parser::parse_quoted_pattern(std::string_view text, const std::string& what,
                                  std::shared_ptr<const Pattern>& pattern) {
  // Only the outermost quotes are stripped; quotes inside stay part of the pattern.
  if (text.size() < 2 || text.front() != '"' || text.back() != '"')
    return fail(what + ": pattern must be in double quotes");
  std::string reason;
  // Pattern::parse signals trouble by a non-empty reason; the out parameter is untouched on
  // failure.
  Pattern parsed = Pattern::parse(text.substr(1, text.size() - 2), reason);
  if (!reason.empty())
    return fail(what + ": " + reason);
  pattern = std::make_shared<const Pattern>(std::move(parsed));
  return true;
}

int Parser::find_level(std::string_view name) const {
  // Scans upward, skips empty slots and ignores case, so "warn" finds 80.
  for (int i = 0; i < kLevelCount; ++i)
    if (!config_.levels[static_cast<std::size_t>(i)].upper.empty() &&
        equal_ignoring_case(config_.levels[static_cast<std::size_t>(i)].upper, name))
      return i;
  return -1;
}

bool Parser::parse_rule(std::string_view line) {
  // The selector ends at the first space or tab, as in "my_cat.INFO  >stdout; simple", so it
  // cannot contain whitespace.
  const std::size_t space = line.find_first_of(" \t");
  if (space == std::string_view::npos)
    return fail("rule has no output: expected 'category.level output[; format]'");
  const std::string_view selector = line.substr(0, space);
  const std::string_view action = trim(line.substr(space));

  const std::size_t dot = selector.find('.');
  // The category runs up to the first dot and must be non-empty, as must the level part.
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == selector.size())
    return fail("rule selector '" + std::string(selector) + "' is not category.level");

  Rule rule;
  rule.category = std::string(selector.substr(0, dot));
  if (!parse_level_selector(selector.substr(dot + 1), rule.levels))
    return false;

  std::string_view output = action;
  rule.format = default_format_;
  // Only an unquoted ';' counts, so a quoted file path may contain one.
  if (const std::size_t semicolon = find_unquoted(action, ';');
      semicolon != std::string_view::npos) {
    output = trim(action.substr(0, semicolon));
    const std::string_view format_name = trim(action.substr(semicolon + 1));
    // A ';' followed by nothing keeps the default format.
    if (!format_name.empty()) {
      const auto found = formats_.find(format_name);
      if (found == formats_.end())
        return fail("undefined format '" + std::string(format_name) + "'");
      rule.format = found->second;
    }
  }
  if (!parse_output(output, rule))
    return false;
  config_.rules.push_back(std::move(rule));
  return true;
}

bool Parser::parse_level_selector(std::string_view selector, LevelSet& levels) {
  // '*' selects all 256 levels.
  if (selector == "*") {
    levels.set();
    return true;
  }
  // '.' stands for "this level and above": "WARN" sets 80..255, "=WARN" only 80 and "!WARN"
  // everything but 80. A lone "=" leaves an empty name that find_level rejects.
  char compare = '.';
  if (selector.front() == '=' || selector.front() == '!') {
    compare = selector.front();
    selector.remove_prefix(1);
  }
  const int level = find_level(selector);
  if (level < 0)
    return fail("undefined level '" + std::string(selector) + "'");
  const auto index = static_cast<std::size_t>(level);
  switch (compare) {
  case '=':
    levels.set(index);
    break;
  case '!':
    levels.set();
    levels.reset(index);
    break;
  default:
    for (std::size_t i = index; i < levels.size(); ++i)
      levels.set(i);
    break;
  }
  return true;
}

bool Parser::parse_output(std::string_view output, Rule& rule) {
  if (output.empty())
    return fail("rule has no output");
  std::string_view extra;
  // Text after an unquoted comma is a rotation spec for files and a path for `$name`.
  if (const std::size_t comma = find_unquoted(output, ','); comma != std::string_view::npos) {
    extra = trim(output.substr(comma + 1));
    output = trim(output.substr(0, comma));
    if (output.empty())
      return fail("rule has no output before '" + std::string(extra) + "'");
  }

  switch (output.front()) {
  case '>': {
    const std::string_view stream = output.substr(1);
    if (stream == "stdout" || stream == "stderr") {
      if (!extra.empty())
        return fail("unexpected '" + std::string(extra) + "' after " + std::string(output));
      rule.sink = Sink::standard(stream == "stdout" ? Sink::Kind::Stdout : Sink::Kind::Stderr);
      return true;
    }
    if (stream == "syslog")
      return fail(">syslog outputs are not supported by this zlog");
    return fail("unknown output '" + std::string(output) + "': expected >stdout or >stderr");
  }
  case '-':
  case '"': {
    // A leading '-' asks for every record to reach the disk before zlog returns.
    const int flags = output.front() == '-' ? O_SYNC : 0;
    const std::string_view quoted = flags ? output.substr(1) : output;
    // The minimum size of 3 rejects the empty path "".
    if (quoted.size() < 3 || quoted.front() != '"' || quoted.back() != '"')
      return fail("file path " + std::string(output) + " must be non-empty and in double quotes");
    if (!extra.empty())
      return fail("file rotation ('" + std::string(extra) + "') is not supported by this zlog");
    std::string path(quoted.substr(1, quoted.size() - 2));
    // A '%' makes the path a pattern; one that varies per record opens its file at each write
    // instead of now.
    if (path.find('%') != std::string::npos) {
      std::string reason;
      Pattern pattern = Pattern::parse(path, reason);
      if (!reason.empty())
        return fail("file path " + path + ": " + reason);
      if (!pattern.is_constant()) {
        rule.sink = Sink::dynamic_file(std::move(pattern), flags, file_perms_);
        return true;
      }
      // Only "%%" and what %E and %H stood for: one file, opened now like
      // any other, so a path that cannot be written fails zlog_init.
      path.clear();
      // A constant pattern needs no record fields, so an empty Record renders it once here.
      pattern.render(Record{}, path);
    }
    std::string reason;
    rule.sink = Sink::file(path, flags, file_perms_, reason);
    if (!rule.sink)
      return fail(reason);
    return true;
  }
  case '|':
    return fail("pipe outputs are not supported by this zlog");
  case '$': {
    const std::string_view name = output.substr(1);
    if (!is_identifier(name))
      return fail("user-defined output '" + std::string(output) +
                  "' needs a name of letters, digits and '_'");
    // Stays default-constructed when the output gives no path.
    Pattern path;
    if (!extra.empty()) {
      if (extra.size() < 2 || extra.front() != '"' || extra.back() != '"')
        return fail("path of " + std::string(output) + " must be in double quotes");
      std::string reason;
      path = Pattern::parse(extra.substr(1, extra.size() - 2), reason);
      if (!reason.empty())
        return fail("path of " + std::string(output) + ": " + reason);
    }
    rule.sink = Sink::record(std::string(name), std::move(path));
    return true;
  }
  default:
    return fail("unknown output '" + std::string(output) +
                "': expected >stdout, >stderr or a file path in double quotes");
  }
}

} // namespace

std::unique_ptr<Sink> Sink::standard(Kind kind) {
  return std::unique_ptr<Sink>(new Sink(kind));
}

// errno still holds open's failure here, since fstat runs only after a successful open.
std::unique_ptr<Sink> Sink::file(std::string path, int extra_flags, mode_t perms,
                                 std::string& error) {
  std::unique_ptr<Sink> sink(new Sink(Kind::File));
  sink->path_ = std::move(path);
  sink->flags_ = extra_flags;
  sink->perms_ = perms;
  if (!sink->open_static()) {
    error = "cannot open " + sink->path_ + ": " + std::strerror(errno);
    return nullptr;
  }
  return sink;
}

// Nothing is opened here, so an unwritable path shows up only as dropped records.
std::unique_ptr<Sink> Sink::dynamic_file(Pattern path, int extra_flags, mode_t perms) {
  std::unique_ptr<Sink> sink(new Sink(Kind::DynamicFile));
  sink->path_pattern_ = std::move(path);
  sink->flags_ = extra_flags;
  sink->perms_ = perms;
  return sink;
}

std::unique_ptr<Sink> Sink::record(std::string name, Pattern path) {
  std::unique_ptr<Sink> sink(new Sink(Kind::Record));
  // path_ holds the output name for this kind, read back through record_name().
  sink->path_ = std::move(name);
  sink->path_pattern_ = std::move(path);
  return sink;
}

Sink::~Sink() {
  if (fd_ >= 0)
    ::close(fd_);
}

// Closes any earlier descriptor first so reopening does not leak one, then remembers the file's
// device and inode for write's rotation check.
bool Sink::open_static() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  fd_ = open_for_append(path_, flags_, perms_);
  if (fd_ < 0)
    return false;
  struct stat st {};
  if (::fstat(fd_, &st) == 0) {
    dev_ = st.st_dev;
    ino_ = st.st_ino;
  }
  return true;
}

void Sink::write(const Record& record, std::string_view text) {
  switch (kind_) {
  case Kind::Stdout:
    write_all(STDOUT_FILENO, text);
    break;
  case Kind::Stderr:
    write_all(STDERR_FILENO, text);
    break;
  case Kind::File: {
    // Log rotation moves or deletes the file under us; follow the path, not the
    // open file, so records land in the new one.
    struct stat st {};
    // The file is reopened when no descriptor is open, the path no longer exists, or the path now
    // names another file; after a rename, stat sees a new inode or none and open_static creates
    // the file afresh. If reopening fails the record is dropped and the next write tries again.
    if (fd_ < 0 || ::stat(path_.c_str(), &st) != 0 || st.st_dev != dev_ || st.st_ino != ino_)
      open_static();
    if (fd_ >= 0)
      write_all(fd_, text);
    break;
  }
  case Kind::Record: {
    // With no function bound the record is dropped.
    if (!record_)
      break;
    // The bound function takes non-const references, so it gets copies rather than the caller's
    // text.
    std::string copy(text);
    std::string path;
    path_pattern_.render(record, path);
    record_(copy, path);
    break;
  }
  case Kind::DynamicFile: {
    std::string path;
    path_pattern_.render(record, path);
    // Opens and closes a file per record, with the same flags and perms as fixed files.
    const int fd = open_for_append(path, flags_, perms_);
    if (fd >= 0) {
      write_all(fd, text);
      ::close(fd);
    }
    break;
  }
  }
}

bool Rule::matches(std::string_view name) const {
  // "!" never matches here; callers tell it apart through is_catch_all.
  if (category == "*" || category == name)
    return true;
  // "aa_" takes "aa" itself and every "aa_..." below it.
  if (category.size() > 1 && category.back() == '_') {
    const std::string_view prefix(category);
    return name == prefix.substr(0, prefix.size() - 1) || name.substr(0, prefix.size()) == prefix;
  }
  return false;
}

bool load_config(const std::string& path, Config& config, std::string& error) {
  std::string text;
  // readRegularFile signals failure through a non-empty reason, which is prefixed with the path.
  const std::string reason = readRegularFile(path, kMaxConfigBytes, "zlog configuration", text);
  if (!reason.empty()) {
    error = path + ": " + reason;
    return false;
  }
  // The Config is reset before parsing, so a failed parse leaves it partly filled.
  config = Config{};
  predefine_levels(config.levels);
  std::istringstream in(text);
  Parser parser(config, path, error);
  return parser.parse(in);
}

// Builds a single rule taking every level of every category, in kDefaultFormat, to stdout.
Config builtin_config() {
  Config config;
  predefine_levels(config.levels);
  std::string error;
  Rule rule;
  rule.category = "*";
  rule.levels.set();
  rule.format = std::make_shared<const Pattern>(Pattern::parse(kDefaultFormat, error));
  rule.sink = Sink::standard(Sink::Kind::Stdout);
  config.rules.push_back(std::move(rule));
  return config;
}

} // namespace haltcv::zlog
