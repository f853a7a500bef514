/*
 * Turns the page tools' option text into a MemoryRange and formats bytes back as text. memoryRange
 * reads page, device, bank, offset and length in that order, through parsePage or parseByteNumber
 * and then parseDigits. It throws std::invalid_argument at the first bad word. The default offset
 * depends on whether a numbered page was read. hexdumpText and rangeText then describe the bytes
 * of that range.
 */
#include "core/memory_words.h"

#include <cctype>
#include <stdexcept>

#include <fmt/format.h>

#include "core/text.h"

namespace haltcv::tool {

namespace {

constexpr uint8_t kA0 = 0x50;
constexpr uint8_t kA2 = 0x51;
constexpr unsigned kBytesPerLine = 16;

// Accumulates digits in `base`. A character not valid in that base, such as 'a' in base 10 or 'g'
// in any base, maps to 99 and fails. Input is capped at 8 digits before `max` is checked.
std::optional<unsigned> parseDigits(std::string_view digits, int base, unsigned max) {
  if (digits.empty() || digits.size() > 8)
    return std::nullopt;
  unsigned value = 0;
  for (const char c : digits) {
    const int digit = std::isdigit(static_cast<unsigned char>(c)) != 0 ? c - '0'
                      : std::isxdigit(static_cast<unsigned char>(c)) != 0
                          ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                          : 99;
    if (digit >= base)
      return std::nullopt;
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
  }
  if (value > max)
    return std::nullopt;
  return value;
}

// 10, 10h and 0x10: all page 10h.
std::optional<unsigned> parsePage(std::string_view text) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    return parseDigits(text.substr(2), 16, 255);
  if (!text.empty() && (text.back() == 'h' || text.back() == 'H'))
    text.remove_suffix(1);
  return parseDigits(text, 16, 255);
}

unsigned numberOption(const char* option, const std::string& text, unsigned max) {
  const auto value = parseByteNumber(text, max);
  if (!value)
    throw std::invalid_argument(
        fmt::format("{} {}: give a number up to {} (decimal, or hex as 0x{:x} or {:x}h)", option,
                    text, max, max, max));
  return *value;
}

} // namespace

std::optional<unsigned> parseByteNumber(std::string_view text, unsigned max) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    return parseDigits(text.substr(2), 16, max);
  // A digit must come before the 'h', so a lone "h" goes on to the decimal parse and fails there.
  if (text.size() > 1 && (text.back() == 'h' || text.back() == 'H'))
    return parseDigits(text.substr(0, text.size() - 1), 16, max);
  return parseDigits(text, 10, max);
}

MemoryRange memoryRange(const MemoryWords& words) {
  MemoryRange range;
  const std::string page = lowerCase(words.page);
  // a0 and a2 pick only the device address; page_given stays false, so the range still starts at
  // byte 0.
  if (page == "a0" || page == "a2") {
    range.place.device = page == "a0" ? kA0 : kA2;
  } else if (!page.empty()) {
    const auto number = parsePage(page);
    if (!number)
      throw std::invalid_argument(
          fmt::format("--page {}: give a page in hex (10, 10h, 0x10), a0 or a2", words.page));
    range.place.page = static_cast<uint8_t>(*number);
    range.page_given = true;
  }
  if (!words.device.empty()) {
    const auto device = parseByteNumber(words.device, 0x7F);
    if (!device || (*device != kA0 && *device != kA2))
      throw std::invalid_argument(
          fmt::format("--device {}: give 0x50 (A0h) or 0x51 (SFF-8472 A2h)", words.device));
    // Device and page may both be given only when they agree, e.g. --page a2 with --device 0x51.
    if ((page == "a0" && *device != kA0) || (page == "a2" && *device != kA2))
      throw std::invalid_argument(
          fmt::format("--device {} and --page {} name two addresses", words.device, words.page));
    range.place.device = static_cast<uint8_t>(*device);
  }
  if (!words.bank.empty())
    range.place.bank = static_cast<uint8_t>(numberOption("--bank", words.bank, 3));
  // A numbered page defaults to its upper half: --page 11h alone gives first 128 and length 128,
  // and adding --offset 200 makes the length 56.
  unsigned first = range.page_given ? 128 : 0;
  if (!words.offset.empty())
    first = numberOption("--offset", words.offset, 255);
  unsigned length = 256 - first;
  if (!words.length.empty()) {
    length = numberOption("--length", words.length, 256);
    if (length == 0 || first + length > 256)
      throw std::invalid_argument(
          fmt::format("--length {}: from byte {} at most {} bytes fit (the last byte is 255)",
                      words.length, first, 256 - first));
  }
  // A bank is rejected only when the whole range lies in lower memory. Offset 100 with length 28
  // ends at 127 and throws; length 29 reaches byte 128 and passes.
  if (range.place.bank != 0 && first + length <= 128)
    throw std::invalid_argument("--bank applies to the upper pages (bytes 128-255)");
  range.offset = static_cast<uint8_t>(first);
  range.length = length;
  return range;
}

std::string hexdumpText(unsigned offset, const std::vector<uint8_t>& bytes) {
  std::string text;
  for (std::size_t line = 0; line < bytes.size(); line += kBytesPerLine) {
    std::string hex;
    std::string printable;
    for (std::size_t i = 0; i < kBytesPerLine; ++i) {
      if (i == 8)
        hex += ' ';
      if (line + i < bytes.size()) {
        const uint8_t b = bytes[line + i];
        hex += fmt::format("{:02x} ", b);
        printable += b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '.';
      } else {
        // Missing bytes on the last line are padded with three spaces each so the printable column
        // lines up.
        hex += "   ";
      }
    }
    text += fmt::format("{:08x}  {} |{}|\n", offset + line, hex, printable);
  }
  text += fmt::format("{:08x}\n", offset + bytes.size());
  return text;
}

std::string rangeText(const MemoryRange& range) {
  // A range counts as upper when any byte lies at 128 or above. The last byte shown is offset +
  // length - 1, so offset 128 with length 128 gives bytes 128-255.
  const bool upper = range.offset + range.length > 128;
  std::string where = fmt::format("0x{:02x}", range.place.device);
  if (range.place.device == kA2)
    where += " (A2h)";
  if (upper) {
    where += fmt::format(" page {:02X}h", range.place.page);
    if (range.place.bank != 0)
      where += fmt::format(" bank {}", range.place.bank);
  } else {
    where += " lower memory";
  }
  return fmt::format("{}, bytes {}-{}", where, range.offset, range.offset + range.length - 1);
}

} // namespace haltcv::tool
