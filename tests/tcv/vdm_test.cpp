// The VDM calls of the access library (haltcv/tcv/vdm.h) against simulated
// modules: the coherent profile (live samples, freeze, flags) and the real
// 400ZR+ image loaded as the simulator loads dumps (groups without page 2Fh,
// aliased pages, absent sample pages, "no threshold" codings).
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "haltcv/sim/module.h"
#include "haltcv/sim/profile.h"
#include "haltcv/tcv/vdm.h"
#include "tcv_handle.h"

namespace tcvtest {
namespace {

namespace sim = haltcv::sim;
using std::chrono::milliseconds;

/// One simulated module behind the library's callbacks, with the handle's
/// sleeps advancing the module's clock.
class SimModule {
public:
  explicit SimModule(const sim::ModuleDefinition& definition)
      : module_(sim::createModule(definition)) {
    current_ = this;
    handle_ = tcv_create(kPath, &SimModule::read, &SimModule::write);
    EXPECT_NE(handle_, nullptr);
    auto& hooks = handle_->module.hooks();
    hooks.now = [this] { return haltcv::tcv::Clock::time_point(module_->age()); };
    hooks.sleep = [this](milliseconds d) { module_->advance(d); };
    hooks.intl = [](const char*) { return -1; };
  }
  ~SimModule() {
    tcv_destroy(handle_);
    current_ = nullptr;
  }
  SimModule(const SimModule&) = delete;
  SimModule& operator=(const SimModule&) = delete;

  sim::Module& module() { return *module_; }
  tcv_t* handle() { return handle_; }
  uint64_t transactions() { return handle_->module.bus().transactions(); }
  int init() { return tcv_init(handle_, true); }

  std::vector<tcv_vdm_observable_t> look(int expect = 0) {
    size_t count = 0;
    std::vector<tcv_vdm_observable_t> out(256);
    EXPECT_EQ(tcv_ext_vdm_read(handle_, out.data(), out.size(), &count), expect);
    out.resize(expect == 0 ? count : 0);
    return out;
  }

  void replace(const sim::ModuleDefinition& definition) { module_ = sim::createModule(definition); }

private:
  static constexpr const char* kPath = "/dev/vdm-test";
  static int read(const char*, uint8_t dev, uint8_t reg, uint8_t* buf, uint32_t len) {
    return current_->module_->read(dev, reg, buf, len);
  }
  static int write(const char*, uint8_t dev, uint8_t reg, uint8_t* buf, uint32_t len) {
    return current_->module_->write(dev, reg, buf, len);
  }

