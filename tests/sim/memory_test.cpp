// Memory behaviour a host relies on: page and bank selection, latched flags,
// read-only areas, write limits and reads that cross 127/128.
#include <cerrno>
#include <functional>

#include <gtest/gtest.h>

#include "sim_support.h"

namespace simtest {
namespace {

// For each case the test selects the page (and bank), then checks the selection register and the
// upper half together. A selection that does not exist falls back: byte 127 reads 0 and bytes
// 128-143 come from page 00h. For example, "100g-dwdm-tunable-qsfp-dd" page 11h bank 1 reads 127
// as 0 and shows page 00h bytes, while page 12h bank 0 reads 127 as 12h and shows page 12h.
TEST(PageSelect, SelectsAdvertisedPagesAndFallsBackToPage00hOtherwise) {
  const struct {
    const char* profile;
    uint8_t page;
    uint8_t bank;
    bool exists;
  } cases[] = {
      {"40gbase-lr4-qsfp-plus", 0x03, 0, true},
      {"40gbase-lr4-qsfp-plus", 0x01, 0, false}, // not advertised in byte 195
      {"40gbase-lr4-qsfp-plus", 0x20, 0, false},
      {"100g-dwdm-tunable-qsfp-dd", 0x12, 0, true},
      {"100g-dwdm-tunable-qsfp-dd", 0x11, 1, false}, // one bank only
      {"100g-dwdm-tunable-qsfp-dd", 0x04, 3, true},  // pages below 10h ignore the bank
      {"100g-dwdm-tunable-qsfp-dd", 0x03, 0, false}, // not advertised in 01h:142
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.profile) + " page " + std::to_string(c.page) + " bank " +
                 std::to_string(c.bank));
    auto module = makeModule(c.profile);
    const ModuleImage& image = shippedDefinition(c.profile).image;
    selectPage(*module, c.page, c.bank);
    EXPECT_EQ(readByte(*module, 127), c.exists ? c.page : 0);
    // The page whose bytes should now fill 128-143 is the selected one, or 00h when the selection
    // fell back; only 16 bytes are compared, not the whole half.
    const uint8_t in_view = c.exists ? c.page : 0;
    const auto bytes = readBytes(*module, kModuleAddress, 128, 16);
    for (uint8_t i = 0; i < 16; ++i)
      EXPECT_EQ(bytes[i], image.get({0x50, in_view, static_cast<uint8_t>(128 + i), 0}))
          << "byte " << 128 + i;
    // Byte 126 is the bank register and is checked only on CMIS. It reads back the written bank
    // when the page exists (page 04h bank 3 reads 3) and 0 otherwise.
    if (module->standard() == MemoryStandard::Cmis) {
      EXPECT_EQ(readByte(*module, 126), c.exists ? c.bank : 0);
    }
  }
}

// On this SFP the A2h write to 127 is acknowledged but reads back 0, so no page register is kept
// there. Byte 128 keeps the written 0x5A, showing that the upper half stays in place instead of
// being swapped out by a page selection.
TEST(PageSelect, UnpagedA2hKeepsItsUpperHalf) {
  auto module = makeModule("10gbase-lr-sfp-plus");
  EXPECT_EQ(writeBytes(*module, kDiagnosticsAddress, 127, {0x01}), 0);
  EXPECT_EQ(readByte(*module, 127, kDiagnosticsAddress), 0);
  EXPECT_EQ(writeBytes(*module, kDiagnosticsAddress, 128, {0x5A}), 0); // user EEPROM
  EXPECT_EQ(readByte(*module, 128, kDiagnosticsAddress), 0x5A);
}

