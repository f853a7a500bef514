// Life cycle and category identity. Upstream zlog behaves the same way here, so
// these run against the system's libzlog as well as the bundled one.
#include "zlog_test_support.h"

namespace zlog_test {
namespace {

using LifecycleTest = ZlogTest;

// Valid for upstream zlog too: [rules] alone, the default format, a file.
std::string file_rule_conf(const std::string& log_path) {
  // With no format named, records use the default format.
  return "[rules]\n*.* \"" + log_path + "\"\n";
}

TEST_F(LifecycleTest, NothingIsAvailableBeforeInit) {
  EXPECT_EQ(zlog_initialized(), 0);
  EXPECT_EQ(zlog_get_category("any"), nullptr);
  // A null category reports even FATAL as disabled.
  EXPECT_EQ(zlog_level_enabled(nullptr, ZLOG_LEVEL_FATAL), 0);
  emit(nullptr, ZLOG_LEVEL_FATAL, "dropped");
  zlog_fini(); // without init: nothing to release, and no harm
  EXPECT_EQ(zlog_initialized(), 0);
}

TEST_F(LifecycleTest, InitAndFiniCanAlternate) {
  const std::string conf = write_conf(file_rule_conf(path("out.log")));
  // Three rounds check that fini restores the uninitialized state fully enough to initialize
  // again.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(zlog_init(conf.c_str()), 0);
    EXPECT_EQ(zlog_initialized(), 1);
    EXPECT_NE(zlog_get_category("x"), nullptr);
    zlog_fini();
    EXPECT_EQ(zlog_initialized(), 0);
    EXPECT_EQ(zlog_get_category("x"), nullptr);
  }
}

TEST_F(LifecycleTest, SecondInitFailsAndKeepsTheFirstConfiguration) {
  ASSERT_EQ(init(file_rule_conf(path("first.log"))), 0);
  const std::string second = write_file("second.conf", file_rule_conf(path("second.log")));
  // A second init while one is active fails with -1 rather than replacing the configuration.
  EXPECT_EQ(zlog_init(second.c_str()), -1);
  EXPECT_EQ(zlog_initialized(), 1);

  emit(zlog_get_category("x"), ZLOG_LEVEL_INFO, "still here");
  EXPECT_NE(read("first.log").find("still here"), std::string::npos);
  // second.log is never created; read_file returns an empty string for a file that cannot be
  // opened.
  EXPECT_EQ(read("second.log"), "");
}

TEST_F(LifecycleTest, MissingFileFailsAndLeavesZlogUsableLater) {
  // Init fails with -1 on a configuration path that does not exist, and zlog stays uninitialized.
  EXPECT_EQ(zlog_init(path("absent.conf").c_str()), -1);
  EXPECT_EQ(zlog_initialized(), 0);
  EXPECT_EQ(zlog_get_category("x"), nullptr);

  ASSERT_EQ(init(file_rule_conf(path("out.log"))), 0);
  EXPECT_EQ(zlog_initialized(), 1);
}

TEST_F(LifecycleTest, SameNameGivesSameCategory) {
  ASSERT_EQ(init("[rules]\nhal.* \"" + path("out.log") + "\"\n"), 0);
  zlog_category_t* hal = zlog_get_category("hal");
  ASSERT_NE(hal, nullptr);
  // Repeated lookups of one name give back the same pointer.
  EXPECT_EQ(zlog_get_category("hal"), hal);
  EXPECT_NE(zlog_get_category("other"), hal);
  EXPECT_EQ(zlog_get_category("other"), zlog_get_category("other"));
}

TEST_F(LifecycleTest, NameNoRuleMentionsStillGetsASilentCategory) {
  ASSERT_EQ(init("[rules]\nhal.* \"" + path("out.log") + "\"\n"), 0);
  // No rule names this category, yet the lookup still gives a non-null pointer; it just has no
  // level enabled.
  zlog_category_t* unmatched = zlog_get_category("nobody-mentions-me");
  ASSERT_NE(unmatched, nullptr);
  EXPECT_EQ(zlog_level_enabled(unmatched, ZLOG_LEVEL_FATAL), 0);
  // hal.* takes every level, so DEBUG is enabled for hal.
  EXPECT_NE(zlog_level_enabled(zlog_get_category("hal"), ZLOG_LEVEL_DEBUG), 0);
}

} // namespace
} // namespace zlog_test
