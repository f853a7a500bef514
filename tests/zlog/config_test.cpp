// What zlog_init accepts and what it refuses, with the reason it gives.
#include "zlog_test_support.h"

#include <algorithm>

namespace zlog_test {
namespace {

// One refused configuration: its text, the line its reason must cite, and a fragment the reason
// must contain.
struct BadConfig {
  const char* name;
  const char* text;
  int line; // where the reason must point
  const char* reason_fragment;
};

class BadConfigTest : public ZlogTest, public ::testing::WithParamInterface<BadConfig> {};

TEST_P(BadConfigTest, FailsWithOneLineReason) {
  const BadConfig& c = GetParam();
  // Written to a file, which the reason is expected to cite as zlog.conf.
  const std::string conf = write_conf(c.text);

  ::testing::internal::CaptureStderr();
  const int rc = zlog_init(conf.c_str());
  const std::string err = ::testing::internal::GetCapturedStderr();

  // A refused file leaves the library uninitialised, with no category to fetch.
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(zlog_initialized(), 0);
  EXPECT_EQ(zlog_get_category("x"), nullptr);
  // The reason is exactly one line, ending in a newline, that holds zlog.conf:<line>: and the
  // fragment.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(err.back(), '\n');
  EXPECT_NE(err.find("zlog.conf:" + std::to_string(c.line) + ": "), std::string::npos) << err;
  EXPECT_NE(err.find(c.reason_fragment), std::string::npos) << err;
}

const BadConfig kBadConfigs[] = {
    // sections
    {"unknown_section", "[global]\n[extras]\n", 2, "[extras]"},
    {"sections_out_of_order", "[rules]\n[formats]\n", 2, "out of order"},
    {"section_repeated", "[levels]\n[levels]\n", 2, "out of order"},
    {"entry_before_section", "# note\nTRACE = 10\n", 2, "before any"},
    {"section_header_unclosed", "[rules\n", 1, "']'"},
    // [global]
    {"global_without_value", "[global]\nstrict init\n", 2, "key = value"},
    {"global_file_perms_not_octal", "[global]\nfile perms = 0999\n", 2, "file perms"},
    {"global_default_format_bad", "[global]\ndefault format = \"%Q\"\n", 2, "%Q"},
    // [levels]
    {"level_not_a_number", "[levels]\nTRACE = ten\n", 2, "TRACE"},
    {"level_too_high", "[levels]\nTRACE = 300\n", 2, "1 to 254"},
    {"level_zero", "[levels]\nTRACE = 0\n", 2, "1 to 254"},
    {"level_negative", "[levels]\nTRACE = -3\n", 2, "1 to 254"},
    {"level_unknown_syslog_priority", "[levels]\nTRACE = 10, LOG_CHATTY\n", 2, "LOG_CHATTY"},
    {"level_name_taken", "[levels]\ninfo = 30\n", 2, "already"},
    {"level_name_with_space", "[levels]\nTR ACE = 10\n", 2, "TR ACE"},
    // [formats]
    {"format_unquoted", "[formats]\nf = %m%n\n", 2, "double quotes"},
    {"format_unknown_conversion", "[formats]\nf = \"%Q\"\n", 2, "%Q"},
    {"format_time_unclosed", "[formats]\nf = \"%d(%F\"\n", 2, "%d("},
    {"format_time_empty", "[formats]\nf = \"%d()\"\n", 2, "%d()"},
    {"format_lone_percent", "[formats]\nf = \"%m %\"\n", 2, "'%'"},
    {"format_env_without_name", "[formats]\nf = \"%E\"\n", 2, "%E"},
    {"format_twice", "[formats]\nf = \"%m\"\nf = \"%m%n\"\n", 3, "twice"},
    {"format_name_with_dash", "[formats]\nmy-format = \"%m\"\n", 2, "my-format"},
    // [rules]
    {"rule_undefined_level", "[rules]\n*.TRACE >stdout\n", 2, "TRACE"},
    {"rule_undefined_exact_level", "[rules]\n*.=VERBOSE >stdout\n", 2, "VERBOSE"},
    {"rule_undefined_excluded_level", "[rules]\n*.!VERBOSE >stdout\n", 2, "VERBOSE"},
    {"rule_undefined_format", "[rules]\n*.* >stdout; nosuch\n", 2, "nosuch"},
    {"rule_without_output", "[rules]\n*.*\n", 2, "no output"},
    {"rule_with_only_rotation", "[rules]\na.* ,x\n", 2, "no output"},
    {"rule_without_level", "[rules]\nhal >stdout\n", 2, "category.level"},
    {"rule_without_category", "[rules]\n.INFO >stdout\n", 2, "category.level"},
    {"rule_unknown_stream", "[rules]\n*.* >stdlog\n", 2, ">stdlog"},
    {"rule_unquoted_path", "[rules]\n*.* /tmp/x.log\n", 2, "double quotes"},
    {"rule_unterminated_path", "[rules]\n*.* \"x.log\n", 2, "double quotes"},
    {"rule_empty_path", "[rules]\n*.* \"\"\n", 2, "double quotes"},
    {"rule_rotation", "[rules]\n*.* \"x.log\", 10MB * 3\n", 2, "rotation"},
    {"rule_syslog", "[rules]\n*.* >syslog, LOG_USER\n", 2, "syslog"},
    {"rule_pipe", "[rules]\n*.* | cat\n", 2, "pipe"},
    {"rule_record_without_name", "[rules]\n*.* $\n", 2, "needs a name"},
    {"rule_record_bad_name", "[rules]\n*.* $my-output\n", 2, "$my-output"},
    {"rule_record_unquoted_path", "[rules]\n*.* $out, /tmp/%c\n", 2, "double quotes"},
    {"rule_record_bad_path", "[rules]\n*.* $out, \"%Q\"\n", 2, "%Q"},
    {"rule_file_in_missing_dir", "[rules]\n*.* \"/nonexistent-zlog-dir/x.log\"\n", 2,
     "cannot open"},
    {"rule_bad_dynamic_path", "[rules]\n*.* \"/tmp/%Q.log\"\n", 2, "%Q"},
    // line numbers: a continued line is reported where it starts
    {"continued_rule", "[rules]\n*.* \\\n  >stdlog\n", 2, ">stdlog"},
    {"after_continuation", "[formats]\nf = \"%m\\\n%n\"\n[rules]\n*.* >stdout; g\n", 5, "'g'"},
};

// Test names come from the name column, so those names use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Zlog, BadConfigTest, ::testing::ValuesIn(kBadConfigs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ZlogTest, DirectoryIsNotAConfiguration) {
  ::testing::internal::CaptureStderr();
  // dir_ is a directory, and the reason must say so.
  EXPECT_EQ(zlog_init(dir_.c_str()), -1);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("directory"), std::string::npos);
}

