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

constexpr uint8_t HA = TCV_FLAG_HIGH_ALARM;
constexpr uint8_t LA = TCV_FLAG_LOW_ALARM;
constexpr uint8_t HW = TCV_FLAG_HIGH_WARNING;
constexpr uint8_t LW = TCV_FLAG_LOW_WARNING;

struct FlagCase {
  uint8_t offset; // byte of the module
  uint8_t bit;
  tcv_monitor_t monitor;
  unsigned lane;
  uint8_t flag;
};

/// Sets one bit, reads the flags, and expects exactly that one flag.
void expectOnly(OpenModule& m, uint8_t device, const FlagCase& c) {
  SCOPED_TRACE(testing::Message() << "byte " << int(c.offset) << " bit " << int(c.bit));
  m.bus.at(device, kLower, c.offset) = static_cast<uint8_t>(1U << c.bit);
  tcv_monitor_flags_t flags{};
  ASSERT_EQ(tcv_ext_read_monitor_flags(m.handle, &flags), 0);
  for (unsigned lane = 0; lane < TCV_FLAG_LANES; ++lane)
    for (unsigned monitor = 0; monitor < 5; ++monitor)
      EXPECT_EQ(flags.flags[lane][monitor],
                lane == c.lane && monitor == unsigned(c.monitor) ? c.flag : 0)
          << "lane " << lane << " monitor " << monitor;
  m.bus.at(device, kLower, c.offset) = 0;
}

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

TEST(MonitorFlags, LatchedFlagsAreClearedByTheReadAndTheLosBytesLeftToTheLibrary) {
  OpenModule m(qsfp28Sr4, 1);
  ASSERT_EQ(m.initResult, 0);
  for (uint8_t offset = 3; offset <= 14; ++offset)
    m.bus.at(kA0, kLower, offset) = 0xFF;
  m.bus.clearLog();
  tcv_monitor_flags_t flags{};
  ASSERT_EQ(tcv_ext_read_monitor_flags(m.handle, &flags), 0);
  EXPECT_TRUE(flags.latched);
  EXPECT_EQ(flags.flags[2][TCV_MONITOR_TX_BIAS], HA | LA | HW | LW);
  for (const Transaction& t : m.bus.log) {
    EXPECT_FALSE(t.write);
    EXPECT_TRUE(t.reg + t.length <= 3 || t.reg >= 5) << "read " << int(t.reg) << "+" << t.length;
    EXPECT_TRUE(t.reg + t.length <= 8 || t.reg >= 9) << "read " << int(t.reg) << "+" << t.length;
  }
  EXPECT_EQ(m.bus.at(kA0, kLower, 3), 0xFF); // RX/TX LOS: the library's polls take them
  EXPECT_EQ(m.bus.at(kA0, kLower, 4), 0xFF);
  EXPECT_EQ(m.bus.at(kA0, kLower, 8), 0xFF);
  ASSERT_EQ(tcv_ext_read_monitor_flags(m.handle, &flags), 0);
  EXPECT_EQ(flags.flags[2][TCV_MONITOR_TX_BIAS], 0);
}

TEST(MonitorFlags, CmisModuleMonitorsInLowerByte9) {
  OpenModule m([](FakeBus& bus) {
    qsfpDdTunable(bus);
    Image(bus, kA0, 0x01).byte(159, 0x03).checksum(130, 254, 255);
  });
  ASSERT_EQ(m.initResult, 0);
  const FlagCase cases[] = {
      {9, 0, TCV_MONITOR_TEMPERATURE, 0, HA}, {9, 1, TCV_MONITOR_TEMPERATURE, 0, LA},
      {9, 2, TCV_MONITOR_TEMPERATURE, 0, HW}, {9, 3, TCV_MONITOR_TEMPERATURE, 0, LW},
      {9, 4, TCV_MONITOR_VCC, 0, HA},         {9, 5, TCV_MONITOR_VCC, 0, LA},
      {9, 6, TCV_MONITOR_VCC, 0, HW},         {9, 7, TCV_MONITOR_VCC, 0, LW},
  };
  for (const FlagCase& c : cases)
    expectOnly(m, kA0, c);
  tcv_monitor_flags_t flags{};
  ASSERT_EQ(tcv_ext_read_monitor_flags(m.handle, &flags), 0);
  EXPECT_TRUE(flags.latched);
  for (unsigned lane = 1; lane < TCV_FLAG_LANES; ++lane)
    EXPECT_EQ(flags.reported[lane], 0U);
}

TEST(MonitorFlags, RefusalsAndBusFaults) {
  EXPECT_EQ(tcv_ext_read_monitor_flags(nullptr, nullptr), -ENODEV);
  OpenModule m(sfp10gLr);
  EXPECT_EQ(tcv_ext_read_monitor_flags(m.handle, nullptr), -EINVAL);
  m.bus.absent = true;
  tcv_monitor_flags_t flags{};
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
  EXPECT_EQ(tcv_ext_get_vendor_details(nullptr, nullptr), -ENODEV);
}

} // namespace
} // namespace tcvtest
