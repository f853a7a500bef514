// The terminal side of `haltcv watch`'s live table: the alternate screen it
// is drawn on, the frame that fits the terminal, and standard error held
// back while the screen is up.
#ifndef HALTCV_TOOL_LIVE_SCREEN_H
#define HALTCV_TOOL_LIVE_SCREEN_H

#include <cstdio>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace haltcv::tool {

struct TerminalSize {
  std::size_t columns = 0;
  std::size_t rows = 0;
};

/// The size HALTCV_TERMINAL gives ("80x24"), which also makes watch draw its
/// live table on a standard output that is not a terminal (for tests and
/// recordings); none when it is unset or not such a size.
std::optional<TerminalSize> terminalSizeFromEnvironment();

/// What goes on the screen, in the order it is kept when rows are few: the
/// head, the port table, the readings table, and the newest events. The
/// events list is shortened first (down to its heading), then the readings
/// table left out; the port table is cut last, when it alone is taller than
/// the terminal. `rows` 0: no limit, everything.
struct ScreenParts {
  std::string head;
  std::string ports;
  std::string readings;
  std::deque<std::string> events; // oldest first
};
std::vector<std::string> fitScreen(const ScreenParts& parts, std::size_t rows);

/// The first `width` characters of `line` that show; colour sequences are
/// kept and the colour reset after a cut.
std::string cutToWidth(const std::string& line, std::size_t width);

/// The terminal's alternate screen while the live table runs; the cursor and
/// the normal screen come back when it ends, however it ends, and the last
/// table stays printed there. Meanwhile standard error (the library's log
/// lines among what goes there) is held in a file: each line written is
/// taken into the events list (takeErrorLines) and all of them are written
/// to standard error again when the screen ends, so none garbles a frame.
class LiveScreen {
public:
  /// `size`: the terminal's, when not asked of `out`.
  LiveScreen(std::FILE* out, std::optional<TerminalSize> size);
  ~LiveScreen();
  LiveScreen(const LiveScreen&) = delete;
  LiveScreen& operator=(const LiveScreen&) = delete;

  /// Redraws in place, cut to the terminal: never taller (the rest would
  /// scroll the frame) nor wider (a wrapped line would push it down).
  void draw(const ScreenParts& parts);
  /// What stays on the normal screen when the live table ends.
  void keep(std::string text) { last_ = std::move(text); }
  /// The lines written to standard error since the last call.
  std::vector<std::string> takeErrorLines();

private:
  TerminalSize size() const;
  void write(const std::string& text);
  void restoreStandardError();

  std::FILE* out_;
  std::optional<TerminalSize> size_;
  std::string last_;
  int saved_error_ = -1;      // the real standard error while the screen is up
  std::FILE* held_ = nullptr; // what was written to standard error meanwhile
  long read_ = 0;             // how far takeErrorLines has read it
  std::string partial_;       // a line not finished yet
};

} // namespace haltcv::tool

#endif // HALTCV_TOOL_LIVE_SCREEN_H
