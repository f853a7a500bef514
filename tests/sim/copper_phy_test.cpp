// The copper SFP's PHY over I2C: 16-bit register framing, single-byte halves,
// and the two things a host does with it: initialise it and enable
// energy-detect sleep. The profile's PHY takes 2 ms to finish a soft reset.
#include <cerrno>
#include <functional>

#include <gtest/gtest.h>

#include "sim_support.h"

namespace simtest {
namespace {

// Each test gets a fresh copper SFP module. The helpers below drive its PHY over I2C the way a
// host does. `phy` lets a test read the model's state directly, so it can check what the bus
// traffic changed.
class CopperPhyTest : public ::testing::Test {
public:
  // A two-byte read at the PHY's bus address comes back as one 16-bit value. The first test below
  // checks that the bytes arrive most significant first.
  uint16_t readRegister(uint8_t reg) { return read16(*module, reg, kPhyAddress); }
  // A 16-bit register goes out as one two-byte transfer, high byte first: 0x0DE1 is sent as 0x0D,
  // then 0xE1. A nonzero return marks the test failed but does not stop it.
  void writeRegister(uint8_t reg, uint16_t value) {
    EXPECT_EQ(writeBytes(*module, kPhyAddress, reg,
                         {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)}),
              0);
  }
  // Which half a single-byte read returns depends on the PHY's pairing state, as the tests below
  // show.
  uint8_t readHalf(uint8_t reg) { return readByte(*module, reg, kPhyAddress); }
  // The PHY holds a one-byte write as a high byte until the matching low byte arrives.
  void writeHalf(uint8_t reg, uint8_t value) {
    EXPECT_EQ(writeBytes(*module, kPhyAddress, reg, {value}), 0);
  }

