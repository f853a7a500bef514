/*
 * Writes JSON one way: jsonDocument puts schema_version ahead of a body's keys, and jsonText dumps
 * a copy whose floating-point numbers tidy has cut to 15 significant digits.
 */
#include "core/json_text.h"

#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

namespace haltcv::tool {

namespace {

// Walks arrays and objects recursively; only floats change, while integers, strings and booleans
// stay as they are.
void tidy(nlohmann::ordered_json& value) {
  if (value.is_number_float()) {
    value = tidyNumber(value.get<double>());
    return;
  }
  if (value.is_structured()) {
    for (auto& item : value)
      tidy(item);
  }
}

} // namespace

double tidyNumber(double number) {
  if (!std::isfinite(number))
    return number;
  return std::strtod(fmt::format("{:.15g}", number).c_str(), nullptr);
}

nlohmann::ordered_json jsonDocument(const nlohmann::ordered_json& body) {
  nlohmann::ordered_json document = {{"schema_version", kSchemaVersion}};
  for (const auto& [key, value] : body.items()) {
    if (key != "schema_version")
      document[key] = value;
  }
  return document;
}

std::string jsonText(const nlohmann::ordered_json& value, int indent) {
  nlohmann::ordered_json copy = value;
  tidy(copy);
  return copy.dump(indent);
}

} // namespace haltcv::tool
