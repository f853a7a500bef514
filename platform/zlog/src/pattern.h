// Conversion patterns: the text of a [formats] entry and of a file path that
// holds conversions. Parsed once at zlog_init, rendered once per record and rule.
#ifndef HALTCV_ZLOG_PATTERN_H
#define HALTCV_ZLOG_PATTERN_H

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace haltcv::zlog {

// Everything a pattern can print about one record.
struct Record {
  std::string_view category;
  std::string_view file;
  std::string_view func;
  long line = 0;
  std::string_view level_upper;
  std::string_view level_lower;
  std::string_view message;
  struct timespec when {};
  struct tm local {};
};

class Pattern {
public:
  // Empty `error` on success; otherwise it says what is wrong with `text`.
  static Pattern parse(std::string_view text, std::string& error);

  // Appends the rendering of `record` to `out`.
  void render(const Record& record, std::string& out) const;

  // True when the pattern has no conversions that change from record to record.
  bool is_constant() const;

private:
  enum class Kind {
    Text, // fixed text, including what %E, %H and %M resolved to at parse time
    Time,
    Millis,
    Micros,
    Category,
    File,
    FileBase,
    Func,
    Line,
    Message,
    LevelUpper,
    LevelLower,
    Pid,
    KernelTid,
    ThreadHex,
    ThreadLong,
  };

  struct Piece {
    Kind kind = Kind::Text;
    std::string text; // fixed text, or the strftime format of Kind::Time
    bool left_align = false;
    std::size_t min_width = 0;
    std::size_t max_width = std::string::npos;
  };

  void render_piece(const Piece& piece, const Record& record, std::string& out) const;

  std::vector<Piece> pieces_;
};

} // namespace haltcv::zlog

#endif // HALTCV_ZLOG_PATTERN_H
