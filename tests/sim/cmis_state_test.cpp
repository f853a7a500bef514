// CMIS module and data-path states on the virtual clock, as a host reads them
// (lower byte 3, page 11h byte 128), following LPMode, byte 26 and page 10h.
//
// The tunable QSDD profile advertises: ModulePwrUp 1 s, ModulePwrDn 100 ms,
// DPInit 5 s, DPDeinit 100 ms, DPTxTurnOn 500 ms, DPTxTurnOff 50 ms.
#include <functional>

#include <gtest/gtest.h>

#include "sim_support.h"

namespace simtest {
namespace {

using M = ModuleState;
using D = DataPathState;

constexpr char kProfile[] = "100g-dwdm-tunable-qsfp-dd";

// Only lane 1's data path is compared, taken from the low nibble of page 11h byte 128.
struct Observed {
  M module;
  D lane1;
  bool operator==(const Observed& o) const { return module == o.module && lane1 == o.lane1; }
};

std::ostream& operator<<(std::ostream& out, const Observed& o) {
  return out << toString(o.module) << "/" << toString(o.lane1);
}

// Leaves page 11h selected, so a following step that needs another page must select it.
Observed observe(Module& m) {
  const auto module = static_cast<M>((readByte(m, 3) >> 1) & 0x7);
  selectPage(m, 0x11);
  const auto lane1 = static_cast<D>(readByte(m, 128) & 0xF);
  return {module, lane1};
}

void writePage10h(Module& m, uint8_t reg, uint8_t value) {
  selectPage(m, 0x10);
  writeByte(m, reg, value);
}

using Action = std::function<void(Module&)>;
const Action kNothing = [](Module&) {};
const Action kReleaseLpMode = [](Module& m) { m.setLpModePin(false); };
const Action kAssertLpMode = [](Module& m) { m.setLpModePin(true); };

// A step runs its action, advances the clock by then_advance, then compares the observed states. A
// zero advance checks only the immediate effect of the action.
struct Step {
  Action action;
  milliseconds then_advance;
  Observed expected;
};

struct Sequence {
  const char* name;
  bool lp_mode_at_insertion;
  std::vector<Step> steps;
};

// Lets gtest print a parameter by its name.
void PrintTo(const Sequence& sequence, std::ostream* out) {
  *out << sequence.name;
}

// From insertion with LPMode released to a fully activated data path.
std::vector<Step> bringUp() {
  // Timings follow the profile: 1000 ms of ModulePwrUp reaches Ready with the data path in Init,
  // 5000 ms of DPInit reaches TxTurnOn, and 500 ms of DPTxTurnOn reaches Activated, 6500 ms in
  // all.
  return {{kNothing, milliseconds(1000), {M::Ready, D::Init}},
          {kNothing, milliseconds(5000), {M::Ready, D::TxTurnOn}},
          {kNothing, milliseconds(500), {M::Ready, D::Activated}}};
}

std::vector<Step> concat(std::vector<Step> first, const std::vector<Step>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// Byte 26 values as these sequences use them: 00h releases low power by software, 50h requests it
// by software, and 48h sets the reset bit. Writing 00h with LPMode then asserted shows the pin is
// ignored. The 999 ms plus 1 ms pairs pin each timed transition to its exact millisecond. In
// PwrDnCompletes, a release 50 ms into the 100 ms PwrDn takes effect only when PwrDn ends, at 100
// ms.
const Sequence kSequences[] = {
    {"HardwareReleaseWalksEveryTimedState",
     true,
     {{kNothing, milliseconds(0), {M::LowPwr, D::Deactivated}},
      {kReleaseLpMode, milliseconds(0), {M::PwrUp, D::Deactivated}},
      {kNothing, milliseconds(999), {M::PwrUp, D::Deactivated}},
      {kNothing, milliseconds(1), {M::Ready, D::Init}},
      {kNothing, milliseconds(4999), {M::Ready, D::Init}},
      {kNothing, milliseconds(1), {M::Ready, D::TxTurnOn}},
      {kNothing, milliseconds(499), {M::Ready, D::TxTurnOn}},
      {kNothing, milliseconds(1), {M::Ready, D::Activated}}}},
    {"SoftwareReleaseWithLpModeHeld",
     true,
     {{[](Module& m) { writeByte(m, 26, 0x00); }, milliseconds(0), {M::PwrUp, D::Deactivated}},
      {kNothing, milliseconds(1000), {M::Ready, D::Init}}}},
    {"SoftwareLowPowerRequestTakesDataPathsDownFirst", false,
     concat(bringUp(),
            {{[](Module& m) { writeByte(m, 26, 0x50); }, milliseconds(0), {M::Ready, D::TxTurnOff}},
             {kNothing, milliseconds(50), {M::Ready, D::Deinit}},
             {kNothing, milliseconds(100), {M::PwrDn, D::Deactivated}},
             {kNothing, milliseconds(100), {M::LowPwr, D::Deactivated}}})},
    {"LpModeIgnoredWithoutLowPwrAllowRequestHW", false,
     concat(bringUp(), {{[](Module& m) {
                           writeByte(m, 26, 0x00);
                           m.setLpModePin(true);
                         },
                         milliseconds(1000),
                         {M::Ready, D::Activated}}})},
    {"DPDeinitHoldsTheDataPathDeactivated",
     true,
     {{[](Module& m) { writePage10h(m, 128, 0xFF); }, milliseconds(0), {M::LowPwr, D::Deactivated}},
      {kReleaseLpMode, milliseconds(10000), {M::Ready, D::Deactivated}},
      {[](Module& m) { writePage10h(m, 128, 0x00); }, milliseconds(0), {M::Ready, D::Init}}}},
    {"OutputDisableTxHoldsTheDataPathInitialized",
     false,
     {{[](Module& m) { writePage10h(m, 130, 0x01); },
       milliseconds(6000),
       {M::Ready, D::Initialized}},
      {[](Module& m) { writePage10h(m, 130, 0x00); }, milliseconds(0), {M::Ready, D::TxTurnOn}},
      {kNothing, milliseconds(500), {M::Ready, D::Activated}},
      {[](Module& m) { writePage10h(m, 130, 0x01); }, milliseconds(0), {M::Ready, D::TxTurnOff}},
      {kNothing, milliseconds(50), {M::Ready, D::Initialized}}}},
    {"LowPowerRequestedAgainDuringPwrUp",
     true,
     {{kReleaseLpMode, milliseconds(500), {M::PwrUp, D::Deactivated}},
      {kAssertLpMode, milliseconds(0), {M::PwrDn, D::Deactivated}},
      {kNothing, milliseconds(100), {M::LowPwr, D::Deactivated}}}},
    {"PwrDnCompletesBeforeReactingToARelease",
     true,
     {{kReleaseLpMode, milliseconds(500), {M::PwrUp, D::Deactivated}},
      {kAssertLpMode, milliseconds(50), {M::PwrDn, D::Deactivated}},
      {kReleaseLpMode, milliseconds(49), {M::PwrDn, D::Deactivated}},
      {kNothing, milliseconds(1), {M::PwrUp, D::Deactivated}}}},
    {"SoftwareResetReturnsToLowPwr",
     true,
     {{kReleaseLpMode, milliseconds(7000), {M::Ready, D::Activated}},
      {kAssertLpMode, milliseconds(0), {M::Ready, D::TxTurnOff}},
      {[](Module& m) { writeByte(m, 26, 0x48); }, milliseconds(0), {M::LowPwr, D::Deactivated}}}},
};

class CmisStateSequence : public ::testing::TestWithParam<Sequence> {};

// Checks both the bytes a host reads and moduleState(), comparing the latter through toString.
TEST_P(CmisStateSequence, StatesFollowSignalsControlsAndTime) {
  const Sequence& sequence = GetParam();
  auto module = makeModule(kProfile);
  module->setLpModePin(sequence.lp_mode_at_insertion);
  Duration elapsed{};
  for (std::size_t i = 0; i < sequence.steps.size(); ++i) {
    const Step& step = sequence.steps[i];
    step.action(*module);
    module->advance(step.then_advance);
    elapsed += step.then_advance;
    EXPECT_EQ(observe(*module), step.expected)
        << "step " << i << " at " << elapsed.count() / 1000000 << " ms";
    EXPECT_EQ(toString(module->moduleState()), toString(step.expected.module)) << "step " << i;
  }
}

// Every transition is announced, so a listener that starts from the states at
// insertion always knows the states the module is in.
TEST_P(CmisStateSequence, EveryTransitionIsAnnounced) {
  const Sequence& sequence = GetParam();
  auto module = makeModule(kProfile);
  // Records the states before the insertion LPMode is applied, so any transition that setting
  // causes must be announced too.
  std::vector<M> module_states{module->moduleState()};
  std::vector<D> lane_states;
  for (std::size_t lane = 0; lane < module->laneCount(); ++lane)
    lane_states.push_back(module->dataPathState(lane));
  Duration now{};
  // Each change must carry the current virtual time, start from the last recorded state of its
  // machine and differ from it. The records are then updated, so the end-of-step checks can
  // compare them with the module.
  module->setStateListener([&](const StateChange& change) {
    EXPECT_EQ(change.at, now) << describe(change);
    if (change.machine == StateChange::Machine::Module) {
      EXPECT_EQ(change.from, static_cast<uint8_t>(module_states.back())) << describe(change);
      EXPECT_NE(change.from, change.to);
      module_states.push_back(static_cast<M>(change.to));
    } else {
      // On failure, ASSERT_LT returns from the listener only and skips the update for that change.
      ASSERT_LT(change.lane, lane_states.size());
      EXPECT_EQ(change.from, static_cast<uint8_t>(lane_states[change.lane])) << describe(change);
      EXPECT_NE(change.from, change.to);
      lane_states[change.lane] = static_cast<D>(change.to);
    }
  });

  module->setLpModePin(sequence.lp_mode_at_insertion);
  for (std::size_t i = 0; i < sequence.steps.size(); ++i) {
    const Step& step = sequence.steps[i];
    step.action(*module);
    // Timed transitions fall due within the advance; each is stamped with the
    // moment it happens, so step through in milliseconds.
    for (auto ms = step.then_advance.count(); ms > 0; --ms) {
      now += milliseconds(1);
      module->advance(milliseconds(1));
    }
    EXPECT_EQ(module_states.back(), module->moduleState()) << "step " << i;
    for (std::size_t lane = 0; lane < lane_states.size(); ++lane)
      EXPECT_EQ(lane_states[lane], module->dataPathState(lane)) << "step " << i << " lane " << lane;
  }
}

// Names each instance after its sequence.
INSTANTIATE_TEST_SUITE_P(Tunable, CmisStateSequence, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

// Sets byte 26 bit 4 and all four bits of page 10h byte 128, then writes the reset bit 08h. Byte
// 26 reads back 40h, with both the written bit and the reset bit cleared, and byte 128 returns to
// zero.
TEST(CmisControls, SoftwareResetBitClearsItselfAndRestoresControls) {
  auto module = makeModule(kProfile);
  writeByte(*module, 26, 0x10);
  writePage10h(*module, 128, 0x0F);
  selectPage(*module, 0x00);
  writeByte(*module, 26, 0x08);
  EXPECT_EQ(readByte(*module, 26), 0x40);
  selectPage(*module, 0x10);
  EXPECT_EQ(readByte(*module, 128), 0x00);
}

// Page 11h packs two lanes per byte, low nibble first. So 44h reads as lanes 1-2 Activated (4),
// and 11h as lanes 5-8 Deactivated (1).
TEST(CmisControls, EveryLaneOfTheDataPathMovesTogether) {
  auto module = makeModule(kProfile);
  module->setLpModePin(false);
  module->advance(milliseconds(6500));
  for (std::size_t lane = 0; lane < module->laneCount(); ++lane)
    EXPECT_EQ(module->dataPathState(lane), D::Activated) << "lane " << lane;
  selectPage(*module, 0x11);
  EXPECT_EQ(readBytes(*module, kModuleAddress, 128, 4),
            (std::vector<uint8_t>{0x44, 0x44, 0x11, 0x11}))
      << "lanes 5-8 carry no data path";
  EXPECT_EQ(readByte(*module, 134), 0x0F) << "DPStateChanged latched for the four lanes";
}

// Byte 145 stages lane 1's AppSel in its high nibble, and each bit of byte 143 applies one lane.
// Config status on page 11h also holds two lanes per byte, low nibble first, so 13h is lane 1 = 3
// and lane 2 = 1. After 1000 ms the data path is in Init, and applying lane 3 gives 2.
TEST(CmisControls, ApplyDataPathInitReportsConfigStatus) {
  auto module = makeModule(kProfile);
  selectPage(*module, 0x10);
  writeByte(*module, 145, 0x20); // lane 1: AppSel 2, which the module lacks
  writeByte(*module, 143, 0x03); // apply lanes 1 and 2
  EXPECT_EQ(readByte(*module, 143), 0x00) << "a trigger reads back zero";
  selectPage(*module, 0x11);
  EXPECT_EQ(readByte(*module, 202), 0x13) << "lane 1 invalid AppSel, lane 2 accepted";

  module->setLpModePin(false);
  module->advance(milliseconds(1000));
  selectPage(*module, 0x10);
  writeByte(*module, 143, 0x04); // lane 3 while its data path initialises
  selectPage(*module, 0x11);
  EXPECT_EQ(readByte(*module, 203), 0x12) << "lane 3 rejected, lane 4 untouched";
}

// Page 11h bytes 154 and 170 are lane 1's 16-bit TX power and bias. With multiplier 2, a bias of
// 100 mA in 4 uA units gives 100000 / 4 = 25000.
TEST(CmisControls, TransmitMonitorsReadZeroUntilTheDataPathIsActivated) {
  auto module = makeModule(kProfile);
  selectPage(*module, 0x11);
  EXPECT_EQ(read16(*module, 154), 0);
  module->setLpModePin(false);
  module->advance(milliseconds(6500));
  EXPECT_NEAR(read16(*module, 154), 6310, 1) << "-2 dBm in 0.1 uW";
  EXPECT_NEAR(read16(*module, 170), 30000, 1) << "120 mA in 4 uA (multiplier 2)";
  module->setTxBias(0, 100.0);
  EXPECT_EQ(read16(*module, 170), 25000) << "the advertised multiplier applies to new values";
}

} // namespace
} // namespace simtest
