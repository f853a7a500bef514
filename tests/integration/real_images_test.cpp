// The real modules' images (tests/data/eeproms) as simulated modules under
// the whole stack: each loads in the simulator, opens in the library, and
// reaches the host with its identity, its diagnostic type as the standards
// give it and the copper flag of a module with an RJ45 PHY.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "hal_sim_fixture.h"

namespace integ {
namespace {

const std::string kImages = HALTCV_REAL_IMAGES_DIR;

struct RealModule {
  const char* file;
  fm_port_type port;
  int identifier;
  const char* vendorPn;
  uint32_t diagnosticType; // 0 none, 1 average RX power, 2 OMA
  uint8_t copper;          // the library's flag: a module with an RJ45 PHY
};

void PrintTo(const RealModule& m, std::ostream* out) {
  *out << m.file;
}

class RealImage : public HalOnSimulator, public ::testing::WithParamInterface<RealModule> {};

TEST_P(RealImage, OpensAndReachesTheHost) {
  const RealModule& m = GetParam();
  const Cage cage = insertCage(m.port);
  chassis().plug(cage.id, kImages + "/" + m.file);
  poll();
  ASSERT_TRUE(inspect(cage).module_open) << "the library opened it";
  const Transceiver_status_t status = hal_->getTcvStatus(cage.limid);
  EXPECT_EQ(status.presence, TCV_PRESENCE_PRESENT);
  EXPECT_EQ(status.diagnosticType, m.diagnosticType);
  EXPECT_EQ(status.copper, m.copper);
  const Transceiver_info_t info = hal_->getTcvInfo(cage.limid);
  EXPECT_EQ(info.identifier, m.identifier);
  EXPECT_STREQ(info.vendorPN, m.vendorPn);
  EXPECT_EQ(info.diagnosticType, static_cast<int>(m.diagnosticType));
}

constexpr fm_port_type kSfpCage = FM_PORT_TYPE_TEN_GIGABIT_ETHERNET;
constexpr fm_port_type kQsfpCage = FM_PORT_TYPE_HUNDRED_GIGABIT_ETHERNET;

INSTANTIATE_TEST_SUITE_P(
    Images, RealImage,
    ::testing::Values(
        RealModule{"onl_finisar_ftrj8519p1bnl_1g_sx.hex", kSfpCage, 0x03, "FTRJ8519P1BNL", 1, 0},
        RealModule{"onl_amphenol_571540007_10g_dac.hex", kSfpCage, 0x03, "571540007", 0, 0},
        RealModule{"onl_finisar_ftlf8536p4bcl_25g_sr.hex", kSfpCage, 0x03, "FTLF8536P4BCL", 1, 0},
        RealModule{"onl_finisar_fclf8522p2btl_dl_1g_t.hex", kSfpCage, 0x03, "FCLF8522P2BTL-DL", 0,
                   1},
        RealModule{"gpon_odi_dfp_34x_2c2_xpon_stick.hex", kSfpCage, 0x03, "DFP-34X-2C2", 0, 0},
        RealModule{"onl_avago_afbr_79eqdz_40g_sr4.hex", kQsfpCage, 0x0D, "AFBR-79EQDZ", 1, 0},
        RealModule{"onl_innolight_tr_vc13t_n00_100g_psm4.hex", kQsfpCage, 0x11, "TR-VC13T-N00", 1,
                   0},
        RealModule{"onl_dell_3mfxg_100g_lr4.hex", kQsfpCage, 0x11, "3MFXG", 1, 0},
        RealModule{"eoptolink_eold_168hg_10_1_qsfpdd.hex", kQsfpCage, 0x18, "EOLD-168HG-10-1", 1,
                   0},
        // Page 01h 151 bit 4 clear: RX power measured as OMA.
        RealModule{"acacia_dp04qsdd_e30_440_400zrp.hex", kQsfpCage, 0x18, "DP04QSDD-E30-440", 2,
                   0}),
    [](const auto& info) {
      std::string name = info.param.file;
      name = name.substr(0, name.find('.'));
      return name;
    });

class PluggedDump : public HalOnSimulator {
protected:
  /// The host's channel for the cage: 100 GHz channel 0 at -3 dBm.
  Cage tunableCage() {
    const Cage cage = insertCage(kQsfpCage);
    Dwdm_config_t config{};
    config.grid = GRID_100GHz;
    config.channel = 0;
    config.tx_power = -3.0f;
    hal_->setDwdmConfig(cage.limid, config);
    return cage;
  }
};

// Captured in low power with every data path in DPDeinit, the 400ZR+ image
// comes in as a module just powered: the host's state machine brings it up.
TEST_F(PluggedDump, TheCapturedZrImageComesUpUnderTheHost) {
  const Cage cage = tunableCage();
  EXPECT_FALSE(chassis().plug(cage.id, kImages + "/acacia_dp04qsdd_e30_440_400zrp.hex").empty());
  // It advertises up to a minute for ModulePwrUp and another for DPInit.
  ASSERT_TRUE(pollUntilIdle(cage, 1s, 300)) << describe(cage);
  onModule(cage, [](sim::Module& module) {
    EXPECT_EQ(module.moduleState(), sim::ModuleState::Ready);
    for (std::size_t lane = 0; lane < module.laneCount(); ++lane)
      EXPECT_EQ(module.dataPathState(lane), sim::DataPathState::Activated) << "lane " << lane + 1;
  });
  EXPECT_TRUE(hal_->getTcvInfo(cage.limid).valid);
}

// Bias multiplier x4 and bias thresholds at 0xFFFF (524.28 mA), a reading of
// 300 mA: beyond the access library's 16-bit word, which answers its top,
// 131.07 mA, so the host keeps a valid record of the module.
TEST_F(PluggedDump, ABiasRangeBeyondTheWordKeepsTheRecordValid) {
  const Cage cage = tunableCage();
  chassis().plug(cage.id, std::string(HALTCV_TEST_PROFILE_DIR) + "/coherent-bias-x4-qsfp-dd.yaml");
  ASSERT_TRUE(pollUntilIdle(cage)) << describe(cage);
  const Transceiver_info_t info = hal_->getTcvInfo(cage.limid);
  EXPECT_TRUE(info.valid);
  EXPECT_STREQ(info.vendorPN, "HT-QDD-COHERENT");
  constexpr float kWordTopA = 65535 * 0.000002f;
  EXPECT_FLOAT_EQ(info.biasCurrent.highAlarm, kWordTopA);
  EXPECT_FLOAT_EQ(info.biasCurrent.highWarning, kWordTopA);
  EXPECT_FLOAT_EQ(info.biasCurrent.lowAlarm, 0.0f);
  const Transceiver_diagnostics_t diag = hal_->getTcvDigitalDiagnostics(cage.limid);
  EXPECT_TRUE(diag.valid);
  EXPECT_FLOAT_EQ(diag.biasCurrent[0], kWordTopA);
}

} // namespace
} // namespace integ
