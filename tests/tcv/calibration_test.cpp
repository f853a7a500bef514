// SFF-8472 external calibration: the arithmetic, and modules that need it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "calibration.h"
#include "haltcv/tcv/readings.h"
#include "support.h"

namespace tcvtest {
namespace {

using haltcv::tcv::calibrateRxPower;
using haltcv::tcv::calibrateTemperature;
using haltcv::tcv::calibrateUnsigned;
using haltcv::tcv::LinearCalibration;
using haltcv::tcv::toWord;

// Sentinel for the expected column: toWord must return no value at all.
constexpr int kBeyondWord = -1; // no word carries the value

constexpr uint16_t kOne = 0x0100; // slope 1.0 in 8.8

// Slopes are 8.8 fixed point: 0x0200 is 2, 0x0080 is 0.5 and 0x0180 is 1.5, so 3 × 1.5 = 4.5 gives
// 5, and 65535 + 32767 overflows the word.
TEST(CalibrationMath, LinearWords) {
  struct Row {
    uint16_t raw;
    LinearCalibration c;
    int expected;
  };
  const Row rows[] = {
      {1234, {kOne, 0}, 1234},
      {1000, {0x0200, 0}, 2000},
      {1000, {0x0080, 0}, 500},
      {3, {0x0180, 0}, 5}, // 4.5 rounds away from zero
      {1000, {kOne, -100}, 900},
      {50, {kOne, -100}, 0},             // below zero reads 0
      {40000, {0x0200, 0}, kBeyondWord}, // 80000: never clamped to 65535
      {65535, {kOne, 32767}, kBeyondWord},
      {65535, {kOne, 0}, 65535},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message()
                 << row.raw << " x " << row.c.slope << "/256 + " << row.c.offset);
    // The false argument asks for an unsigned word; a value beyond 0..65535 gives nullopt, never a
    // clamped word.
    const std::optional<uint16_t> word = toWord(calibrateUnsigned(row.raw, row.c), false);
    if (row.expected == kBeyondWord)
      EXPECT_FALSE(word.has_value());
    else
      EXPECT_EQ(word, std::optional<uint16_t>(static_cast<uint16_t>(row.expected)));
  }
}

// 0x1A80 is 6784 and 6784 − 512 = 6272 = 0x1880; −16384 × 2 = −32768 is the lowest int16, while
// 0x7000 × 2 = 57344 and −20000 × 2 = −40000 both fall outside it.
TEST(CalibrationMath, TemperatureIsSigned) {
  struct Row {
    int16_t raw;
    LinearCalibration c;
    int expected; // kBeyondWord: outside the int16 range
  };
  const Row rows[] = {
      {-256, {kOne, 0}, -256},            // -1 degC stays
      {0x1A80, {kOne, -512}, 0x1880},     // offset -2 degC
      {-16384, {0x0200, 0}, -32768},      // -128 degC, the floor
      {0x7000, {0x0200, 0}, kBeyondWord}, // 224 degC: beyond the top
      {-20000, {0x0200, 0}, kBeyondWord}, // beyond the bottom
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.raw);
    const std::optional<uint16_t> word =
        toWord(calibrateTemperature(static_cast<uint16_t>(row.raw), row.c), true);
    if (row.expected == kBeyondWord) {
      EXPECT_FALSE(word.has_value());
      continue;
    }
    ASSERT_TRUE(word.has_value());
    // The returned word holds the int16 bit pattern, so it is cast back before comparing.
    EXPECT_EQ(static_cast<int16_t>(*word), row.expected);
  }
}

