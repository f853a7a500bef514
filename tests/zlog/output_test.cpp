// Where records go: files, stdout, stderr; plus the sample configuration and
// zlog_init(NULL).
#include "zlog_test_support.h"

#include <sys/stat.h>
#include <thread>
#include <vector>

namespace zlog_test {
namespace {

// The text ends with the "[rules]" header so callers append rule lines, and format m prints only
// the message and a newline, so file contents compare exactly.
const char kMessageOnly[] = "[formats]\nm = \"%m%n\"\n[rules]\n";

class OutputTest : public ZlogTest {
protected:
  // output is pasted as the rule's output part: a quoted path, "-" plus a quoted path, or a stream
  // such as ">stdout".
  int init_file_rule(const std::string& output) {
    return init(std::string(kMessageOnly) + "*.* " + output + "; m\n");
  }
  std::string quoted(const std::string& name) const { return "\"" + path(name) + "\""; }
};

TEST_F(OutputTest, FileIsCreatedAtInitAndAppendedTo) {
  ASSERT_EQ(init_file_rule(quoted("new.log")), 0);
  // The file has to exist right after init, before any record is written.
  EXPECT_TRUE(std::filesystem::exists(path("new.log")));
  emit(zlog_get_category("c"), ZLOG_LEVEL_INFO, "one");
  emit(zlog_get_category("c"), ZLOG_LEVEL_INFO, "two");
  EXPECT_EQ(read("new.log"), "one\ntwo\n");
}

TEST_F(OutputTest, ExistingFileKeepsItsContent) {
  write_file("old.log", "earlier\n");
  ASSERT_EQ(init_file_rule(quoted("old.log")), 0);
  emit(zlog_get_category("c"), ZLOG_LEVEL_INFO, "later");
  EXPECT_EQ(read("old.log"), "earlier\nlater\n");
}

TEST_F(OutputTest, SyncedFileIsWrittenToo) {
  // The "-" in front of the quoted path is part of the rule text; only the written content is
  // checked.
  ASSERT_EQ(init_file_rule("-" + quoted("sync.log")), 0);
  emit(zlog_get_category("c"), ZLOG_LEVEL_INFO, "synced");
  EXPECT_EQ(read("sync.log"), "synced\n");
}

TEST_F(OutputTest, NewFilesGetTheConfiguredPermissions) {
  // umask is set to 022 for init so a stricter mask in the environment cannot narrow the result:
  // 0640 with 022 masked off stays 0640. The old mask is restored right after.
  const mode_t mask = umask(022);
  ASSERT_EQ(init("[global]\nfile perms = 640\n[rules]\n*.* " + quoted("perm.log") + "\n"), 0);
  umask(mask);
  struct stat st {};
  ASSERT_EQ(stat(path("perm.log").c_str(), &st), 0);
  // Only the permission bits are compared, not the file type bits.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// logrotate renames the file away (then may create an empty one in its
// place) or deletes it; records follow the path, not the old file.
TEST_F(OutputTest, FollowsThePathWhenTheFileIsRotated) {
  // a stays in the file renamed to out.log.1, and b lands in a new out.log, which is then renamed
  // to out.log.2. c goes into the empty file put in its place and is lost when that file is
  // removed, so out.log ends up holding only d.
  ASSERT_EQ(init_file_rule(quoted("out.log")), 0);
  zlog_category_t* cat = zlog_get_category("c");
  emit(cat, ZLOG_LEVEL_INFO, "a");
  std::filesystem::rename(path("out.log"), path("out.log.1"));
  emit(cat, ZLOG_LEVEL_INFO, "b");
  std::filesystem::rename(path("out.log"), path("out.log.2"));
  write_file("out.log", "");
  emit(cat, ZLOG_LEVEL_INFO, "c");
  std::filesystem::remove(path("out.log"));
  emit(cat, ZLOG_LEVEL_INFO, "d");
  EXPECT_EQ(read("out.log.1"), "a\n");
  EXPECT_EQ(read("out.log.2"), "b\n");
  EXPECT_EQ(read("out.log"), "d\n");
}

TEST_F(OutputTest, PathWithConversionsNamesAFilePerRecord) {
  // The path holds conversions, so each record's file is named from its category and lower-case
  // level: alpha at ERROR goes to alpha-error.log.
  ASSERT_EQ(init_file_rule("\"" + path("%c-%v.log") + "\""), 0);
  emit(zlog_get_category("alpha"), ZLOG_LEVEL_INFO, "a1");
  emit(zlog_get_category("beta"), ZLOG_LEVEL_INFO, "b1");
  emit(zlog_get_category("alpha"), ZLOG_LEVEL_INFO, "a2");
  emit(zlog_get_category("alpha"), ZLOG_LEVEL_ERROR, "a3");
  EXPECT_EQ(read("alpha-info.log"), "a1\na2\n");
  EXPECT_EQ(read("beta-info.log"), "b1\n");
  EXPECT_EQ(read("alpha-error.log"), "a3\n");
}

// "%%" is a '%' of the name, not a conversion: such a path names one file,
// opened at zlog_init like any other.
TEST_F(OutputTest, PathWithOnlyEscapedPercentsIsOneFileOpenedAtInit) {
  // "%%" in the path becomes one '%', so the file is named log-%p and is created at init.
  ASSERT_EQ(init_file_rule(quoted("log-%%p")), 0);
  EXPECT_TRUE(std::filesystem::exists(path("log-%p")));
  emit(zlog_get_category("c"), ZLOG_LEVEL_INFO, "one");
  EXPECT_EQ(read("log-%p"), "one\n");
  zlog_fini();
  ::testing::internal::CaptureStderr();
  // The directory does not exist, so init fails, and the stderr message shows the path with "%%"
  // already reduced to "%".
  EXPECT_EQ(init_file_rule("\"/nonexistent-zlog-dir/100%%.log\""), -1);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("/nonexistent-zlog-dir/100%.log"),
            std::string::npos);
}

TEST_F(OutputTest, StandardStreams) {
  // The category decides the stream: out goes to stdout and err to stderr.
  ASSERT_EQ(init(std::string(kMessageOnly) + "out.* >stdout; m\nerr.* >stderr; m\n"), 0);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  emit(zlog_get_category("out"), ZLOG_LEVEL_INFO, "to stdout");
  emit(zlog_get_category("err"), ZLOG_LEVEL_INFO, "to stderr");
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "to stdout\n");
  EXPECT_EQ(err, "to stderr\n");
}

TEST_F(OutputTest, DisabledLevelAndNullCategoryWriteNothing) {
  // c.WARN takes WARN and higher, so INFO is skipped, and a null category writes nothing at any
  // level.
  ASSERT_EQ(init(std::string(kMessageOnly) + "c.WARN " + quoted("out.log") + "; m\n"), 0);
  emit(zlog_get_category("c"), ZLOG_LEVEL_INFO, "too low");
  emit(nullptr, ZLOG_LEVEL_FATAL, "no category");
  EXPECT_EQ(read("out.log"), "");
}

TEST_F(OutputTest, StaleCategoryIsIgnoredOnceFinished) {
  ASSERT_EQ(init_file_rule(quoted("out.log")), 0);
  // The pointer is kept past zlog_fini; afterwards it must report nothing enabled and write
  // nothing.
  zlog_category_t* cat = zlog_get_category("c");
  zlog_fini();
  EXPECT_EQ(zlog_level_enabled(cat, ZLOG_LEVEL_FATAL), 0);
  emit(cat, ZLOG_LEVEL_FATAL, "after fini");
  EXPECT_EQ(read("out.log"), "");
}

TEST_F(OutputTest, ConcurrentRecordsStayWhole) {
  ASSERT_EQ(init_file_rule(quoted("out.log")), 0);
  constexpr int kThreads = 4;
  constexpr int kRecords = 200;
  const std::string line(100, 'y'); // long enough that interleaved writes would show
  std::vector<std::thread> threads;
  // Four threads each write 200 records to one file through one category, so 800 whole lines are
  // expected.
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      zlog_category_t* cat = zlog_get_category("shared");
      for (int i = 0; i < kRecords; ++i)
        emit(cat, ZLOG_LEVEL_INFO, line.c_str());
    });
  for (auto& thread : threads)
    thread.join();

  std::istringstream in(read("out.log"));
  int count = 0;
  // Each line must be the full 100-character record; a split or merged record fails at its index.
  for (std::string got; std::getline(in, got); ++count)
    ASSERT_EQ(got, line) << "record " << count;
  EXPECT_EQ(count, kThreads * kRecords);
}

