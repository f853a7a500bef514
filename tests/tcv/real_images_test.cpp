// Real modules' EEPROM images (tests/data/eeproms) as golden cases: one table,
// one row per image, every field the access library decodes checked against
// what the standards say. Each image is loaded with the simulator's dump
// loader and served as it was captured (image_bus.h), so captured states and
// readings are decoded, not simulated ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "haltcv/sff8024.h"
#include "haltcv/sim/profile.h"
#include "haltcv/tcv/facts.h"
#include "haltcv/tcv/flags.h"
#include "haltcv/tcv/module_status.h"
#include "haltcv/tcv/readings.h"
#include "image_bus.h"
#include "report_capture.h"
#include "tcv_handle.h"

namespace tcvtest {
namespace {

const std::filesystem::path kImages = HALTCV_REAL_IMAGES_DIR;

struct Length {
  tcv_length_kind_t kind;
  double metres;
};

/// Live readings where the image holds them, lane 1 first.
struct Readings {
  double temperatureC;
  double vccV;
  std::vector<double> biasMa;
  std::vector<double> txPowerMw; // empty: TX power not implemented
  std::vector<double> rxPowerMw;
};

/// High alarm, low alarm, high warning, low warning.
using Levels = std::array<double, 4>;

struct Thresholds {
  Levels temperatureC, vccV, biasMa, txPowerMw, rxPowerMw;
};

struct Application {
  uint8_t host, media, hostLanes, mediaLanes, hostAssignment, mediaAssignment;
  const char* hostName; // null: SFF-8024 gives this project no name for it
  const char* mediaName;
};

/// A firmware or hardware revision: its state and major.minor.
struct Revision {
  tcv_revision_state_t state;
  uint8_t major, minor;
};

struct Cmis {
  uint8_t moduleState;   // lower byte 3 bits 3-1
  uint8_t dataPathState; // page 11h, lane 1
  uint8_t mediaType;
  std::vector<Application> applications;
  Revision activeFirmware, inactiveFirmware, hardware;
  // The flags it gives (page 01h 157-160, 163; lanes on the host or media
  // side), and those latched as captured.
  uint8_t moduleFlagsGiven; // TCV_MODULE_FLAG_*
  uint8_t auxGiven;         // bit per tcv_aux_monitor_t
  uint8_t lane1FlagsGiven;  // TCV_LANE_FLAG_*
  uint8_t lane2FlagsGiven;
  uint8_t rxLosLanes;     // page 11h 147
  uint8_t dataPathDeinit; // page 10h 128
};

struct Grid {
  double spacingGhz;
  int lowChannel, highChannel;
};

struct Tunable {
  std::vector<Grid> grids;
  bool fineTuning;
  double fineStepGhz, fineLowGhz, fineHighGhz;
  bool powerProgrammable;
  double minPowerDbm, maxPowerDbm;
  // Lane 1 as captured (page 12h).
  double gridSpacingGhz;
  int channel;
  uint32_t frequencyMhz;
  double targetPowerDbm;
};

struct Row {
  const char* file;
  uint8_t identifier;
  const char* identifierName;
  uint8_t connector;
  const char* connectorName;
  const char* vendor;
  const char* partNumber;
  const char* serialNumber;
  uint8_t extendedCompliance;
  std::vector<std::string> compliance;
  tcv_medium_t medium;
  std::vector<Length> lengths;
  int rateMbd; // negative: the errno tcv_ext_get_signalling_rate answers
  double wavelengthNm;
  uint8_t diagnosticType; // as handed to the library (SFF-8472 A0h 92 terms)
  tcv_lanes_t lanes;
  uint32_t moduleMonitors;
  uint32_t laneMonitors; // lane 1
  std::optional<Readings> readings;
  std::optional<Thresholds> thresholds;
  std::optional<Cmis> cmis;
  std::optional<Tunable> tunable;
};

constexpr uint32_t kModuleMonitors = TCV_MONITOR_MASK_TEMPERATURE | TCV_MONITOR_MASK_VCC;
constexpr uint32_t kLaneMonitors =
    TCV_MONITOR_MASK_TX_BIAS | TCV_MONITOR_MASK_TX_POWER | TCV_MONITOR_MASK_RX_POWER;

// ---- the table -----------------------------------------------------------------

std::vector<Row> goldenRows() {
  std::vector<Row> rows;

  Row sx{};
  sx.file = "onl_finisar_ftrj8519p1bnl_1g_sx.hex";
  sx.identifier = 0x03, sx.identifierName = "SFP/SFP+/SFP28";
  sx.connector = 0x07, sx.connectorName = "LC";
  sx.vendor = "FINISAR CORP.", sx.partNumber = "FTRJ8519P1BNL", sx.serialNumber = "P8J2ZNC";
  sx.compliance = {"1000BASE-SX"}; // A0h 6 = 0x01
  sx.medium = TCV_MEDIUM_OPTICAL;
  sx.lengths = {{TCV_LENGTH_OM1, 150}, {TCV_LENGTH_OM2, 300}}; // A0h 17 = 15, 16 = 30, x 10 m
  sx.rateMbd = 2100;                                           // A0h 12 = 21, x 100 MBd
  sx.wavelengthNm = 850;
  sx.diagnosticType = 0x58; // A0h 92 = 0x58: DDM, externally calibrated, average
  sx.lanes = {1, 1};
  sx.moduleMonitors = kModuleMonitors, sx.laneMonitors = kLaneMonitors;
  rows.push_back(sx); // A2h was not published: no readings, no thresholds

  Row dac{};
  dac.file = "onl_amphenol_571540007_10g_dac.hex";
  dac.identifier = 0x03, dac.identifierName = "SFP/SFP+/SFP28";
  dac.connector = 0x21, dac.connectorName = "copper pigtail";
  dac.vendor = "Amphenol", dac.partNumber = "571540007", dac.serialNumber = "APF10080070147";
  // A0h 8 = 0x04. The published decode calls it 10GBASE-CR; no compliance
  // code says so (A0h 3 is 0), only the passive cable bit.
  dac.compliance = {"SFP+ passive cable"};
  dac.medium = TCV_MEDIUM_PASSIVE_COPPER_CABLE;
  dac.lengths = {{TCV_LENGTH_CABLE_ASSEMBLY, 1}}; // A0h 18 = 1: metres of cable, not OM4
  dac.rateMbd = 10300;
  dac.wavelengthNm = 0; // A0h 60-61 hold cable compliance on cables
  dac.diagnosticType = 0;
  dac.lanes = {1, 1};
  rows.push_back(dac);

  Row sr25{};
  sr25.file = "onl_finisar_ftlf8536p4bcl_25g_sr.hex";
  sr25.identifier = 0x03, sr25.identifierName = "SFP/SFP+/SFP28";
  sr25.connector = 0x07, sr25.connectorName = "LC";
  sr25.vendor = "FINISAR CORP.", sr25.partNumber = "FTLF8536P4BCL", sr25.serialNumber = "UWB04VY";
  sr25.extendedCompliance = 0x02;
  sr25.compliance = {"100GBASE-SR4 or 25GBASE-SR"};
  sr25.medium = TCV_MEDIUM_OPTICAL;
  sr25.lengths = {{TCV_LENGTH_OM2, 20}, {TCV_LENGTH_OM3, 70}, {TCV_LENGTH_OM4, 100}};
  // A0h 12 = 0xFF sends to A0h 66 x 250 MBd; this module states 0x70 there,
  // 28 GBd, not the 25.78 GBd of 25GBASE-SR.
  sr25.rateMbd = 28000;
  sr25.wavelengthNm = 850;
  sr25.diagnosticType = 0x68;
  sr25.lanes = {1, 1};
  sr25.moduleMonitors = kModuleMonitors, sr25.laneMonitors = kLaneMonitors;
  rows.push_back(sr25);

  Row baseT{};
  baseT.file = "onl_finisar_fclf8522p2btl_dl_1g_t.hex";
  baseT.identifier = 0x03, baseT.identifierName = "SFP/SFP+/SFP28";
  baseT.connector = 0x22, baseT.connectorName = "RJ45";
  baseT.vendor = "FINISAR CORP.", baseT.partNumber = "FCLF8522P2BTL-DL";
  baseT.serialNumber = "PTM3ANW";
  baseT.compliance = {"1000BASE-T"};
  baseT.medium = TCV_MEDIUM_BASE_T;
  baseT.lengths = {{TCV_LENGTH_COPPER_LINK, 100}}; // A0h 18 = 100: metres of copper
  baseT.rateMbd = 1200;
  baseT.diagnosticType = 0; // A0h 92 = 0
  baseT.lanes = {1, 1};
  rows.push_back(baseT);

  Row sr4{};
  sr4.file = "onl_avago_afbr_79eqdz_40g_sr4.hex";
  sr4.identifier = 0x0D, sr4.identifierName = "QSFP+";
  sr4.connector = 0x0C, sr4.connectorName = "MPO 1x12";
  sr4.vendor = "AVAGO", sr4.partNumber = "AFBR-79EQDZ", sr4.serialNumber = "QD490728";
  sr4.compliance = {"40GBASE-SR4"}; // byte 131 = 0x04
  sr4.medium = TCV_MEDIUM_OPTICAL;
  sr4.lengths = {{TCV_LENGTH_OM3, 100}}; // byte 143 = 50, x 2 m
  sr4.rateMbd = 10300;
  sr4.wavelengthNm = 850; // bytes 186-187 = 17000 x 0.05 nm
  sr4.diagnosticType = 0x68;
  sr4.lanes = {4, 4};
  // Byte 220 = 0x08: TX power is not measured (bit 2 clear), so bytes 50-57
  // are no readings. Revision byte 1 = 0: bits 5-4 predate their meaning.
  sr4.moduleMonitors = kModuleMonitors;
  sr4.laneMonitors = TCV_MONITOR_MASK_TX_BIAS | TCV_MONITOR_MASK_RX_POWER;
  sr4.readings = Readings{
      25.53515625, 3.302, {7.014, 6.894, 7.054, 6.910}, {}, {1.1386, 1.1345, 0.8986, 0.9539}};
  rows.push_back(sr4);

  Row psm4{};
  psm4.file = "onl_innolight_tr_vc13t_n00_100g_psm4.hex";
  psm4.identifier = 0x11, psm4.identifierName = "QSFP28";
  psm4.connector = 0x0C, psm4.connectorName = "MPO 1x12";
  psm4.vendor = "INNOLIGHT", psm4.partNumber = "TR-VC13T-N00", psm4.serialNumber = "INGAT6650079";
  psm4.extendedCompliance = 0x07;
  psm4.compliance = {"100G PSM4"}; // byte 131 = 0x80 only points to byte 192
  psm4.medium = TCV_MEDIUM_OPTICAL;
  psm4.lengths = {{TCV_LENGTH_SMF, 2000}}; // byte 142 = 2 km
  psm4.rateMbd = 25750;                    // byte 140 = 0xFF, byte 222 = 103 x 250
  psm4.wavelengthNm = 1310;
  psm4.diagnosticType = 0x68;
  psm4.lanes = {4, 4};
  psm4.moduleMonitors = kModuleMonitors, psm4.laneMonitors = kLaneMonitors; // 220 = 0x0C
  psm4.readings = Readings{33.71875,
                           3.4059,
                           {35.404, 35.296, 35.526, 35.444},
                           {0.7662, 0.7560, 0.9098, 0.9228},
                           {0.0001, 0.0001, 0.0001, 0.0001}};
  rows.push_back(psm4);

  Row lr4{};
  lr4.file = "onl_dell_3mfxg_100g_lr4.hex";
  lr4.identifier = 0x11, lr4.identifierName = "QSFP28";
  lr4.connector = 0x07, lr4.connectorName = "LC";
  lr4.vendor = "DELL", lr4.partNumber = "3MFXG", lr4.serialNumber = "CN03MFXG56I0001";
  lr4.extendedCompliance = 0x03;
  lr4.compliance = {"100GBASE-LR4 or 25GBASE-LR"};
  lr4.medium = TCV_MEDIUM_OPTICAL;        // byte 147 = 0x64: 1310 nm EML
  lr4.lengths = {{TCV_LENGTH_SMF, 2000}}; // byte 142 = 2 as stated, short of LR4's 10 km
  lr4.rateMbd = 25750;
  lr4.wavelengthNm = 1310;
  lr4.diagnosticType = 0x68;
  lr4.lanes = {4, 4};
  lr4.moduleMonitors = kModuleMonitors, lr4.laneMonitors = kLaneMonitors;
  lr4.readings = Readings{25.17578125,
                          3.26,
                          {71.852, 62.228, 64.578, 67.946},
                          {0.8077, 0.8485, 0.8353, 0.9012},
                          {0.4856, 0.4631, 0.5897, 0.3886}};
  rows.push_back(lr4);

  Row gpon{};
  gpon.file = "gpon_odi_dfp_34x_2c2_xpon_stick.hex";
  gpon.identifier = 0x03, gpon.identifierName = "SFP/SFP+/SFP28";
  gpon.connector = 0x01, gpon.connectorName = "SC";
  gpon.vendor = "ODI", gpon.partNumber = "DFP-34X-2C2", gpon.serialNumber = "XPON23040711";
  gpon.compliance = {"1000BASE-LX"};
  gpon.medium = TCV_MEDIUM_OPTICAL;
  gpon.lengths = {{TCV_LENGTH_SMF, 20000}}; // A0h 15 = 200 x 100 m (and 14 = 20 km)
  gpon.rateMbd = 1300;                      // A0h 12 = 13: the nominal rate rounded up
  gpon.wavelengthNm = 1310;
  gpon.diagnosticType = 0; // A0h 92 = 0
  gpon.lanes = {1, 1};
  rows.push_back(gpon);

  Row dd{};
  dd.file = "eoptolink_eold_168hg_10_1_qsfpdd.hex";
  dd.identifier = 0x18, dd.identifierName = "QSFP-DD";
  dd.connector = 0x07, dd.connectorName = "LC";
  dd.vendor = "Eoptolink", dd.partNumber = "EOLD-168HG-10-1", dd.serialNumber = "DR4R030015";
  dd.medium = TCV_MEDIUM_OPTICAL;
  dd.lengths = {{TCV_LENGTH_SMF, 10000}}; // page 01h 132 = 0x4A: 10 x 1 km
  dd.rateMbd = -ENOTSUP;
  dd.wavelengthNm = 1301; // page 01h 138-139 = 26020 x 0.05 nm
  dd.diagnosticType = 0x68;
  // Two 4-lane instances (lane assignments 0x11) and 1-lane applications on
  // every lane: 8 host and 8 media lanes, as page 11h's eight readings show.
  dd.lanes = {8, 8};
  dd.moduleMonitors = kModuleMonitors, dd.laneMonitors = kLaneMonitors; // 01h 159, 160
  dd.readings = Readings{49.7421875,
                         3.3173,
                         {110.2, 109.554, 97.018, 101.238, 106.766, 110.0, 110.1, 110.3},
                         {1.4866, 1.5710, 1.7212, 1.5369, 1.5030, 1.4920, 1.6069, 1.5156},
                         {2.4581, 2.2837, 2.5964, 2.5075, 1.8168, 2.4799, 2.6419, 2.3416}};
  dd.thresholds = Thresholds{{78, -8, 73, -3},
                             {3.63, 2.97, 3.465, 3.135},
                             {130, 10, 125, 15},
                             {5.1286, 0.3388, 4.0738, 0.4266},
                             {5.7544, 0.0708, 4.5709, 0.0891}};
  // The 200G and 800G host interfaces leave the media code undefined (0x00).
  dd.cmis = Cmis{3, // 0x07: ModuleReady
                 4, // 0x44: DPActivated
                 2, // single-mode fibre
                 {{0x4F, 0x1E, 4, 4, 0x11, 0x11, "400GAUI-4-S C2M", "400G-LR4-10"},
                  {0x50, 0x1E, 4, 4, 0x11, 0x11, "400GAUI-4-L C2M", "400G-LR4-10"},
                  {0x4B, 0x16, 1, 1, 0xFF, 0xFF, "100GAUI-1-S C2M", "100G-LR or 100GBASE-LR1"},
                  {0x4C, 0x16, 1, 1, 0xFF, 0xFF, "100GAUI-1-L C2M", "100G-LR or 100GBASE-LR1"},
                  {0x0F, 0x19, 4, 4, 0x11, 0x11, "200GAUI-4 C2M", "200GBASE-LR4"},
                  {0x4D, 0x00, 2, 2, 0x55, 0x55, "200GAUI-2-S C2M", "undefined"},
                  {0x4E, 0x00, 2, 2, 0x55, 0x55, "200GAUI-2-L C2M", "undefined"},
                  {0x51, 0x00, 8, 8, 0x01, 0x01, "800GAUI-8 S C2M", "undefined"},
                  // The ninth comes from page 01h 223-226; the tenth's host
                  // code 0xFF ends the list.
                  {0x52, 0x00, 8, 8, 0x01, 0x01, "800GAUI-8 L C2M", "undefined"}},
                 {TCV_REVISION_STATED, 3, 2},      // lower 39-40
                 {TCV_REVISION_NO_INACTIVE, 0, 0}, // page 01h 128-129 = 0.0
                 {TCV_REVISION_STATED, 1, 0},      // page 01h 130-131
                 // One CDB instance (163 = 0x77); aux 2 and 3 (159 = 0x1B); TX fault,
                 // LOS, CDR LOL (157 = 0x07), RX LOS, CDR LOL (158 = 0x06), CMIS 5.0:
                 // RX output status changed.
                 0x47,
                 0x06,
                 0xEF,
                 0xEF,
                 0x00,
                 0x00};
  rows.push_back(dd);

  Row zr{};
  zr.file = "acacia_dp04qsdd_e30_440_400zrp.hex";
  zr.identifier = 0x18, zr.identifierName = "QSFP-DD";
  zr.connector = 0x07, zr.connectorName = "LC";
  zr.vendor = "Acacia Comm Inc.", zr.partNumber = "DP04QSDD-E30-440", zr.serialNumber = "241754368";
  zr.medium = TCV_MEDIUM_OPTICAL;
  zr.lengths = {}; // page 01h 132 = 0xBF: reserved multiplier, no length stated
  zr.rateMbd = -ENOTSUP;
  zr.wavelengthNm = 1547.7;
  zr.diagnosticType = 0x64; // page 01h 151 bit 4 clear: RX power as OMA
  zr.lanes = {8, 1};        // 8 host lanes, one coherent media lane
  zr.moduleMonitors = kModuleMonitors, zr.laneMonitors = kLaneMonitors; // 159 = 0x0B, 160 = 0x17
  zr.readings = Readings{26.0, 3.3093, {0.0}, {0.0001}, {0.0001}};
  // Bias thresholds are 0 on this module; the x4 bias multiplier keeps them so.
  zr.thresholds = Thresholds{{80, -5, 75, 15},
                             {3.465, 3.135, 3.432, 3.168},
                             {0, 0, 0, 0},
                             {1.0, 0.0158, 0.6309, 0.0251},
                             {1.5848, 0.0015, 1.0, 0.005}};
  // Published as captured "in ModuleFault": lower byte 3 is 0x02, state code
  // 1 (ModuleLowPwr, byte 26 holding LowPwrRequestSW), fault cause 0; the
  // data paths read 1 (DPDeactivated).
  zr.cmis = Cmis{1,
                 1,
                 2,
                 {{0x11, 0x3E, 8, 1, 0x01, 0x01, "400GAUI-8 C2M", "400ZR, DWDM, amplified"},
                  {0x0D, 0x3E, 2, 1, 0x55, 0x01, "100GAUI-2 C2M", "400ZR, DWDM, amplified"}},
                 // Both loads the same version: 0x3D.0x0B.
                 {TCV_REVISION_STATED, 61, 11},
                 {TCV_REVISION_STATED, 61, 11},
                 {TCV_REVISION_STATED, 1, 2},
                 // Two CDB instances (163 = 0xB7); aux 2 (159 = 0x0B); every TX flag
                 // (157 = 0x0F), RX LOS and CDR LOL (158 = 0x06) on its one media lane,
                 // the host-side ones on all eight; CMIS 4.1: no RX output status
                 // changed. Captured with RX LOS latched and every DPDeinit bit set.
                 0xC7,
                 0x02,
                 0x7F,
                 0x1D,
                 0x01,
                 0xFF};
  zr.tunable = Tunable{{{6.25, -292, 484},
                        {12.5, -146, 242},
                        {25, -73, 121},
                        {50, -36, 60},
                        {75, -72, 120},
                        {100, -18, 30}},
                       true,
                       0.001,
                       -6.0,
                       6.0,
                       true,
                       -22.90,
                       4.00,
                       100, // page 12h 128 = 0x50
                       30,  // 196.1 THz
                       0,   // not tuned while in low power
                       -3.00};
  rows.push_back(zr);
  return rows;
}

// ---- checks ----------------------------------------------------------------------

void near(double got, double want, const char* what) {
  EXPECT_NEAR(got, want, std::max(1e-9, std::fabs(want) * 1e-9)) << what;
}

void checkIdentity(tcv_t* t, const Row& row) {
  EXPECT_EQ(tcv_get_identifier(t), row.identifier);
  EXPECT_EQ(haltcv::sff8024::identifierName(row.identifier), row.identifierName);
  EXPECT_EQ(tcv_get_connector(t), row.connector);
  EXPECT_EQ(haltcv::sff8024::connectorName(row.connector), row.connectorName);
  char text[17];
  ASSERT_EQ(tcv_get_vendor_name(t, text), 0);
  EXPECT_STREQ(text, row.vendor);
  ASSERT_EQ(tcv_get_vendor_part_number(t, text), 0);
  EXPECT_STREQ(text, row.partNumber);
  ASSERT_EQ(tcv_get_vendor_sn(t, text), 0);
  EXPECT_STREQ(text, row.serialNumber);
  EXPECT_EQ(tcv_get_extended_compliance_codes(t), row.extendedCompliance);
}

void checkCodes(tcv_t* t, const Row& row) {
  const char* names[16];
  size_t count = 0;
  ASSERT_EQ(tcv_ext_get_compliance_names(t, names, 16, &count), 0);
  EXPECT_EQ(std::vector<std::string>(names, names + std::min<size_t>(count, 16)), row.compliance);

  tcv_medium_t medium{};
  ASSERT_EQ(tcv_ext_get_medium(t, &medium), 0);
  EXPECT_EQ(medium, row.medium) << tcv_ext_medium_name(medium);

  tcv_length_t lengths[8];
  ASSERT_EQ(tcv_ext_get_lengths(t, lengths, 8, &count), 0);
  ASSERT_EQ(count, row.lengths.size());
  for (size_t i = 0; i < count; ++i) {
    EXPECT_EQ(lengths[i].kind, row.lengths[i].kind) << tcv_ext_length_name(lengths[i].kind);
    near(lengths[i].metres, row.lengths[i].metres, tcv_ext_length_name(lengths[i].kind));
  }

  uint32_t rate = 0;
  const int rc = tcv_ext_get_signalling_rate(t, &rate);
  if (row.rateMbd < 0) {
    EXPECT_EQ(rc, row.rateMbd);
  } else {
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(rate, static_cast<uint32_t>(row.rateMbd));
    EXPECT_EQ(tcv_get_nominal_bit_rate(t), row.rateMbd) << "the library's getter agrees";
  }
  EXPECT_NEAR(tcv_get_wavelength_float(t), row.wavelengthNm, 0.005);

  uint8_t type = 0xEE;
  ASSERT_EQ(tcv_get_diagnostic_type(t, &type), 0);
  EXPECT_EQ(type, row.diagnosticType);

  tcv_lanes_t lanes{};
  ASSERT_EQ(tcv_ext_get_lanes(t, &lanes), 0);
  EXPECT_EQ(lanes.host, row.lanes.host);
  EXPECT_EQ(lanes.media, row.lanes.media);
}

void checkMonitors(tcv_t* t, const Row& row) {
  uint32_t mask = 0;
  ASSERT_EQ(tcv_ext_get_supported_monitors(t, TCV_MODULE_LANE, &mask), 0);
  EXPECT_EQ(mask, row.moduleMonitors);
  for (unsigned lane = 1; lane <= 8; ++lane) {
    SCOPED_TRACE("lane " + std::to_string(lane));
    ASSERT_EQ(tcv_ext_get_supported_monitors(t, lane, &mask), 0);
    EXPECT_EQ(mask, lane <= row.lanes.media ? row.laneMonitors : 0U);
  }
  if (!row.readings)
    return;
  const Readings& r = *row.readings;
  double value = 0;
  ASSERT_EQ(tcv_ext_read_monitor(t, TCV_MONITOR_TEMPERATURE, 0, &value), 0);
  near(value, r.temperatureC, "temperature");
  ASSERT_EQ(tcv_ext_read_monitor(t, TCV_MONITOR_VCC, 0, &value), 0);
  near(value, r.vccV, "vcc");
  for (unsigned lane = 1; lane <= r.biasMa.size(); ++lane) {
    SCOPED_TRACE("lane " + std::to_string(lane));
    ASSERT_EQ(tcv_ext_read_monitor(t, TCV_MONITOR_TX_BIAS, lane, &value), 0);
    near(value, r.biasMa[lane - 1], "bias");
    ASSERT_EQ(tcv_ext_read_monitor(t, TCV_MONITOR_RX_POWER, lane, &value), 0);
    near(value, r.rxPowerMw[lane - 1], "rx power");
    if (r.txPowerMw.empty()) {
      EXPECT_EQ(tcv_ext_read_monitor(t, TCV_MONITOR_TX_POWER, lane, &value), -ENOTSUP);
      continue;
    }
    ASSERT_EQ(tcv_ext_read_monitor(t, TCV_MONITOR_TX_POWER, lane, &value), 0);
    near(value, r.txPowerMw[lane - 1], "tx power");
  }
}

void checkThresholds(tcv_t* t, const Row& row) {
  if (!row.thresholds)
    return;
  const std::pair<tcv_monitor_t, const Levels*> monitors[] = {
      {TCV_MONITOR_TEMPERATURE, &row.thresholds->temperatureC},
      {TCV_MONITOR_VCC, &row.thresholds->vccV},
      {TCV_MONITOR_TX_BIAS, &row.thresholds->biasMa},
      {TCV_MONITOR_TX_POWER, &row.thresholds->txPowerMw},
      {TCV_MONITOR_RX_POWER, &row.thresholds->rxPowerMw},
  };
  for (const auto& [monitor, levels] : monitors) {
    SCOPED_TRACE("monitor " + std::to_string(monitor));
    for (int level = 0; level < 4; ++level) {
      double value = 0;
      ASSERT_EQ(tcv_ext_read_threshold(t, monitor, static_cast<tcv_threshold_t>(level), &value), 0);
      near(value, (*levels)[static_cast<size_t>(level)], "threshold");
    }
  }
}

void checkCmis(tcv_t* t, const Row& row) {
  tcv_application_t apps[16];
  size_t count = 0;
  tcv_revisions_t revisions{};
  if (!row.cmis) {
    uint8_t state = 0;
    EXPECT_EQ(tcv_get_module_state(t, &state), -ENOTSUP);
    EXPECT_EQ(tcv_ext_get_applications(t, apps, 16, &count), -ENOTSUP);
    EXPECT_EQ(tcv_ext_get_revisions(t, &revisions), -ENOTSUP);
    return;
  }
  const Cmis& c = *row.cmis;
  uint8_t state = 0;
  ASSERT_EQ(tcv_get_module_state(t, &state), 0);
  EXPECT_EQ(state, c.moduleState);
  ASSERT_EQ(tcv_get_datapath_state(t, 1, &state), 0);
  EXPECT_EQ(state, c.dataPathState);
  tcv_module_status_t status{};
  ASSERT_EQ(tcv_ext_read_module_status(t, &status), 0);
  EXPECT_EQ(status.module_state, c.moduleState);
  EXPECT_EQ(status.lanes, std::max(row.lanes.host, row.lanes.media));
  for (unsigned lane = 0; lane < status.lanes; ++lane)
    EXPECT_EQ(status.data_path_state[lane], c.dataPathState) << "lane " << lane + 1;
  EXPECT_EQ(status.data_path_deinit, c.dataPathDeinit);
  EXPECT_FALSE(status.low_power_request_sw) << "tcv_init leaves low power to LPMode";

  tcv_monitor_flags_t flags{};
  ASSERT_EQ(tcv_ext_read_monitor_flags(t, &flags), 0);
  EXPECT_EQ(flags.status_reported[0], c.moduleFlagsGiven);
  EXPECT_EQ(flags.aux_reported, c.auxGiven);
  EXPECT_EQ(flags.status_reported[1], c.lane1FlagsGiven);
  EXPECT_EQ(flags.status_reported[2], c.lane2FlagsGiven);
  for (unsigned lane = 1; lane < TCV_FLAG_LANES; ++lane)
    EXPECT_EQ(flags.status[lane], (c.rxLosLanes >> (lane - 1) & 1) ? TCV_LANE_FLAG_RX_LOS : 0)
        << "lane " << lane;

  uint8_t mediaType = 0;
  ASSERT_EQ(tcv_ext_get_media_type(t, &mediaType), 0);
  EXPECT_EQ(mediaType, c.mediaType);
  ASSERT_EQ(tcv_ext_get_revisions(t, &revisions), 0);
  const std::pair<const tcv_revision_t*, const Revision*> pairs[] = {
      {&revisions.active_firmware, &c.activeFirmware},
      {&revisions.inactive_firmware, &c.inactiveFirmware},
      {&revisions.hardware, &c.hardware}};
  for (const auto& [got, want] : pairs) {
    EXPECT_EQ(got->state, want->state);
    EXPECT_EQ(got->major, want->major);
    EXPECT_EQ(got->minor, want->minor);
  }
  ASSERT_EQ(tcv_ext_get_applications(t, apps, 16, &count), 0);
  ASSERT_EQ(count, c.applications.size());
  for (size_t i = 0; i < count; ++i) {
    SCOPED_TRACE("application " + std::to_string(i + 1));
    const Application& want = c.applications[i];
    const tcv_application_t& got = apps[i];
    EXPECT_EQ(got.number, i + 1);
    EXPECT_EQ(got.host_interface, want.host);
    EXPECT_EQ(got.media_interface, want.media);
    EXPECT_EQ(got.host_lane_count, want.hostLanes);
    EXPECT_EQ(got.media_lane_count, want.mediaLanes);
    EXPECT_EQ(got.host_lane_assignment, want.hostAssignment);
    EXPECT_EQ(got.media_lane_assignment, want.mediaAssignment);
    EXPECT_EQ(std::string(got.host_interface_name ? got.host_interface_name : "-"),
              std::string(want.hostName ? want.hostName : "-"));
    EXPECT_EQ(std::string(got.media_interface_name ? got.media_interface_name : "-"),
              std::string(want.mediaName ? want.mediaName : "-"));
  }
}

void checkTunable(tcv_t* t, const Row& row) {
  tcv_tunable_t tunable{};
  tcv_tuning_t tuning{};
  if (!row.tunable) {
    EXPECT_EQ(tcv_ext_get_tunable(t, &tunable), -ENOTSUP);
    EXPECT_EQ(tcv_ext_read_tuning(t, &tuning), -ENOTSUP);
    return;
  }
  const Tunable& want = *row.tunable;
  ASSERT_EQ(tcv_ext_get_tunable(t, &tunable), 0);
  ASSERT_EQ(tunable.grid_count, want.grids.size());
  for (size_t i = 0; i < tunable.grid_count; ++i) {
    SCOPED_TRACE("grid " + std::to_string(want.grids[i].spacingGhz));
    near(tunable.grids[i].spacing_ghz, want.grids[i].spacingGhz, "spacing");
    EXPECT_EQ(tunable.grids[i].low_channel, want.grids[i].lowChannel);
    EXPECT_EQ(tunable.grids[i].high_channel, want.grids[i].highChannel);
  }
  EXPECT_EQ(tunable.fine_tuning, want.fineTuning);
  near(tunable.fine_tuning_step_ghz, want.fineStepGhz, "fine step");
  near(tunable.fine_tuning_low_ghz, want.fineLowGhz, "fine low");
  near(tunable.fine_tuning_high_ghz, want.fineHighGhz, "fine high");
  EXPECT_EQ(tunable.power_programmable, want.powerProgrammable);
  near(tunable.min_power_dbm, want.minPowerDbm, "min power");
  near(tunable.max_power_dbm, want.maxPowerDbm, "max power");
  ASSERT_EQ(tcv_ext_read_tuning(t, &tuning), 0);
  near(tuning.grid_spacing_ghz, want.gridSpacingGhz, "grid");
  EXPECT_EQ(tuning.channel, want.channel);
  EXPECT_EQ(tuning.frequency_mhz, want.frequencyMhz);
  near(tuning.target_power_dbm, want.targetPowerDbm, "target power");
}

TEST(RealImages, EveryFieldAgreesWithTheStandards) {
  for (const Row& row : goldenRows()) {
    SCOPED_TRACE(row.file);
    const haltcv::sim::ModuleDefinition definition = haltcv::sim::loadDump(kImages / row.file);
    ImageBus bus(definition.image);
    const ReportCapture capture;
    tcv_t* t = tcv_create(ImageBus::path(), ImageBus::read, ImageBus::write);
    ASSERT_EQ(tcv_init(t, 1), 0);
    checkIdentity(t, row);
    checkCodes(t, row);
    checkMonitors(t, row);
    checkThresholds(t, row);
    checkCmis(t, row);
    checkTunable(t, row);
    EXPECT_EQ(capture.records(), "") << "every image's checksums hold";
    tcv_destroy(t);
  }
}

TEST(RealImages, EveryImageHasARow) {
  std::set<std::string> covered;
  for (const Row& row : goldenRows())
    covered.insert(row.file);
  for (const auto& entry : std::filesystem::directory_iterator(kImages)) {
    if (entry.path().extension() == ".hex") {
      EXPECT_EQ(covered.count(entry.path().filename().string()), 1U)
          << entry.path().filename() << " has no row";
    }
  }
}

} // namespace
} // namespace tcvtest
