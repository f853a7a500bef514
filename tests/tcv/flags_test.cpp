// The module's own alarm and warning flags, each bit where its standard puts
// it, latched flags cleared by the read and never the library's LOS and fault
// bytes; and the vendor details of the inventory.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "haltcv/tcv/facts.h"
#include "haltcv/tcv/flags.h"
#include "support.h"

namespace tcvtest {
namespace {

// Short names for the four flag bits, keeping the case tables one row per bit.
constexpr uint8_t HA = TCV_FLAG_HIGH_ALARM;
constexpr uint8_t LA = TCV_FLAG_LOW_ALARM;
constexpr uint8_t HW = TCV_FLAG_HIGH_WARNING;
constexpr uint8_t LW = TCV_FLAG_LOW_WARNING;

// One bit of a lower-memory flag byte and the flag it must give. Lane 0 holds module-wide
// monitors; the other lanes hold per-lane ones.
struct FlagCase {
  uint8_t offset; // byte of the module
  uint8_t bit;
  tcv_monitor_t monitor;
  unsigned lane;
  uint8_t flag;
};

/// Sets one bit, reads the flags, and expects exactly that one flag.
void expectOnly(OpenModule& m, uint8_t device, const FlagCase& c) {
  // Only the offset is used by at() for the lower half; kLower as the page is ignored there.
  SCOPED_TRACE(testing::Message() << "byte " << int(c.offset) << " bit " << int(c.bit));
  m.bus.at(device, kLower, c.offset) = static_cast<uint8_t>(1U << c.bit);
  tcv_monitor_flags_t flags{};
  ASSERT_EQ(tcv_ext_read_monitor_flags(m.handle, &flags), 0);
  // Five monitor slots per lane are checked; every one but the case's must read 0, so a bit
  // decoded to two flags also fails.
  for (unsigned lane = 0; lane < TCV_FLAG_LANES; ++lane)
    for (unsigned monitor = 0; monitor < 5; ++monitor)
      EXPECT_EQ(flags.flags[lane][monitor],
                lane == c.lane && monitor == unsigned(c.monitor) ? c.flag : 0)
          << "lane " << lane << " monitor " << monitor;
  // The byte is cleared by hand: these SFF flags are not clear-on-read, so the next case would
  // otherwise see this bit as well.
  m.bus.at(device, kLower, c.offset) = 0;
}

// SFF-8472 alarms sit in A2h 112..113 and warnings in 116..117 with the same bit layout.
// Temperature and Vcc go to lane 0; bias, TX and RX power go to lane 1.
TEST(MonitorFlags, Sff8472AlarmsAndWarningsInA2h112To117) {
  OpenModule m(sfp10gLr);
  ASSERT_EQ(m.initResult, 0);
  const FlagCase cases[] = {
      {112, 7, TCV_MONITOR_TEMPERATURE, 0, HA}, {112, 6, TCV_MONITOR_TEMPERATURE, 0, LA},
      {112, 5, TCV_MONITOR_VCC, 0, HA},         {112, 4, TCV_MONITOR_VCC, 0, LA},
      {112, 3, TCV_MONITOR_TX_BIAS, 1, HA},     {112, 2, TCV_MONITOR_TX_BIAS, 1, LA},
      {112, 1, TCV_MONITOR_TX_POWER, 1, HA},    {112, 0, TCV_MONITOR_TX_POWER, 1, LA},
      {113, 7, TCV_MONITOR_RX_POWER, 1, HA},    {113, 6, TCV_MONITOR_RX_POWER, 1, LA},
      {116, 7, TCV_MONITOR_TEMPERATURE, 0, HW}, {116, 6, TCV_MONITOR_TEMPERATURE, 0, LW},
      {116, 5, TCV_MONITOR_VCC, 0, HW},         {116, 4, TCV_MONITOR_VCC, 0, LW},
      {116, 3, TCV_MONITOR_TX_BIAS, 1, HW},     {116, 2, TCV_MONITOR_TX_BIAS, 1, LW},
      {116, 1, TCV_MONITOR_TX_POWER, 1, HW},    {116, 0, TCV_MONITOR_TX_POWER, 1, LW},
      {117, 7, TCV_MONITOR_RX_POWER, 1, HW},    {117, 6, TCV_MONITOR_RX_POWER, 1, LW},
  };
  for (const FlagCase& c : cases)
    expectOnly(m, kA2, c);

  // Shown live: a second read sees the same flags.
  m.bus.at(kA2, kLower, 112) = 0x80;
  tcv_monitor_flags_t flags{};
  ASSERT_EQ(tcv_ext_read_monitor_flags(m.handle, &flags), 0);
  ASSERT_EQ(tcv_ext_read_monitor_flags(m.handle, &flags), 0);
  EXPECT_FALSE(flags.latched);
  EXPECT_EQ(flags.flags[0][TCV_MONITOR_TEMPERATURE], HA);
  // reported says which monitors each lane can flag: lane 0 the two module monitors, lane 1 the
  // three lane monitors, lane 2 none.
  EXPECT_EQ(flags.reported[0], uint32_t(TCV_MONITOR_MASK_TEMPERATURE | TCV_MONITOR_MASK_VCC));
  EXPECT_EQ(flags.reported[1], uint32_t(TCV_MONITOR_MASK_TX_BIAS | TCV_MONITOR_MASK_TX_POWER |
                                        TCV_MONITOR_MASK_RX_POWER));
  EXPECT_EQ(flags.reported[2], 0U);
}

TEST(MonitorFlags, Sff8472WithoutTheFlagsOrDiagnosticsGivesNone) {
  struct Row {
    uint8_t byte92;
    uint8_t byte93;
    const char* why;
  };
  const Row rows[] = {{0x68, 0x70, "A0h 93 bit 7 clear: flags not implemented"},
                      {0x00, 0xF0, "no diagnostics"},
                      {0x6C, 0xF0, "diagnostics behind an address change"}};
  // Each row patches bytes 92 and 93 of A0h and initialises again. The refusal must come from what
  // init read, with no transaction at all.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    OpenModule m([](FakeBus& bus) { sfp10gLr(bus); });
    Image(m.bus, kA0, 0).byte(92, row.byte92).byte(93, row.byte93).checksum(64, 94, 95);
    ASSERT_EQ(tcv_init(m.handle, 0), 0);
    m.bus.clearLog();
    tcv_monitor_flags_t flags{};
    EXPECT_EQ(tcv_ext_read_monitor_flags(m.handle, &flags), -ENOTSUP);
    EXPECT_EQ(m.bus.count(), 0U);
  }
}

// SFF-8636 gives each monitor or lane four bits, HA, LA, HW, LW from the top down. For lane
// monitors the high nibble is the odd lane, so byte 9 bit 7 is lane 1's RX high alarm and bit 3 is
// lane 2's.
TEST(MonitorFlags, Sff8636NibblesOfBytes6To14) {
  OpenModule m(qsfp28Sr4, 1);
  ASSERT_EQ(m.initResult, 0);
  const FlagCase cases[] = {
      {6, 7, TCV_MONITOR_TEMPERATURE, 0, HA}, {6, 6, TCV_MONITOR_TEMPERATURE, 0, LA},
      {6, 5, TCV_MONITOR_TEMPERATURE, 0, HW}, {6, 4, TCV_MONITOR_TEMPERATURE, 0, LW},
      {7, 7, TCV_MONITOR_VCC, 0, HA},         {7, 4, TCV_MONITOR_VCC, 0, LW},
      {9, 7, TCV_MONITOR_RX_POWER, 1, HA},    {9, 3, TCV_MONITOR_RX_POWER, 2, HA},
      {10, 6, TCV_MONITOR_RX_POWER, 3, LA},   {10, 0, TCV_MONITOR_RX_POWER, 4, LW},
      {11, 5, TCV_MONITOR_TX_BIAS, 1, HW},    {11, 1, TCV_MONITOR_TX_BIAS, 2, HW},
      {12, 7, TCV_MONITOR_TX_BIAS, 3, HA},    {12, 2, TCV_MONITOR_TX_BIAS, 4, LA},
      {13, 4, TCV_MONITOR_TX_POWER, 1, LW},   {13, 0, TCV_MONITOR_TX_POWER, 2, LW},
      {14, 5, TCV_MONITOR_TX_POWER, 3, HW},   {14, 3, TCV_MONITOR_TX_POWER, 4, HA},
  };
  for (const FlagCase& c : cases)
    expectOnly(m, kA0, c);
}

// Bytes 3..14 are all set. The flag read must take its bytes around 3, 4 and 8, so those latched
// LOS and fault bytes stay 0xFF, while the bytes it reads are cleared.
TEST(MonitorFlags, LatchedFlagsAreClearedByTheReadAndTheLosBytesLeftToTheLibrary) {
  OpenModule m(qsfp28Sr4, 1);
  ASSERT_EQ(m.initResult, 0);
  for (uint8_t offset = 3; offset <= 14; ++offset)
    m.bus.at(kA0, kLower, offset) = 0xFF;
  m.bus.clearLog();
  tcv_monitor_flags_t flags{};
  ASSERT_EQ(tcv_ext_read_monitor_flags(m.handle, &flags), 0);
  EXPECT_TRUE(flags.latched);
  // Byte 11's low nibble, all four bits set, gives lane 2's bias every flag.
  EXPECT_EQ(flags.flags[2][TCV_MONITOR_TX_BIAS], HA | LA | HW | LW);
  for (const Transaction& t : m.bus.log) {
    EXPECT_FALSE(t.write);
    EXPECT_TRUE(t.reg + t.length <= 3 || t.reg >= 5) << "read " << int(t.reg) << "+" << t.length;
    EXPECT_TRUE(t.reg + t.length <= 8 || t.reg >= 9) << "read " << int(t.reg) << "+" << t.length;
  }
  EXPECT_EQ(m.bus.at(kA0, kLower, 3), 0xFF); // RX/TX LOS: the library's polls take them
  EXPECT_EQ(m.bus.at(kA0, kLower, 4), 0xFF);
  EXPECT_EQ(m.bus.at(kA0, kLower, 8), 0xFF);
  // The second read finds the latched bits cleared by the first.
  ASSERT_EQ(tcv_ext_read_monitor_flags(m.handle, &flags), 0);
  EXPECT_EQ(flags.flags[2][TCV_MONITOR_TX_BIAS], 0);
}

/// The tunable QSFP-DD (CMIS 5.0, TX fault and RX LOS flags advertised, all
/// lane monitors) with every module monitor and one CDB instance.
void cmisWithEveryModuleMonitor(FakeBus& bus) {
  qsfpDdTunable(bus);
  // Only page 01h is patched, on top of the tunable module.
  Image(bus, kA0, 0x01).byte(159, 0x3F).byte(163, 0x40).checksum(130, 254, 255);
}

/// One bit of a CMIS flag byte and the one flag it must give: a monitor's
/// (TCV_FLAG_*), an aux monitor's, or a status flag; none when `none`.
struct CmisCase {
  int page;
  uint8_t offset;
  uint8_t bit;
  enum Kind { Monitor, Aux, Status, None } kind;
  unsigned lane;  // Monitor, Status (0: the module)
  unsigned which; // tcv_monitor_t, tcv_aux_monitor_t
  uint8_t flag;   // TCV_FLAG_*, TCV_LANE_FLAG_*, TCV_MODULE_FLAG_*
};

// Unlike expectOnly, the byte is not reset here: CMIS flags are clear-on-read, so the read itself
// must zero it, as the next check asserts.
void expectOnlyCmis(OpenModule& m, const CmisCase& c) {
  SCOPED_TRACE(testing::Message() << "page " << c.page << " byte " << int(c.offset) << " bit "
                                  << int(c.bit));
  m.bus.at(kA0, c.page, c.offset) = static_cast<uint8_t>(1U << c.bit);
  tcv_monitor_flags_t flags{};
  ASSERT_EQ(tcv_ext_read_monitor_flags(m.handle, &flags), 0);
  EXPECT_EQ(m.bus.at(kA0, c.page, c.offset), 0) << "read, so cleared";
  for (unsigned lane = 0; lane < TCV_FLAG_LANES; ++lane) {
    for (unsigned monitor = 0; monitor < 5; ++monitor)
      EXPECT_EQ(flags.flags[lane][monitor],
                c.kind == CmisCase::Monitor && lane == c.lane && monitor == c.which ? c.flag : 0)
          << "lane " << lane << " monitor " << monitor;
    EXPECT_EQ(flags.status[lane], c.kind == CmisCase::Status && lane == c.lane ? c.flag : 0)
        << "status of lane " << lane;
  }
  for (unsigned aux = 0; aux < TCV_AUX_MONITORS; ++aux)
    EXPECT_EQ(flags.aux[aux], c.kind == CmisCase::Aux && aux == c.which ? c.flag : 0)
        << "aux " << aux;
}

// In byte 9 temperature takes the low nibble and Vcc the high one, high alarm in the low bit of
// each. Bytes 10 and 11 hold the aux monitors the same way, and byte 8 the module status.
TEST(MonitorFlags, CmisModuleFlagsInLowerBytes8To11HighAlarmInTheLowBit) {
  OpenModule m(cmisWithEveryModuleMonitor);
  ASSERT_EQ(m.initResult, 0);
  using K = CmisCase;
  const CmisCase cases[] = {
      {kLower, 9, 0, K::Monitor, 0, TCV_MONITOR_TEMPERATURE, HA},
      {kLower, 9, 1, K::Monitor, 0, TCV_MONITOR_TEMPERATURE, LA},
      {kLower, 9, 2, K::Monitor, 0, TCV_MONITOR_TEMPERATURE, HW},
      {kLower, 9, 3, K::Monitor, 0, TCV_MONITOR_TEMPERATURE, LW},
      {kLower, 9, 4, K::Monitor, 0, TCV_MONITOR_VCC, HA},
      {kLower, 9, 5, K::Monitor, 0, TCV_MONITOR_VCC, LA},
      {kLower, 9, 6, K::Monitor, 0, TCV_MONITOR_VCC, HW},
      {kLower, 9, 7, K::Monitor, 0, TCV_MONITOR_VCC, LW},
      {kLower, 10, 0, K::Aux, 0, TCV_AUX_MONITOR_1, HA},
      {kLower, 10, 3, K::Aux, 0, TCV_AUX_MONITOR_1, LW},
      {kLower, 10, 5, K::Aux, 0, TCV_AUX_MONITOR_2, LA},
      {kLower, 11, 2, K::Aux, 0, TCV_AUX_MONITOR_3, HW},
      {kLower, 11, 4, K::Aux, 0, TCV_AUX_MONITOR_CUSTOM, HA},
      {kLower, 8, 0, K::Status, 0, 0, TCV_MODULE_FLAG_STATE_CHANGED},
      {kLower, 8, 1, K::Status, 0, 0, TCV_MODULE_FLAG_FIRMWARE_ERROR},
      {kLower, 8, 2, K::Status, 0, 0, TCV_MODULE_FLAG_DATA_PATH_FIRMWARE_ERROR},
      {kLower, 8, 6, K::Status, 0, 0, TCV_MODULE_FLAG_CDB1_COMPLETE},
      {kLower, 8, 7, K::None, 0, 0, 0}, // CDB instance 2: one instance advertised
      {kLower, 8, 3, K::None, 0, 0, 0}, // abnormal firmware: CMIS 5.4 on
  };
  for (const CmisCase& c : cases)
    expectOnlyCmis(m, c);
}

// One byte per flag, bit n for lane n+1: 139 bit 2 is lane 3's TX power high alarm, 142 bit 7 lane
// 8's low warning. Flags the module does not advertise give nothing.
TEST(MonitorFlags, CmisLaneFlagsOnPage11hABytePerFlagABitPerLane) {
  OpenModule m(cmisWithEveryModuleMonitor);
  ASSERT_EQ(m.initResult, 0);
  using K = CmisCase;
  const CmisCase cases[] = {
      {0x11, 134, 1, K::Status, 2, 0, TCV_LANE_FLAG_DATA_PATH_STATE_CHANGED},
      {0x11, 135, 0, K::Status, 1, 0, TCV_LANE_FLAG_TX_FAULT},
      {0x11, 136, 0, K::None, 0, 0, 0}, // TX LOS: 01h 157 bit 1 clear
      {0x11, 137, 0, K::None, 0, 0, 0}, // TX CDR LOL: bit 2 clear
      {0x11, 139, 2, K::Monitor, 3, TCV_MONITOR_TX_POWER, HA},
      {0x11, 140, 0, K::Monitor, 1, TCV_MONITOR_TX_POWER, LA},
      {0x11, 141, 0, K::Monitor, 1, TCV_MONITOR_TX_POWER, HW},
      {0x11, 142, 7, K::Monitor, 8, TCV_MONITOR_TX_POWER, LW},
      {0x11, 143, 0, K::Monitor, 1, TCV_MONITOR_TX_BIAS, HA},
      {0x11, 144, 0, K::Monitor, 1, TCV_MONITOR_TX_BIAS, LA},
      {0x11, 145, 0, K::Monitor, 1, TCV_MONITOR_TX_BIAS, HW},
      {0x11, 146, 5, K::Monitor, 6, TCV_MONITOR_TX_BIAS, LW},
      {0x11, 147, 1, K::Status, 2, 0, TCV_LANE_FLAG_RX_LOS},
      {0x11, 148, 1, K::None, 0, 0, 0}, // RX CDR LOL: 01h 158 bit 2 clear
      {0x11, 149, 4, K::Monitor, 5, TCV_MONITOR_RX_POWER, HA},
      {0x11, 150, 0, K::Monitor, 1, TCV_MONITOR_RX_POWER, LA},
      {0x11, 151, 0, K::Monitor, 1, TCV_MONITOR_RX_POWER, HW},
      {0x11, 152, 3, K::Monitor, 4, TCV_MONITOR_RX_POWER, LW},
      {0x11, 153, 0, K::Status, 1, 0, TCV_LANE_FLAG_RX_OUTPUT_STATUS_CHANGED},
  };
  for (const CmisCase& c : cases)
    expectOnlyCmis(m, c);

  // All twenty bytes in one read of page 11h, the module's in one of lower memory.
  m.bus.clearLog();
  tcv_monitor_flags_t flags{};
  ASSERT_EQ(tcv_ext_read_monitor_flags(m.handle, &flags), 0);
  size_t reads = 0;
  for (const Transaction& t : m.bus.log) {
    if (t.write)
      continue;
    ++reads;
    if (t.reg >= 128) {
      EXPECT_EQ(t.selectedPage, 0x11);
      EXPECT_EQ(t.reg, 134);
      EXPECT_EQ(t.length, 20U);
    } else {
      EXPECT_EQ(t.reg, 8);
      EXPECT_EQ(t.length, 4U);
    }
  }
  EXPECT_EQ(reads, 2U);
  EXPECT_TRUE(flags.latched);
  EXPECT_EQ(flags.status_reported[1], TCV_LANE_FLAG_DATA_PATH_STATE_CHANGED |
                                          TCV_LANE_FLAG_TX_FAULT | TCV_LANE_FLAG_RX_LOS |
                                          TCV_LANE_FLAG_RX_OUTPUT_STATUS_CHANGED);
  EXPECT_EQ(flags.reported[1], uint32_t(TCV_MONITOR_MASK_TX_BIAS | TCV_MONITOR_MASK_TX_POWER |
                                        TCV_MONITOR_MASK_RX_POWER));
}

TEST(MonitorFlags, CmisGivesOnlyTheFlagsTheModuleAdvertises) {
  struct Row {
    const char* what;
    void (*build)(FakeBus&);
    uint8_t lane1Status; // status_reported[1]
    uint32_t lane1Monitors;
  };
  const Row rows[] = {
      {"every TX and RX flag advertised (157, 158), no lane monitor (160)",
       [](FakeBus& bus) {
         qsfpDdTunable(bus);
         Image(bus, kA0, 0x01)
             .byte(157, 0x0F)
             .byte(158, 0x06)
             .byte(160, 0x00)
             .checksum(130, 254, 255);
       },
       0xFF, 0},
      {"CMIS 4.0: no RX output status changed",
       [](FakeBus& bus) {
         qsfpDdTunable(bus);
         Image(bus, kA0, 0).byte(1, 0x40);
       },
       TCV_LANE_FLAG_DATA_PATH_STATE_CHANGED | TCV_LANE_FLAG_TX_FAULT | TCV_LANE_FLAG_RX_LOS,
       TCV_MONITOR_MASK_TX_BIAS | TCV_MONITOR_MASK_TX_POWER | TCV_MONITOR_MASK_RX_POWER},
  };
  // Setting bit 0 of bytes 134..153 raises every page 11h flag for lane 1. Only the advertised
  // ones may come through, both in status_reported and in status.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    OpenModule m(row.build);
    ASSERT_EQ(m.initResult, 0);
    for (unsigned offset = 134; offset <= 153; ++offset)
      m.bus.at(kA0, 0x11, static_cast<uint8_t>(offset)) = 0x01;
    tcv_monitor_flags_t flags{};
    ASSERT_EQ(tcv_ext_read_monitor_flags(m.handle, &flags), 0);
    EXPECT_EQ(flags.status_reported[1], row.lane1Status);
    EXPECT_EQ(flags.status[1], row.lane1Status) << "raised: the given ones only";
    EXPECT_EQ(flags.reported[1], row.lane1Monitors);
    for (unsigned monitor = 0; monitor < 5; ++monitor)
      EXPECT_EQ(flags.flags[1][monitor] != 0, (row.lane1Monitors >> monitor & 1) != 0);
  }
}

