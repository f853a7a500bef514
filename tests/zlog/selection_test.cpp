// Which records a rule takes: level selectors, category selectors, and records
// going to every rule that takes them.
#include "zlog_test_support.h"

#include <climits>
#include <vector>

namespace zlog_test {
namespace {

// Every predefined level, the two user levels, one level nobody named, and
// UNKNOWN (254), predefined as in upstream.
const std::vector<int> kProbeLevels = {10, 12, 20, 30, 40, 60, 80, 100, 120, 254};

// Keeps probe levels at or above lowest, in kProbeLevels order; levels_from(40) gives {40, 60, 80,
// 100, 120, 254} and drops 30.
std::vector<int> levels_from(int lowest) {
  std::vector<int> out;
  for (int level : kProbeLevels)
    if (level >= lowest)
      out.push_back(level);
  return out;
}

std::vector<int> levels_except(int excluded) {
  std::vector<int> out;
  for (int level : kProbeLevels)
    if (level != excluded)
      out.push_back(level);
  return out;
}

// name becomes the gtest case name; taken is the ascending list of probe levels the selector must
// take.
struct LevelCase {
  const char* name;
  const char* selector;
  std::vector<int> taken;
};

class LevelSelectorTest : public ZlogTest, public ::testing::WithParamInterface<LevelCase> {};

// zlog_level_enabled and the records actually written must agree with the selector.
TEST_P(LevelSelectorTest, TakesExactlyTheSelectedLevels) {
  const LevelCase& c = GetParam();
  // TRACE is level 10 and FAIL is level 12, the latter mapped to LOG_ERR; the format prints the
  // message alone, so the file lists the levels written, one per line.
  ASSERT_EQ(init(std::string("[levels]\nTRACE = 10\nFAIL = 12, LOG_ERR\n"
                             "[formats]\nlevel = \"%m%n\"\n"
                             "[rules]\ncat.") +
                 c.selector + " \"" + path("out.log") + "\"; level\n"),
            0);
  zlog_category_t* cat = zlog_get_category("cat");
  ASSERT_NE(cat, nullptr);

  std::vector<int> enabled;
  std::string expected_log;
  // Each probe level is both queried and emitted with its own number as the message, so enabled
  // and the file list levels in probe order.
  for (int level : kProbeLevels) {
    if (zlog_level_enabled(cat, level))
      enabled.push_back(level);
    emit(cat, level, std::to_string(level).c_str());
  }
  for (int level : c.taken)
    expected_log += std::to_string(level) + "\n";

  // The enabled check and the records actually written must both agree with the expected list.
  EXPECT_EQ(enabled, c.taken);
  EXPECT_EQ(read("out.log"), expected_log);
}

// "*" and "!INFO" take 30 and 254 as well, though no name in the config defines 30. "=" takes one
// level only, and "!" takes every level but the one named.
const LevelCase kLevelCases[] = {
    {"star_takes_all", "*", kProbeLevels},
    {"name_takes_it_and_above", "INFO", levels_from(40)},
    {"names_ignore_case", "iNfO", levels_from(40)},
    {"highest", "FATAL", levels_from(120)},
    {"user_level_and_above", "TRACE", levels_from(10)},
    {"second_user_level_and_above", "FAIL", levels_from(12)},
    {"exactly", "=INFO", {40}},
    {"exactly_user_level", "=TRACE", {10}},
    {"exactly_second_user_level", "=FAIL", {12}},
    {"all_but", "!INFO", levels_except(40)},
    {"all_but_user_level", "!FAIL", levels_except(12)},
    {"unknown_by_name", "=UNKNOWN", {254}},
};

INSTANTIATE_TEST_SUITE_P(Zlog, LevelSelectorTest, ::testing::ValuesIn(kLevelCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ZlogTest, LevelsOutsideZeroTo255AreNeverEnabledNorWritten) {
  ASSERT_EQ(init("[rules]\n*.* \"" + path("out.log") + "\"\n"), 0);
  zlog_category_t* cat = zlog_get_category("cat");
  // Levels outside 0 to 255, including the int extremes, are neither enabled nor written, while 0
  // and 255 themselves are enabled under *.*.
  for (int level : {-1, 256, 1000, INT_MIN, INT_MAX}) {
    EXPECT_EQ(zlog_level_enabled(cat, level), 0) << level;
    emit(cat, level, "out of range");
  }
  EXPECT_EQ(zlog_level_enabled(cat, 0), 1);
  EXPECT_EQ(zlog_level_enabled(cat, 255), 1);
  EXPECT_EQ(read("out.log"), "");
}

struct CategoryCase {
  const char* rule_category;
  const char* name;
  bool matches;
};

void PrintTo(const CategoryCase& c, std::ostream* os) {
  *os << "rule " << c.rule_category << " vs " << c.name;
}

class CategorySelectorTest : public ZlogTest, public ::testing::WithParamInterface<CategoryCase> {};

TEST_P(CategorySelectorTest, MatchesAsUpstream) {
  const CategoryCase& c = GetParam();
  // The rule's category text is pasted before ".*", so each case varies only the category part.
  ASSERT_EQ(init(std::string("[formats]\ncat = \"%c%n\"\n[rules]\n") + c.rule_category + ".* \"" +
                 path("out.log") + "\"; cat\n"),
            0);
  zlog_category_t* cat = zlog_get_category(c.name);
  EXPECT_EQ(zlog_level_enabled(cat, ZLOG_LEVEL_INFO), c.matches ? 1 : 0);
  emit(cat, ZLOG_LEVEL_INFO, "m");
  EXPECT_EQ(read("out.log"), c.matches ? std::string(c.name) + "\n" : "");
}

// A trailing underscore takes the bare name and any name starting with it plus "_": "aa_" takes
// "aa" and "aa_bb_cc" but not "aab" or "aa1_bb". Without the underscore the match is exact, and it
// is always case sensitive.
const CategoryCase kCategoryCases[] = {
    {"*", "anything", true},
    {"*", "hal-tcv-ll", true},
    {"hal-tcv-ll", "hal-tcv-ll", true},
    {"hal-tcv-ll", "hal-tcv-ll2", false},
    {"hal-tcv-ll", "hal", false},
    {"hal-tcv-ll", "HAL-TCV-LL", false},
    {"aa_", "aa", true},
    {"aa_", "aa_", true},
    {"aa_", "aa_bb", true},
    {"aa_", "aa_bb_cc", true},
    {"aa_", "aab", false},
    {"aa_", "aa1_bb", false},
    {"aa_", "a", false},
    {"aa_", "bb_aa", false},
    {"aa_bb", "aa", false},
};

INSTANTIATE_TEST_SUITE_P(Zlog, CategorySelectorTest, ::testing::ValuesIn(kCategoryCases));

// stray has no rule, so "!.*" takes it; known's DEBUG record goes nowhere, because known already
// has a rule.
TEST_F(ZlogTest, BangRuleTakesOnlyCategoriesNoOtherRuleTakes) {
  ASSERT_EQ(init("[formats]\ncat = \"%c%n\"\n[rules]\n"
                 "known.ERROR \"" +
                 path("known.log") + "\"; cat\n" + "!.* \"" + path("rest.log") + "\"; cat\n"),
            0);
  // "known" has a rule, even though that rule does not take DEBUG.
  emit(zlog_get_category("known"), ZLOG_LEVEL_DEBUG, "m");
  emit(zlog_get_category("known"), ZLOG_LEVEL_ERROR, "m");
  emit(zlog_get_category("stray"), ZLOG_LEVEL_DEBUG, "m");
  EXPECT_EQ(read("known.log"), "known\n");
  EXPECT_EQ(read("rest.log"), "stray\n");
}

TEST_F(ZlogTest, StarRuleLeavesNothingForBangRule) {
  ASSERT_EQ(
      init("[rules]\n*.ERROR \"" + path("all.log") + "\"\n!.* \"" + path("rest.log") + "\"\n"), 0);
  zlog_category_t* cat = zlog_get_category("any");
  EXPECT_EQ(zlog_level_enabled(cat, ZLOG_LEVEL_DEBUG), 0);
  emit(cat, ZLOG_LEVEL_DEBUG, "m");
  EXPECT_EQ(read("rest.log"), "");
}

TEST_F(ZlogTest, RecordGoesToEveryRuleThatTakesItInFileOrder) {
  // DEBUG d is taken only by a.*. INFO i is taken by a.*, a.INFO and, through "a_", by a_.=INFO,
  // which writes "2:i". WARN w is taken by a.* and a.INFO. The b rule takes none of these.
  ASSERT_EQ(init("[formats]\nm = \"%m%n\"\ntagged = \"2:%m%n\"\n[rules]\n"
                 "a.* \"" +
                 path("one.log") + "\"; m\n" + "a.INFO \"" + path("two.log") + "\"; m\n" +
                 "a_.=INFO \"" + path("one.log") + "\"; tagged\n" + "b.* \"" + path("two.log") +
                 "\"; m\n"),
            0);
  zlog_category_t* a = zlog_get_category("a");
  emit(a, ZLOG_LEVEL_DEBUG, "d");
  emit(a, ZLOG_LEVEL_INFO, "i");
  emit(a, ZLOG_LEVEL_WARN, "w");
  EXPECT_EQ(read("one.log"), "d\ni\n2:i\nw\n");
  EXPECT_EQ(read("two.log"), "i\nw\n");
}

} // namespace
} // namespace zlog_test
