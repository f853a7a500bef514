// Reading profile YAML with every key accounted for: a key nobody reads is a
// typo, and a typo in a profile should fail loudly, not build a wrong module.
#ifndef HALTCV_SIM_YAML_SECTION_H
#define HALTCV_SIM_YAML_SECTION_H

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <yaml-cpp/yaml.h>

namespace haltcv::sim {

class Section {
public:
  /// An absent node reads as an empty mapping.
  Section(YAML::Node node, std::string path);

  bool has(const std::string& key) const;
  Section child(const std::string& key);
  /// Elements of a sequence of mappings.
  std::vector<Section> list(const std::string& key);

  double number(const std::string& key, double fallback);
  double number(const std::string& key);
  std::optional<double> optionalNumber(const std::string& key);
  /// Decimal or 0x-prefixed hexadecimal, within [low, high].
  long integer(const std::string& key, long fallback, long low, long high);
  long integer(const std::string& key, long low, long high);
  std::vector<long> integers(const std::string& key, long low, long high);
  std::vector<double> numbers(const std::string& key);
  std::string text(const std::string& key, const std::string& fallback);
  bool flag(const std::string& key, bool fallback);

  /// Throws when the mapping holds keys nobody read.
  void finish() const;
  [[noreturn]] void fail(const std::string& key, const std::string& what) const;
  const std::string& path() const { return path_; }

private:
  YAML::Node scalar(const std::string& key);

  YAML::Node node_;
  std::string path_;
  std::set<std::string> read_;
};

long parseInteger(const std::string& text, const std::string& where);

} // namespace haltcv::sim

#endif // HALTCV_SIM_YAML_SECTION_H
