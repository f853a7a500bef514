// What each conversion of a [formats] pattern prints.
#include "zlog_test_support.h"

#include <pthread.h>
#include <regex>
#include <unistd.h>

namespace zlog_test {
namespace {

class FormatTest : public ZlogTest {
protected:
  // The variable is overwritten (last argument 1) so the %E(ZLOG_TEST_VALUE) case always finds
  // "from-env".
  void SetUp() override {
    ZlogTest::SetUp();
    setenv("ZLOG_TEST_VALUE", "from-env", 1);
  }
  // The variable is removed before the base TearDown, which calls zlog_fini and deletes the
  // scratch directory.
  void TearDown() override {
    unsetenv("ZLOG_TEST_VALUE");
    ZlogTest::TearDown();
  }

  // One record of `level` through `pattern`, as the log file holds it.
  std::string render(const std::string& pattern, int level = ZLOG_LEVEL_INFO,
                     const char* message = "hello") {
    // The config defines a level 10 named "trace" in lower case for the TRACE case, and the rule
    // takes every level of fmt_cat. The pattern is pasted between double quotes as is, so a
    // pattern holding quotes, as in the "say" case, reaches the parser unescaped. A failed init
    // returns a marker string, so the EXPECT_EQ shows a mismatch instead of the test stopping.
    if (init("[levels]\ntrace = 10\n[formats]\nf = \"" + pattern + "\"\n[rules]\nfmt_cat.* \"" +
             path("out.log") + "\"; f\n") != 0)
      return "<init failed>";
    emit(zlog_get_category("fmt_cat"), level, message);
    return read("out.log");
  }
};

struct FormatCase {
  const char* pattern;
  const char* expected;
  int level;
};

// Only the pattern is printed, so a failing parameter is named by its pattern in gtest's output.
void PrintTo(const FormatCase& c, std::ostream* os) {
  *os << '"' << c.pattern << '"';
}

class ConversionTest : public FormatTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(ConversionTest, Prints) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(render(c.pattern, c.level), c.expected);
}

constexpr int kInfo = ZLOG_LEVEL_INFO;

// Each expected value is the whole file content, so only patterns ending in %n expect a newline.
// Level 30 is not defined in render's config and prints as UNKNOWN. Precision cuts before width
// pads: "%-9.3c" cuts fmt_cat to "fmt" and pads it with six spaces to 9, while "%2m" shows that a
// width shorter than the text never cuts it.
const FormatCase kConversions[] = {
    {"%m", "hello", kInfo},
    {"%m%n", "hello\n", kInfo},
    {"%c", "fmt_cat", kInfo},
    {"%F", "src/dir/file.c", kInfo},
    {"%f", "file.c", kInfo},
    {"%U", "fn", kInfo},
    {"%L", "42", kInfo},
    {"%V", "INFO", kInfo},
    {"%v", "info", kInfo},
    {"%V %v", "FATAL fatal", ZLOG_LEVEL_FATAL},
    {"%V %v", "TRACE trace", 10}, // defined in lower case, %V still upper
    {"%V %v", "UNKNOWN unknown", 30},
    {"%%", "%", kInfo},
    {"100%% %m", "100% hello", kInfo},
    {"%r", "\r", kInfo},
    {"%E(ZLOG_TEST_VALUE)", "from-env", kInfo},
    {"[%E(ZLOG_TEST_UNSET_VALUE)]", "[]", kInfo},
    {"[%M(key)]", "[]", kInfo},
    {"<%V> %c: %m", "<INFO> fmt_cat: hello", kInfo},
    {"say \"%m\"", "say \"hello\"", kInfo},
    {"# %m", "# hello", kInfo},
    // width and alignment
    {"%-6V|", "INFO  |", kInfo},
    {"%6V|", "  INFO|", kInfo},
    {"%.2V", "IN", kInfo},
    {"%-9.3c|", "fmt      |", kInfo},
    {"%4.3c|", " fmt|", kInfo},
    {"%2m", "hello", kInfo},
    {"%-4L|%3f", "42  |file.c", kInfo},
};

INSTANTIATE_TEST_SUITE_P(Zlog, ConversionTest, ::testing::ValuesIn(kConversions));

TEST_F(FormatTest, PlainDateIsIsoDateAndTime) {
  EXPECT_TRUE(std::regex_match(render("%d"), std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})")));
}

TEST_F(FormatTest, DateTakesStrftimeFormat) {
  // The year is read before and after rendering, so a run that crosses New Year still matches one
  // of the two.
  const auto year = [] {
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    return std::to_string(local.tm_year + 1900);
  };
  const std::string before = year();
  const std::string out = render("%d(%Y)|%d(%%)");
  const std::string after = year();
  EXPECT_TRUE(out == before + "|%" || out == after + "|%") << out;
}

TEST_F(FormatTest, SubsecondsAreZeroPadded) {
  // Milliseconds take exactly three digits and microseconds exactly six, leading zeros included.
  EXPECT_TRUE(std::regex_match(render("%ms|%us"), std::regex(R"(\d{3}\|\d{6})")));
}

TEST_F(FormatTest, ProcessHostAndThreadIdentity) {
  char host[256] = {};
  // Passing one byte less than the zeroed buffer leaves a terminating zero even if the name is
  // truncated.
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  char expected[512];
  // %p is the process id and %k the kernel thread id, both in decimal; %T and %t are pthread_self
  // in decimal and in hex; %H is the host name.
  snprintf(expected, sizeof expected, "%ld %ld %lu %lx %s", static_cast<long>(getpid()),
           static_cast<long>(gettid()), static_cast<unsigned long>(pthread_self()),
           static_cast<unsigned long>(pthread_self()), host);
  EXPECT_EQ(render("%p %k %T %t %H"), expected);
}

TEST_F(FormatTest, DefaultFormatWhenRuleNamesNone) {
  // The rule names no format, so the built-in default applies: date and time, upper-case level,
  // then pid, file and line in brackets, then the message.
  ASSERT_EQ(init("[rules]\n*.* \"" + path("out.log") + "\"\n"), 0);
  emit(zlog_get_category("c"), ZLOG_LEVEL_WARN, "hello");
  const std::regex expected(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} WARN \[)" +
                            std::to_string(getpid()) + R"(:src/dir/file\.c:42\] hello\n)");
  const std::string out = read("out.log");
  EXPECT_TRUE(std::regex_match(out, expected)) << out;
}

