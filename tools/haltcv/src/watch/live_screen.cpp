/*
 * Builds the live table's frames and draws them on the terminal's alternate screen. fitScreen
 * splits the head, port table, readings and events into lines and drops the lowest-priority parts
 * until they fit the row count. cutToWidth trims each line to the column count and keeps escape
 * sequences whole. LiveScreen::draw joins them into one write that homes the cursor and clears
 * whatever the previous frame left behind. While a LiveScreen lives, standard error goes to a
 * temporary file: takeErrorLines reads it a piece at a time, and the destructor copies all of it
 * back to the real standard error.
 */
#include "watch/live_screen.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include <fmt/format.h>

#include "core/text.h"

namespace haltcv::tool {

namespace {

// Splits at each '\n'. A final newline adds no empty line ("a\nb\n" gives two lines), an empty
// line between two newlines is kept as an empty string, and empty text gives no lines.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    out.emplace_back(text, start, end - start);
    start = end + 1;
  }
  return out;
}

} // namespace

// Splits at the first 'x', so "80x24" gives 80 columns and 24 rows; both halves must parse, and
// each must be from 1 to 10000, else there is no size.
std::optional<TerminalSize> terminalSizeFromEnvironment() {
  const char* value = std::getenv("HALTCV_TERMINAL");
  if (value == nullptr)
    return std::nullopt;
  const std::string_view text(value);
  const std::size_t x = text.find('x');
  if (x == std::string_view::npos)
    return std::nullopt;
  const auto columns = parseUnsigned(text.substr(0, x));
  const auto rows = parseUnsigned(text.substr(x + 1));
  if (!columns || !rows || *columns == 0 || *rows == 0 || *columns > 10000 || *rows > 10000)
    return std::nullopt;
  return TerminalSize{static_cast<std::size_t>(*columns), static_cast<std::size_t>(*rows)};
}

std::vector<std::string> fitScreen(const ScreenParts& parts, std::size_t rows) {
  std::vector<std::string> frame = linesOf(parts.head);
  const std::vector<std::string> ports = linesOf(parts.ports);
  const std::vector<std::string> readings = linesOf(parts.readings);
  // npos makes every comparison below behave as if there were no limit.
  if (rows == 0)
    rows = std::string::npos;
  // The head alone fills the terminal, so it is cut to `rows` and nothing else is shown.
  if (frame.size() >= rows) {
    frame.resize(rows);
    return frame;
  }

  // The port table, cut only when it alone does not fit.
  for (std::size_t i = 0; i < ports.size(); ++i) {
    // With one row left and more than one port line still to come, that row becomes a count of the
    // hidden lines. E.g. rows 5, a 2-line head and 6 port lines: ports 0 and 1 fit, and at i=2 the
    // frame holds 4 lines, so the fifth says "4 more rows". A last port line takes the row itself.
    if (frame.size() + 1 == rows && i + 1 < ports.size()) {
      frame.push_back(
          fmt::format("({} more rows: a taller terminal shows them)", ports.size() - i));
      return frame;
    }
    frame.push_back(ports[i]);
  }
  // These are the rows left after the head and ports; min keeps the subtraction from wrapping
  // below zero.
  std::size_t room = rows - std::min(rows, frame.size());
  // The readings with the events' heading under them, or not at all.
  if (!readings.empty() && readings.size() + 3 <= room) {
    frame.emplace_back();
    frame.insert(frame.end(), readings.begin(), readings.end());
    room -= readings.size() + 1;
  }
  // The events' blank line and heading need two rows; with fewer, the events are left out
  // entirely.
  if (room < 2)
    return frame;
  frame.emplace_back();
  // room - 2 is how many event lines fit below the blank line and the heading.
  const std::size_t shown = std::min(parts.events.size(), room - 2);
  // With room exactly 2 and no events, "none yet" shares the heading's row; with more room it gets
  // a line of its own.
  if (parts.events.empty())
    frame.push_back(room > 2 ? "Events:" : "Events: none yet");
  else if (shown == 0)
    frame.push_back(fmt::format("Events: {} (a taller terminal shows them)", parts.events.size()));
  else if (shown < parts.events.size())
    frame.push_back(fmt::format("Events (the newest {} of {}):", shown, parts.events.size()));
  else
    frame.push_back("Events:");
  if (parts.events.empty() && room > 2)
    frame.push_back("  none yet");
  // Only the newest `shown` events go on, and they keep the deque's oldest-first order.
  for (std::size_t i = parts.events.size() - shown; i < parts.events.size(); ++i)
    frame.push_back(parts.events[i]);
  return frame;
}