// Traces: 1000² × 1e-4 = 100, 1000³ × 1e-6 = 1000, 60000⁴ = 1.296e19 × 1e-16 = 1296, and 2000
// gives 5 + 1000 + 400 + 80 + 16 = 1501.
TEST(CalibrationMath, RxPowerPolynomialUsesEveryPower) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Row {
    const char* name;
    uint16_t raw;
    std::array<float, 5> c; // coefficient of raw^0 .. raw^4
    int expected;           // -1: no number
  };
  const Row rows[] = {
      {"identity", 1234, {0, 1, 0, 0, 0}, 1234},
      {"offset and slope", 100, {10, 0.5F, 0, 0, 0}, 60},
      {"square", 1000, {0, 0, 1e-4F, 0, 0}, 100},
      {"cube", 1000, {0, 0, 0, 1e-6F, 0}, 1000},
      {"fourth power beyond float's exact integers", 60000, {0, 0, 0, 0, 1e-16F}, 1296},
      {"all terms", 2000, {5, 0.5F, 1e-4F, 1e-8F, 1e-12F}, 1405 + 80 + 16},
      {"negative reads 0", 10, {-100, 1, 0, 0, 0}, 0},
      {"beyond the word", 60000, {0, 2, 0, 0, 0}, -1},
      {"NaN", 10, {kNaN, 1, 0, 0, 0}, -1},
      {"infinity", 10, {0, kInf, 0, 0, 0}, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::optional<double> power = calibrateRxPower(row.raw, row.c);
    // When calibrateRxPower yields no value (NaN, infinity), no word is formed either.
    const std::optional<uint16_t> got = power ? toWord(*power, false) : std::nullopt;
    if (row.expected < 0)
      EXPECT_FALSE(got.has_value());
    else
      EXPECT_EQ(got, std::optional<uint16_t>(static_cast<uint16_t>(row.expected)));
  }
}

/// The 10G LR SFP, declaring external calibration, with constants in A2h.
void externallyCalibratedSfp(FakeBus& bus) {
  // Byte 92 is rewritten and the checksum over 64..94 at byte 95 redone, so the module still
  // initialises after the change.
  sfp10gLr(bus);
  Image a0(bus, kA0, 0);
  a0.byte(92, 0x58).checksum(64, 94, 95);
  Image a2(bus, kA2, 0);
  // Rx power coefficients from raw⁴ at 56 down to raw⁰ at 72: 5 + 0.5r + 1e-4r², so raw 2000 reads
  // 5 + 1000 + 400.
  a2.real(56, 0.0F).real(60, 0.0F).real(64, 1e-4F).real(68, 0.5F).real(72, 5.0F);
  a2.word(76, 0x0200).word(78, 100);                       // bias: x2 + 100
  a2.word(80, 0x0080).word(82, 0);                         // TX power: x0.5
  a2.word(84, kOne).word(86, static_cast<uint16_t>(-512)); // temperature: -2 degC
  a2.word(88, kOne).word(90, 500);                         // Vcc: +50 mV
  // Monitor words from 96: temperature, Vcc, bias, TX power, RX power; each row below is one of
  // these through its constants, e.g. bias 5000 × 2 + 100 = 10100.
  a2.word(96, 0x1A80).word(98, 33000).word(100, 5000).word(102, 10000).word(104, 2000);
  a2.checksum(0, 94, 95);
}

// Thresholds share their monitor's constants: bias low alarm 2100 is 1000 × 2 + 100, and rx power
// low alarm 10 is raw 10 through 5 + 0.5r + 1e-4r².
TEST(ExternalCalibration, MonitorsAndThresholdsAreCalibrated) {
  OpenModule m(externallyCalibratedSfp);
  ASSERT_EQ(m.initResult, 0);
  struct Row {
    const char* name;
    int (*getter)(tcv_t*, uint16_t*);
    uint16_t expected;
  };
  const Row rows[] = {
      {"temperature", tcv_get_temperature, 0x1880},
      {"voltage", tcv_get_voltage, 33500},
      {"bias", tcv_get_tx_cur, 10100},
      {"tx power", tcv_get_tx_pwr, 5000},
      {"rx power", tcv_get_rx_pwr, 5 + 1000 + 400},
      {"temperature high alarm", tcv_get_temp_high_alarm_threshold, 0x4900},
      {"temperature low alarm", tcv_get_temp_low_alarm_threshold, 0xF900},
      {"voltage high alarm", tcv_get_voltage_high_alarm_threshold, 36500},
      {"bias low warning", tcv_get_current_bias_low_warning_threshold, 4100},
      {"bias low alarm", tcv_get_current_bias_low_alarm_threshold, 2100},
      {"tx power high alarm", tcv_get_tx_power_high_alarm_threshold, 15812},
      {"rx power high alarm", tcv_get_rx_power_high_alarm_threshold, 5 + 5000 + 10000},
      {"rx power low alarm", tcv_get_rx_power_low_alarm_threshold, 10},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    uint16_t raw = 0;
    ASSERT_EQ(row.getter(m.handle, &raw), 0);
    EXPECT_EQ(raw, row.expected);
  }
}

