// Switching transmitters: single-lane cages through their TX_DISABLE signal,
// four-lane modules through their own registers, and copper SFPs with their
// PHY powered down while the transmitter is off.
#include <ostream>
#include <string>

#include "hal_sim_fixture.h"
#include "profile_facts.h"

namespace integ {
namespace {

constexpr float kDarkDbm = -40.0f; // what a zero power reading is reported as

/* ---- optical modules and empty cages --------------------------------------------- */

struct TxDisableCase {
  const char* label;
  const char* profile; // null: the cage stays empty
  fm_port_type port;
  bool cage_signal; // switched through the cage's TX_DISABLE rather than the module
};

void PrintTo(const TxDisableCase& c, std::ostream* out) {
  *out << c.label;
}

class TxDisable : public HalOnSimulator, public ::testing::WithParamInterface<TxDisableCase> {
protected:
  void SetUp() override {
    HalOnSimulator::SetUp();
    cage_ = insertCage(GetParam().port);
    if (GetParam().profile == nullptr)
      return;
    facts_ = readProfile(GetParam().profile);
    plugAndBringUp(cage_, GetParam().profile);
  }

  int lanes() const {
    const fm_port_type port = GetParam().port;
    return port == FM_PORT_TYPE_FORTY_GIGABIT_ETHERNET ||
                   port == FM_PORT_TYPE_HUNDRED_GIGABIT_ETHERNET
               ? 4
               : 1;
  }

  /// Lets the module's transmitter settle, and the library poll meanwhile.
  void settle() {
    for (int n = 0; n < 20; ++n) {
      chassis().advance(100ms);
      poll();
    }
  }

