// The lane flags behind the cage's IntL: with IntL released nothing has
// latched since the flags were last read, so they cost no transaction; with
// it asserted they are read, and flags no getter reads are swept so that IntL
// is released again. Nothing read is lost, nothing failed is cached.
#include <gtest/gtest.h>

#include <cstdlib>

#include "hal_calls.h"
#include "support.h"

namespace tcvtest {
namespace {

struct Map {
  const char* name;
  void (*build)(FakeBus&);
  int page; // where the lane flags are
  uint8_t txFaultAt;
  uint8_t rxLosAt;
  uint8_t otherFlagAt; // a latched flag no getter reads (lower memory)
  size_t sweep;        // transactions of a sweep, page selects included
};

const Map kMaps[] = {
    {"SFF-8636", qsfp28Sr4, 0, 4, 3, 6, 1},
    // Page 12h (select, read), lower memory, page 11h (select, read).
    {"CMIS", qsfpDdTunable, 0x11, 135, 147, 8, 5},
};

void PrintTo(const Map& m, std::ostream* os) {
  *os << m.name;
}

class IntLGate : public ::testing::TestWithParam<Map> {
protected:
  IntLGate() : m(GetParam().build, 1) {
    // IntL as a module drives it: asserted while a latched byte is set.
    m.module().hooks().intl = [this](const char*) {
      ++asked;
      if (stuck)
        return 1;
      return m.bus.latchedFlagSet() ? 1 : 0;
    };
    m.now += milliseconds(1000);
  }

  uint8_t& flag(uint8_t offset) { return m.bus.at(kA0, GetParam().page, offset); }
  size_t poll() {
    m.now += milliseconds(1000);
    return m.transactionsOf([&] { quietPoll(m.handle, true); });
  }

  OpenModule m;
  int asked = 0;
  bool stuck = false; // IntL held asserted by a condition that lasts
};

TEST_P(IntLGate, QuietFlagsCostNothing) {
  ASSERT_EQ(m.initResult, 0);
  for (int n = 0; n < 3; ++n)
    EXPECT_EQ(poll(), 0U);
  EXPECT_EQ(asked, 6) << "once per getter";
  EXPECT_EQ(tcv_get_tx_fault(m.handle), 0);
  EXPECT_EQ(tcv_get_rx_los(m.handle), 0);
}

TEST_P(IntLGate, AnEventBetweenTwoPollsIsReportedOnce) {
  ASSERT_EQ(m.initResult, 0);
  flag(GetParam().rxLosAt) = 0x02; // lane 2 lost light and got it back
  EXPECT_EQ(m.transactionsOf([&] { EXPECT_EQ(tcv_get_tx_fault(m.handle), 0); }), 1U);
  EXPECT_EQ(m.transactionsOf([&] { EXPECT_EQ(tcv_get_rx_los(m.handle), 0x02); }), 0U)
      << "read with the fault byte, handed out with IntL released";
  EXPECT_EQ(tcv_get_rx_los(m.handle), 0) << "once";

  m.now += milliseconds(60000);
  flag(GetParam().txFaultAt) = 0x08;
  EXPECT_EQ(tcv_get_rx_los(m.handle), 0);
  m.now += milliseconds(60000); // however late its getter comes
  EXPECT_EQ(m.transactionsOf([&] { EXPECT_EQ(tcv_get_tx_fault(m.handle), 0x08); }), 0U);
}

TEST_P(IntLGate, FlagsWithoutAGetterAreSweptSoThatIntLIsReleased) {
  ASSERT_EQ(m.initResult, 0);
  m.bus.at(kA0, 0, GetParam().otherFlagAt) = 0x80;
  EXPECT_EQ(poll(), 1U + GetParam().sweep);
  EXPECT_EQ(m.bus.at(kA0, 0, GetParam().otherFlagAt), 0);
  EXPECT_EQ(poll(), 0U);
}

TEST_P(IntLGate, FlagsOfTheGettersExplainIntLWithoutASweep) {
  ASSERT_EQ(m.initResult, 0);
  stuck = true; // a fibre that stays dark
  for (int n = 0; n < 3; ++n) {
    flag(GetParam().rxLosAt) = 0x01;
    EXPECT_EQ(poll(), 1U) << "poll " << n;
  }
}

TEST_P(IntLGate, AnInterruptThatLastsIsSweptAgainOnlyEveryTenSeconds) {
  ASSERT_EQ(m.initResult, 0);
  stuck = true; // a warning that stays, in flags no getter reads
  EXPECT_EQ(poll(), 1U + GetParam().sweep);
  for (int n = 1; n < 10; ++n)
    EXPECT_EQ(poll(), 1U) << n << " s after the sweep";
  EXPECT_EQ(poll(), 1U + GetParam().sweep) << "ten seconds after the sweep";
  stuck = false;
  EXPECT_EQ(poll(), 0U);
  stuck = true;
  EXPECT_EQ(poll(), 1U + GetParam().sweep) << "a new assertion is swept at once";
}

TEST_P(IntLGate, AFailedReadCachesNothing) {
  ASSERT_EQ(m.initResult, 0);
  flag(GetParam().rxLosAt) = 0x04;
  m.bus.failNext = 1;
  EXPECT_EQ(tcv_get_rx_los(m.handle), 0) << "the read failed";
  EXPECT_EQ(tcv_get_rx_los(m.handle), 0x04) << "IntL stayed asserted: read again";
  EXPECT_EQ(m.transactionsOf([&] { EXPECT_EQ(tcv_get_rx_los(m.handle), 0); }), 0U);
}

TEST_P(IntLGate, AFailedSweepIsTriedAgain) {
  ASSERT_EQ(m.initResult, 0);
  m.bus.at(kA0, 0, GetParam().otherFlagAt) = 0x80;
  m.bus.failAfter(1); // the lane flags are read, the sweep fails
  poll();
  EXPECT_NE(m.bus.at(kA0, 0, GetParam().otherFlagAt), 0);
  poll();
  EXPECT_EQ(m.bus.at(kA0, 0, GetParam().otherFlagAt), 0);
  EXPECT_EQ(poll(), 0U);
}

TEST_P(IntLGate, OpeningAgainDropsWhatWasRead) {
  ASSERT_EQ(m.initResult, 0);
  flag(GetParam().rxLosAt) = 0x02;
  tcv_get_tx_fault(m.handle); // the loss waits in its slot
  ASSERT_EQ(tcv_init(m.handle, 1), 0) << "another module in the cage";
  EXPECT_EQ(m.transactionsOf([&] { EXPECT_EQ(tcv_get_rx_los(m.handle), 0); }), 0U);
}

TEST_P(IntLGate, UnknownIntLReadsTheFlagsAtEachCall) {
  ASSERT_EQ(m.initResult, 0);
  m.module().hooks().intl = [](const char*) { return -1; };
  EXPECT_EQ(poll(), 1U);
  EXPECT_EQ(poll(), 1U);
}

INSTANTIATE_TEST_SUITE_P(Maps, IntLGate, ::testing::ValuesIn(kMaps), [](const auto& info) {
  return std::string(info.param.name) == "CMIS" ? "Cmis" : "Sff8636";
});

TEST(IntLGateOff, HandlesWithoutEconomyNeverAsk) {
  setenv("HALTCV_TCV_BUS_ECONOMY", "off", 1);
  OpenModule m(qsfpDdTunable, 1);
  unsetenv("HALTCV_TCV_BUS_ECONOMY");
  ASSERT_EQ(m.initResult, 0);
  int asked = 0;
  m.module().hooks().intl = [&](const char*) { return ++asked, 0; };
  EXPECT_GT(m.transactionsOf([&] { quietPoll(m.handle, true); }), 0U);
  EXPECT_EQ(asked, 0);
}

TEST(IntLGateOff, SingleLaneModulesHaveNoIntL) {
  OpenModule m(sfp10gLr);
  ASSERT_EQ(m.initResult, 0);
  int asked = 0;
  m.module().hooks().intl = [&](const char*) { return ++asked, 0; };
  tcv_get_tx_fault(m.handle);
  tcv_get_rx_los(m.handle);
  EXPECT_EQ(asked, 0);
}

// The installed source as a host gives it: by path at each getter, or by a
// key found once per handle and installation.
struct CountingSource {
  int byPath = 0, keys = 0, byKey = 0;
  int64_t key = 7; // what the host calls the cage; negative: not known

