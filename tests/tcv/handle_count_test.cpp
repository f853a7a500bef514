// The handle counts of haltcv/tcv/handles.h follow each handle through
// create, init (succeeding, failing, again) and destroy: a host that leaks a
// handle, or keeps one whose module did not open, shows in them.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>

#include "fake_bus.h"
#include "haltcv/tcv/handles.h"
#include "modules.h"
#include "tcv_handle.h"

namespace tcvtest {
namespace {

/// The counts relative to where they stood when the fixture began, so other
/// tests' handles do not matter.
class HandleCounts : public ::testing::Test {
protected:
  int64_t live() const { return static_cast<int64_t>(tcv_ext_handles_live()) - live_before_; }
  int64_t open() const { return static_cast<int64_t>(tcv_ext_handles_open()) - open_before_; }

  const int64_t live_before_ = static_cast<int64_t>(tcv_ext_handles_live());
  const int64_t open_before_ = static_cast<int64_t>(tcv_ext_handles_open());
};

TEST_F(HandleCounts, FollowOneHandleThroughItsLife) {
  FakeBus bus;
  sfp10gLr(bus);
  tcv_t* handle = tcv_create(bus.path(), FakeBus::read, FakeBus::write);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(live(), 1);
  EXPECT_EQ(open(), 0) << "created, not yet initialised";

  ASSERT_EQ(tcv_init(handle, 0), 0);
  EXPECT_EQ(open(), 1);
  ASSERT_EQ(tcv_init(handle, 0), 0);
  EXPECT_EQ(open(), 1) << "opened again, still one";

  bus.absent = true;
  ASSERT_LT(tcv_init(handle, 0), 0);
  EXPECT_EQ(live(), 1);
  EXPECT_EQ(open(), 0) << "a failed init closes the module";
  ASSERT_LT(tcv_init(handle, 0), 0);
  EXPECT_EQ(open(), 0);

  bus.absent = false;
  ASSERT_EQ(tcv_init(handle, 0), 0);
  EXPECT_EQ(open(), 1);

  tcv_destroy(handle);
  EXPECT_EQ(live(), 0);
  EXPECT_EQ(open(), 0);
}

TEST_F(HandleCounts, DestroyingAClosedHandleLeavesTheOpenCount) {
  FakeBus open_bus;
  qsfpDdTunable(open_bus);
  FakeBus silent_bus;
  sfp10gLr(silent_bus);
  silent_bus.absent = true;
  tcv_t* opened = tcv_create(open_bus.path(), FakeBus::read, FakeBus::write);
  tcv_t* refused = tcv_create(silent_bus.path(), FakeBus::read, FakeBus::write);
  ASSERT_EQ(tcv_init(opened, 1), 0);
  ASSERT_LT(tcv_init(refused, 0), 0);
  EXPECT_EQ(live(), 2);
  EXPECT_EQ(open(), 1);

  tcv_destroy(refused);
  EXPECT_EQ(live(), 1);
  EXPECT_EQ(open(), 1);
  tcv_destroy(opened);
  EXPECT_EQ(live(), 0);
  EXPECT_EQ(open(), 0);
}

TEST_F(HandleCounts, NullAndRefusedArgumentsCountNothing) {
  EXPECT_EQ(tcv_create(nullptr, FakeBus::read, FakeBus::write), nullptr);
  EXPECT_EQ(tcv_init(nullptr, 0), -EINVAL);
  EXPECT_EQ(tcv_destroy(nullptr), 0);
  EXPECT_EQ(live(), 0);
  EXPECT_EQ(open(), 0);
}

} // namespace
} // namespace tcvtest
