// The DWDM sequence on a tunable QSFP-DD: the channel is written only while
// the module sits in ModuleLowPwr with the cage's LPMode asserted, then low
// power is released and the port rests once the module is Ready and its data
// path activated. What the module was told is read back from its page 12h.
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "hal_sim_fixture.h"

namespace integ {
namespace {

using sim::DataPathState;
using sim::ModuleState;

constexpr const char* kTunable = "100g-dwdm-tunable-qsfp-dd";
constexpr uint32_t kAnchorMhz = 193'100'000; // channel 0 of every grid

/// Lane 1's tuning controls and laser, as page 12h holds them.
struct Laser {
  int channel = 0;
  int target_centi_dbm = 0;
  uint32_t frequency_mhz = 0;
};

/// One poll as the module and the cage saw it.
struct Step {
  ModuleState state_before{};
  bool lp_mode_before = false;
  int channel_before = 0;
  int channel_after = 0;
  ModuleState state_after{};
  DataPathState data_path_after{};
  bool lp_mode_after = false;
  hal_tcv_fsm_state fsm_after{};
};

int spacingGhz(Dwdm_grid_t grid) {
  return grid == GRID_50GHz ? 50 : 100;
}

uint32_t frequencyOf(const Dwdm_config_t& config) {
  return static_cast<uint32_t>(kAnchorMhz + static_cast<int64_t>(config.channel) *
                                                spacingGhz(config.grid) * 1000);
}

class TunablePort : public HalOnSimulator {
protected:
  void SetUp() override {
    HalOnSimulator::SetUp();
    cage_ = insertCage(FM_PORT_TYPE_HUNDRED_GIGABIT_ETHERNET);
  }

  Laser laser() {
    return onModule(cage_, [](sim::Module& module) {
      const sim::ModuleImage& image = module.image();
      Laser laser;
      laser.channel = static_cast<int16_t>(image.get16(sim::pageByte(0x12, 136)));
      laser.target_centi_dbm = static_cast<int16_t>(image.get16(sim::pageByte(0x12, 200)));
      for (uint8_t i = 0; i < 4; ++i)
        laser.frequency_mhz = laser.frequency_mhz << 8 | image.get(sim::pageByte(0x12, 168 + i));
      return laser;
    });
  }
  ModuleState moduleState() {
    return onModule(cage_, [](sim::Module& module) { return module.moduleState(); });
  }
  DataPathState dataPathState() {
    return onModule(cage_, [](sim::Module& module) { return module.dataPathState(0); });
  }

  /// Polls, recording each poll, until the port rests in IDLE; with
  /// `leave_idle_first`, only once it has left IDLE at least once. The clock
  /// moves `step` between polls.
  std::vector<Step> record(bool leave_idle_first, sim::Duration step = 50ms, int max_polls = 400) {
    std::vector<Step> steps;
    bool left_idle = !leave_idle_first;
    for (int n = 0; n < max_polls; ++n) {
      Step s;
      s.state_before = moduleState();
      s.lp_mode_before = chassis().lpModeAsserted(cage_.id);
      s.channel_before = laser().channel;
      poll();
      s.channel_after = laser().channel;
      s.state_after = moduleState();
      s.data_path_after = dataPathState();
      s.lp_mode_after = chassis().lpModeAsserted(cage_.id);
      s.fsm_after = inspect(cage_).fsm_state;
      steps.push_back(s);
      left_idle = left_idle || s.fsm_after != HAL_TCV_FSM_IDLE;
      if (left_idle && idle(cage_))
        return steps;
      chassis().advance(step);
    }
    ADD_FAILURE() << "the port did not come to rest in " << max_polls << " polls, "
                  << describe(cage_);
    return steps;
  }

  /// The channel changed only in polls that began in ModuleLowPwr with LPMode
  /// asserted; returns how many polls changed it.
  static int expectChannelWrittenInLowPowerOnly(const std::vector<Step>& steps) {
    int writes = 0;
    for (std::size_t n = 0; n < steps.size(); ++n) {
      if (steps[n].channel_after == steps[n].channel_before)
        continue;
      ++writes;
      EXPECT_EQ(steps[n].state_before, ModuleState::LowPwr) << "poll " << n + 1;
      EXPECT_TRUE(steps[n].lp_mode_before) << "poll " << n + 1;
    }
    return writes;
  }

  /// The port rests with the module up: low power released, Ready, data path activated.
  void expectUp() {
    EXPECT_EQ(inspect(cage_).fsm_state, HAL_TCV_FSM_IDLE);
    EXPECT_FALSE(chassis().lpModeAsserted(cage_.id));
    EXPECT_EQ(moduleState(), ModuleState::Ready);
    EXPECT_EQ(dataPathState(), DataPathState::Activated);
  }