// Characters are counted by UTF-8 lead bytes, so a multi-byte character counts once; escape
// sequences are copied whole and not counted. A line that fits gets no reset.
std::string cutToWidth(const std::string& text, std::size_t width) {
  const std::string_view line(text);
  std::string out;
  std::size_t shown = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\x1b') {
      // A sequence runs to its first final letter from this set; if there is none, the rest of the
      // line is taken as part of it.
      const std::size_t end = line.find_first_of("ABCDEFGHJKSTfmhl", i);
      const std::size_t last = end == std::string_view::npos ? line.size() - 1 : end;
      out.append(line.substr(i, last - i + 1));
      i = last;
      continue;
    }
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) { // not a UTF-8 continuation
      // The width is reached with another visible character still to come; the reset ends any
      // colour that the kept sequences started.
      if (shown == width) {
        out += "\x1b[0m";
        break;
      }
      ++shown;
    }
    out += c;
  }
  return out;
}

// Enters the alternate screen and hides the cursor before redirecting standard error. stderr is
// flushed first, so output buffered before the switch still reaches the real standard error.
LiveScreen::LiveScreen(std::FILE* out, std::optional<TerminalSize> size) : out_(out), size_(size) {
  write("\x1b[?1049h\x1b[?25l");
  std::fflush(stderr);
  held_ = std::tmpfile();
  saved_error_ = held_ != nullptr ? ::dup(STDERR_FILENO) : -1;
  // If the temporary file, the dup or the dup2 fails, everything is undone and held_ stays null.
  // Standard error then goes straight to the terminal, and takeErrorLines returns nothing.
  if (saved_error_ < 0 || ::dup2(::fileno(held_), STDERR_FILENO) < 0) {
    if (saved_error_ >= 0)
      ::close(saved_error_);
    if (held_ != nullptr)
      std::fclose(held_);
    saved_error_ = -1;
    held_ = nullptr;
  }
}

// Leaves the alternate screen before writing last_, so the final table lands on the normal screen;
// the held standard error is replayed after it.
LiveScreen::~LiveScreen() {
  write("\x1b[?25h\x1b[?1049l");
  write(last_);
  restoreStandardError();
}

// A size given at construction wins over the terminal's. When the ioctl fails or reports 0
// columns, the width is npos (no cut) and rows is 0, which fitScreen reads as no limit.
TerminalSize LiveScreen::size() const {
  if (size_)
    return *size_;
  winsize size{};
  if (::ioctl(::fileno(out_), TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
    return {std::string::npos, 0};
  return {size.ws_col, size.ws_row};
}

void LiveScreen::draw(const ScreenParts& parts) {
  const TerminalSize terminal = size();
  const std::vector<std::string> lines = fitScreen(parts, terminal.rows);
  // Homes the cursor, so each frame overwrites the last one in place instead of clearing the
  // screen first.
  std::string frame = "\x1b[H";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    frame += cutToWidth(lines[i], terminal.columns);
    // The rest of a longer line of the last frame goes; no line end after
    // the last row, which would scroll the screen.
    frame += i + 1 < lines.size() ? "\x1b[K\n" : "\x1b[K";
  }
  // Clears below the cursor, removing the rows of a taller previous frame.
  frame += "\x1b[J";
  write(frame);
}

// pread from read_ leaves the FILE's own position alone; stderr is flushed first so its buffered
// text is in the file.
std::vector<std::string> LiveScreen::takeErrorLines() {
  std::vector<std::string> lines;
  if (held_ == nullptr)
    return lines;
  std::fflush(stderr);
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::pread(::fileno(held_), buffer, sizeof buffer, read_);
    if (n <= 0)
      break;
    read_ += n;
    partial_.append(buffer, static_cast<std::size_t>(n));
  }
  // Only complete lines are returned; a trailing piece without a newline stays in partial_ for the
  // next call.
  for (std::size_t end; (end = partial_.find('\n')) != std::string::npos;) {
    lines.push_back(partial_.substr(0, end));
    partial_.erase(0, end + 1);
  }
  return lines;
}

// Puts the saved descriptor back, then copies the whole file from offset 0 to the real standard
// error, including lines takeErrorLines already returned.
void LiveScreen::restoreStandardError() {
  if (held_ == nullptr)
    return;
  std::fflush(stderr);
  ::dup2(saved_error_, STDERR_FILENO);
  ::close(saved_error_);
  char buffer[4096];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(::fileno(held_), buffer, sizeof buffer, at);
    if (n <= 0)
      break;
    at += n;
    std::fwrite(buffer, 1, static_cast<std::size_t>(n), stderr);
  }
  std::fflush(stderr);
  std::fclose(held_);
  held_ = nullptr;
}

void LiveScreen::write(const std::string& text) {
  // Each write is flushed, so a frame shows at once.
  std::fwrite(text.data(), 1, text.size(), out_);
  std::fflush(out_);
}

} // namespace haltcv::tool
