// Commands: TX disable on every map, the DWDM pair on tunable CMIS modules,
// and the CMIS state getters the DWDM state machine polls.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support.h"

namespace tcvtest {
namespace {

// Keeps only writes that are not page selects, so a test can count the control bytes a command
// changes however many page switches it needed.
std::vector<Transaction> writesOf(const FakeBus& bus) {
  std::vector<Transaction> writes;
  for (const Transaction& t : bus.log)
    if (t.write && !t.isPageSelect())
      writes.push_back(t);
  return writes;
}

// Every map must turn the command into exactly one write of the whole control byte, to the device,
// register and page that map uses.
TEST(TxDisable, WritesTheControlOfEachMap) {
  struct Row {
    const char* name;
    void (*build)(FakeBus&);
    uint8_t disable;
    uint8_t device;
    uint8_t reg;
    int page; // selected when written
    uint8_t value;
  };
  // 0x48 is soft TX_DISABLE (bit 6, 0x40) plus the preserved bit 3 (0x08); QSFP sets bits 0-3 for
  // four lanes at 86; CMIS sets all eight lanes at page 10h 130.
  const Row rows[] = {
      {"SFP soft TX_DISABLE on", sfp10gLr, 1, kA2, 110, 0, 0x48},
      {"SFP soft TX_DISABLE off", sfp10gLr, 0, kA2, 110, 0, 0x08},
      {"QSFP all lanes off", qsfp28Sr4, 1, kA0, 86, 0x03, 0x0F},
      {"QSFP all lanes on", qsfp28Sr4, 0, kA0, 86, 0x03, 0x00},
      {"CMIS OutputDisableTx", qsfpDdTunable, 1, kA0, 130, 0x10, 0xFF},
      {"CMIS OutputDisableTx off", qsfpDdTunable, 0, kA0, 130, 0x10, 0x00},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OpenModule m(row.build, 1);
    ASSERT_EQ(m.initResult, 0);
    // Soft RS(0) (bit 3) is the host's too and must survive.
    m.bus.at(kA2, 0, 110) = 0x08 | (row.disable ? 0x00 : 0x40);
    // Clearing after init means only the command's own traffic is counted.
    m.bus.clearLog();
    ASSERT_EQ(tcv_set_tx_disable(m.handle, row.disable), 0);
    const std::vector<Transaction> writes = writesOf(m.bus);
    ASSERT_EQ(writes.size(), 1U);
    EXPECT_EQ(writes[0].device, row.device);
    EXPECT_EQ(writes[0].reg, row.reg);
    // The selected page only matters for upper-memory registers at 128 and above; A2h 110 and A0h
    // 86 are lower memory.
    if (row.reg >= 128) {
      EXPECT_EQ(writes[0].selectedPage, row.page);
    }
    EXPECT_EQ(writes[0].data, std::vector<uint8_t>{row.value});
  }
}

// A refusal must come back non-zero with no bus transaction at all, not even a read.
TEST(TxDisable, RefusedWhereTheModuleHasNoSoftControl) {
  struct Row {
    const char* name;
    void (*build)(FakeBus&);
  };
  const Row rows[] = {
      {"SFP without diagnostics", sfp1000BaseT},
      {"CMIS flat memory", cmisDirectAttach},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OpenModule m(row.build, 1);
    ASSERT_EQ(m.initResult, 0);
    m.bus.clearLog();
    EXPECT_NE(tcv_set_tx_disable(m.handle, 1), 0);
    EXPECT_EQ(m.bus.count(), 0U);
  }
  // A0h 93 bit 6 clear: A2h 110 bit 6 is not there to write.
  OpenModule m(sfp10gLr);
  // 0xB0 sets bits 7, 5 and 4 and leaves bit 6 clear; byte 93 lies in the 64..94 checksum span, so
  // the checksum is redone and the module re-initialised before the command.
  m.bus.at(kA0, 0, 93) = 0xB0;
  Image(m.bus, kA0, 0).checksum(64, 94, 95);
  ASSERT_EQ(tcv_init(m.handle, 0), 0);
  m.bus.clearLog();
  EXPECT_NE(tcv_set_tx_disable(m.handle, 1), 0);
  EXPECT_EQ(m.bus.count(), 0U);
}

// The grid byte goes to page 12h 128 (lane 1) as 0x40 for 50 GHz or 0x50 for 100 GHz, and the
// channel to 136-137 as a big-endian 16-bit two's complement number: -40 becomes 0xFFD8, so 136
// holds 0xFF and 137 holds 0xD8.
TEST(Dwdm, ChannelAndPowerLandOnPage12hLane1) {
  struct Row {
    int grid;
    float channel;
    uint8_t gridByte;
    uint16_t channelWord;
  };
  // The 50 GHz rows reach the ends of the range, -40 and 60; the 100 GHz grid reaches 30, and -0.0
  // must encode as 0.
  const Row rows[] = {
      {50, 12.0F, 0x40, 12}, {50, -40.0F, 0x40, static_cast<uint16_t>(-40)},
      {50, 60.0F, 0x40, 60}, {100, 30.0F, 0x50, 30},
      {100, -0.0F, 0x50, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.grid << " GHz channel " << row.channel);
    OpenModule m(qsfpDdTunable, 1);
    ASSERT_EQ(m.initResult, 0);
    // Because 0x40 or 0x50 is expected afterwards, the command must write the whole byte and clear
    // this low bit rather than OR into it.
    m.bus.at(kA0, 0x12, 128) = 0x01; // fine tuning left enabled by someone
    m.bus.clearLog();
    ASSERT_EQ(tcv_set_dwdm_channel(m.handle, row.grid, row.channel), 0);
    EXPECT_EQ(m.bus.at(kA0, 0x12, 128), row.gridByte);
    EXPECT_EQ(m.bus.at(kA0, 0x12, 136), row.channelWord >> 8);
    EXPECT_EQ(m.bus.at(kA0, 0x12, 137), row.channelWord & 0xFF);
    EXPECT_EQ(m.bus.at(kA0, 0x12, 129), 0) << "lane 2 untouched";
    // Every control write, not just the last, must happen with page 12h selected.
    for (const Transaction& t : writesOf(m.bus))
      EXPECT_EQ(t.selectedPage, 0x12);
  }
  // Power is written in 0.01 dBm steps, rounded to nearest: -1.5 gives -150, 0.004 gives 0.4 and
  // so 0, and -9.999 gives -999.9 and so -1000 rather than -999.
  const std::pair<float, uint16_t> powers[] = {{-1.5F, static_cast<uint16_t>(-150)},
                                               {3.0F, 300},
                                               {-10.0F, static_cast<uint16_t>(-1000)},
                                               {0.004F, 0},
                                               {-9.999F, static_cast<uint16_t>(-1000)}};
  for (const auto& [dBm, word] : powers) {
    SCOPED_TRACE(dBm);
    OpenModule m(qsfpDdTunable, 1);
    ASSERT_EQ(tcv_set_dwdm_tx_power(m.handle, dBm), 0);
    EXPECT_EQ(m.bus.at(kA0, 0x12, 200), word >> 8);
    EXPECT_EQ(m.bus.at(kA0, 0x12, 201), word & 0xFF);
  }
}

// Each bad argument must be refused before any transaction, so a rejected call leaves the module
// untouched.
TEST(Dwdm, RefusalsWriteNothing) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Channel {
    const char* why;
    int grid;
    float channel;
  };
  // Only whole channels on the 50 or 100 GHz grid in range pass; 75 and 25 GHz are known grids
  // this module does not advertise, 40 and 0 are not grids at all.
  const Channel channels[] = {
      {"NaN", 50, kNaN},
      {"infinity", 50, kInf},
      {"-infinity", 100, -kInf},
      {"fraction", 50, 1.5F},
      {"tiny fraction", 100, 0.25F},
      {"above range", 50, 61.0F},
      {"below range", 50, -41.0F},
      {"above 100 GHz range", 100, 31.0F},
      {"grid not advertised", 75, 1.0F},
      {"grid not advertised", 25, 1.0F},
      {"unknown grid", 40, 1.0F},
      {"unknown grid", 0, 1.0F},
      {"huge", 50, 1e30F},
  };
  for (const Channel& c : channels) {
    SCOPED_TRACE(testing::Message() << c.why << ": " << c.grid << " GHz " << c.channel);
    OpenModule m(qsfpDdTunable, 1);
    m.bus.clearLog();
    EXPECT_NE(tcv_set_dwdm_channel(m.handle, c.grid, c.channel), 0);
    EXPECT_EQ(m.bus.count(), 0U);
  }
  // The accepted power range is -10 to 3 dBm, so 3.01 and -10.01 already fail.
  const float powers[] = {kNaN, kInf, -kInf, 3.01F, -10.01F, 1e30F, -1e30F};
  for (float dBm : powers) {
    SCOPED_TRACE(dBm);
    OpenModule m(qsfpDdTunable, 1);
    m.bus.clearLog();
    EXPECT_NE(tcv_set_dwdm_tx_power(m.handle, dBm), 0);
    EXPECT_EQ(m.bus.count(), 0U);
  }
}

TEST(Dwdm, ModulesThatCannotTuneRefuseBoth) {
  struct Row {
    const char* name;
    void (*build)(FakeBus&);
    int page01Byte155; // -1: leave the module as built
  };
  // The tunable CMIS module is made non-tunable by writing 0x02 to page 01h 155.
  const Row rows[] = {
      {"SFP", sfp10gLr, -1},
      {"QSFP28", qsfp28Sr4, -1},
      {"CMIS flat copper", cmisDirectAttach, -1},
      {"CMIS not tunable", qsfpDdTunable, 0x02},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OpenModule m(row.build, 1);
    // Init is repeated after the edit, with the checksum redone first, as in the other tests that
    // change capability bytes.
    if (row.page01Byte155 >= 0) {
      m.bus.at(kA0, 0x01, 155) = static_cast<uint8_t>(row.page01Byte155);
      Image(m.bus, kA0, 0x01).checksum(130, 254, 255);
      ASSERT_EQ(tcv_init(m.handle, 1), 0);
    }
    m.bus.clearLog();
    EXPECT_NE(tcv_set_dwdm_channel(m.handle, 100, 1.0F), 0);
    EXPECT_NE(tcv_set_dwdm_tx_power(m.handle, 0.0F), 0);
    EXPECT_EQ(m.bus.count(), 0U);
  }
  // Tunable, but the output power is not programmable.
  OpenModule m(qsfpDdTunable, 1);
  // Clearing page 04h 196 removes programmable power only; the channel command after it must still
  // succeed, so the two capabilities are checked separately.
  m.bus.at(kA0, 0x04, 196) = 0x00;
  ASSERT_EQ(tcv_init(m.handle, 1), 0);
  m.bus.clearLog();
  EXPECT_NE(tcv_set_dwdm_tx_power(m.handle, 0.0F), 0);
  EXPECT_EQ(m.bus.count(), 0U);
  EXPECT_EQ(tcv_set_dwdm_channel(m.handle, 100, 1.0F), 0);
}

// The module state is bits 3..1 of lower byte 3 and is read at every call: 0x07 is 0111, giving
// state 3 with bit 0 set, while the value after init reads 1.
TEST(CmisStates, ModuleAndDataPathStatesAreReadLive) {
  OpenModule m(qsfpDdTunable, 1);
  ASSERT_EQ(m.initResult, 0);
  uint8_t state = 0;
  ASSERT_EQ(tcv_get_module_state(m.handle, &state), 0);
  EXPECT_EQ(state, 1) << "ModuleLowPwr";
  m.bus.lower()[3] = 0x07; // ModuleReady, interrupt deasserted
  ASSERT_EQ(tcv_get_module_state(m.handle, &state), 0);
  EXPECT_EQ(state, 3);

  // One nibble per lane, lane 1 in the low nibble of byte 128.
  const uint8_t nibbles[4] = {0x41, 0x72, 0x53, 0x64};
  for (int i = 0; i < 4; ++i)
    m.bus.at(kA0, 0x11, static_cast<uint8_t>(128 + i)) = nibbles[i];
  // Lane 1 is the low nibble and lane 2 the high nibble of 128: 0x41 gives 1 then 4, and so on up
  // to 0x64 for lanes 7 and 8.
  const uint8_t expected[8] = {1, 4, 2, 7, 3, 5, 4, 6};
  for (int lane = 1; lane <= 8; ++lane) {
    SCOPED_TRACE(lane);
    ASSERT_EQ(tcv_get_datapath_state(m.handle, lane, &state), 0);
    EXPECT_EQ(state, expected[lane - 1]);
  }
  // Lanes outside 1..8, including 0 and negative, are refused and leave the output as it was.
  for (int lane : {0, 9, -1}) {
    state = 0xEE;
    EXPECT_NE(tcv_get_datapath_state(m.handle, lane, &state), 0);
    EXPECT_EQ(state, 0xEE);
  }
}

TEST(CmisStates, OtherMapsHaveNoStates) {
  for (auto build : {sfp10gLr, qsfp28Sr4}) {
    OpenModule m(build, 1);
    uint8_t state = 0xEE;
    EXPECT_NE(tcv_get_module_state(m.handle, &state), 0);
    EXPECT_NE(tcv_get_datapath_state(m.handle, 1, &state), 0);
    EXPECT_EQ(state, 0xEE);
  }
  // A flat CMIS module reports state 3 without a state byte, but has no data path states to give.
  OpenModule flat(cmisDirectAttach, 1);
  uint8_t state = 0;
  ASSERT_EQ(tcv_get_module_state(flat.handle, &state), 0);
  EXPECT_EQ(state, 3) << "flat modules report ModuleReady";
  state = 0xEE;
  EXPECT_NE(tcv_get_datapath_state(flat.handle, 1, &state), 0) << "no page 11h";
}

} // namespace
} // namespace tcvtest