TEST(ExternalCalibration, ValueBeyondTheWordReadsAsTheWordsTop) {
  OpenModule m(externallyCalibratedSfp);
  ASSERT_EQ(m.initResult, 0);
  // 42000 x 2 + 100 = 84100 steps of 2 uA: 168.2 mA, beyond the 16-bit word.
  uint16_t raw = 0xBEEF;
  EXPECT_EQ(tcv_get_current_bias_high_alarm_threshold(m.handle, &raw), 0);
  // The getter still succeeds and gives the word's top, while the extended read below keeps the
  // full value.
  EXPECT_EQ(raw, 0xFFFF);
  double milliamps = 0.0;
  ASSERT_EQ(
      tcv_ext_read_threshold(m.handle, TCV_MONITOR_TX_BIAS, TCV_THRESHOLD_HIGH_ALARM, &milliamps),
      0);
  EXPECT_DOUBLE_EQ(milliamps, 168.2);
}

// Temperature is signed: beyond either end it reads as that end.
TEST(ExternalCalibration, TemperatureBeyondTheWordReadsAsItsSignedEnds) {
  OpenModule m([](FakeBus& bus) {
    externallyCalibratedSfp(bus);
    Image a2(bus, kA2, 0);
    // Slope 2 with no offset, so 0x7000 becomes 57344/256 = 224 degC, above the int16 top.
    a2.word(84, 0x0200).word(86, 0);                            // temperature: x2
    a2.word(96, 0x7000).word(2, static_cast<uint16_t>(-20000)); // 224 degC; low alarm -312.5 degC
    a2.checksum(0, 94, 95);
  });
  ASSERT_EQ(m.initResult, 0);
  uint16_t raw = 0;
  ASSERT_EQ(tcv_get_temperature(m.handle, &raw), 0);
  // Clamped to the signed ends: 0x7FFF above and 0x8000 below, not the unsigned 0xFFFF.
  EXPECT_EQ(raw, 0x7FFF);
  ASSERT_EQ(tcv_get_temp_low_alarm_threshold(m.handle, &raw), 0);
  EXPECT_EQ(raw, 0x8000);
  double celsius = 0.0;
  ASSERT_EQ(tcv_ext_read_monitor(m.handle, TCV_MONITOR_TEMPERATURE, 0, &celsius), 0);
  EXPECT_DOUBLE_EQ(celsius, 224.0);
}

// Only the rx power getter and its threshold use the polynomial, so a NaN raw⁰ coefficient fails
// just those two and leaves the output untouched.
TEST(ExternalCalibration, UnusableRxConstantsFailOnlyRxPower) {
  OpenModule m([](FakeBus& bus) {
    externallyCalibratedSfp(bus);
    Image(bus, kA2, 0).real(72, std::numeric_limits<float>::quiet_NaN()).checksum(0, 94, 95);
  });
  ASSERT_EQ(m.initResult, 0);
  uint16_t raw = 0xBEEF;
  EXPECT_NE(tcv_get_rx_pwr(m.handle, &raw), 0);
  EXPECT_NE(tcv_get_rx_power_high_alarm_threshold(m.handle, &raw), 0);
  EXPECT_EQ(raw, 0xBEEF);
  EXPECT_EQ(tcv_get_voltage(m.handle, &raw), 0);
  EXPECT_EQ(raw, 33500);
}

// Byte 92 now declares internal calibration, so bias and rx power come back as the raw 5000 and
// 2000 stored at 100 and 104.
TEST(ExternalCalibration, InternallyCalibratedModulesIgnoreTheConstants) {
  OpenModule m([](FakeBus& bus) {
    externallyCalibratedSfp(bus);
    Image(bus, kA0, 0).byte(92, 0x68).checksum(64, 94, 95);
  });
  ASSERT_EQ(m.initResult, 0);
  uint16_t raw = 0;
  ASSERT_EQ(tcv_get_tx_cur(m.handle, &raw), 0);
  EXPECT_EQ(raw, 5000);
  ASSERT_EQ(tcv_get_rx_pwr(m.handle, &raw), 0);
  EXPECT_EQ(raw, 2000);
}

} // namespace
} // namespace tcvtest
