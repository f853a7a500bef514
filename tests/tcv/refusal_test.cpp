// The last refusal of each handle (haltcv/tcv/refusal.h): every kind of
// refusal leaves its call, result and reason; a failure that is no refusal
// leaves the record alone; handles never share one.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "exports.h"
#include "modules.h"
#include "support.h"

namespace tcvtest {
namespace {

tcv_refusal_t lastRefusal(tcv_t* handle) {
  tcv_refusal_t refusal;
  std::memset(&refusal, 0xA5, sizeof refusal); // whatever the caller's memory held
  EXPECT_EQ(tcv_ext_last_refusal(handle, &refusal), 0);
  return refusal;
}

void tunableWithFixedPower(FakeBus& bus) {
  qsfpDdTunable(bus);
  bus.at(kA0, 0x04, 196) = 0x00;
}

void sfpDdIdentifier(FakeBus& bus) {
  sfp10gLr(bus);
  bus.lower()[0] = 0x1A;
}

struct Kind {
  const char* name;
  void (*build)(FakeBus&);
  std::function<int(tcv_t*)> call;
  const char* operation;
  int error;
  const char* reason;
};

void PrintTo(const Kind& kind, std::ostream* os) {
  *os << kind.name;
}

class RefusalKinds : public testing::TestWithParam<Kind> {};

TEST_P(RefusalKinds, LeaveTheirCallResultAndReason) {
  const Kind& k = GetParam();
  OpenModule m(k.build, 1);
  const int rc = k.call(m.handle);
  EXPECT_EQ(rc, k.error);

  const tcv_refusal_t refusal = lastRefusal(m.handle);
  EXPECT_NE(refusal.sequence, 0u);
  EXPECT_EQ(refusal.error, k.error);
  EXPECT_STREQ(refusal.operation, k.operation);
  EXPECT_STREQ(refusal.reason, k.reason);
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Every, RefusalKinds,
    testing::Values(
        Kind{"NotTunable", sfp10gLr, [](tcv_t* h) { return tcv_set_dwdm_channel(h, 100, 1.0F); },
             "tcv_set_dwdm_channel", -ENOTSUP, "channel 1 refused: not a tunable module"},
        Kind{"NotAChannelNumber", qsfpDdTunable,
             [](tcv_t* h) { return tcv_set_dwdm_channel(h, 50, 1.5F); }, "tcv_set_dwdm_channel",
             -EINVAL, "channel 1.5 on a 50 GHz grid refused: not a channel number"},
        Kind{"GridNotAdvertised", qsfpDdTunable,
             [](tcv_t* h) { return tcv_set_dwdm_channel(h, 75, 3.0F); }, "tcv_set_dwdm_channel",
             -ENOTSUP, "channel 3 refused: the 75 GHz grid is not advertised"},
        Kind{"ChannelOutsideRange", qsfpDdTunable,
             [](tcv_t* h) { return tcv_set_dwdm_channel(h, 100, 31.0F); }, "tcv_set_dwdm_channel",
             -ERANGE, "channel 31 outside -20..30 on the 100 GHz grid"},
        Kind{"PowerNotProgrammable", tunableWithFixedPower,
             [](tcv_t* h) { return tcv_set_dwdm_tx_power(h, 0.0F); }, "tcv_set_dwdm_tx_power",
             -ENOTSUP, "power 0 dBm refused: output power not programmable"},
        Kind{"PowerNotANumber", qsfpDdTunable,
             [](tcv_t* h) { return tcv_set_dwdm_tx_power(h, kNaN); }, "tcv_set_dwdm_tx_power",
             -EINVAL, "power nan dBm refused: not a number"},
        Kind{"PowerOutsideRange", qsfpDdTunable,
             [](tcv_t* h) { return tcv_set_dwdm_tx_power(h, 3.01F); }, "tcv_set_dwdm_tx_power",
             -ERANGE, "power 3.01 dBm outside the module's -10.00..3.00 dBm"},
        Kind{"IdentifierWithoutMap", sfpDdIdentifier, [](tcv_t* h) { return tcv_init(h, 0); },
             "tcv_init", -ENODEV, "identifier 0x1A (SFP-DD) has no memory map this library reads"}),
    [](const testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

TEST(Refusal, NoneUntilARequestIsRefused) {
  OpenModule m(qsfpDdTunable, 1);
  ASSERT_EQ(m.initResult, 0);
  ASSERT_EQ(tcv_set_dwdm_channel(m.handle, 100, 12.0F), 0);
  uint16_t raw = 0;
  ASSERT_EQ(tcv_get_temperature(m.handle, &raw), 0);
  const tcv_refusal_t refusal = lastRefusal(m.handle);
  EXPECT_EQ(refusal.sequence, 0u);
  EXPECT_EQ(refusal.error, 0);
  EXPECT_STREQ(refusal.operation, "");
  EXPECT_STREQ(refusal.reason, "");
}

TEST(Refusal, EachRefusalIsNewAndABusFailureIsNone) {
  OpenModule m(qsfpDdTunable, 1);
  ASSERT_EQ(tcv_set_dwdm_channel(m.handle, 100, 31.0F), -ERANGE);
  const tcv_refusal_t first = lastRefusal(m.handle);
  ASSERT_EQ(tcv_set_dwdm_channel(m.handle, 100, 31.0F), -ERANGE);
  const tcv_refusal_t again = lastRefusal(m.handle);
  EXPECT_GT(again.sequence, first.sequence) << "the same refusal, made again, is a new one";

  // The module stops answering: a failure, but nothing was refused.
  m.bus.absent = true;
  EXPECT_NE(tcv_set_dwdm_channel(m.handle, 100, 12.0F), 0);
  EXPECT_EQ(lastRefusal(m.handle).sequence, again.sequence);
  m.bus.absent = false;

  // Kept across a successful tcv_init of the same handle.
  ASSERT_EQ(tcv_init(m.handle, 1), 0);
  EXPECT_EQ(lastRefusal(m.handle).sequence, again.sequence);
  EXPECT_STREQ(lastRefusal(m.handle).operation, "tcv_set_dwdm_channel");
}

TEST(Refusal, HandlesDoNotShareRefusals) {
  OpenModule first(qsfpDdTunable, 1);
  OpenModule second(qsfpDdTunable, 1);
  // A third handle on the first one's module, as a tool beside the HAL has.
  tcv_t* beside = tcv_create(first.bus.path(), FakeBus::read, FakeBus::write);
  ASSERT_EQ(tcv_init(beside, 1), 0);

  ASSERT_EQ(tcv_set_dwdm_channel(first.handle, 100, 31.0F), -ERANGE);
  ASSERT_EQ(tcv_set_dwdm_tx_power(second.handle, kNaN), -EINVAL);

  EXPECT_STREQ(lastRefusal(first.handle).operation, "tcv_set_dwdm_channel");
  EXPECT_STREQ(lastRefusal(second.handle).operation, "tcv_set_dwdm_tx_power");
  EXPECT_EQ(lastRefusal(beside).sequence, 0u);
  EXPECT_GT(lastRefusal(second.handle).sequence, lastRefusal(first.handle).sequence)
      << "sequences run over the whole process";
  tcv_destroy(beside);
}

TEST(Refusal, NullArguments) {
  OpenModule m(qsfpDdTunable, 1);
  EXPECT_EQ(tcv_ext_last_refusal(m.handle, nullptr), -EINVAL);
  tcv_refusal_t refusal;
  std::memset(&refusal, 0xA5, sizeof refusal);
  EXPECT_EQ(tcv_ext_last_refusal(nullptr, &refusal), -ENODEV);
  EXPECT_EQ(refusal.sequence, 0u);
  EXPECT_STREQ(refusal.reason, "");
}

} // namespace
} // namespace tcvtest
