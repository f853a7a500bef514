/*
 * Parses and prints the text that the command line and the console deal in: numbers, durations,
 * quoted words, and bytes made fit for a terminal. parseDuration splits a trailing unit off and
 * hands the number to parseNumber, which filters characters before strtod. printableText keeps
 * only the sequences that utf8Length confirms as valid UTF-8.
 */
#include "core/text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <stdexcept>

#include <fmt/format.h>

namespace haltcv::tool {

std::optional<uint64_t> parseUnsigned(std::string_view text) {
  int base = 10;
  // "0x" alone is not taken as a prefix, so its 'x' then fails as a decimal digit.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  // Sixteen digits keep the value within 64 bits: 16 hex digits fill them exactly, and 16 decimal
  // digits stay below 10^16.
  if (text.empty() || text.size() > 16)
    return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    if (digit < 0)
      return std::nullopt;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
  }
  return value;
}

std::optional<double> parseNumber(std::string_view text) {
  if (text.empty() || text.size() > 64)
    return std::nullopt;
  // strtod alone would also take hexadecimal floats, "inf" and "nan".
  for (const char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '+' &&
        c != 'e' && c != 'E')
      return std::nullopt;
  }
  const std::string copy(text);
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  // Both checks are needed: the filter passes "1-2", which strtod stops short of, and "1e999"
  // overflows to infinity.
  if (end != copy.c_str() + copy.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

namespace {

struct DurationUnit {
  std::string_view name;
  double nanoseconds;
};

// "min" is taken too, as a person writes it.
constexpr DurationUnit kDurationUnits[] = {
    {"ns", 1}, {"us", 1e3}, {"ms", 1e6}, {"s", 1e9}, {"m", 60e9}, {"min", 60e9}, {"h", 3600e9},
};

} // namespace

std::string durationHint() {
  return "give a duration such as 500ms, 2s or 1h (a number and ns, us, ms, s, m or h)";
}

std::optional<Duration> parseDuration(std::string_view text) {
  text = trim(text);
  std::size_t split = text.size();
  // The unit is the run of letters at the end: "1.5s" splits into "1.5" and "s", and "2min" into
  // "2" and "min".
  while (split > 0 && std::isalpha(static_cast<unsigned char>(text[split - 1])))
    --split;
  const std::string_view unit = text.substr(split);
  const auto number = parseNumber(text.substr(0, split));
  if (!number || *number < 0)
    return std::nullopt;
  const auto known = std::find_if(std::begin(kDurationUnits), std::end(kDurationUnits),
                                  [&](const DurationUnit& u) { return u.name == unit; });
  if (!unit.empty() && known == std::end(kDurationUnits))
    return std::nullopt;
  // With no unit the number is seconds: "3" is 3 × 1e9 ns.
  const double scale = unit.empty() ? 1e9 : known->nanoseconds;
  const double ns = *number * scale;
  // The 1e18 bound keeps llround's result well inside int64_t, whose range ends near 9.2e18.
  if (ns > 1e18)
    return std::nullopt;
  return Duration(static_cast<int64_t>(std::llround(ns)));
}

std::string formatDuration(Duration d) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  // 12250 ms gives 12 whole seconds and a remainder of 250.
  return fmt::format("{}.{:03}s", ms / 1000, ms % 1000);
}

std::vector<std::string> splitWords(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  char quote = 0;
  for (const char c : line) {
    if (quote != 0) {
      if (c == quote)
        quote = 0;
      else
        word += c;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      // A quote starts or continues a word, so ab"c d" is the one word "abc d", and "" alone is an
      // empty word.
      in_word = true;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      if (in_word)
        words.push_back(std::move(word));
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (quote != 0)
    throw std::invalid_argument(fmt::format("unterminated {} quote", quote));
  if (in_word)
    words.push_back(std::move(word));
  return words;
}

namespace {

// The length of the valid UTF-8 sequence at `at`, 0 when there is none.
std::size_t utf8Length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  unsigned min = 0;
  unsigned code = 0;
  // Leads C0 and C1 could only start overlong forms, and F5 and above only code points past
  // 0x10FFFF, so these are refused at once.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
    min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
    min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
    min = 0x10000;
  } else {
    return 0;
  }
  if (at + length > text.size())
    return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80)
      return 0;
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), surrogates, and values past
  // Unicode's range.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    return 0;
  return length;
}

} // namespace

std::string printableText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // A lead byte that starts no valid sequence is escaped alone, so C3 followed by 'x' becomes
    // \xc3 then x.
    if (c >= 0x80) {
      const std::size_t length = utf8Length(text, i);
      if (length > 0) {
        out.append(text.substr(i, length));
        i += length;
        continue;
      }
    }
    if (c >= 0x80 || c == 0x7F || (c < 0x20 && c != '\n' && c != '\t'))
      out += fmt::format("\\x{:02x}", c);
    else
      out += static_cast<char>(c);
    ++i;
  }
  return out;
}

std::string lowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  return text;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (const std::string& part : parts)
    text += (text.empty() ? "" : std::string(separator)) + part;
  return text;
}

} // namespace haltcv::tool