  void expectTunedTo(const Dwdm_config_t& config) {
    const Laser now = laser();
    EXPECT_EQ(now.channel, static_cast<int>(config.channel));
    EXPECT_EQ(now.frequency_mhz, frequencyOf(config));
    EXPECT_EQ(now.target_centi_dbm, std::lround(config.tx_power * 100.0f));
  }

  /// Brings the port up on `config`, sent once the module is open.
  void bringUp(const Dwdm_config_t& config) {
    chassis().plug(cage_.id, kTunable);
    poll();
    hal_->setDwdmConfig(cage_.limid, config);
    record(false);
    ASSERT_TRUE(idle(cage_));
    expectTunedTo(config);
  }

  Cage cage_;
};

/* ---- first bring-up ------------------------------------------------------------ */

struct BringUpCase {
  const char* label;
  Dwdm_config_t config;
  bool sent_before_plug; // configured while the cage was empty
};

void PrintTo(const BringUpCase& c, std::ostream* out) {
  *out << c.label;
}

class TunableBringUp : public TunablePort, public ::testing::WithParamInterface<BringUpCase> {};

TEST_P(TunableBringUp, ComesUpOnTheChannelSent) {
  const BringUpCase& c = GetParam();
  if (c.sent_before_plug)
    hal_->setDwdmConfig(cage_.limid, c.config);
  chassis().plug(cage_.id, kTunable);
  if (!c.sent_before_plug) {
    poll();
    // Open, and held in low power until the host says what to tune to.
    ASSERT_TRUE(inspect(cage_).module_open);
    EXPECT_EQ(inspect(cage_).fsm_state, HAL_TCV_FSM_SET_DWDM_CONFIG);
    EXPECT_TRUE(chassis().lpModeAsserted(cage_.id));
    EXPECT_EQ(moduleState(), ModuleState::LowPwr);
    hal_->setDwdmConfig(cage_.limid, c.config);
  }

  const std::vector<Step> steps = record(false);
  ASSERT_TRUE(idle(cage_));
  EXPECT_EQ(expectChannelWrittenInLowPowerOnly(steps), 1);
  // It rests only once the module is up, never before.
  for (std::size_t n = 0; n < steps.size(); ++n) {
    if (steps[n].fsm_after != HAL_TCV_FSM_IDLE)
      continue;
    EXPECT_EQ(steps[n].state_after, ModuleState::Ready) << "poll " << n + 1;
    EXPECT_EQ(steps[n].data_path_after, DataPathState::Activated) << "poll " << n + 1;
  }
  expectUp();
  expectTunedTo(c.config);

  // The laser settles on the target power, and the host reads it back.
  const Transceiver_diagnostics_t diag = hal_->getTcvDigitalDiagnostics(cage_.limid);
  EXPECT_NEAR(diag.txPower[0], c.config.tx_power, 0.01);
}

INSTANTIATE_TEST_SUITE_P(
    Configurations, TunableBringUp,
    ::testing::Values(BringUpCase{"grid100_ch12", {GRID_100GHz, 12.0f, -1.5f}, false},
                      BringUpCase{"grid50_lowest", {GRID_50GHz, -36.0f, -10.0f}, false},
                      BringUpCase{"grid100_highest", {GRID_100GHz, 30.0f, 1.0f}, false},
                      BringUpCase{"grid50_sent_to_empty_cage", {GRID_50GHz, 7.0f, -3.25f}, true}),
    [](const auto& info) { return std::string(info.param.label); });

/* ---- later configurations ---------------------------------------------------------- */

TEST_F(TunablePort, NewChannelGoesThroughLowPowerAgain) {
  bringUp({GRID_100GHz, 12.0f, -1.5f});

  const Dwdm_config_t retune{GRID_50GHz, -20.0f, -3.0f};
  hal_->setDwdmConfig(cage_.limid, retune);
  const std::vector<Step> steps = record(true);

  bool low_power_seen = false;
  for (const Step& s : steps)
    low_power_seen = low_power_seen || (s.lp_mode_after && s.state_after == ModuleState::LowPwr);
  EXPECT_TRUE(low_power_seen) << "the module never went back to ModuleLowPwr";
  EXPECT_EQ(expectChannelWrittenInLowPowerOnly(steps), 1);
  expectUp();
  expectTunedTo(retune);
}

TEST_F(TunablePort, PowerOnlyChangeKeepsTheModuleUp) {
  bringUp({GRID_100GHz, 12.0f, -1.5f});

  const Dwdm_config_t louder{GRID_100GHz, 12.0f, 0.5f};
  hal_->setDwdmConfig(cage_.limid, louder);
  const std::vector<Step> steps = record(true);

  for (std::size_t n = 0; n < steps.size(); ++n) {
    EXPECT_FALSE(steps[n].lp_mode_after) << "poll " << n + 1;
    EXPECT_EQ(steps[n].state_after, ModuleState::Ready) << "poll " << n + 1;
  }
  EXPECT_EQ(expectChannelWrittenInLowPowerOnly(steps), 0);
  expectUp();
  expectTunedTo(louder);
}

TEST_F(TunablePort, ForcedPollReopensAndComesBackOnTheSameChannel) {
  const Dwdm_config_t config{GRID_100GHz, 12.0f, -1.5f};
  bringUp(config);

  // A forced poll opens the module afresh, and a fresh module is given the
  // channel again: through low power, like any other.
  poll(true);
  const std::vector<Step> steps = record(true);
  expectChannelWrittenInLowPowerOnly(steps);
  expectUp();
  expectTunedTo(config);
}

/* ---- a module that resets itself ----------------------------------------------------- */

// A reset forgets the channel while the cage stays occupied: the access
// library notices it, the host reports the cage as changed, and the state
// machine tunes the module again through low power. Polled once a second,
// as the tool polls.
TEST_F(TunablePort, AModuleThatResetItselfIsTunedAgainThroughLowPower) {
  const Dwdm_config_t config{GRID_100GHz, 5.0f, -2.0f};
  bringUp(config);
  for (int n = 0; n < 3; ++n) {
    chassis().advance(1s);
    poll();
  }

  onModule(cage_, [](sim::Module& module) { module.reset(); });
  ASSERT_EQ(laser().channel, 0) << "the module's own default";
  const std::vector<Step> steps = record(true, 1s, 120);

  bool low_power_seen = false;
  for (const Step& s : steps)
    low_power_seen = low_power_seen || (s.lp_mode_after && s.state_after == ModuleState::LowPwr);
  EXPECT_TRUE(low_power_seen) << "the module was not taken through ModuleLowPwr";
  EXPECT_EQ(expectChannelWrittenInLowPowerOnly(steps), 1);
  expectUp();
  expectTunedTo(config);

  // Told once: the port rests from then on.
  for (int n = 0; n < 30; ++n) {
    chassis().advance(1s);
    poll();
    ASSERT_TRUE(idle(cage_)) << "poll " << n + 1 << ", " << describe(cage_);
  }
}

/* ---- replaced modules ------------------------------------------------------------- */

struct ReplacementCase {
  const char* label;
  std::vector<Dwdm_config_t> sent_later; // after the first bring-up, before the swap
  Dwdm_config_t expected;
};

void PrintTo(const ReplacementCase& c, std::ostream* out) {
  *out << c.label;
}

class TunableReplacement : public TunablePort,
                           public ::testing::WithParamInterface<ReplacementCase> {};

// The replacement powers up before the machine sees it (the cage left low
// power when the first module came up), so its channel is due on a later
// poll, through low power. Whatever the host sent since, a module just
// opened is given grid and channel: it never goes on transmitting on the
// channel it came with while the host is told the configuration is applied.
TEST_P(TunableReplacement, NewModuleEndsOnTheHostsChannel) {
  bringUp({GRID_100GHz, 12.0f, -1.5f});
  for (const Dwdm_config_t& config : GetParam().sent_later) {
    hal_->setDwdmConfig(cage_.limid, config);
    record(true);
  }

  // A fresh module starts on its own default channel.
  chassis().plug(cage_.id, kTunable);
  ASSERT_EQ(laser().channel, 0);
  const std::vector<Step> steps = record(true);

  EXPECT_EQ(expectChannelWrittenInLowPowerOnly(steps), 1);
  expectUp();
  expectTunedTo(GetParam().expected); // page 12h holds the host's channel
  EXPECT_TRUE(inspect(cage_).dwdm_config_applied);
}

INSTANTIATE_TEST_SUITE_P(
    HostHistory, TunableReplacement,
    ::testing::Values(
        ReplacementCase{"nothing_more", {}, {GRID_100GHz, 12.0f, -1.5f}},
        ReplacementCase{"new_channel", {{GRID_100GHz, 14.0f, -1.5f}}, {GRID_100GHz, 14.0f, -1.5f}},
        ReplacementCase{
            "same_config_again", {{GRID_100GHz, 12.0f, -1.5f}}, {GRID_100GHz, 12.0f, -1.5f}},
        ReplacementCase{
            "power_only_change", {{GRID_100GHz, 12.0f, -2.5f}}, {GRID_100GHz, 12.0f, -2.5f}}),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace
} // namespace integ
