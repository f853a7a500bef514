// A module that reset itself, as the access library notices it for the host
// (haltcv/tcv/module_reset.h): from the CMIS module state and its
// state-change flag, SFF-8636 Data_Not_Ready and its initialization-complete
// flag, read by the status poll behind IntL. A quiet module costs nothing
// more; each reset is told once.
#include <gtest/gtest.h>

#include "hal_calls.h"
#include "haltcv/tcv/flags.h"
#include "haltcv/tcv/module_reset.h"
#include "support.h"

namespace tcvtest {
namespace {

// CMIS lower byte 3 (state in bits 3-1) and byte 8 (bit 0: state changed).
constexpr uint8_t kLowPwr = 1, kPwrUp = 2, kReady = 3, kPwrDn = 4, kFault = 5;
constexpr uint8_t kStateChanged = 0x01;

class CmisReset : public ::testing::Test {
protected:
  CmisReset() : m(qsfpDdTunable, 1) {
    m.module().hooks().intl = [this](const char*) { return m.bus.latchedFlagSet() ? 1 : 0; };
    state(kReady);
  }

  void state(uint8_t s) { m.bus.at(kA0, 0, 3) = static_cast<uint8_t>(s << 1 | 1); }
  /// The module changed state to `s` and latched its flag.
  void changeTo(uint8_t s) {
    state(s);
    m.bus.at(kA0, 0, 8) |= kStateChanged;
  }
  size_t poll() {
    m.now += milliseconds(1000);
    return m.transactionsOf([&] { quietPoll(m.handle, true); });
  }
  int taken() { return tcv_ext_take_module_reset(m.bus.path()); }

  OpenModule m;
};

TEST_F(CmisReset, AQuietModuleCostsNothingAndTellsNothing) {
  ASSERT_EQ(m.initResult, 0);
  for (int n = 0; n < 3; ++n)
    EXPECT_EQ(poll(), 0U);
  EXPECT_EQ(taken(), 0);
}

TEST_F(CmisReset, TheStateIsReadOnlyWhenTheChangeFlagIsLatched) {
  ASSERT_EQ(m.initResult, 0);
  m.bus.at(kA0, 0, 8) = 0x80; // CDB complete: a module flag, no change of state
  // Lane flags, a sweep of five (page 12h, lower, page 11h), nothing more.
  EXPECT_EQ(poll(), 6U);
  changeTo(kReady);
  EXPECT_EQ(poll(), 6U) << "the sweep reads the state with the module flags";
  EXPECT_EQ(poll(), 0U);

  // Read by a program's flag view, the module flags alone.
  const auto flagsRead = [&] {
    tcv_monitor_flags_t flags{};
    return m.transactionsOf([&] { EXPECT_EQ(tcv_ext_read_monitor_flags(m.handle, &flags), 0); });
  };
  m.bus.at(kA0, 0, 8) = 0x80;
  const size_t plain = flagsRead();
  changeTo(kReady);
  EXPECT_EQ(flagsRead(), plain + 1) << "and one read of byte 3";
}

struct Sequence {
  const char* label;
  std::vector<uint8_t> states; // each latched as a change and polled
  int resets;                  // told to the host at the end
};

void PrintTo(const Sequence& s, std::ostream* os) {
  *os << s.label;
}

class CmisResetSequence : public CmisReset, public ::testing::WithParamInterface<Sequence> {};

TEST_P(CmisResetSequence, IsToldAsOften) {
  ASSERT_EQ(m.initResult, 0);
  // Ready seen, and the flag of that entry into Ready taken.
  changeTo(kReady);
  poll();
  for (const uint8_t s : GetParam().states) {
    changeTo(s);
    poll();
  }
  EXPECT_EQ(taken(), GetParam().resets);
  EXPECT_EQ(taken(), 0) << "a reset is told once";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CmisResetSequence,
    ::testing::Values(Sequence{"reset_seen_in_low_power", {kLowPwr}, 1},
                      Sequence{"reset_seen_powering_up", {kPwrUp, kReady}, 1},
                      Sequence{"reset_and_back_to_ready_between_two_looks", {kReady}, 1},
                      Sequence{"two_resets_between_two_questions", {kPwrUp, kReady, kReady}, 1},
                      Sequence{"powered_down_by_request", {kPwrDn, kLowPwr}, 0},
                      Sequence{"fault", {kFault}, 0},
                      Sequence{"reset_out_of_a_fault", {kFault, kLowPwr}, 1}),
    [](const auto& info) { return std::string(info.param.label); });

// Before the library has seen the module Ready, a module on its way up is
// only coming up.
TEST_F(CmisReset, AModuleNotYetSeenReadyHasNotReset) {
  ASSERT_EQ(m.initResult, 0);
  changeTo(kPwrUp);
  poll();
  changeTo(kReady);
  poll();
  EXPECT_EQ(taken(), 0);
}

// A reset sets the module's page select back to 00h: the library selects its
// page again rather than read page 00h for page 11h.
TEST_F(CmisReset, AfterAResetThePageIsSelectedAgain) {
  ASSERT_EQ(m.initResult, 0);
  changeTo(kReady);
  poll();
  m.bus.at(kA0, 0, 127) = 0x00;
  state(kLowPwr);
  uint8_t now = 0;
  EXPECT_EQ(tcv_get_module_state(m.handle, &now), 0);
  EXPECT_EQ(now, kLowPwr);
  EXPECT_EQ(taken(), 1);
  m.bus.at(kA0, 0x11, 147) = 0x01; // RX LOS, lane 1
  EXPECT_EQ(tcv_get_rx_los(m.handle), 0x01);
}

TEST(ModuleResetPath, NullAndUnknownPaths) {
  EXPECT_EQ(tcv_ext_take_module_reset(nullptr), -EINVAL);
  EXPECT_EQ(tcv_ext_take_module_reset("/dev/no-such-bus"), 0);
}

class Sff8636Reset : public ::testing::Test {
protected:
  Sff8636Reset() : m(qsfp28Sr4, 1) {
    m.module().hooks().intl = [this](const char*) {
      return m.bus.latchedFlagSet() || (m.bus.at(kA0, 0, 2) & 0x01) != 0 ? 1 : 0;
    };
  }
  size_t poll() {
    m.now += milliseconds(1000);
    return m.transactionsOf([&] { quietPoll(m.handle, true); });
  }

  OpenModule m;
};

TEST_F(Sff8636Reset, DataNotReadyAgainIsToldOnce) {
  ASSERT_EQ(m.initResult, 0);
  EXPECT_EQ(poll(), 0U);
  m.bus.at(kA0, 0, 2) |= 0x01;
  EXPECT_EQ(poll(), 2U) << "the lane flags, then byte 2 with the sweep";
  poll();
  EXPECT_EQ(tcv_ext_take_module_reset(m.bus.path()), 1);
  EXPECT_EQ(tcv_ext_take_module_reset(m.bus.path()), 0);
}

TEST_F(Sff8636Reset, InitializationCompleteAfterThatOfPowerUp) {
  ASSERT_EQ(m.initResult, 0);
  m.bus.at(kA0, 0, 6) = 0x01; // the flag of the module's power-up
  poll();
  EXPECT_EQ(tcv_ext_take_module_reset(m.bus.path()), 0);
  m.bus.at(kA0, 0, 6) = 0x01; // and once more: a reset
  poll();
  EXPECT_EQ(tcv_ext_take_module_reset(m.bus.path()), 1);
}

} // namespace
} // namespace tcvtest