  static inline SimModule* current_ = nullptr;
  std::unique_ptr<sim::Module> module_;
  tcv_t* handle_ = nullptr;
};

sim::ModuleDefinition profile(const std::string& name) {
  return sim::loadProfile(std::filesystem::path(SIM_PROFILES_DIR) / (name + ".yaml"));
}

sim::ModuleDefinition image400zr() {
  return sim::loadDump(std::filesystem::path(HALTCV_REAL_IMAGES_DIR) /
                       "acacia_dp04qsdd_e30_440_400zrp.hex");
}

const tcv_vdm_observable_t* find(const std::vector<tcv_vdm_observable_t>& all, uint8_t type) {
  for (const auto& o : all)
    if (o.type_id == type)
      return &o;
  return nullptr;
}

// ---- the captured 400ZR+ image -------------------------------------------

TEST(VdmImage, GroupsAreTheDescriptorPagesThatAreNotPage00h) {
  SimModule m(image400zr());
  ASSERT_EQ(m.init(), 0);
  tcv_vdm_info_t info{};
  ASSERT_EQ(tcv_ext_vdm_info(m.handle(), &info), 0);
  EXPECT_EQ(info.groups, 2);
  EXPECT_EQ(info.groups_stated, 0);
  EXPECT_EQ(info.freezable, 0);
  EXPECT_EQ(info.observables, 41 + 19);
}

TEST(VdmImage, ObservablesAndThresholdsDecodeAsTheStandardSays) {
  SimModule m(image400zr());
  ASSERT_EQ(m.init(), 0);
  const auto all = m.look();
  ASSERT_EQ(all.size(), 60u);
  for (const auto& o : all) {
    SCOPED_TRACE(o.instance);
    EXPECT_EQ(o.value_error, -ENODATA); // pages 24h, 25h are not in the file
    EXPECT_EQ(o.thresholds_error, 0);
    EXPECT_EQ(o.flags_error, 0);
    EXPECT_EQ(o.flags, 0);
  }
  // Group 2, set 10: Tx power 0 / -18 / -2 / -16 dBm.
  const tcv_vdm_observable_t* tx = find(all, 143);
  ASSERT_NE(tx, nullptr);
  EXPECT_GT(tx->instance, 64);
  EXPECT_EQ(tx->threshold_set, 16 + 1 + 10);
  EXPECT_STREQ(tx->name, "Tx power");
  EXPECT_STREQ(tx->unit, "dBm");
  const double expected[] = {0.0, -18.0, -2.0, -16.0};
  for (unsigned t = 0; t < 4; ++t)
    EXPECT_NEAR(tx->thresholds[t], expected[t], 1e-9) << t;
  EXPECT_EQ(tx->thresholds_set, 0x0F);
  // Rx total power 13 / -21 / 10 / -18 dBm.
  const tcv_vdm_observable_t* rx = find(all, 144);
  ASSERT_NE(rx, nullptr);
  EXPECT_NEAR(rx->thresholds[0], 13.0, 1e-9);
  EXPECT_NEAR(rx->thresholds[1], -21.0, 1e-9);
  // Modulator bias X/I: 90 / 5 / 85 / 15 %.
  const tcv_vdm_observable_t* bias = find(all, 128);
  ASSERT_NE(bias, nullptr);
  EXPECT_NEAR(bias->thresholds[0], 90.0, 0.01);
  EXPECT_NEAR(bias->thresholds[3], 15.0, 0.01);
  // BER (F16): FFFFh / 0000h is "no threshold" both ways.
  const tcv_vdm_observable_t* ber = find(all, 15);
  ASSERT_NE(ber, nullptr);
  EXPECT_EQ(ber->instance, 4);
  EXPECT_EQ(ber->data_type, TCV_VDM_F16);
  EXPECT_EQ(ber->statistic, 0);
  EXPECT_EQ(ber->thresholds_set, 0);
  EXPECT_EQ(find(all, 9)->statistic, 1);
  // CD (S16) with the raw FFFFh / 0000h pair: no threshold, though -1 / 0 in S16.
  const tcv_vdm_observable_t* cd = find(all, 134);
  ASSERT_NE(cd, nullptr);
  EXPECT_EQ(cd->raw_thresholds[0], 0xFFFF);
  EXPECT_EQ(cd->thresholds_set, 0);
  // 149 is kept, with its raw words.
  const tcv_vdm_observable_t* sopmd = find(all, 149);
  ASSERT_NE(sopmd, nullptr);
  EXPECT_EQ(sopmd->instance, 64 + 19);
  // Laser age in slot 57, set 0 of group 1.
  const tcv_vdm_observable_t* age = find(all, 1);
  ASSERT_NE(age, nullptr);
  EXPECT_EQ(age->instance, 57);
  EXPECT_EQ(age->raw_thresholds[0], 0xFFFE);
  EXPECT_EQ(age->thresholds_set, TCV_VDM_HIGH_ALARM_BIT | TCV_VDM_HIGH_WARNING_BIT);
}

// ---- the coherent profile --------------------------------------------------

class VdmProfile : public ::testing::Test {
protected:
  VdmProfile() : m_(profile("400zr-coherent-qsfp-dd")) {
    EXPECT_EQ(m_.init(), 0);
    m_.module().setLpModePin(false);
    m_.module().advance(milliseconds(20000));
  }
  SimModule m_;
};

TEST_F(VdmProfile, ALookDecodesEveryObservable) {
  tcv_vdm_info_t info{};
  ASSERT_EQ(tcv_ext_vdm_info(m_.handle(), &info), 0);
  EXPECT_EQ(info.groups, 1);
  EXPECT_EQ(info.groups_stated, 1);
  EXPECT_EQ(info.fine_interval, 10);
  EXPECT_EQ(info.observables, 14);
  const auto all = m_.look();
  ASSERT_EQ(all.size(), 14u);
  EXPECT_NEAR(find(all, 139)->value, 32.0, 0.05);
  EXPECT_NEAR(find(all, 140)->value, 25.0, 0.05);
  EXPECT_NEAR(find(all, 143)->value, -10.0, 0.005);
  EXPECT_NEAR(find(all, 134)->value, 1200.0, 0.5);
  EXPECT_EQ(find(all, 143)->value_error, 0);
  EXPECT_EQ(find(all, 143)->masks, 0x0F);
  EXPECT_EQ(find(all, 13)->thresholds_set, 0); // no thresholds given
  EXPECT_EQ(find(all, 139)->thresholds_set, TCV_VDM_LOW_ALARM_BIT | TCV_VDM_LOW_WARNING_BIT);
}

TEST_F(VdmProfile, EachLookFreezesSoStatisticsCoverTheTimeBetweenLooks) {
  m_.look();
  sim::VdmLine line = m_.module().vdmLine();
  line.osnr_db = 20.0;
  m_.module().setVdmLine(line);
  m_.module().advance(milliseconds(1000));
  line.osnr_db = 32.0;
  m_.module().setVdmLine(line);
  m_.module().advance(milliseconds(1000));
  const auto second = m_.look();
  // The bad second is in this interval's maximum, not in the current value.
  EXPECT_GT(find(second, 11)->value, 1e-4);
  EXPECT_LT(find(second, 15)->value, 1e-9);
  // Latched: FERC above its 0 high alarm, once, then clear.
  EXPECT_EQ(find(second, 23)->flags, TCV_VDM_HIGH_ALARM_BIT);
  m_.module().advance(milliseconds(1000));
  const auto third = m_.look();
  EXPECT_LT(find(third, 11)->value, 1e-9);
  EXPECT_EQ(find(third, 23)->flags, 0);
  // The module is left unfrozen.
  m_.module().advance(milliseconds(10));
  uint8_t status = 0;
  ASSERT_EQ(m_.handle()->module.bus().read(0x50, 0x2F, 145, &status, 1), 0);
  EXPECT_EQ(status, 0x40);
}

TEST_F(VdmProfile, DescriptorsAreReadOnceAndALookStaysSmall) {
  const uint64_t before = m_.transactions();
  m_.look();
  const uint64_t first = m_.transactions() - before;
  m_.look();
  const uint64_t later = m_.transactions() - before - first;
  // Later: freeze (read, write, FreezeDone until set), samples, flags, unfreeze.
  EXPECT_LE(later, 14u);
  EXPECT_GE(first, later + 6); // 2Fh, descriptors, thresholds, masks once
}

TEST_F(VdmProfile, TooLittleRoomReadsNothing) {
  size_t count = 0;
  tcv_vdm_observable_t one{};
  EXPECT_EQ(tcv_ext_vdm_read(m_.handle(), &one, 1, &count), -ENOSPC);
  EXPECT_EQ(count, 14u);
  EXPECT_EQ(tcv_ext_vdm_read(m_.handle(), &one, 1, nullptr), -EINVAL);
  EXPECT_EQ(tcv_ext_vdm_read(nullptr, &one, 1, &count), -ENODEV);
}

TEST(VdmModules, WithoutVdmTheCallsSayNotSupportedAndASwapReadsAnew) {
  SimModule m(profile("100g-dwdm-tunable-qsfp-dd"));
  ASSERT_EQ(m.init(), 0);
  tcv_vdm_info_t info{};
  EXPECT_EQ(tcv_ext_vdm_info(m.handle(), &info), -ENOTSUP);
  m.look(-ENOTSUP);
  m.replace(profile("400zr-coherent-qsfp-dd"));
  ASSERT_EQ(m.init(), 0);
  ASSERT_EQ(tcv_ext_vdm_info(m.handle(), &info), 0);
  EXPECT_EQ(info.observables, 14);
  m.replace(profile("10gbase-lr-sfp-plus"));
  ASSERT_EQ(m.init(), 0);
  EXPECT_EQ(tcv_ext_vdm_info(m.handle(), &info), -ENOTSUP);
}

} // namespace
} // namespace tcvtest
