/*
 * Reads one YAML mapping of a profile through typed, range-checked accessors that throw
 * ProfileFault with the dotted path and source line of the offending key. Every accessor records
 * its key in read_, even when the key is absent and a fallback is returned, so finish can reject
 * any key nobody asked for; finish therefore has to run after all reads. Nested mappings and list
 * items become child Sections with paths like a.b[2], inheriting the parent's line when their own
 * node has none. A null value counts as absent throughout.
 */
#include "yaml_section.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace haltcv::sim {

namespace {

// Hexadecimal needs its prefix; a leading zero is still decimal (no octal surprises).
bool parseInteger(const std::string& text, long& value) {
  // Hex needs at least one character after the prefix, so "0x" alone falls back to decimal and
  // fails, while "010" is read as 10.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const bool negative = !text.empty() && text[0] == '-';
  const char* digits = text.c_str() + (hex ? 2 : 0);
  char* end = nullptr;
  errno = 0;
  value = std::strtol(digits, &end, hex ? 16 : 10);
  // end != digits rejects text with no digits, such as "-", and errno catches values beyond long's
  // range.
  return !text.empty() && *end == '\0' && errno == 0 && !(hex && negative) && end != digits;
}

// YAML's own spellings of infinity, and what strtod takes besides; nan in
// any spelling stays a number here so that the range check names it.
bool parseDouble(const std::string& text, double& value) {
  if (text == "-.inf" || text == "-.Inf" || text == "-.INF") {
    value = -kInfinity;
    return true;
  }
  if (text == ".inf" || text == ".Inf" || text == ".INF" || text == "+.inf") {
    value = kInfinity;
    return true;
  }
  if (text == ".nan" || text == ".NaN" || text == ".NAN") {
    value = std::nan("");
    return true;
  }
  char* end = nullptr;
  // strtod also takes forms like "inf" or "nan"; any trailing text, such as "3m", is rejected.
  value = std::strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0';
}

std::string shortNumber(double value) {
  char text[32];
  // %g keeps six significant digits: 1000000 prints as "1e+06" and 0.5 as "0.5".
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string outside(const std::string& text, double low, double high) {
  return "'" + text + "' is outside " + shortNumber(low) + ".." + shortNumber(high);
}

} // namespace

// Returns a one-based line, or 0 when the node has no position.
int lineOf(const YAML::Node& node) {
  if (!node.IsDefined())
    return 0;
  const YAML::Mark mark = node.Mark();
  return mark.is_null() ? 0 : mark.line + 1;
}

Section::Section(YAML::Node node, std::string path, int line)
    : node_(node), path_(std::move(path)), line_(lineOf(node) > 0 ? lineOf(node) : line) {
  // A missing or null node is allowed and acts as an empty section; scalars and lists are
  // rejected.
  if (node_.IsDefined() && !node_.IsNull() && !node_.IsMap())
    throw ProfileFault(line_, path_ + ": expected a mapping");
}

bool Section::has(const std::string& key) const {
  return node_.IsMap() && value(key).IsDefined() && !value(key).IsNull();
}

YAML::Node Section::value(const std::string& key) const {
  // The const subscript looks up without adding the key to the mapping.
  const YAML::Node& map = node_;
  return node_.IsMap() ? map[key] : YAML::Node();
}

// Always throws, so callers may end a non-void path with it, as duration does. Blames the key's
// own line when known, else the section's.
void Section::fail(const std::string& key, const std::string& what) const {
  const int at = lineOf(value(key));
  throw ProfileFault(at > 0 ? at : line_, path_ + (path_.empty() ? "" : ".") + key + ": " + what);
}

// A missing child still yields a Section, so its accessors return their fallbacks.
Section Section::child(const std::string& key) {
  read_.insert(key);
  return Section(has(key) ? value(key) : YAML::Node(), path_.empty() ? key : path_ + "." + key,
                 line_);
}

std::vector<Section> Section::list(const std::string& key) {
  read_.insert(key);
  std::vector<Section> items;
  if (!has(key))
    return items;
  const YAML::Node sequence = value(key);
  if (!sequence.IsSequence())
    fail(key, "expected a list");
  // List items take the sequence's line as their fallback line.
  for (std::size_t i = 0; i < sequence.size(); ++i)
    items.emplace_back(sequence[i], path_ + "." + key + "[" + std::to_string(i) + "]",
                       lineOf(sequence));
  return items;
}

YAML::Node Section::scalar(const std::string& key) {
  read_.insert(key);
  YAML::Node node = value(key);
  if (!node.IsScalar())
    fail(key, "expected a single value");
  return node;
}

double Section::toNumber(const YAML::Node& node, const std::string& key, double low,
                         double high) const {
  if (!node.IsScalar())
    fail(key, "expected a number");
  const std::string& text = node.Scalar();
  double value = 0;
  if (!parseDouble(text, value))
    fail(key, "'" + text + "' is not a number");
  // NaN is rejected here because every comparison with NaN is false and would pass the range
  // check; infinities reach that check and fail there, for example "'.inf' is outside 0..100".
  if (std::isnan(value))
    fail(key, "'" + text + "' is not a finite number");
  if (value < low || value > high)
    fail(key, outside(text, low, high));
  return value;
}

long Section::toInteger(const YAML::Node& node, const std::string& key, long low, long high) const {
  // A non-scalar becomes empty text, reported as "'' is not an integer".
  const std::string text = node.IsScalar() ? node.Scalar() : std::string();
  long value = 0;
  if (!parseInteger(text, value))
    fail(key, "'" + text + "' is not an integer");
  if (value < low || value > high)
    fail(key, std::to_string(value) + " is outside " + std::to_string(low) + ".." +
                  std::to_string(high));
  return value;
}

double Section::number(const std::string& key, double fallback, double low, double high) {
  // The comma operator records the key and then yields the fallback.
  return has(key) ? number(key, low, high) : (read_.insert(key), fallback);
}

double Section::number(const std::string& key, double low, double high) {
  if (!has(key))
    fail(key, "missing");
  return toNumber(scalar(key), key, low, high);
}

long Section::integer(const std::string& key, long fallback, long low, long high) {
  if (!has(key)) {
    read_.insert(key);
    return fallback;
  }
  return integer(key, low, high);
}

long Section::integer(const std::string& key, long low, long high) {
  if (!has(key))
    fail(key, "missing");
  return toInteger(scalar(key), key, low, high);
}

std::vector<long> Section::integers(const std::string& key, long low, long high) {
  read_.insert(key);
  std::vector<long> values;
  if (!has(key))
    return values;
  const YAML::Node sequence = value(key);
  if (!sequence.IsSequence())
    fail(key, "expected a list");
  for (std::size_t i = 0; i < sequence.size(); ++i)
    values.push_back(toInteger(sequence[i], key, low, high));
  return values;
}

std::vector<double> Section::numbers(const std::string& key, double low, double high) {
  read_.insert(key);
  std::vector<double> values;
  if (!has(key))
    return values;
  const YAML::Node sequence = value(key);
  if (!sequence.IsSequence())
    fail(key, "expected a list");
  for (std::size_t i = 0; i < sequence.size(); ++i)
    values.push_back(toNumber(sequence[i], key, low, high));
  return values;
}

std::string Section::text(const std::string& key, const std::string& fallback) {
  if (!has(key)) {
    read_.insert(key);
    return fallback;
  }
  return scalar(key).Scalar();
}

// Units are tried in the order ns, us, ms, s, and Duration counts nanoseconds. "1.5ms" fails the
// ns and us suffixes, matches ms, and becomes 1500000 ns. high is also in nanoseconds and is shown
// in milliseconds in the error.
Duration Section::duration(const std::string& key, Duration fallback, Duration high) {
  if (!has(key)) {
    read_.insert(key);
    return fallback;
  }
  const std::string text = scalar(key).Scalar();
  static const std::pair<const char*, double> kUnits[] = {
      {"ns", 1.0}, {"us", 1e3}, {"ms", 1e6}, {"s", 1e9}};
  for (const auto& [unit, ns] : kUnits) {
    const std::string suffix = unit;
    if (text.size() <= suffix.size() ||
        text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    const std::string digits = text.substr(0, text.size() - suffix.size());
    // Digits cannot be empty because the length check above requires text longer than the suffix.
    if (digits.back() < '0' || digits.back() > '9')
      continue; // "ms" ends in "s" too
    double value = 0;
    if (!parseDouble(digits, value) || !std::isfinite(value))
      fail(key, "'" + text + "' is not a time");
    const double limit = static_cast<double>(high.count());
    if (value < 0 || value * ns > limit)
      fail(key, "'" + text + "' is outside 0.." + shortNumber(limit / 1e6) + "ms");
    // Adding 0.5 rounds to the nearest nanosecond, since value is not negative here.
    return Duration(static_cast<int64_t>(value * ns + 0.5));
  }
  // Only a bare 0 may omit the unit; "5" is an error.
  if (text == "0")
    return Duration{};
  fail(key, "'" + text + "' is not a time (a number with ns, us, ms or s)");
}

bool Section::flag(const std::string& key, bool fallback) {
  if (!has(key)) {
    read_.insert(key);
    return fallback;
  }
  try {
    // Accepts whatever yaml-cpp's bool conversion accepts; anything else becomes a fault.
    return scalar(key).as<bool>();
  } catch (const YAML::Exception&) {
    fail(key, "expected true or false");
  }
}

// Reports only the first unread key, at that key's line. A non-scalar key is named "?".
void Section::finish() const {
  if (!node_.IsMap())
    return;
  for (const auto& entry : node_) {
    const std::string key = entry.first.IsScalar() ? entry.first.Scalar() : "?";
    if (!read_.count(key)) {
      const int at = lineOf(entry.first);
      throw ProfileFault(at > 0 ? at : line_,
                         path_ + (path_.empty() ? "" : ".") + key + ": unknown key");
    }
  }
}

} // namespace haltcv::sim
