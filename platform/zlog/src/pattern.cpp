/*
 * Parses a conversion pattern into a list of pieces and renders one record through them. parse
 * walks the text once. Plain characters, and conversions that resolve to fixed text (%%, %n, %r,
 * %E, %H, %M), gather into one literal piece. Each record-dependent conversion, and any conversion
 * that carries a width or alignment modifier, becomes a piece of its own. render appends the
 * pieces in order and pads or cuts only those pieces that have widths. On a parse failure the
 * result is an empty pattern, with the reason in `error`.
 */
#include "pattern.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <unistd.h>

namespace haltcv::zlog {
namespace {

// What a plain %d prints.
constexpr const char* kDefaultTimeFormat = "%F %T";

// Reads a run of decimal digits starting at `pos`. It returns false when there are no digits, or
// when the value is already past 4096 before the next digit. In that second case `pos` has moved,
// which is how parse tells an oversized width from a missing one. Example: "40969" is accepted,
// but "123456" stops at its last digit because 12345 > 4096.
bool read_number(std::string_view text, std::size_t& pos, std::size_t& value) {
  const std::size_t start = pos;
  value = 0;
  while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
    if (value > 4096) // wider than any line a log reader wants; also keeps the sum bounded
      return false;
    value = value * 10 + static_cast<std::size_t>(text[pos] - '0');
    ++pos;
  }
  return pos > start;
}

// Reads "(argument)" after a conversion that takes one, as %d(...), %E(...), %M(...).
bool read_argument(std::string_view text, std::size_t& pos, std::string& argument) {
  if (pos >= text.size() || text[pos] != '(')
    return false;
  // There is no nesting: the first ')' closes the argument. An empty "()" succeeds here, and each
  // caller decides whether that is allowed.
  const std::size_t close = text.find(')', pos + 1);
  if (close == std::string_view::npos)
    return false;
  argument.assign(text.substr(pos + 1, close - pos - 1));
  pos = close + 1;
  return true;
}

// An empty format appends nothing. Otherwise strftime is tried with buffers of 64, 256, 1024 and
// 4096 bytes. If all four come back 0, the time prints as nothing.
void append_time(const char* format, const struct tm& local, std::string& out) {
  if (*format == '\0')
    return;
  // strftime returns 0 both for "too small" and for an empty result, so grow a
  // few times and then settle for nothing rather than loop on a format like "%p"
  // that is empty in some locales.
  for (std::size_t size = 64; size <= 4096; size *= 4) {
    std::string buffer(size, '\0');
    const std::size_t n = std::strftime(buffer.data(), buffer.size(), format, &local);
    if (n > 0) {
      out.append(buffer, 0, n);
      return;
    }
  }
}

// Writes one number through a printf format into a stack buffer. A zero or negative snprintf
// result appends nothing.
template <typename T> void append_number(const char* format, T value, std::string& out) {
  char buffer[32];
  const int n = std::snprintf(buffer, sizeof buffer, format, value);
  if (n > 0)
    out.append(buffer, static_cast<std::size_t>(n));
}

// Returns the part after the last '/', for example "src/a/b.c" gives "b.c". A path with no slash
// comes back whole, and a trailing slash gives an empty name.
std::string_view base_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace

Pattern Pattern::parse(std::string_view text, std::string& error) {
  Pattern pattern;
  error.clear();
  std::string literal;
  // Turns the gathered fixed text into a single Text piece, so runs of plain characters and fixed
  // conversions render as one append. It does nothing when there is no text.
  auto flush_literal = [&] {
    if (!literal.empty()) {
      Piece piece;
      piece.text = std::move(literal);
      pattern.pieces_.push_back(std::move(piece));
      literal.clear();
    }
  };

  std::size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos++];
    if (c != '%') {
      literal += c;
      continue;
    }
    // A '%' as the last character has nothing to convert.
    if (pos >= text.size()) {
      error = "pattern ends in a lone '%'";
      return {};
    }
    if (text[pos] == '%') {
      literal += '%';
      ++pos;
      continue;
    }

    // Modifiers: %-10.20X pads to 10 (left-aligned) and cuts at 20.
    Piece piece;
    // The modifiers must come in the order '-', width, '.', maximum. Example: "%-10.20c" sets
    // left_align, min_width 10 and max_width 20.
    if (text[pos] == '-') {
      piece.left_align = true;
      ++pos;
    }
    std::size_t number = 0;
    const std::size_t number_start = pos;
    // If read_number fails without moving pos, there simply was no width. If it fails after
    // moving, the digits were too large.
    if (read_number(text, pos, number))
      piece.min_width = number;
    else if (pos != number_start) {
      error = "field width too large";
      return {};
    }
    if (pos < text.size() && text[pos] == '.') {
      ++pos;
      // A bare '.' is refused rather than read as a maximum of zero.
      if (!read_number(text, pos, number)) {
        error = "'.' in a conversion must be followed by a width";
        return {};
      }
      piece.max_width = number;
    }
    if (pos >= text.size()) {
      error = "pattern ends inside a conversion";
      return {};
    }