// A device read as a configuration never ends: /dev/zero filled memory.
TEST_F(ZlogTest, OnlyARegularFileIsAConfiguration) {
  ::testing::internal::CaptureStderr();
  // The character device is refused with a reason naming its file type rather than being read.
  EXPECT_EQ(zlog_init("/dev/zero"), -1);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find(
                "/dev/zero: cannot read the file: it is a character device, not a regular file"),
            std::string::npos);
}

TEST_F(ZlogTest, SecondInitSaysWhy) {
  // The first init must succeed for the second to test anything.
  ASSERT_EQ(init(""), 0);
  ::testing::internal::CaptureStderr();
  // Without zlog_fini in between, a second init returns -1 and its reason mentions zlog_fini.
  EXPECT_EQ(init(""), -1);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("zlog_fini"), std::string::npos);
}

struct GoodConfig {
  const char* name;
  const char* text;
};

class GoodConfigTest : public ZlogTest, public ::testing::WithParamInterface<GoodConfig> {};

TEST_P(GoodConfigTest, Loads) {
  ::testing::internal::CaptureStderr();
  // Success means a zero return and nothing at all on stderr.
  EXPECT_EQ(init(GetParam().text), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(zlog_initialized(), 1);
}

// Accepted: comments, blank lines and CRLF endings; unknown [global] keys; blanks inside section
// brackets; DEBUG restated with its own number 20; lower-case level names, which rules may name in
// upper case; an empty format after ';'; tab separators; and formats and rules continued with a
// backslash.
const GoodConfig kGoodConfigs[] = {
    {"empty", ""},
    {"comments_and_blank_lines", "# top\n\n   # indented\n[global]\n\t\n# end\n"},
    {"unknown_and_upstream_global_keys",
     "[global]\nstrict init = true\nbuffer min = 1024\nbuffer max = 2MB\n"
     "rotate lock file = /tmp/zlog.lock\nreload conf period = 10M\nfsync period = 1K\n"
     "some future key = 1\n"},
    {"crlf_line_endings", "[levels]\r\nTRACE = 10\r\n[rules]\r\n*.TRACE >stdout\r\n"},
    {"spaced_section_names", "[ global ]\n[ rules ]\n*.* >stdout\n"},
    {"level_restated_with_same_number", "[levels]\nDEBUG = 20, LOG_DEBUG\n"},
    {"lower_case_level_names",
     "[levels]\ntrace = 10\n[rules]\n*.TRACE >stdout\n*.=trace >stderr\n"},
    {"every_syslog_priority",
     "[levels]\nL0 = 1, LOG_EMERG\nL1 = 2, LOG_ALERT\nL2 = 3, LOG_CRIT\nL3 = 4, LOG_ERR\n"
     "L4 = 5, LOG_WARNING\nL5 = 6, LOG_NOTICE\nL6 = 7, LOG_INFO\nL7 = 8, LOG_DEBUG\n"},
    {"every_conversion",
     "[formats]\nf = \"%d %d(%H:%M) %ms %us %c %F %f %U %L %m %n %r %V %v %p %k %t %T %H "
     "%E(HOME) %M(key) %% %-5V %5.2c %.3m\"\n"},
    {"format_with_quotes_and_hash", "[formats]\nf = \"# \"%m\" ;,\"\n[rules]\n*.* >stdout; f\n"},
    {"empty_format_after_semicolon", "[rules]\n*.* >stdout;\n"},
    {"tab_separated_rule", "[rules]\n*.*\t\t>stderr\n"},
    {"catch_all_category", "[rules]\n!.* >stderr\n"},
    {"user_defined_outputs",
     "[formats]\nf = \"%m\"\n[rules]\n*.* $events\nhal.* $events, \"%c-%v\"; f\n"},
    {"continued_format", "[formats]\nf = \"%V \\\n%m%n\"\n[rules]\n*.* >stdout; \\\n   f\n"},
};

INSTANTIATE_TEST_SUITE_P(Zlog, GoodConfigTest, ::testing::ValuesIn(kGoodConfigs),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zlog_test