TEST(MonitorFlags, RefusalsAndBusFaults) {
  // A null handle is refused before the null output is looked at; with a handle, a null output
  // gives -EINVAL.
  EXPECT_EQ(tcv_ext_read_monitor_flags(nullptr, nullptr), -ENODEV);
  OpenModule m(sfp10gLr);
  EXPECT_EQ(tcv_ext_read_monitor_flags(m.handle, nullptr), -EINVAL);
  m.bus.absent = true;
  tcv_monitor_flags_t flags{};
  // The 0xDEAD sentinel shows that a failed read leaves the output untouched.
  flags.reported[0] = 0xDEAD;
  EXPECT_EQ(tcv_ext_read_monitor_flags(m.handle, &flags), -EIO);
  EXPECT_EQ(flags.reported[0], 0xDEADU); // written only on success
  OpenModule copper(sfp1000BaseT);
  EXPECT_EQ(tcv_ext_read_monitor_flags(copper.handle, &flags), -ENOTSUP);
}

TEST(VendorDetails, RevisionOuiAndDateCodeOfEachMemoryMap) {
  struct Row {
    void (*build)(FakeBus&);
    uint8_t multiLane;
    const char* revision;
    uint8_t oui[3];
    const char* date;
  };
  const Row rows[] = {
      {sfp10gLr, 0, "A", {0x00, 0x1B, 0x21}, "240115"},
      {qsfp28Sr4, 1, "B", {0, 0, 0}, "231201"},
      {qsfpDdTunable, 1, "01", {0, 0, 0}, "240301"},
  };
  for (const Row& row : rows) {
    // The handle must answer from what init read, with no bus traffic. The QSFP rows expect an
    // all-zero OUI.
    OpenModule m(row.build, row.multiLane);
    SCOPED_TRACE(row.revision);
    ASSERT_EQ(m.initResult, 0);
    m.bus.clearLog();
    tcv_vendor_details_t details{};
    ASSERT_EQ(tcv_ext_get_vendor_details(m.handle, &details), 0);
    EXPECT_STREQ(details.revision, row.revision);
    EXPECT_EQ(std::memcmp(details.oui, row.oui, 3), 0);
    EXPECT_STREQ(details.date_code, row.date);
    EXPECT_EQ(m.bus.count(), 0U); // static data
  }
  // A null handle gives -ENODEV without touching the null output.
  EXPECT_EQ(tcv_ext_get_vendor_details(nullptr, nullptr), -ENODEV);
}

} // namespace
} // namespace tcvtest
