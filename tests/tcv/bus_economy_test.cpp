// Bus economy: what each HAL operation costs in transactions, and the rules
// that keep the savings honest (fresh values, no lost latched flags, page
// select tracking, 128-byte halves).
#include <gtest/gtest.h>

#include <cstdlib>

#include "hal_calls.h"
#include "support.h"

namespace tcvtest {
namespace {

struct Costs {
  const char* name;
  void (*build)(FakeBus&);
  bool fourLane;
  size_t init;
  size_t quietPoll;
  size_t diagnostics;
  size_t info;
};

// Targets: quiet poll 0 (SFF-8472), <= 1 (SFF-8636), <= 2 (CMIS); a
// diagnostics pass <= 2; the info pass <= 3; page selects count.
const Costs kCosts[] = {
    {"sfp_10g_lr", sfp10gLr, false, 3, 0, 1, 0},
    {"sfp_1000base_t", sfp1000BaseT, false, 2, 0, 0, 0},
    {"qsfp28_sr4", qsfp28Sr4, true, 5, 1, 1, 0},
    {"qsfp28_direct_attach", qsfp28DirectAttach, true, 2, 1, 1, 0},
    // Probe, lower 26..85, byte 26 write, four page selects and reads, and
    // the select that parks on page 11h.
    {"qsfp_dd_tunable", qsfpDdTunable, true, 12, 1, 2, 0},
};

void PrintTo(const Costs& c, std::ostream* os) {
  *os << c.name;
}

class Economy : public ::testing::TestWithParam<Costs> {};

TEST_P(Economy, EachHalOperationCostsWhatItShould) {
  const Costs& c = GetParam();
  OpenModule m(c.build, c.fourLane);
  ASSERT_EQ(m.initResult, 0);
  EXPECT_EQ(m.bus.count(), c.init);
  for (int cycle = 0; cycle < 3; ++cycle) {
    SCOPED_TRACE(cycle);
    m.now += milliseconds(1000);
    EXPECT_EQ(m.transactionsOf([&] { quietPoll(m.handle, c.fourLane); }), c.quietPoll);
    EXPECT_EQ(m.transactionsOf([&] { diagnosticsPass(m.handle, c.fourLane); }), c.diagnostics);
    EXPECT_EQ(m.transactionsOf([&] { infoPass(m.handle, c.fourLane); }), c.info);
  }
}

TEST_P(Economy, EveryValueIsHandedOutOnce) {
  const Costs& c = GetParam();
  OpenModule m(c.build, c.fourLane);
  ASSERT_EQ(m.initResult, 0);
  // Two passes at the same instant: the second may not reuse the first's reads.
  const size_t first = m.transactionsOf([&] { diagnosticsPass(m.handle, c.fourLane); });
  const size_t second = m.transactionsOf([&] { diagnosticsPass(m.handle, c.fourLane); });
  EXPECT_EQ(first, second);
  // A sibling asked twice: the second answer is read afresh.
  uint16_t raw = 0;
  tcv_get_temperature(m.handle, &raw);
  EXPECT_EQ(m.transactionsOf([&] { tcv_get_voltage(m.handle, &raw); }), 0U);
  EXPECT_EQ(m.transactionsOf([&] { tcv_get_voltage(m.handle, &raw); }),
            c.diagnostics > 0 ? 1U : 0U);
}

TEST_P(Economy, NoAccessCrossesAHalfAndPageSelectsOnlyChangeThePage) {
  const Costs& c = GetParam();
  OpenModule m(c.build, c.fourLane);
  ASSERT_EQ(m.initResult, 0);
  m.bus.clearLog();
  for (int cycle = 0; cycle < 2; ++cycle) {
    quietPoll(m.handle, c.fourLane);
    diagnosticsPass(m.handle, c.fourLane);
    infoPass(m.handle, c.fourLane);
    tcv_set_tx_disable(m.handle, 1);
    tcv_set_dwdm_channel(m.handle, 100, 3);
    tcv_set_dwdm_tx_power(m.handle, 0.0F);
    uint8_t state = 0;
    tcv_get_module_state(m.handle, &state);
    tcv_get_datapath_state(m.handle, 1, &state);
    m.now += milliseconds(1000);
  }
  for (const Transaction& t : m.bus.log) {
    EXPECT_FALSE(t.crossesHalf()) << "reg " << int(t.reg) << " len " << t.length;
    if (t.isPageSelect()) {
      EXPECT_NE(t.data[0], t.selectedPage) << "page select rewrote page " << t.selectedPage;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Modules, Economy, ::testing::ValuesIn(kCosts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EconomyWindow, SiblingValuesExpireAfterAFewMilliseconds) {
  OpenModule m(sfp10gLr);
  ASSERT_EQ(m.initResult, 0);
  uint16_t raw = 0;
  ASSERT_EQ(tcv_get_temperature(m.handle, &raw), 0);
  Image(m.bus, kA2, 0).word(98, 31000); // Vcc moves after the block was read
  m.now += milliseconds(4);
  EXPECT_EQ(m.transactionsOf([&] { tcv_get_voltage(m.handle, &raw); }), 0U);
  EXPECT_EQ(raw, 33000) << "within the window: the value read with the temperature";

  ASSERT_EQ(tcv_get_temperature(m.handle, &raw), 0);
  m.now += milliseconds(6);
  EXPECT_EQ(m.transactionsOf([&] { tcv_get_voltage(m.handle, &raw); }), 1U);
  EXPECT_EQ(raw, 31000) << "after the window: read afresh";
}

TEST(EconomyWindow, ChangingPageCostsOneSelect) {
  OpenModule m(qsfpDdTunable, 1);
  ASSERT_EQ(m.initResult, 0);
  ASSERT_EQ(tcv_set_tx_disable(m.handle, 0), 0); // page 10h
  m.now += milliseconds(1000);
  EXPECT_EQ(m.transactionsOf([&] { quietPoll(m.handle, true); }), 2U);
  EXPECT_EQ(m.transactionsOf([&] { diagnosticsPass(m.handle, true); }), 2U);
}

TEST(EconomyWindow, AFailedTransactionForgetsTheSelectedPage) {
  OpenModule m(qsfpDdTunable, 1);
  ASSERT_EQ(m.initResult, 0);
  m.bus.failNext = 1;
  EXPECT_EQ(tcv_get_tx_fault(m.handle), 0);
  m.bus.clearLog();
  tcv_get_tx_fault(m.handle);
  ASSERT_EQ(m.bus.count(), 2U);
  EXPECT_TRUE(m.bus.log[0].isPageSelect());
  EXPECT_EQ(m.bus.log[0].data[0], 0x11);
}

// A latched byte read along with its sibling is the sibling's to hand out,
// however late its getter comes.
TEST(LatchedFlags, AFlagReadAsASideEffectReachesItsGetter) {
  struct Row {
    const char* name;
    void (*build)(FakeBus&);
    int page;
    uint8_t txFaultAt;
    uint8_t rxLosAt;
    uint8_t rxLosLane2;
  };
  const Row rows[] = {
      {"SFF-8636", qsfp28Sr4, 0, 4, 3, 0x02},
      {"CMIS", qsfpDdTunable, 0x11, 135, 147, 0x02},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OpenModule m(row.build, 1);
    ASSERT_EQ(m.initResult, 0);
    m.bus.at(kA0, row.page, row.rxLosAt) = row.rxLosLane2;
    EXPECT_EQ(tcv_get_tx_fault(m.handle), 0); // reads, and clears, both flags
    EXPECT_EQ(m.bus.at(kA0, row.page, row.rxLosAt), 0);

    m.now += milliseconds(60000);                // the HAL did not ask for a minute
    m.bus.at(kA0, row.page, row.rxLosAt) = 0x01; // lane 1 lost light since
    EXPECT_EQ(tcv_get_rx_los(m.handle), 0x03) << "old and new events together";
    EXPECT_EQ(tcv_get_rx_los(m.handle), 0x00) << "and each event only once";

    // Within the window the pending byte is handed over without a read.
    m.now += milliseconds(1000);
    m.bus.at(kA0, row.page, row.txFaultAt) = 0x04;
    m.bus.at(kA0, row.page, row.rxLosAt) = 0x08;
    EXPECT_EQ(tcv_get_tx_fault(m.handle), 0x04);
    EXPECT_EQ(m.transactionsOf([&] { EXPECT_EQ(tcv_get_rx_los(m.handle), 0x08); }), 0U);
  }
}

TEST(LatchedFlags, AFailedReadKeepsThePendingFlag) {
  OpenModule m(qsfp28Sr4, 1);
  ASSERT_EQ(m.initResult, 0);
  m.bus.lower()[3] = 0x04;
  tcv_get_tx_fault(m.handle);
  m.now += milliseconds(1000);
  m.bus.failNext = 1;
  EXPECT_EQ(tcv_get_rx_los(m.handle), 0) << "the read failed";
  EXPECT_EQ(tcv_get_rx_los(m.handle), 0x04) << "the event was kept";
}

// HALTCV_TCV_BUS_ECONOMY=off: the plain behaviour the economy is measured against.
TEST(EconomyOff, EveryGetterGoesToTheModule) {
  setenv("HALTCV_TCV_BUS_ECONOMY", "off", 1);
  OpenModule sfp(sfp10gLr);
  OpenModule cmis(qsfpDdTunable, 1);
  unsetenv("HALTCV_TCV_BUS_ECONOMY");
  ASSERT_EQ(sfp.initResult, 0);
  ASSERT_EQ(cmis.initResult, 0);

  // At least one read per getter, static fields (calibration flag, bias
  // multiplier, ...) included; a page select before every upper-page access.
  EXPECT_GE(sfp.transactionsOf([&] { diagnosticsPass(sfp.handle, false); }), 5U);
  EXPECT_GT(sfp.transactionsOf([&] { infoPass(sfp.handle, false); }), 20U);
  EXPECT_GE(cmis.transactionsOf([&] { quietPoll(cmis.handle, true); }), 1U + 2 * 2);
  EXPECT_GE(cmis.transactionsOf([&] { diagnosticsPass(cmis.handle, true); }), 2U + 2 * 12);
  for (size_t i = 1; i < cmis.bus.log.size(); ++i) {
    const Transaction& t = cmis.bus.log[i];
    if (!t.write && t.reg >= 128) {
      EXPECT_TRUE(cmis.bus.log[i - 1].isPageSelect()) << "read of " << int(t.reg);
    }
  }
}

TEST(EconomyOff, ValuesAreTheSame) {
  setenv("HALTCV_TCV_BUS_ECONOMY", "off", 1);
  OpenModule plain(qsfpDdTunable, 1);
  unsetenv("HALTCV_TCV_BUS_ECONOMY");
  OpenModule economic(qsfpDdTunable, 1);
  for (auto getter : {tcv_get_temperature, tcv_get_voltage, tcv_get_rx3_pwr, tcv_get_tx2_cur,
                      tcv_get_current_bias_high_alarm_threshold}) {
    uint16_t a = 0;
    uint16_t b = 1;
    EXPECT_EQ(getter(plain.handle, &a), 0);
    EXPECT_EQ(getter(economic.handle, &b), 0);
    EXPECT_EQ(a, b);
  }
  EXPECT_EQ(tcv_get_wavelength_float(plain.handle), tcv_get_wavelength_float(economic.handle));
}

} // namespace
} // namespace tcvtest