TEST_F(FormatTest, GlobalDefaultFormatReplacesTheBuiltInOne) {
  // Both rules write to the same file: the first, without a format, uses the global default
  // "%v:%m%n", and the lines appear in rule order.
  ASSERT_EQ(init("[global]\ndefault format = \"%v:%m%n\"\n[formats]\nf = \"F:%m%n\"\n"
                 "[rules]\n*.* \"" +
                 path("out.log") + "\"\n*.* \"" + path("out.log") + "\"; f\n"),
            0);
  emit(zlog_get_category("c"), ZLOG_LEVEL_ERROR, "x");
  EXPECT_EQ(read("out.log"), "error:x\nF:x\n");
}

TEST_F(FormatTest, MessageIsPrintfFormattedAndNeverCut) {
  ASSERT_EQ(init("[formats]\nf = \"%m%n\"\n[rules]\n*.* \"" + path("out.log") + "\"; f\n"), 0);
  const std::string big(5000, 'x');
  // sizeof minus 1 passes each string's length without its terminating zero.
  zlog(zlog_get_category("c"), kFile, sizeof kFile - 1, kFunc, sizeof kFunc - 1, kLine,
       ZLOG_LEVEL_INFO, "%s-%d-%s", big.c_str(), 7, "end");
  EXPECT_EQ(read("out.log"), big + "-7-end\n");
}

TEST_F(FormatTest, FileAndFunctionEndAtTheGivenLengths) {
  ASSERT_EQ(init("[formats]\nf = \"%F|%f|%U%n\"\n[rules]\n*.* \"" + path("out.log") + "\"; f\n"),
            0);
  // Lengths shorter than the strings, as a caller passing a prefix would.
  zlog(zlog_get_category("c"), "a/b.cpp", 3, "function", 4, 1, ZLOG_LEVEL_INFO, "%s", "m");
  // Only the given lengths are used: 3 characters of "a/b.cpp" give "a/b" with base name "b", and
  // 4 of "function" give "func".
  EXPECT_EQ(read("out.log"), "a/b|b|func\n");
}

} // namespace
} // namespace zlog_test
