// The one way the tool writes JSON. Numbers the views compute from a module's
// raw integers carry the noise of binary arithmetic (-229 x 0.1 is
// -22.900000000000002); every floating-point number is written with at most
// 15 significant digits, as many as a double keeps exactly, so it shows as the
// decimal it stands for. The views round each value to its raw unit's
// resolution before (view_render.cpp); this removes what rounding in binary
// leaves, wherever a number comes from.
#ifndef HALTCV_TOOL_JSON_TEXT_H
#define HALTCV_TOOL_JSON_TEXT_H

#include <string>

#include <nlohmann/json.hpp>

namespace haltcv::tool {

/// `value` as JSON text; `indent` < 0: one line.
std::string jsonText(const nlohmann::ordered_json& value, int indent = -1);

/// The version of the shape of the tool's JSON documents. It goes up by one
/// when a key is renamed or removed or its type or meaning changes, not when
/// a key is added; readers check it before they trust a key.
constexpr int kSchemaVersion = 1;

/// `body` (an object) as a document of the tool: "schema_version" first.
nlohmann::ordered_json jsonDocument(const nlohmann::ordered_json& body);

/// `number` as the nearest double to its 15-significant-digit decimal.
double tidyNumber(double number);

} // namespace haltcv::tool

#endif // HALTCV_TOOL_JSON_TEXT_H
