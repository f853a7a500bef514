// Start-up of the instance: feature model and logging set-up. The instance is
// built once per process, so each case runs in a child process of its own
// (death-test style "threadsafe" re-executes the binary for just that case).
#include <gmock/gmock.h>

#include <cstdlib>
#include <iostream>

#include "hal_tcv_ll_impl.h"
#include "platform_doubles.h"

using ::testing::ElementsAre;

namespace {

// The three flags configure the platform doubles; calls and records are the exact expected
// sequences, and stderr_text is a regex for the child's standard error stream.
struct StartupCase {
  const char* label;
  bool zlog_already_initialized;
  bool has_category;
  bool level10_enabled;
  std::vector<std::string> calls;
  std::vector<std::string> records;
  const char* stderr_text;
};

class Startup : public ::testing::TestWithParam<StartupCase> {
protected:
  // With "threadsafe" each case re-executes the binary, so the singleton is built fresh with that
  // case's settings.
  static void SetUpTestSuite() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Runs in the child: builds the instance and exits 0 when it behaved as expected.
[[noreturn]] void build_instance_and_check(const StartupCase& c) {
  // The reset comes before the flags are set, so construction sees only this case's settings.
  doubles::reset();
  doubles::platform().zlog_already_initialized = c.zlog_already_initialized;
  doubles::platform().zlog_has_category = c.has_category;
  doubles::platform().zlog_level10_enabled = c.level10_enabled;

  HalTcvLL* instance = HalTcvLL::GetInstance();
  bool ok = instance != nullptr && instance == HalTcvLLImpl::GetInstance();
  ok = ok && doubles::platform().calls == c.calls;
  ok = ok && doubles::record_texts() == c.records;
  // Each record must come from init_zlog in the implementation file at level 10.
  for (const doubles::LogRecord& record : doubles::platform().records)
    ok = ok && record.function == "init_zlog" && record.file == "src/hal_tcv_ll_impl.cpp" &&
         record.level == 10;
  // On a mismatch the actual calls and records go to stderr, so the failed regex match shows them.
  if (!ok) {
    for (const std::string& call : doubles::platform().calls)
      std::cerr << "call: " << call << "\n";
    for (const std::string& text : doubles::record_texts())
      std::cerr << "record: " << text << "\n";
  }
  // _Exit skips static destructors and atexit handlers, so the exit code reflects only the checks.
  std::_Exit(ok ? 0 : 1);
}

TEST_P(Startup, SetsUpFeatureModelAndLogging) {
  const StartupCase& c = GetParam();
  EXPECT_EXIT(build_instance_and_check(c), ::testing::ExitedWithCode(0), c.stderr_text);
}

// When zlog is not yet initialised, it is initialised from /etc/zlog.conf before the category is
// fetched.
const std::vector<std::string> kInitialisesZlog = {"fm_init()", "zlog_initialized()",
                                                   "zlog_init(/etc/zlog.conf)",
                                                   "zlog_get_category(hal-tcv-ll)"};

// "^$" requires empty stderr; host-initialised zlog skips zlog_init, a disabled level 10 drops the
// record, and a missing category drops it and prints one error line.
INSTANTIATE_TEST_SUITE_P(
    Cases, Startup,
    ::testing::Values(
        StartupCase{"zlog_not_yet_initialised",
                    false,
                    true,
                    true,
                    kInitialisesZlog,
                    {"hal-tcv-ll-fpga-i2c created"},
                    "^$"},
        StartupCase{"host_initialised_zlog",
                    true,
                    true,
                    true,
                    {"fm_init()", "zlog_initialized()", "zlog_get_category(hal-tcv-ll)"},
                    {"hal-tcv-ll-fpga-i2c created"},
                    "^$"},
        StartupCase{"level_10_disabled", false, true, false, kInitialisesZlog, {}, "^$"},
        StartupCase{"category_missing",
                    false,
                    false,
                    true,
                    kInitialisesZlog,
                    {},
                    "^ERROR: hal-tcv-ll, Zlog_c not initialized!\n$"}),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace
