// Every shipped module profile, plugged into a cage of a port type that takes
// it and brought up through the library: what the library reports must be
// what the profile describes, within the resolution of the module's fields.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "hal_sim_fixture.h"
#include "haltcv/sff8024.h"
#include "profile_facts.h"

namespace integ {
namespace {

constexpr int kConnectorRj45 = haltcv::sff8024::connector::kRj45;

// Ethernet configurations by the codes that enable them; 11-13 need no code.
const std::set<int> kAlways = {11, 12, 13};
const std::set<int> k1000BaseX = {4, 11, 12, 13, 15, 20, 21, 27, 28, 29};
const std::set<int> k1000BaseT = {4, 11, 12, 13, 14, 15, 21, 27, 28, 29};
const std::set<int> k10G = {6, 11, 12, 13, 15, 20};

struct ProfileCase {
  const char* profile;
  fm_port_type port;
  bool datacom; // Ethernet or another datacom code; PON optics are telecom
  bool optical;
  std::set<int> configurations;
};

const ProfileCase kCases[] = {
    {"1000base-lx-sfp", FM_PORT_TYPE_GIGABIT_ETHERNET, true, true, k1000BaseX},
    {"1000base-t-copper-sfp", FM_PORT_TYPE_GIGABIT_ETHERNET, true, false, k1000BaseT},
    {"external-cal-sfp", FM_PORT_TYPE_GIGABIT_ETHERNET, true, true, k1000BaseX},
    {"no-diagnostics-sfp", FM_PORT_TYPE_GIGABIT_ETHERNET, true, true, k1000BaseX},
    {"10gbase-lr-sfp-plus", FM_PORT_TYPE_TEN_GIGABIT_ETHERNET, true, true, k10G},
    {"25gbase-sr-sfp28", FM_PORT_TYPE_TWENTY_FIVE_G_ETHERNET, true, true, kAlways},
    {"gpon-olt-class-c-plus-sfp", FM_PORT_TYPE_GPON, false, true, kAlways},
    {"xgs-pon-olt-sfp-plus", FM_PORT_TYPE_XGSPON, false, true, kAlways},
    {"40gbase-lr4-qsfp-plus", FM_PORT_TYPE_FORTY_GIGABIT_ETHERNET, true, true, kAlways},
    {"100gbase-lr4-qsfp28", FM_PORT_TYPE_HUNDRED_GIGABIT_ETHERNET, true, true, kAlways},
    {"100g-dwdm-tunable-qsfp-dd", FM_PORT_TYPE_HUNDRED_GIGABIT_ETHERNET, true, true, kAlways},
    {"400zr-coherent-qsfp-dd", FM_PORT_TYPE_HUNDRED_GIGABIT_ETHERNET, true, true, kAlways},
};

void PrintTo(const ProfileCase& c, std::ostream* out) {
  *out << c.profile;
}

bool fourLane(fm_port_type port) {
  return port == FM_PORT_TYPE_FORTY_GIGABIT_ETHERNET ||
         port == FM_PORT_TYPE_HUNDRED_GIGABIT_ETHERNET;
}

// Resolution of the monitor and threshold words: 1/256 degC, 100 uV, 2 uA (times
// the bias multiplier), 0.1 uW. A value off by more than one step is wrong.
constexpr double kTemperatureStep = 1.0 / 256;
constexpr double kVoltageStep = 100e-6;
constexpr double kBiasStepA = 2e-6;
constexpr double kPowerStepMw = 1e-4;

::testing::AssertionResult powerNear(const char* got_expr, const char* want_expr, double got_dbm,
                                     double want_dbm) {
  // Compared in milliwatts, where the field's step is constant.
  const double got = std::pow(10.0, got_dbm / 10);
  const double want = std::pow(10.0, want_dbm / 10);
  if (std::fabs(got - want) <= kPowerStepMw * 1.001)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << got_expr << " is " << got_dbm << " dBm, " << want_expr << " is " << want_dbm << " dBm";
}

void expectLevels(const Alarm_thresholds_t& got, const Levels& want, double scale, double step,
                  const char* what) {
  SCOPED_TRACE(what);
  EXPECT_NEAR(got.highAlarm, want.high_alarm * scale, step);
  EXPECT_NEAR(got.lowAlarm, want.low_alarm * scale, step);
  EXPECT_NEAR(got.highWarning, want.high_warning * scale, step);
  EXPECT_NEAR(got.lowWarning, want.low_warning * scale, step);
}

// The bias word counts 2 uA whatever the module's multiplier: a larger
// current is never clamped to its ceiling; its read fails, and the library
// stores its failure value 0.
constexpr double kBiasCeilingA = 65535 * kBiasStepA;

void expectBiasLevels(const Alarm_thresholds_t& got, const Levels& want_ma, double step) {
  SCOPED_TRACE("bias");
  // Beyond the library's 16-bit word, the word's top.
  const auto amperes = [](double ma) { return std::min(ma * 1e-3, kBiasCeilingA); };
  EXPECT_NEAR(got.highAlarm, amperes(want_ma.high_alarm), step * 1.001);
  EXPECT_NEAR(got.lowAlarm, amperes(want_ma.low_alarm), step * 1.001);
  EXPECT_NEAR(got.highWarning, amperes(want_ma.high_warning), step * 1.001);
  EXPECT_NEAR(got.lowWarning, amperes(want_ma.low_warning), step * 1.001);
}

void expectPowerLevels(const Alarm_thresholds_t& got, const Levels& want, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_PRED_FORMAT2(powerNear, got.highAlarm, want.high_alarm);
  EXPECT_PRED_FORMAT2(powerNear, got.lowAlarm, want.low_alarm);
  EXPECT_PRED_FORMAT2(powerNear, got.highWarning, want.high_warning);
  EXPECT_PRED_FORMAT2(powerNear, got.lowWarning, want.low_warning);
}

/// What a length byte can carry: `unit` metres a count, at most `max_count`.
int carried(int metres, int unit, int max_count) {
  return std::min((metres + unit / 2) / unit, max_count) * unit;
}

/// The reaches as the module's length bytes carry them.
Reaches carriedReaches(const ProfileFacts& f) {
  using haltcv::sim::MemoryStandard;
  const Reaches& r = f.reach;
  switch (f.standard) {
  case MemoryStandard::Sff8472: // km or 100 m; 10 m steps; copper in metres
    return {r.smf % 1000 == 0 ? carried(r.smf, 1000, 255) : carried(r.smf, 100, 255),
            carried(r.om1, 10, 255),
            carried(r.om2, 10, 255),
            carried(r.om3, 10, 255),
            carried(r.om4, 10, 255),
            carried(r.copper, 1, 255)};
  case MemoryStandard::Sff8636: // km; 1, 1, 2, 2 m steps; copper in metres
    return {carried(r.smf, 1000, 255), carried(r.om1, 1, 255), carried(r.om2, 1, 255),
            carried(r.om3, 2, 255),    carried(r.om4, 2, 255), carried(r.copper, 1, 255)};
  case MemoryStandard::Cmis: // six-bit counts of 0.1 or 1 km; no OM1
    return {r.smf <= 6300 ? carried(r.smf, 100, 63) : carried(r.smf, 1000, 63),
            0,
            carried(r.om2, 1, 255),
            carried(r.om3, 2, 255),
            carried(r.om4, 2, 255),
            carried(r.copper, 1, 63)};
  }
  return {};
}

std::set<int> configurationsOf(const Eth_available_cfg_t& cfg) {
  std::set<int> set;
  for (int n = 0; n < 31; ++n)
    if (cfg.available[n])
      set.insert(n);
  return set;
}

class ShippedProfile : public HalOnSimulator, public ::testing::WithParamInterface<ProfileCase> {
protected:
  void SetUp() override {
    HalOnSimulator::SetUp();
    facts_ = readProfile(GetParam().profile);
    cage_ = insertCage(GetParam().port);
    // A tunable module's port is configured before the module arrives, as
    // the element does for a provisioned DWDM port.
    if (facts_.tunable_initial)
      hal_->setDwdmConfig(cage_.limid, *facts_.tunable_initial);
    chassis().plug(cage_.id, GetParam().profile);
    for (int n = 0; n < 300 && !idle(cage_); ++n) {
      const Changes changes = poll();
      bring_up_.insert(bring_up_.end(), changes.begin(), changes.end());
      chassis().advance(100ms);
    }
    ASSERT_TRUE(idle(cage_)) << describe(cage_);
  }

  int expectedDiagnosticType() const {
    // Average RX power is type 1, OMA type 2; no monitors, no type.
    return facts_.diagnostics ? (facts_.rx_power_oma ? 2 : 1) : 0;
  }

  ProfileFacts facts_;
  Cage cage_;
  Changes bring_up_;
};

TEST_P(ShippedProfile, StatusShowsThePresentModule) {
  const Transceiver_status_t status = hal_->getTcvStatus(cage_.limid);
  EXPECT_EQ(status.presence, TCV_PRESENCE_PRESENT);
  EXPECT_EQ(status.diagnosticType, static_cast<uint32_t>(expectedDiagnosticType()));
  const bool copper = !fourLane(GetParam().port) && facts_.connector == kConnectorRj45;
  EXPECT_EQ(status.copper, copper ? 1 : 0);
  for (int lane = 0; lane < 4; ++lane) {
    EXPECT_EQ(status.txFault[lane], 0) << "lane " << lane + 1;
    EXPECT_EQ(status.rxLos[lane], 0) << "lane " << lane + 1;
  }

  // The host heard of the module, and last of what getTcvStatus now says.
  const auto reports = reportsFor(bring_up_, cage_.limid);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().presence, TCV_PRESENCE_PRESENT);
  EXPECT_EQ(std::memcmp(&reports.back(), &status, sizeof status), 0);
}

TEST_P(ShippedProfile, SettledPortPollsWithoutNews) {
  for (int n = 0; n < 3; ++n) {
    chassis().advance(1s);
    EXPECT_TRUE(reportsFor(poll(), cage_.limid).empty()) << "poll " << n + 1;
  }
  EXPECT_TRUE(idle(cage_));
}

TEST_P(ShippedProfile, IdentificationMatchesTheProfile) {
  const Transceiver_info_t info = hal_->getTcvInfo(cage_.limid);
  EXPECT_TRUE(info.valid) << "a threshold beyond the library's word reads as its top";
  EXPECT_EQ(info.identifier, facts_.identifier);
  EXPECT_EQ(info.connector, facts_.connector);
  EXPECT_STREQ(info.vendorName, facts_.vendor_name.c_str());
  EXPECT_STREQ(info.vendorPN, facts_.vendor_pn.c_str());
  EXPECT_STREQ(info.vendorSN, facts_.vendor_sn.c_str());
  EXPECT_EQ(info.diagnosticType, expectedDiagnosticType());
  EXPECT_EQ(info.datacom, GetParam().datacom);
  EXPECT_EQ(info.mediaType, GetParam().optical ? 2 : 1);

  // Compliance bytes decoded bit for bit; CMIS modules have neither byte.
  const uint8_t tengig = facts_.tenGigByte().value_or(0);
  const uint8_t gigabit = facts_.gigabitByte().value_or(0);
  const Eth_10g_compliance_t& t = info.compliance10g;
  EXPECT_EQ((std::vector<bool>{t.base10gEr, t.base10gLrm, t.base10gLr, t.base10gSr, t.ib1xSx,
                               t.ib1xLx, t.ib1xCopperActive, t.ib1xCopperPassive}),
            (std::vector<bool>{(tengig & 0x80) != 0, (tengig & 0x40) != 0, (tengig & 0x20) != 0,
                               (tengig & 0x10) != 0, (tengig & 0x08) != 0, (tengig & 0x04) != 0,
                               (tengig & 0x02) != 0, (tengig & 0x01) != 0}));
  const Eth_compliance_t& e = info.complianceEth;
  std::vector<bool> eth_bits;
  for (bool bit : {e.base1000Sx, e.base1000Lx, e.base1000Cx, e.base1000T, e.base100Lx, e.base100Fx,
                   e.baseBx10, e.basePx})
    eth_bits.push_back(bit);
  std::vector<bool> want_eth_bits;
  for (int n = 0; n < 8; ++n)
    want_eth_bits.push_back(((gigabit >> n) & 1) != 0);
  EXPECT_EQ(eth_bits, want_eth_bits);
  EXPECT_EQ(info.extendedCompliance,
            facts_.standard == haltcv::sim::MemoryStandard::Cmis ? 0 : facts_.extended_compliance);

  const Reaches reach = carriedReaches(facts_);
  EXPECT_EQ(info.lengthSm, reach.smf);
  EXPECT_EQ(info.lengthOm1, reach.om1);
  EXPECT_EQ(info.lengthOm2, reach.om2);
  EXPECT_EQ(info.lengthOm3, reach.om3);
  EXPECT_EQ(info.lengthOm4Copper, facts_.connector == kConnectorRj45 ? reach.copper : reach.om4);

  if (fourLane(GetParam().port)) {
    // Per-lane rate and whole-nm fields are not filled on four-lane ports.
    EXPECT_EQ(info.nominalBitRate, 0);
    EXPECT_EQ(info.wavelength, 0);
    EXPECT_EQ(info.wavelengthFraction, 0);
    EXPECT_NEAR(info.wavelengthFloat, facts_.wavelength_nm, 0.025 + 1e-3); // 0.05 nm steps
  } else {
    // 100 Mb/s steps, or 250 Mb/s beyond what one byte of them holds.
    EXPECT_NEAR(info.nominalBitRate, facts_.nominal_rate_mbd,
                facts_.nominal_rate_mbd > 25400 ? 125 : 50);
    EXPECT_EQ(info.wavelength, static_cast<int>(facts_.wavelength_nm));
    EXPECT_EQ(info.wavelengthFraction, 0);
    EXPECT_EQ(info.wavelengthFloat, 0.0f);
  }
}

TEST_P(ShippedProfile, ThresholdsMatchTheProfile) {
  const Transceiver_info_t info = hal_->getTcvInfo(cage_.limid);
  if (!facts_.diagnostics) {
    // Without monitors nothing is read: every threshold stays zero.
    const Alarm_thresholds_t zero{};
    for (const Alarm_thresholds_t* t :
         {&info.temperature, &info.voltage, &info.biasCurrent, &info.txPower, &info.rxPower})
      EXPECT_EQ(std::memcmp(t, &zero, sizeof zero), 0);
    return;
  }
  expectLevels(info.temperature, facts_.temperature, 1, kTemperatureStep, "temperature");
  expectLevels(info.voltage, facts_.vcc, 1, kVoltageStep * 1.001, "voltage");
  expectBiasLevels(info.biasCurrent, facts_.tx_bias_ma, kBiasStepA * facts_.bias_multiplier);
  expectPowerLevels(info.txPower, facts_.tx_power_dbm, "tx power");
  expectPowerLevels(info.rxPower, facts_.rx_power_dbm, "rx power");
}

TEST_P(ShippedProfile, DiagnosticsMatchTheProfile) {
  const Transceiver_diagnostics_t diag = hal_->getTcvDigitalDiagnostics(cage_.limid);
  const Transceiver_temperature_t temperature = hal_->GetTcvTemperature(cage_.limid);
  EXPECT_EQ(diag.valid, facts_.diagnostics);
  EXPECT_EQ(temperature.valid, facts_.diagnostics);
  if (!facts_.diagnostics)
    return;

  EXPECT_NEAR(diag.temperature, facts_.temperature_c, kTemperatureStep);
  EXPECT_NEAR(temperature.temperature, facts_.temperature_c, kTemperatureStep);
  EXPECT_NEAR(diag.voltage, facts_.vcc_v, kVoltageStep * 1.001);
  const int lanes = fourLane(GetParam().port) ? 4 : 1;
  for (int lane = 0; lane < 4; ++lane) {
    SCOPED_TRACE("lane " + std::to_string(lane + 1));
    if (lane >= lanes) {
      // Single-lane modules fill element 0 only.
      EXPECT_EQ(diag.rxPower[lane], 0.0f);
      EXPECT_EQ(diag.txPower[lane], 0.0f);
      EXPECT_EQ(diag.biasCurrent[lane], 0.0f);
      continue;
    }
    const LaneMonitors& want = facts_.lanes[static_cast<std::size_t>(lane)];
    EXPECT_PRED_FORMAT2(powerNear, diag.rxPower[lane], want.rx_power_dbm);
    EXPECT_PRED_FORMAT2(powerNear, diag.txPower[lane], want.tx_power_dbm);
    EXPECT_NEAR(diag.biasCurrent[lane], want.tx_bias_ma * 1e-3,
                kBiasStepA * facts_.bias_multiplier * 1.001);
  }
}

TEST_P(ShippedProfile, EthernetConfigurationsFollowTheCodes) {
  EXPECT_EQ(configurationsOf(hal_->getTcvEthAvailableCfg(cage_.limid)), GetParam().configurations);
}

INSTANTIATE_TEST_SUITE_P(Profiles, ShippedProfile, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           std::string name = info.param.profile;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST(ShippedProfileTable, CoversEveryShippedProfile) {
  std::vector<std::string> in_table;
  for (const ProfileCase& c : kCases)
    in_table.push_back(c.profile);
  std::sort(in_table.begin(), in_table.end());
  EXPECT_EQ(in_table, shippedProfileNames())
      << "each profile of sim/profiles/ has its case in kCases "
         "(tests/integration/shipped_profiles_test.cpp)";
}

} // namespace
} // namespace integ
