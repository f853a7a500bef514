// The tool's one JSON writer: numbers computed from raw integers show as the
// decimals they stand for, not the noise binary arithmetic leaves.
#include <gtest/gtest.h>

#include "core/json_text.h"

namespace haltcv::tool {
namespace {

TEST(JsonText, NumbersAreTheDecimalsTheyStandFor) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {-229 * 0.1, "-22.9"},            // a 0.1 unit times its raw integer
      {0.1 + 0.2, "0.3"},               // rounding in binary
      {33001 * 0.0001, "3.3001"},       // 100 uV
      {9001 / 256.0, "35.16015625"},    // 1/256 C: exact in binary, kept whole
      {10 * 0.002 * 4, "0.08"},         // 2 uA times a CMIS multiplier
      {1e-4 * 3, "0.0003"},             // 0.1 uW in mW
      {123456789.125, "123456789.125"}, // no digit of a real value lost
      {-40.0, "-40.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(jsonText(nlohmann::ordered_json(c.value)), c.text);
    EXPECT_EQ(jsonText(nlohmann::ordered_json{{"deep", {{"list", {c.value}}}}}),
              std::string(R"({"deep":{"list":[)") + c.text + "]}}")
        << "inside objects and arrays";
  }
  EXPECT_EQ(jsonText(nlohmann::ordered_json{{"a", 1}, {"b", "x"}, {"c", nullptr}}, 1),
            "{\n \"a\": 1,\n \"b\": \"x\",\n \"c\": null\n}")
      << "everything else as nlohmann writes it, indented as asked";
}

} // namespace
} // namespace haltcv::tool