// A latched flag reads set while its condition lasts, stays set for one read
// after the condition goes away, and then reads clear.
TEST(LatchedFlags, ClearOnReadAndLatchAgainWhileTheConditionLasts) {
  // page 0 means the register is in lower memory and no page is selected; bit is the mask of the
  // one flag under test within reg.
  const struct {
    const char* what;
    const char* profile;
    uint8_t page; // upper page to select, 0 for lower memory
    uint8_t reg;
    uint8_t bit;
    std::function<void(Module&, bool)> condition;
  } cases[] = {
      {"SFF-8636 RX LOS lane 2", "100gbase-lr4-qsfp28", 0, 3, 0x02,
       [](Module& m, bool on) {
         m.setLaneConditions(1, {false, on, false});
       }},
      {"SFF-8636 TX LOS lane 4", "100gbase-lr4-qsfp28", 0, 3, 0x80,
       [](Module& m, bool on) {
         m.setLaneConditions(3, {false, false, on});
       }},
      {"SFF-8636 TX fault lane 1", "40gbase-lr4-qsfp-plus", 0, 4, 0x01,
       [](Module& m, bool on) {
         m.setLaneConditions(0, {on, false, false});
       }},
      {"SFF-8636 temperature high alarm", "40gbase-lr4-qsfp-plus", 0, 6, 0x80,
       [](Module& m, bool on) { m.setTemperature(on ? 80.0 : 44.0); }},
      {"SFF-8636 RX power low warning lane 3", "40gbase-lr4-qsfp-plus", 0, 10, 0x10,
       [](Module& m, bool on) { m.setRxPower(2, on ? -14.0 : -4.0); }},
      {"CMIS Vcc low alarm", "100g-dwdm-tunable-qsfp-dd", 0, 9, 0x20,
       [](Module& m, bool on) { m.setSupplyVoltage(on ? 2.9 : 3.3); }},
      {"CMIS RX LOS lane 3", "100g-dwdm-tunable-qsfp-dd", 0x11, 147, 0x04,
       [](Module& m, bool on) {
         m.setLaneConditions(2, {false, on, false});
       }},
      {"CMIS TX fault lane 1", "100g-dwdm-tunable-qsfp-dd", 0x11, 135, 0x01,
       [](Module& m, bool on) {
         m.setLaneConditions(0, {on, false, false});
       }},
      {"CMIS RX power high alarm lane 2", "100g-dwdm-tunable-qsfp-dd", 0x11, 149, 0x02,
       [](Module& m, bool on) { m.setRxPower(1, on ? 3.0 : -14.0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto module = makeModule(c.profile);
    if (c.page)
      selectPage(*module, c.page);
    // Without this discarding read, a flag latched by insertion (such as ModuleStateChanged on
    // CMIS) could make the clear-baseline check on the next line fail.
    readByte(*module, c.reg); // whatever insertion latched
    EXPECT_EQ(readByte(*module, c.reg) & c.bit, 0);
    // The five reads that follow trace one latch cycle: the bit is set while the condition is on,
    // and still set on a repeat read. It stays set on the first read after the condition ends and
    // is clear on the second.
    c.condition(*module, true);
    EXPECT_EQ(readByte(*module, c.reg) & c.bit, c.bit);
    EXPECT_EQ(readByte(*module, c.reg) & c.bit, c.bit) << "condition still present";
    c.condition(*module, false);
    EXPECT_EQ(readByte(*module, c.reg) & c.bit, c.bit) << "latched past the condition";
    EXPECT_EQ(readByte(*module, c.reg) & c.bit, 0) << "cleared by the read";
  }
}

// ModuleStateChanged (byte 8 bit 0) is an event with no lasting condition, so one read clears it.
// Once nothing is pending, byte 3 bit 0 reads 1, which is the CMIS encoding of IntL deasserted.
TEST(LatchedFlags, EventFlagsClearWithTheirFirstRead) {
  auto module = makeModule("100g-dwdm-tunable-qsfp-dd");
  EXPECT_EQ(readByte(*module, 8) & 0x01, 0x01) << "ModuleStateChanged after MgmtInit";
  EXPECT_EQ(readByte(*module, 8) & 0x01, 0x00);
  EXPECT_EQ(readByte(*module, 3) & 0x01, 0x01) << "interrupt deasserted with nothing pending";
}

// The RX LOS lane 1 event is latched and then removed. The two block reads touch bytes 0-2 and
// 4-13 but skip byte 3, so only a read that covers the flag's own byte clears it.
TEST(LatchedFlags, ReadingAroundAFlagLeavesItLatched) {
  auto module = makeModule("100gbase-lr4-qsfp28");
  module->setLaneConditions(0, {false, true, false});
  module->setLaneConditions(0, {});
  readBytes(*module, kModuleAddress, 0, 3);  // bytes 0-2
  readBytes(*module, kModuleAddress, 4, 10); // bytes 4-13
  EXPECT_EQ(readByte(*module, 3) & 0x01, 0x01);
}

// value is the byte written and expected is what reads back. Writes are acknowledged even where
// they are not stored. Examples: A2h 110 written with 0x41 keeps only 0x40, SFF-8636 byte 86
// written with 0xFF keeps only the low nibble 0x0F, and CMIS page 11h byte 128 ignores the write
// and keeps 0x11.
TEST(WriteRules, ReadOnlyBytesIgnoreWritesAndWritableBitsTakeThem) {
  const struct {
    const char* what;
    const char* profile;
    uint8_t device;
    uint8_t page;
    uint8_t reg;
    uint8_t value;
    uint8_t expected; // read back
  } cases[] = {
      {"A0h vendor name", "10gbase-lr-sfp-plus", 0x50, 0, 20, 0x00, 'H'},
      {"A0h identifier", "10gbase-lr-sfp-plus", 0x50, 0, 0, 0x11, 0x03},
      {"A2h threshold", "10gbase-lr-sfp-plus", 0x51, 0, 0, 0x00, 0x4B},
      {"A2h status: soft TX disable only", "10gbase-lr-sfp-plus", 0x51, 0, 110, 0x41, 0x40},
      {"A2h user EEPROM", "10gbase-lr-sfp-plus", 0x51, 0, 200, 0xA5, 0xA5},
      {"SFF-8636 TX disable: lanes only", "40gbase-lr4-qsfp-plus", 0x50, 0, 86, 0xFF, 0x0F},
      {"SFF-8636 page 00h vendor", "40gbase-lr4-qsfp-plus", 0x50, 0x00, 148, 0x00, 'H'},
      {"SFF-8636 page 03h threshold", "40gbase-lr4-qsfp-plus", 0x50, 0x03, 128, 0x00, 0x4B},
      {"CMIS identifier", "100g-dwdm-tunable-qsfp-dd", 0x50, 0, 0, 0x11, 0x18},
      {"CMIS page 01h advertising", "100g-dwdm-tunable-qsfp-dd", 0x50, 0x01, 155, 0x00, 0xC2},
      {"CMIS page 10h DPDeinit", "100g-dwdm-tunable-qsfp-dd", 0x50, 0x10, 128, 0xF0, 0xF0},
      {"CMIS page 11h state", "100g-dwdm-tunable-qsfp-dd", 0x50, 0x11, 128, 0x44, 0x11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto module = makeModule(c.profile);
    // Only upper-half bytes of the module address need a page; lower bytes and A2h offsets are
    // read without one.
    if (c.reg >= 128 && c.device == kModuleAddress)
      selectPage(*module, c.page);
    EXPECT_EQ(writeBytes(*module, c.device, c.reg, {c.value}), 0) << "acknowledged";
    EXPECT_EQ(readByte(*module, c.reg, c.device), c.expected);
  }
}

// Both writes are refused whole with -EIO: nine bytes exceed the 8-byte limit, and 126-128 crosses
// 127/128. Byte 128 still reading 0x00 proves the nine-byte write stored nothing. An 8-byte write
// from 128 is accepted, and byte 135, its last byte, holds 0xEE.
TEST(WriteRules, RefusedWritesChangeNothing) {
  auto module = makeModule("10gbase-lr-sfp-plus");
  const std::vector<uint8_t> nine(9, 0xEE);
  EXPECT_EQ(writeBytes(*module, kDiagnosticsAddress, 128, nine), -EIO) << "longer than 8 bytes";
  EXPECT_EQ(writeBytes(*module, kDiagnosticsAddress, 126, {1, 2, 3}), -EIO) << "crosses 127/128";
  EXPECT_EQ(readByte(*module, 128, kDiagnosticsAddress), 0x00);
  EXPECT_EQ(writeBytes(*module, kDiagnosticsAddress, 128, std::vector<uint8_t>(8, 0xEE)), 0);
  EXPECT_EQ(readByte(*module, 135, kDiagnosticsAddress), 0xEE);
}

// By default a write to a read-only byte is acknowledged and dropped, as in WriteRules above. With
// the Nack quirk it fails with -EIO, while a write touching only writable byte 128 still succeeds.
TEST(WriteRules, ProtectedWritesCanBeRefused) {
  ModuleDefinition definition = shippedDefinition("10gbase-lr-sfp-plus");
  definition.quirks.protected_write = ProtectedWrite::Nack;
  auto module = createModule(definition);
  EXPECT_EQ(writeBytes(*module, kModuleAddress, 20, {0x00}), -EIO);
  EXPECT_EQ(writeBytes(*module, kDiagnosticsAddress, 127, {0x00, 0x00}), -EIO)
      << "a write touching a read-only byte is refused whole";
  EXPECT_EQ(writeBytes(*module, kDiagnosticsAddress, 128, {0x01}), 0);
}

// A 4-byte read from 126 crosses 127/128, and the quirk decides where bytes 3 and 4 come from. By
// default the address counter wraps to lower bytes 0 and 1. Continue reads page 00h bytes 128 and
// 129. Nack fails the read, and its empty offsets list skips the byte checks.
TEST(CrossingReads, FollowTheModulesAddressCounter) {
  const struct {
    const char* what;
    std::optional<CrossingRead> quirk;
    int result;
    std::vector<uint8_t> offsets; // what the four bytes from 126 come from
  } cases[] = {
      {"SFF-8636 default wraps in the lower half", std::nullopt, 0, {126, 127, 0, 1}},
      {"continue into the page in view", CrossingRead::Continue, 0, {126, 127, 128, 129}},
      {"refused", CrossingRead::Nack, -EIO, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ModuleDefinition definition = shippedDefinition("100gbase-lr4-qsfp28");
    definition.quirks.crossing_read = c.quirk;
    auto module = createModule(definition);
    // The module's own image is used because the definition carries the changed quirk; the bytes
    // compared are the same as the shipped ones.
    const ModuleImage& image = module->image();
    uint8_t bytes[4];
    ASSERT_EQ(module->read(kModuleAddress, 126, bytes, 4), c.result);
    for (std::size_t i = 0; i < c.offsets.size(); ++i)
      EXPECT_EQ(bytes[i], image.get({0x50, 0, c.offsets[i], 0})) << "byte " << i;
  }
}

// On an SFF-8472 module a single 256-byte read of A0h returns the whole memory with no wrap at
// 127/128. Bytes 63 and 95 are compared with the shipped image as well as the identifier.
TEST(CrossingReads, Sff8472ReadsA0hAsOneEeprom) {
  auto module = makeModule("1000base-lx-sfp");
  const auto whole = readBytes(*module, kModuleAddress, 0, 256);
  EXPECT_EQ(whole[0], 0x03);
  EXPECT_EQ(whole[63], shippedDefinition("1000base-lx-sfp").image.get({0x50, 0, 63, 0}));
  EXPECT_EQ(whole[95], shippedDefinition("1000base-lx-sfp").image.get({0x50, 0, 95, 0}));
}

// Device addresses with no memory behind them return -ENXIO for both reads and writes. Here that
// is A2h on a module without diagnostics, and 0x52. A read of zero length or into a null buffer
// returns -EINVAL. A zero-length write with a null buffer is only an address write and succeeds.
TEST(BusResults, AbsentAddressesAndEmptyTransfers) {
  auto module = makeModule("no-diagnostics-sfp");
  uint8_t byte = 0;
  EXPECT_EQ(module->read(kDiagnosticsAddress, 96, &byte, 1), -ENXIO);
  EXPECT_EQ(module->write(kDiagnosticsAddress, 110, &byte, 1), -ENXIO);
  EXPECT_EQ(module->read(0x52, 0, &byte, 1), -ENXIO);
  EXPECT_EQ(module->read(kModuleAddress, 0, &byte, 0), -EINVAL);
  EXPECT_EQ(module->read(kModuleAddress, 0, nullptr, 1), -EINVAL);
  EXPECT_EQ(module->write(kModuleAddress, 0, nullptr, 0), 0) << "address-only write";
}

// Soft TX disable (A2h 110 bit 6) forces TX bias (100-101) and TX power (102-103) to 0 while RX
// power (104-105) keeps its value. After setTxPower(0, 0.0) and re-enabling, TX power reads 10000,
// since 0 dBm is 1 mW and one count is 0.1 uW.
TEST(LiveValues, TransmitterOffReadsZeroPowerAndBias) {
  auto module = makeModule("10gbase-lr-sfp-plus");
  EXPECT_NE(read16(*module, 102, kDiagnosticsAddress), 0);
  EXPECT_EQ(writeBytes(*module, kDiagnosticsAddress, 110, {0x40}), 0); // soft TX disable
  EXPECT_EQ(read16(*module, 100, kDiagnosticsAddress), 0);
  EXPECT_EQ(read16(*module, 102, kDiagnosticsAddress), 0);
  EXPECT_NE(read16(*module, 104, kDiagnosticsAddress), 0) << "the receiver is unaffected";
  module->setTxPower(0, 0.0);
  EXPECT_EQ(writeBytes(*module, kDiagnosticsAddress, 110, {0x00}), 0);
  EXPECT_EQ(read16(*module, 102, kDiagnosticsAddress), 10000) << "1 mW in 0.1 uW";
}

// SFF-8472 alarm and warning bits follow the live value at once. At 76 degC, 112 bit 7
// (temperature high alarm) and 116 bit 7 (high warning) are set. At -17 dBm, only 117 bit 6 (RX
// power low warning) is set and 113 stays 0. Dropping back to 36 degC clears 112 without any
// clearing read. Setting a reading on a module without diagnostics throws logic_error, and lane 1
// of a one-lane SFP throws out_of_range.
TEST(LiveValues, Sff8472FlagsFollowThresholdsWithoutLatching) {
  auto module = makeModule("10gbase-lr-sfp-plus");
  EXPECT_EQ(read16(*module, 112, kDiagnosticsAddress), 0);
  module->setTemperature(76);   // above the high alarm of 75
  module->setRxPower(0, -17.0); // below the low warning of -16 only
  EXPECT_EQ(readByte(*module, 112, kDiagnosticsAddress), 0x80);
  EXPECT_EQ(readByte(*module, 113, kDiagnosticsAddress), 0x00);
  EXPECT_EQ(readByte(*module, 116, kDiagnosticsAddress), 0x80);
  EXPECT_EQ(readByte(*module, 117, kDiagnosticsAddress), 0x40);
  module->setTemperature(36);
  EXPECT_EQ(readByte(*module, 112, kDiagnosticsAddress), 0x00);
  EXPECT_THROW(makeModule("no-diagnostics-sfp")->setTemperature(20), std::logic_error);
  EXPECT_THROW(module->setRxPower(1, -3), std::out_of_range);
}

} // namespace
} // namespace simtest
