// The access library's time source (tcv_clock.h): a module opened without a
// clock of its own tells time and waits on the clock the host installed.
#include <gtest/gtest.h>

#include <vector>

#include "fake_bus.h"
#include "modules.h"
#include "tcv_handle.h"

namespace tcvtest {
namespace {

/// A clock that moves only when waited on, or when a test moves it.
struct FakeClock {
  // now reports the stored count and wait logs the request and adds it, so time passes only by
  // waiting or when a test sets ns.
  static int64_t now(void* self) { return static_cast<FakeClock*>(self)->ns; }
  static void wait(void* self, int64_t ns) {
    auto* clock = static_cast<FakeClock*>(self);
    clock->waits.push_back(ns);
    clock->ns += ns;
  }
  // Starting at one second keeps every reported time above zero.
  int64_t ns = 1'000'000'000;
  std::vector<int64_t> waits;
};

class InstalledClock : public ::testing::Test {
protected:
  void SetUp() override {
    const tcv_clock_t hook{FakeClock::now, FakeClock::wait, &clock};
    tcv_set_clock(&hook);
  }
  // The handle is destroyed while the fake clock is still installed, then the host clock is
  // restored for later tests.
  void TearDown() override {
    tcv_destroy(handle);
    tcv_set_clock(nullptr);
  }
  void open(void (*build)(FakeBus&)) {
    build(bus);
    handle = tcv_create(bus.path(), FakeBus::read, FakeBus::write);
    ASSERT_EQ(tcv_init(handle, 0), 0);
  }
  size_t transactionsOf(void (*operation)(tcv_t*), tcv_t* h) {
    const size_t before = bus.count();
    operation(h);
    return bus.count() - before;
  }

  FakeClock clock;
  FakeBus bus;
  tcv_t* handle = nullptr;
};

void readVoltage(tcv_t* h) {
  uint16_t raw = 0;
  tcv_get_voltage(h, &raw);
}

void readTemperature(tcv_t* h) {
  uint16_t raw = 0;
  tcv_get_temperature(h, &raw);
}

// Temperature and voltage are read together: 4 ms later voltage still comes from the cache, but 6
// ms after a fresh read it costs one transaction, so the window ends between the two.
TEST_F(InstalledClock, ValuesReadTogetherExpireOnIt) {
  open(sfp10gLr);
  readTemperature(handle);
  clock.ns += 4'000'000;
  EXPECT_EQ(transactionsOf(readVoltage, handle), 0U) << "within the window";

  readTemperature(handle);
  clock.ns += 6'000'000;
  EXPECT_EQ(transactionsOf(readVoltage, handle), 1U) << "past the window on the installed clock";
}

TEST_F(InstalledClock, PhyResetWaitsOnIt) {
  open(sfp1000BaseT);
  bus.resetBusyReads = 2;
  ASSERT_EQ(sfft_phy_init(handle), 0);
  // With the reset reported busy for two reads, the PHY init waits 20 ms three times, all on the
  // fake clock.
  EXPECT_EQ(clock.waits, (std::vector<int64_t>{20'000'000, 20'000'000, 20'000'000}));
}

TEST_F(InstalledClock, IsAnsweredThroughTheCSurface) {
  EXPECT_EQ(tcv_clock_is_real(), 0);
  EXPECT_EQ(tcv_clock_now_ns(), 1'000'000'000);
  tcv_clock_wait_ns(5);
  EXPECT_EQ(tcv_clock_now_ns(), 1'000'000'005);

  // A hook without wait is refused and the host clock answers instead, as it does once the hook is
  // removed.
  const tcv_clock_t incomplete{FakeClock::now, nullptr, &clock};
  tcv_set_clock(&incomplete);
  EXPECT_EQ(tcv_clock_is_real(), 1) << "a clock that cannot wait is no clock";
  tcv_set_clock(nullptr);
  EXPECT_EQ(tcv_clock_is_real(), 1);
  EXPECT_GT(tcv_clock_now_ns(), 0);
}

} // namespace
} // namespace tcvtest
