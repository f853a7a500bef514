// The DWDM configuration holder and the state-machine object as built.
#include <gmock/gmock.h>

#include <cmath>
#include <limits>

#include "hal_fixture.h"

using ::testing::ElementsAre;

namespace {

// A NaN channel never equals itself, so comparing records always sees a change.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A record to hand the holder, and whether it must then report that low power is needed.
struct ConfigStep {
  Dwdm_config_t config;
  bool need_low_power_after;
};

struct ConfigSequence {
  const char* label;
  std::vector<ConfigStep> steps;
};

class DwdmConfigHolder : public ::testing::TestWithParam<ConfigSequence> {};

// Each step is a fresh record, so exists is true and applied is false after every new_config.
TEST_P(DwdmConfigHolder, NeedsLowPowerExactlyWhenGridOrChannelChanged) {
  FsmDwdmConfig holder;
  // A new holder has no record, needs no low power and has nothing applied.
  EXPECT_FALSE(holder.get_exists());
  EXPECT_FALSE(holder.get_need_low_power());
  EXPECT_FALSE(holder.is_applied());
  for (size_t i = 0; i < GetParam().steps.size(); ++i) {
    const ConfigStep& step = GetParam().steps[i];
    holder.ack_applied(); // whatever came before, a new record is not applied
    holder.new_config(step.config);
    EXPECT_TRUE(holder.get_exists()) << "step " << i;
    EXPECT_FALSE(holder.is_applied()) << "step " << i;
    EXPECT_EQ(holder.get_need_low_power(), step.need_low_power_after) << "step " << i;
  }
}

// Only a grid or channel change, or the first record, needs low power. A transmit-power change
// alone does not. NaN channels keep counting as changes until a real channel repeats.
INSTANTIATE_TEST_SUITE_P(
    Sequences, DwdmConfigHolder,
    ::testing::Values(
        ConfigSequence{"first_always_needs_it", {{{GRID_100GHz, 0.0f, 0.0f}, true}}},
        ConfigSequence{"same_record_twice",
                       {{{GRID_50GHz, 12.0f, 1.5f}, true}, {{GRID_50GHz, 12.0f, 1.5f}, false}}},
        ConfigSequence{"power_only_change",
                       {{{GRID_50GHz, 12.0f, 1.5f}, true}, {{GRID_50GHz, 12.0f, -3.0f}, false}}},
        ConfigSequence{"channel_change",
                       {{{GRID_50GHz, 12.0f, 1.5f}, true}, {{GRID_50GHz, 13.0f, 1.5f}, true}}},
        ConfigSequence{"grid_change",
                       {{{GRID_50GHz, 12.0f, 1.5f}, true}, {{GRID_100GHz, 12.0f, 1.5f}, true}}},
        ConfigSequence{"nan_channel_never_equal",
                       {{{GRID_50GHz, kNaN, 1.5f}, true},
                        {{GRID_50GHz, kNaN, 1.5f}, true},
                        {{GRID_50GHz, 3.0f, 1.5f}, true},
                        {{GRID_50GHz, 3.0f, 1.5f}, false}}}),
    [](const auto& info) { return std::string(info.param.label); });

// Grid enum to GHz: 50 and 100 for the two known grids, and -1 for any other value, including 7
// and -1.
TEST(DwdmConfigHolderGrid, GridSpacingInGigahertz) {
  FsmDwdmConfig holder;
  const std::pair<int32_t, int> cases[] = {{GRID_50GHz, 50}, {GRID_100GHz, 100}, {7, -1}, {-1, -1}};
  for (const auto& [grid, ghz] : cases) {
    holder.new_config({static_cast<Dwdm_grid_t>(grid), 1.0f, 0.0f});
    EXPECT_EQ(holder.get_int_grid(), ghz) << grid;
    EXPECT_EQ(static_cast<int32_t>(holder.dwdm_config_.grid), grid); // stored unchanged
  }
}

// The acknowledgement marks the record applied but keeps need_low_power true. Only the next
// new_config recomputes it.
TEST(DwdmConfigHolderFlags, AckKeepsNeedLowPowerUntilTheNextRecord) {
  FsmDwdmConfig holder;
  holder.new_config({GRID_50GHz, 1.0f, 0.0f});
  holder.ack_applied();
  EXPECT_TRUE(holder.is_applied());
  EXPECT_TRUE(holder.get_need_low_power());
}

using TcvInitFsmObjectTest = HalTest;

// Constructing the machine asserts the cage's low-power line at once (LpMode with 1) and logs it.
// The name is built from the third and fourth port fields, here "3:12".
TEST_F(TcvInitFsmObjectTest, NewMachineHoldsTheCageInLowPower) {
  tcv_t* handle = nullptr;
  zlog_category_s* category = zlog_get_category("hal-tcv-ll");
  forget_calls();
  TcvInitFsm fsm(category, "ctrl", 4, &handle, HalTcvUserPort{1, 2, 3, 12});
  EXPECT_THAT(calls(), ElementsAre("LpMode(ctrl,4,1)"));
  EXPECT_THAT(doubles::record_texts(),
              ElementsAre("added 1/2/12, aka '3:12'",
                          "[3:12] low power applied, lingering on APPLY_LOW_POWER."));
  EXPECT_EQ(fsm.name_, "3:12");
  EXPECT_EQ(fsm.state_, APPLY_LOW_POWER);
  EXPECT_EQ(fsm.get_fsm_state(), "APPLY_LOW_POWER");
  EXPECT_FALSE(fsm.must_execute());
  EXPECT_FALSE(fsm.dwdm_required_);
  EXPECT_FALSE(fsm.config_.get_exists());
  EXPECT_FALSE(fsm.config_.get_need_low_power());
  EXPECT_FALSE(fsm.config_.is_applied());
}

TEST_F(TcvInitFsmObjectTest, TagPrintsLargeNumbersUnsigned) {
  tcv_t* handle = nullptr;
  // A third field of 0xFFFFFFFF prints as 4294967295, not -1.
  TcvInitFsm fsm(nullptr, "ctrl", 0, &handle, HalTcvUserPort{0, 0, 0xFFFFFFFFu, 7});
  EXPECT_EQ(fsm.name_, "4294967295:7");
}

// The machine is given the address of the port's handle, so absence follows later changes to
// port->tcv_.
TEST_F(TcvInitFsmObjectTest, AbsenceFollowsThePortsHandle) {
  TransceiverPort* port = insert(ten_gig_card());
  EXPECT_TRUE(port->init_fsm_->tcv_absent());
  port->tcv_ = tcv_create("/dev/i2c-5", I2cReadCb, I2cWriteCb);
  EXPECT_FALSE(port->init_fsm_->tcv_absent());
  tcv_destroy(port->tcv_);
  port->tcv_ = nullptr;
  EXPECT_TRUE(port->init_fsm_->tcv_absent());
}

// The destructor makes no calls, so the cage's low-power line stays as it was.
TEST_F(TcvInitFsmObjectTest, DestructionLeavesTheCageAlone) {
  tcv_t* handle = nullptr;
  auto* fsm = new TcvInitFsm(nullptr, "ctrl", 4, &handle, HalTcvUserPort{1, 2, 3, 4});
  forget_calls();
  delete fsm;
  EXPECT_TRUE(calls().empty());
}

} // namespace