  std::unique_ptr<Module> module = makeModule("1000base-t-copper-sfp");
  // This member is declared after `module`, so it binds to a module that already exists. Swapping
  // the two members would dereference a module not yet made.
  CopperPhy& phy = *module->phy();
};

TEST_F(CopperPhyTest, TwoByteAccessesCarryTheRegisterMsbFirst) {
  EXPECT_EQ(readRegister(2), 0x0141);
  EXPECT_EQ(readRegister(3), 0x0CC2);
  // A four-byte read from register 2 returns registers 2 and 3 back to back, each high byte first.
  auto both = readBytes(*module, kPhyAddress, 2, 4);
  EXPECT_EQ(both, (std::vector<uint8_t>{0x01, 0x41, 0x0C, 0xC2})) << "registers 2 and 3";
  writeRegister(4, 0x0DE1);
  EXPECT_EQ(readRegister(4), 0x0DE1);
  uint8_t three[3];
  // An odd length would split a register, so the PHY refuses it with -EIO.
  EXPECT_EQ(module->read(kPhyAddress, 2, three, 3), -EIO);
}

TEST_F(CopperPhyTest, SingleByteReadsGiveHighThenLowByte) {
  EXPECT_EQ(readHalf(3), 0x0C);
  EXPECT_EQ(readHalf(3), 0xC2);
  EXPECT_EQ(readHalf(3), 0x0C) << "a new pair starts";
  EXPECT_EQ(readHalf(2), 0x01) << "another register restarts at the high byte";
  EXPECT_EQ(readHalf(2), 0x41);
}

TEST_F(CopperPhyTest, SingleByteWritesCommitAfterTheLowByte) {
  // `peek` reads the model directly, without the byte pairing, so it shows only what has been
  // committed.
  const uint16_t before = phy.peek(4);
  writeHalf(4, 0x0C);
  EXPECT_EQ(phy.peek(4), before) << "nothing written after the high byte";
  writeHalf(4, 0x01);
  // The low byte completes the pair: high 0x0C and low 0x01 commit as 0x0C01.
  EXPECT_EQ(phy.peek(4), 0x0C01);
}

// Each case leaves a high byte of 0x0C pending for register 4, does something else, then writes
// 0x02. Had 0x0C survived, the register would read 0x0C02. Reading 0x01E1 instead proves the
// pending byte was dropped, and that 0x02 began a new pair that is never finished.
TEST_F(CopperPhyTest, AnInterveningAccessDropsTheHalfWrittenRegister) {
  const struct {
    const char* what;
    std::function<void(CopperPhyTest&)> between;
  } cases[] = {
      {"another register", [](CopperPhyTest& t) { t.writeHalf(9, 0x0E); }},
      {"a read", [](CopperPhyTest& t) { t.readHalf(4); }},
      {"a two-byte access", [](CopperPhyTest& t) { t.readRegister(2); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // This two-byte write also drops the high byte 0x02 left pending by the previous round, as the
    // third case shows.
    writeRegister(4, 0x01E1);
    writeHalf(4, 0x0C);
    c.between(*this);
    writeHalf(4, 0x02); // taken as a new high byte
    EXPECT_EQ(phy.peek(4), 0x01E1);
  }
}

// What a host's PHY init does: hardware mode to SGMII, then a soft reset that
// it polls until bit 15 clears.
TEST_F(CopperPhyTest, SoftResetAppliesTheModeAndClearsItself) {
  // The read-modify-write keeps the upper twelve bits of register 27 and sets the low four bits to
  // 4.
  writeRegister(27, static_cast<uint16_t>((readRegister(27) & 0xFFF0) | 0x4));
  EXPECT_EQ(phy.hardwareMode(), 0x8) << "takes effect at the reset";
  // OR-ing in bit 15 keeps the other control bits of register 0 as they were.
  writeRegister(0, static_cast<uint16_t>(readRegister(0) | 0x8000));
  EXPECT_EQ(readRegister(0) & 0x8000, 0x8000);
  // At 1 ms the profile's 2 ms reset is still running, so bit 15 stays set until the second step.
  module->advance(milliseconds(1));
  EXPECT_EQ(readRegister(0) & 0x8000, 0x8000);
  module->advance(milliseconds(1));
  EXPECT_EQ(readRegister(0) & 0x8000, 0);
  EXPECT_EQ(phy.hardwareMode(), 0x4);
  EXPECT_EQ(phy.softResets(), 1u);
}

TEST_F(CopperPhyTest, EnergyDetectSleepStartsAtTheNextSoftReset) {
  // OR-ing 0x0300 sets bits 8 and 9 of register 16, which the PHY reports as mode 3, but only once
  // the soft reset below has run.
  writeRegister(16, static_cast<uint16_t>(readRegister(16) | 0x0300));
  EXPECT_FALSE(phy.sleeping());
  writeRegister(0, static_cast<uint16_t>(readRegister(0) | 0x8000));
  module->advance(milliseconds(2));
  EXPECT_EQ(phy.energyDetectMode(), 3);
  EXPECT_TRUE(phy.sleeping()) << "no cable energy";
  // Register 1 bit 2 reports link.
  phy.setLinkPartner(true);
  EXPECT_FALSE(phy.sleeping());
  EXPECT_EQ(readRegister(1) & 0x0004, 0x0004) << "link up";
}

TEST_F(CopperPhyTest, PowerDownTakesEffectAtOnce) {
  phy.setLinkPartner(true);
  // Bit 11 of register 0 acts on the write itself, with no soft reset.
  writeRegister(0, static_cast<uint16_t>(readRegister(0) | 0x0800));
  EXPECT_TRUE(phy.poweredDown());
  EXPECT_EQ(readRegister(1) & 0x0004, 0) << "no link while powered down";
}

TEST_F(CopperPhyTest, PageRegisterSelectsSeparateRegisterSets) {
  // Register 22 selects the page, so the write to register 16 lands on page 1.
  writeRegister(22, 1);
  writeRegister(16, 0x1234);
  EXPECT_EQ(readRegister(2), 0x0141) << "identifiers are on every page";
  writeRegister(22, 0);
  // Page 0's register 16 keeps its own value. `peek` with a page argument reads page 1's copy
  // without changing register 22.
  EXPECT_NE(readRegister(16), 0x1234);
  EXPECT_EQ(phy.peek(16, 1), 0x1234);
}

} // namespace
} // namespace simtest
