// haltcv_simhost's clock: once a chassis is chosen, usleep, nanosleep and
// std::this_thread::sleep_for wait on its virtual clock, and the transceiver
// access library tells time by it; real time otherwise.
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include <gtest/gtest.h>

#include "haltcv/sim/host_clock.h"
#include "sim_support.h"
#include "tcv_clock.h"

namespace simtest {
namespace {

using namespace std::chrono_literals;

class HostClock : public ::testing::Test {
protected:
  void SetUp() override { useVirtualClock(chassis); }
  void TearDown() override { useRealClock(); }

  Chassis chassis;
};

TEST_F(HostClock, WaitsOfEveryKindAdvanceTheVirtualClock) {
  ASSERT_EQ(usleep(300'000), 0);
  EXPECT_EQ(chassis.now(), 300ms);

  const timespec request{2, 500'000'000};
  timespec remaining{};
  ASSERT_EQ(nanosleep(&request, &remaining), 0);
  EXPECT_EQ(chassis.now(), 2800ms);

  // Were this wait real, the test would not end.
  std::this_thread::sleep_for(1h);
  EXPECT_EQ(chassis.now(), 1h + 2800ms);

  tcv_clock_wait_ns(20'000'000);
  EXPECT_EQ(chassis.now(), 1h + 2820ms);
  EXPECT_EQ(tcv_clock_now_ns(), chassis.now().count());
  EXPECT_EQ(tcv_clock_is_real(), 0);
}

TEST_F(HostClock, ModulesMoveWhileTheProcessWaits) {
  const CageId cage = chassis.addCage({"cpld", 0, "/dev/i2c-1"});
  chassis.plug(cage, "100g-dwdm-tunable-qsfp-dd");
  chassis.setLpMode("cpld", 0, false);
  std::this_thread::sleep_for(1s); // ModulePwrUp lasts 1 s
  EXPECT_EQ(chassis.withModule(cage, [](Module& m) { return m.moduleState(); }),
            ModuleState::Ready);
}

TEST_F(HostClock, RealTimeLeavesTheChassisAlone) {
  useRealClock();
  EXPECT_EQ(tcv_clock_is_real(), 1);
  const int64_t before = tcv_clock_now_ns();
  ASSERT_EQ(usleep(1), 0);
  EXPECT_GE(tcv_clock_now_ns(), before);
  EXPECT_EQ(chassis.now(), Duration{});
}

TEST_F(HostClock, NanosleepRefusesWhatTheCLibraryRefuses) {
  for (const timespec& bad : {timespec{0, -1}, timespec{0, 1'000'000'000}, timespec{-1, 0}}) {
    errno = 0;
    EXPECT_EQ(nanosleep(&bad, nullptr), -1);
    EXPECT_EQ(errno, EINVAL);
  }
  errno = 0;
  EXPECT_EQ(nanosleep(nullptr, nullptr), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(chassis.now(), Duration{});
}

} // namespace
} // namespace simtest