// The default configuration (installed as /etc/zlog.conf): the HAL's failures
// on standard error, its progress left out.
TEST_F(OutputTest, DefaultConfigurationShowsTheHalFailuresOnly) {
  // The macro names the sample configuration file. Its level 10 is not enabled for hal-tcv-ll,
  // level 12 is, and other categories get nothing.
  ASSERT_EQ(zlog_init(HALTCV_ZLOG_SAMPLE_CONF), 0);
  zlog_category_t* hal = zlog_get_category("hal-tcv-ll");
  EXPECT_EQ(zlog_level_enabled(hal, 10), 0);
  EXPECT_EQ(zlog_level_enabled(hal, 12), 1);
  EXPECT_EQ(zlog_level_enabled(zlog_get_category("someone-else"), ZLOG_LEVEL_FATAL), 0);

  ::testing::internal::CaptureStderr();
  emit(hal, 12, "tuning failed");
  emit(hal, 10, "tuning");
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The record text must start exactly 24 characters in, after what the sample's format puts ahead
  // of the level name.
  EXPECT_EQ(err.find("FAIL  [hal-tcv-ll] file.c:42 fn: tuning failed\n"), 24u) << err;
  // "tuning failed" does not contain "tuning\n", so a match here could only come from the level 10
  // record.
  EXPECT_EQ(err.find("tuning\n"), std::string::npos) << err;
}

// `$name` outputs hand each record, in the rule's format, to the function a
// program registered under that name, with the rule's path rendered for it.
std::vector<std::pair<std::string, std::string>> g_handed; // text, path

// buf is copied by length, since the formatted text is taken as len bytes; path is read as a C
// string. Returning 0 reports success to zlog.
int keepRecord(zlog_msg_t* msg) {
  g_handed.emplace_back(std::string(msg->buf, msg->len), msg->path);
  return 0;
}

TEST_F(OutputTest, UserDefinedOutputGetsTheFormattedRecordAndItsPath) {
  g_handed.clear();
  // hal names both a function and a path with conversions, other names a function without a path,
  // and lost names a function nobody registers.
  ASSERT_EQ(init(std::string(kMessageOnly) +
                 "hal.* $events, \"%c-%v\"; m\nother.* $events; m\nlost.* $nobody; m\n"),
            0);
  // The function can only be registered after init, because registrations belong to the active
  // configuration.
  ASSERT_EQ(zlog_set_record("events", keepRecord), 0);
  emit(zlog_get_category("hal"), ZLOG_LEVEL_WARN, "first");
  emit(zlog_get_category("other"), ZLOG_LEVEL_INFO, "second");
  emit(zlog_get_category("lost"), ZLOG_LEVEL_INFO, "nobody takes it");
  // The hal record gets the path "hal-warn" rendered for it, the other record gets an empty path,
  // and the lost record reaches no function.
  const std::vector<std::pair<std::string, std::string>> expected = {{"first\n", "hal-warn"},
                                                                     {"second\n", ""}};
  EXPECT_EQ(g_handed, expected);
}

TEST_F(OutputTest, RecordFunctionsAreRegisteredOnlyWhileInitialised) {
  g_handed.clear();
  ::testing::internal::CaptureStderr();
  // Before init, registration fails with -1 and says so on stderr.
  EXPECT_EQ(zlog_set_record("events", keepRecord), -1);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("before zlog_init"), std::string::npos);
  ASSERT_EQ(init(std::string(kMessageOnly) + "*.* $events; m\n"), 0);
  // An empty name and a null function are both rejected.
  EXPECT_EQ(zlog_set_record("", keepRecord), -1);
  EXPECT_EQ(zlog_set_record("events", nullptr), -1);
  // No function is registered under "events" yet, so this record reaches nobody.
  emit(zlog_get_category("c"), ZLOG_LEVEL_INFO, "before registration");
  ASSERT_EQ(zlog_set_record("events", keepRecord), 0);
  emit(zlog_get_category("c"), ZLOG_LEVEL_INFO, "after");
  // A new configuration starts without registrations.
  zlog_fini();
  ASSERT_EQ(init(std::string(kMessageOnly) + "*.* $events; m\n"), 0);
  emit(zlog_get_category("c"), ZLOG_LEVEL_INFO, "after a new init");
  // Only "after" was handed over: the earlier record had no function yet, and the new init dropped
  // the registration.
  ASSERT_EQ(g_handed.size(), 1u);
  EXPECT_EQ(g_handed[0].first, "after\n");
}

class NullPathTest : public OutputTest {
protected:
  // Any ZLOG_CONF_PATH from the environment is saved and removed, so zlog_init(nullptr) sees only
  // what each test sets; TearDown puts it back. An empty saved_ means "unset".
  void SetUp() override {
    OutputTest::SetUp();
    if (const char* saved = getenv("ZLOG_CONF_PATH"))
      saved_ = saved;
    unsetenv("ZLOG_CONF_PATH");
  }
  void TearDown() override {
    if (saved_.empty())
      unsetenv("ZLOG_CONF_PATH");
    else
      setenv("ZLOG_CONF_PATH", saved_.c_str(), 1);
    OutputTest::TearDown();
  }
  std::string saved_;
};

TEST_F(NullPathTest, ReadsTheFileNamedByTheEnvironment) {
  // write_conf returns the path of the file it wrote, which becomes the variable's value.
  setenv("ZLOG_CONF_PATH",
         write_conf(std::string(kMessageOnly) + "*.* " + quoted("env.log") + "; m\n").c_str(), 1);
  ASSERT_EQ(zlog_init(nullptr), 0);
  emit(zlog_get_category("c"), ZLOG_LEVEL_INFO, "via env");
  EXPECT_EQ(read("env.log"), "via env\n");
}

TEST_F(NullPathTest, WithoutAFileEverythingGoesToStdout) {
  ASSERT_EQ(zlog_init(nullptr), 0);
  zlog_category_t* cat = zlog_get_category("any");
  // The built-in configuration enables even level 1.
  EXPECT_EQ(zlog_level_enabled(cat, 1), 1);
  ::testing::internal::CaptureStdout();
  emit(cat, ZLOG_LEVEL_DEBUG, "built in");
  const std::string out = ::testing::internal::GetCapturedStdout();
  // Records use the default format, with the level name and the bracketed origin.
  EXPECT_NE(out.find(" DEBUG ["), std::string::npos) << out;
  EXPECT_NE(out.find(":src/dir/file.c:42] built in\n"), std::string::npos) << out;
}

} // namespace
} // namespace zlog_test