  tcv_intl_source_t source(bool withKey, bool withIntlAt) {
    tcv_intl_source_t s{};
    s.context = this;
    s.intl = [](void* c, const char*) { return ++static_cast<CountingSource*>(c)->byPath, 0; };
    if (withKey)
      s.key = [](void* c, const char*) {
        auto* self = static_cast<CountingSource*>(c);
        ++self->keys;
        return self->key;
      };
    if (withIntlAt)
      s.intl_at = [](void* c, int64_t key) {
        auto* self = static_cast<CountingSource*>(c);
        EXPECT_EQ(key, self->key);
        return ++self->byKey, 0;
      };
    return s;
  }
};

class IntLSource : public ::testing::Test {
protected:
  ~IntLSource() override { tcv_ext_set_intl_source(nullptr); }
  void install(bool withKey, bool withIntlAt) {
    const tcv_intl_source_t s = host.source(withKey, withIntlAt);
    tcv_ext_set_intl_source(&s);
  }
  size_t poll() {
    return m.transactionsOf([&] { quietPoll(m.handle, true); });
  }

  OpenModule m{qsfp28Sr4, 1};
  CountingSource host;
};

TEST_F(IntLSource, AKeyIsFoundOncePerHandleAndInstallation) {
  ASSERT_EQ(m.initResult, 0);
  install(true, true);
  EXPECT_EQ(poll(), 0U);
  EXPECT_EQ(poll(), 0U);
  EXPECT_EQ(host.keys, 1);
  EXPECT_EQ(host.byKey, 4) << "once per getter";
  EXPECT_EQ(host.byPath, 0);

  install(true, true); // the host's cages may have changed
  EXPECT_EQ(poll(), 0U);
  EXPECT_EQ(host.keys, 2);
}

TEST_F(IntLSource, WithoutBothKeyFunctionsThePathIsAsked) {
  ASSERT_EQ(m.initResult, 0);
  for (const bool withKey : {true, false}) {
    SCOPED_TRACE(withKey ? "key alone" : "intl_at alone");
    host = CountingSource{};
    install(withKey, !withKey);
    EXPECT_EQ(poll(), 0U);
    EXPECT_EQ(host.byPath, 2);
    EXPECT_EQ(host.keys + host.byKey, 0);
  }
}

TEST_F(IntLSource, APathWithoutAKeyReadsTheFlags) {
  ASSERT_EQ(m.initResult, 0);
  host.key = -1;
  install(true, true);
  EXPECT_EQ(poll(), 1U);
  EXPECT_EQ(poll(), 1U);
  EXPECT_EQ(host.keys, 1) << "not asked again for the same installation";
  EXPECT_EQ(host.byKey + host.byPath, 0);
}

} // namespace
} // namespace tcvtest
