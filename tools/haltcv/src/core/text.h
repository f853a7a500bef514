// Small text helpers shared by the chassis files, the scenarios and the
// console: numbers, durations and command-line words.
#ifndef HALTCV_TOOL_TEXT_H
#define HALTCV_TOOL_TEXT_H

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace haltcv::tool {

using Duration = std::chrono::nanoseconds;

/// Decimal or 0x-prefixed hexadecimal; no sign, no leading zeros taken as octal.
std::optional<uint64_t> parseUnsigned(std::string_view text);
/// A decimal number with an optional sign and fraction.
std::optional<double> parseNumber(std::string_view text);
/// A number and a unit: ns, us, ms, s, m (or min), h; seconds without one.
/// "250ms", "1.5s", "2m", "1h", "3", "10us"; never negative, at most 1e18 ns.
std::optional<Duration> parseDuration(std::string_view text);
/// What to write where a duration is wanted: "give a duration such as ...".
std::string durationHint();
/// Seconds with millisecond precision: "12.250s".
std::string formatDuration(Duration d);

/// Splits a command line into words; single or double quotes keep blanks
/// inside a word. Throws std::invalid_argument for an unterminated quote.
std::vector<std::string> splitWords(std::string_view line);

/// `text` fit for a terminal: a byte that is not part of valid UTF-8, and a
/// control character other than a line end or a tab, as \xNN ("caf\x91").
std::string printableText(std::string_view text);

std::string lowerCase(std::string_view text);
/// Without the blanks at both ends.
std::string_view trim(std::string_view text);
/// The parts with `separator` between them.
std::string joined(const std::vector<std::string>& parts, std::string_view separator);

} // namespace haltcv::tool

#endif // HALTCV_TOOL_TEXT_H