  Cage cage_;
  ProfileFacts facts_;
};

TEST_P(TxDisable, SwitchesTheTransmitterOffAndOnAgain) {
  const TxDisableCase& c = GetParam();
  hal_->setTxDis(cage_.limid, true);
  settle();
  EXPECT_EQ(chassis().txDisableAsserted(cage_.id), c.cage_signal);
  if (c.profile != nullptr) {
    const Transceiver_diagnostics_t dark = hal_->getTcvDigitalDiagnostics(cage_.limid);
    for (int lane = 0; lane < lanes(); ++lane) {
      EXPECT_EQ(dark.txPower[lane], kDarkDbm) << "lane " << lane + 1;
      EXPECT_EQ(dark.biasCurrent[lane], 0.0f) << "lane " << lane + 1;
    }
  }

  hal_->setTxDis(cage_.limid, false);
  settle();
  EXPECT_FALSE(chassis().txDisableAsserted(cage_.id));
  if (c.profile != nullptr) {
    const Transceiver_diagnostics_t lit = hal_->getTcvDigitalDiagnostics(cage_.limid);
    for (int lane = 0; lane < lanes(); ++lane)
      EXPECT_NEAR(lit.txPower[lane], facts_.lanes[static_cast<std::size_t>(lane)].tx_power_dbm,
                  0.01)
          << "lane " << lane + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ports, TxDisable,
    ::testing::Values(
        TxDisableCase{"sfp_plus", "10gbase-lr-sfp-plus", FM_PORT_TYPE_TEN_GIGABIT_ETHERNET, true},
        TxDisableCase{"gpon_sfp", "gpon-olt-class-c-plus-sfp", FM_PORT_TYPE_GPON, true},
        TxDisableCase{"qsfp_plus", "40gbase-lr4-qsfp-plus", FM_PORT_TYPE_FORTY_GIGABIT_ETHERNET,
                      false},
        TxDisableCase{"qsfp28", "100gbase-lr4-qsfp28", FM_PORT_TYPE_HUNDRED_GIGABIT_ETHERNET,
                      false},
        TxDisableCase{"qsfp_dd", "100g-dwdm-tunable-qsfp-dd", FM_PORT_TYPE_HUNDRED_GIGABIT_ETHERNET,
                      false},
        // With no module open there is only the cage to switch.
        TxDisableCase{"empty_sfp_cage", nullptr, FM_PORT_TYPE_TEN_GIGABIT_ETHERNET, true},
        TxDisableCase{"empty_qsfp_cage", nullptr, FM_PORT_TYPE_HUNDRED_GIGABIT_ETHERNET, true}),
    [](const auto& info) { return std::string(info.param.label); });

/* ---- copper SFPs ------------------------------------------------------------------- */

constexpr uint16_t kPhyPowerDown = 1u << 11; // control register (0)
constexpr uint8_t kSgmiiWithoutClock = 0x4;  // hardware mode the library configures
constexpr uint8_t kEnergyDetectWithPulses = 0x3;

class CopperSfp : public HalOnSimulator, public ::testing::WithParamInterface<bool> {
protected:
  void SetUp() override {
    HalOnSimulator::SetUp();
    CardOptions options;
    options.copper_sfp_sleep = GetParam();
    cage_ = insertCage(FM_PORT_TYPE_GIGABIT_ETHERNET, options);
    chassis().plug(cage_.id, "1000base-t-copper-sfp");
    ASSERT_TRUE(pollUntilIdle(cage_));
    ASSERT_EQ(hal_->getTcvStatus(cage_.limid).copper, 1);
    // The PHY's soft reset takes virtual time; let the bus move the clock
    // while the library polls the reset bit.
    chassis().setBusClocking(sim::BusSpeed::Standard100kHz);
  }

  template <typename F> decltype(auto) onPhy(F&& f) {
    return onModule(cage_, [&](sim::Module& module) { return f(*module.phy()); });
  }

  Cage cage_;
};

TEST_P(CopperSfp, TxDisableHoldsThePhyPoweredDown) {
  const bool sleep_mode = GetParam();
  const unsigned resets_before = onPhy([](sim::CopperPhy& phy) { return phy.softResets(); });
  const uint8_t energy_detect_before =
      onPhy([](sim::CopperPhy& phy) { return phy.energyDetectMode(); });

  hal_->setTxDis(cage_.limid, true);
  EXPECT_TRUE(chassis().txDisableAsserted(cage_.id));
  EXPECT_NE(onPhy([](sim::CopperPhy& phy) { return phy.peek(0); }) & kPhyPowerDown, 0);
  EXPECT_TRUE(onPhy([](sim::CopperPhy& phy) { return phy.poweredDown(); }));

  hal_->setTxDis(cage_.limid, false);
  EXPECT_FALSE(chassis().txDisableAsserted(cage_.id));
  EXPECT_EQ(onPhy([](sim::CopperPhy& phy) { return phy.peek(0); }) & kPhyPowerDown, 0);
  EXPECT_FALSE(onPhy([](sim::CopperPhy& phy) { return phy.poweredDown(); }));
  // Powered up, the PHY is set up afresh, and put to sleep where the card asks for it.
  EXPECT_GT(onPhy([](sim::CopperPhy& phy) { return phy.softResets(); }), resets_before);
  EXPECT_FALSE(onPhy([](sim::CopperPhy& phy) { return phy.resetInProgress(); }));
  EXPECT_EQ(onPhy([](sim::CopperPhy& phy) { return phy.hardwareMode(); }), kSgmiiWithoutClock);
  EXPECT_EQ(onPhy([](sim::CopperPhy& phy) { return phy.energyDetectMode(); }),
            sleep_mode ? kEnergyDetectWithPulses : energy_detect_before);
}

// The 300 ms the PHY is given to settle, and the waits for its reset, pass on
// the simulator's clock: the simulated PHY sees them, the test does not sleep.
TEST_P(CopperSfp, EnablingTheTransmitterWaitsOnTheSimulatorsClock) {
  hal_->setTxDis(cage_.limid, true);
  const sim::Duration before = chassis().now();
  hal_->setTxDis(cage_.limid, false);
  EXPECT_GE(chassis().now() - before, 300ms);
  EXPECT_FALSE(onPhy([](sim::CopperPhy& phy) { return phy.resetInProgress(); }));
}

INSTANTIATE_TEST_SUITE_P(SleepMode, CopperSfp, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "sleep" : "awake"; });

} // namespace
} // namespace integ