    const char conversion = text[pos++];
    std::string argument;
    switch (conversion) {
    case 'd':
      piece.kind = Kind::Time;
      // A plain %d keeps kDefaultTimeFormat. %d(...) stores its own strftime format, which is used
      // as is when the record is rendered.
      if (pos < text.size() && text[pos] == '(') {
        if (!read_argument(text, pos, argument)) {
          error = "%d( has no closing ')'";
          return {};
        }
        if (argument.empty()) {
          error = "%d() has an empty time format";
          return {};
        }
        piece.text = argument;
      } else {
        piece.text = kDefaultTimeFormat;
      }
      break;
    case 'E':
      // Resolved once: the environment of a running daemon does not change.
      if (!read_argument(text, pos, argument) || argument.empty()) {
        error = "%E needs a variable name in parentheses";
        return {};
      }
      // An unset variable leaves the piece's text empty. The piece then prints nothing, or only
      // padding if it has a width.
      if (const char* value = std::getenv(argument.c_str()))
        piece.text = value;
      break;
    case 'M':
      // No mapped diagnostic context is kept here, so every key prints empty.
      if (!read_argument(text, pos, argument) || argument.empty()) {
        error = "%M needs a key in parentheses";
        return {};
      }
      break;
    case 'H': {
      // The buffer starts zeroed and one byte is held back, so the stored name ends in a NUL even
      // if gethostname truncates it. On failure the text stays empty.
      char host[256] = {};
      if (gethostname(host, sizeof host - 1) == 0)
        piece.text = host;
      break;
    }
    case 'm':
      // "%ms" is milliseconds, and any other character after 'm' leaves a plain %m (the message).
      // That next character is then read as text.
      if (pos < text.size() && text[pos] == 's') {
        piece.kind = Kind::Millis;
        ++pos;
      } else {
        piece.kind = Kind::Message;
      }
      break;
    case 'u':
      // Only "%us" is defined; a bare %u is an error.
      if (pos >= text.size() || text[pos] != 's') {
        error = "unknown conversion %u (did you mean %us?)";
        return {};
      }
      piece.kind = Kind::Micros;
      ++pos;
      break;
    case 'c':
      piece.kind = Kind::Category;
      break;
    case 'F':
      piece.kind = Kind::File;
      break;
    case 'f':
      piece.kind = Kind::FileBase;
      break;
    case 'U':
      piece.kind = Kind::Func;
      break;
    case 'L':
      piece.kind = Kind::Line;
      break;
    case 'V':
      piece.kind = Kind::LevelUpper;
      break;
    case 'v':
      piece.kind = Kind::LevelLower;
      break;
    case 'p':
      piece.kind = Kind::Pid;
      break;
    case 'k':
      piece.kind = Kind::KernelTid;
      break;
    case 't':
      piece.kind = Kind::ThreadHex;
      break;
    case 'T':
      piece.kind = Kind::ThreadLong;
      break;
    case 'n':
      piece.text = "\n";
      break;
    case 'r':
      piece.text = "\r";
      break;
    default:
      error = std::string("unknown conversion %") + conversion;
      return {};
    }

    // Fixed text with no modifiers joins the pending literal. Anything else first flushes that
    // literal, which keeps the pieces in the order of the pattern.
    if (piece.kind == Kind::Text && !piece.left_align && piece.min_width == 0 &&
        piece.max_width == std::string::npos) {
      literal += piece.text;
    } else {
      flush_literal();
      pattern.pieces_.push_back(std::move(piece));
    }
  }
  // Text after the last conversion would otherwise be lost.
  flush_literal();
  return pattern;
}

// An empty pattern counts as constant.
bool Pattern::is_constant() const {
  for (const Piece& piece : pieces_)
    if (piece.kind != Kind::Text)
      return false;
  return true;
}

void Pattern::render(const Record& record, std::string& out) const {
  std::string field;
  for (const Piece& piece : pieces_) {
    // Pieces without widths render straight into `out` and skip the scratch string.
    if (piece.min_width == 0 && piece.max_width == std::string::npos) {
      render_piece(piece, record, out);
      continue;
    }
    field.clear();
    render_piece(piece, record, field);
    // max_width is npos unless a '.' was given, so only explicit maxima cut. Example: "%-5.3V"
    // with "ERROR" cuts to "ERR". The field is then 3 long, so 2 spaces of padding follow it.
    if (field.size() > piece.max_width)
      field.resize(piece.max_width);
    const std::size_t pad = field.size() < piece.min_width ? piece.min_width - field.size() : 0;
    if (!piece.left_align)
      out.append(pad, ' ');
    out += field;
    if (piece.left_align)
      out.append(pad, ' ');
  }
}

void Pattern::render_piece(const Piece& piece, const Record& record, std::string& out) const {
  switch (piece.kind) {
  case Kind::Text:
    out += piece.text;
    break;
  case Kind::Time:
    append_time(piece.text.c_str(), record.local, out);
    break;
  case Kind::Millis:
    // Prints the sub-second part from tv_nsec, zero-padded. Example: 123456789 ns prints "123" for
    // %ms and "123456" for %us.
    append_number("%03ld", record.when.tv_nsec / 1000000L, out);
    break;
  case Kind::Micros:
    append_number("%06ld", record.when.tv_nsec / 1000L, out);
    break;
  case Kind::Category:
    out += record.category;
    break;
  case Kind::File:
    out += record.file;
    break;
  case Kind::FileBase:
    out += base_name(record.file);
    break;
  case Kind::Func:
    out += record.func;
    break;
  case Kind::Line:
    append_number("%ld", record.line, out);
    break;
  case Kind::Message:
    out += record.message;
    break;
  case Kind::LevelUpper:
    out += record.level_upper;
    break;
  case Kind::LevelLower:
    out += record.level_lower;
    break;
  case Kind::Pid:
    // The process and thread ids are read at render time, on whichever thread renders. They are
    // not taken from the record.
    append_number("%ld", static_cast<long>(getpid()), out);
    break;
  case Kind::KernelTid:
    append_number("%ld", static_cast<long>(gettid()), out);
    break;
  case Kind::ThreadHex:
    append_number("%lx", static_cast<unsigned long>(pthread_self()), out);
    break;
  case Kind::ThreadLong:
    append_number("%lu", static_cast<unsigned long>(pthread_self()), out);
    break;
  }
}

} // namespace haltcv::zlog
