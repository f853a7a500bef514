#include "yaml_section.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace haltcv::sim {

long parseInteger(const std::string& text, const std::string& where) {
  // Hexadecimal needs its prefix; a leading zero is still decimal (no octal surprises).
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const bool negative = !text.empty() && text[0] == '-';
  const char* digits = text.c_str() + (hex ? 2 : 0);
  char* end = nullptr;
  errno = 0;
  long value = std::strtol(digits, &end, hex ? 16 : 10);
  if (text.empty() || *end != '\0' || errno != 0 || (hex && negative) || end == digits)
    throw std::invalid_argument(where + ": '" + text + "' is not an integer");
  return value;
}

Section::Section(YAML::Node node, std::string path) : node_(node), path_(std::move(path)) {
  if (node_.IsDefined() && !node_.IsNull() && !node_.IsMap())
    throw std::invalid_argument(path_ + ": expected a mapping");
}

bool Section::has(const std::string& key) const {
  return node_.IsMap() && node_[key].IsDefined() && !node_[key].IsNull();
}

void Section::fail(const std::string& key, const std::string& what) const {
  throw std::invalid_argument(path_ + (path_.empty() ? "" : ".") + key + ": " + what);
}

Section Section::child(const std::string& key) {
  read_.insert(key);
  return Section(has(key) ? node_[key] : YAML::Node(), path_.empty() ? key : path_ + "." + key);
}

std::vector<Section> Section::list(const std::string& key) {
  read_.insert(key);
  std::vector<Section> items;
  if (!has(key))
    return items;
  YAML::Node sequence = node_[key];
  if (!sequence.IsSequence())
    fail(key, "expected a list");
  for (std::size_t i = 0; i < sequence.size(); ++i)
    items.emplace_back(sequence[i], path_ + "." + key + "[" + std::to_string(i) + "]");
  return items;
}

YAML::Node Section::scalar(const std::string& key) {
  read_.insert(key);
  YAML::Node value = node_[key];
  if (!value.IsScalar())
    fail(key, "expected a single value");
  return value;
}

double Section::number(const std::string& key, double fallback) {
  return has(key) ? number(key) : (read_.insert(key), fallback);
}

double Section::number(const std::string& key) {
  if (!has(key))
    fail(key, "missing");
  const std::string text = scalar(key).Scalar();
  if (text == "-inf" || text == "-.inf")
    return -std::numeric_limits<double>::infinity();
  try {
    std::size_t used = 0;
    double value = std::stod(text, &used);
    if (used == text.size())
      return value;
  } catch (const std::exception&) {
  }
  fail(key, "'" + text + "' is not a number");
}

std::optional<double> Section::optionalNumber(const std::string& key) {
  if (!has(key)) {
    read_.insert(key);
    return std::nullopt;
  }
  return number(key);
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
  long value = parseInteger(scalar(key).Scalar(), path_ + "." + key);
  if (value < low || value > high)
    fail(key, std::to_string(value) + " is outside " + std::to_string(low) + ".." +
                  std::to_string(high));
  return value;
}

std::vector<long> Section::integers(const std::string& key, long low, long high) {
  read_.insert(key);
  std::vector<long> values;
  if (!has(key))
    return values;
  YAML::Node sequence = node_[key];
  if (!sequence.IsSequence())
    fail(key, "expected a list");
  for (std::size_t i = 0; i < sequence.size(); ++i) {
    long value = parseInteger(sequence[i].Scalar(), path_ + "." + key);
    if (value < low || value > high)
      fail(key, std::to_string(value) + " is outside " + std::to_string(low) + ".." +
                    std::to_string(high));
    values.push_back(value);
  }
  return values;
}

std::vector<double> Section::numbers(const std::string& key) {
  read_.insert(key);
  std::vector<double> values;
  if (!has(key))
    return values;
  YAML::Node sequence = node_[key];
  if (!sequence.IsSequence())
    fail(key, "expected a list");
  for (std::size_t i = 0; i < sequence.size(); ++i)
    values.push_back(sequence[i].as<double>());
  return values;
}

std::string Section::text(const std::string& key, const std::string& fallback) {
  if (!has(key)) {
    read_.insert(key);
    return fallback;
  }
  return scalar(key).Scalar();
}

bool Section::flag(const std::string& key, bool fallback) {
  if (!has(key)) {
    read_.insert(key);
    return fallback;
  }
  try {
    return scalar(key).as<bool>();
  } catch (const YAML::Exception&) {
    fail(key, "expected true or false");
  }
}

void Section::finish() const {
  if (!node_.IsMap())
    return;
  for (const auto& entry : node_) {
    const std::string key = entry.first.Scalar();
    if (!read_.count(key))
      throw std::invalid_argument(path_ + (path_.empty() ? "" : ".") + key + ": unknown key");
  }
}

} // namespace haltcv::sim
