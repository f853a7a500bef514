// Reading profile YAML with every key accounted for: a key nobody reads is a
// typo, and a typo in a profile should fail loudly, not build a wrong module.
// Every fault names the key and the line it is on; every number is checked
// to be finite and within the range its field can carry.
#ifndef HALTCV_SIM_YAML_SECTION_H
#define HALTCV_SIM_YAML_SECTION_H

#include <cstdint>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <yaml-cpp/yaml.h>

#include "haltcv/sim/types.h"

namespace haltcv::sim {

/// A fault in a profile: what() is "KEY: what is wrong", line() the line of
/// the text it is on (1-based; 0 when the text gives no place).
class ProfileFault : public std::invalid_argument {
public:
  ProfileFault(int line, const std::string& what) : std::invalid_argument(what), line_(line) {}
  int line() const { return line_; }

private:
  int line_;
};

/// The line of a node in its text, or 0 for a node with no place there.
int lineOf(const YAML::Node& node);

class Section {
public:
  /// An absent node reads as an empty mapping; faults in it are then reported
  /// at `line`, its parent's.
  Section(YAML::Node node, std::string path, int line = 0);

  bool has(const std::string& key) const;
  Section child(const std::string& key);
  /// Elements of a sequence of mappings.
  std::vector<Section> list(const std::string& key);

  /// Within [low, high]; never NaN, and infinite only when a bound is.
  double number(const std::string& key, double fallback, double low, double high);
  double number(const std::string& key, double low, double high);
  /// Decimal or 0x-prefixed hexadecimal, within [low, high].
  long integer(const std::string& key, long fallback, long low, long high);
  long integer(const std::string& key, long low, long high);
  std::vector<long> integers(const std::string& key, long low, long high);
  std::vector<double> numbers(const std::string& key, double low, double high);
  std::string text(const std::string& key, const std::string& fallback);
  /// A time with its unit, "40ms", "2s", "0.5s", "250us" (0 needs none),
  /// within [0, high].
  Duration duration(const std::string& key, Duration fallback, Duration high);
  bool flag(const std::string& key, bool fallback);

  /// Throws when the mapping holds keys nobody read.
  void finish() const;
  /// Throws a ProfileFault for `key`, at its line when the section has it.
  [[noreturn]] void fail(const std::string& key, const std::string& what) const;
  const std::string& path() const { return path_; }

private:
  YAML::Node value(const std::string& key) const;
  YAML::Node scalar(const std::string& key);
  double toNumber(const YAML::Node& node, const std::string& key, double low, double high) const;
  long toInteger(const YAML::Node& node, const std::string& key, long low, long high) const;

  YAML::Node node_;
  std::string path_;
  int line_;
  std::set<std::string> read_;
};

inline constexpr double kInfinity = std::numeric_limits<double>::infinity();

} // namespace haltcv::sim

#endif // HALTCV_SIM_YAML_SECTION_H
