// Live diagnostics and temperature: raw-unit conversions, the per-lane reads of
// single- and four-lane ports, failure values and what makes a record valid.
#include <gmock/gmock.h>

#include "hal_operation_calls.h"
#include "module_fixture.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

// Fixture over a fake module whose getters return stored words, keyed by getter name.
class DiagnosticsTest : public ModuleTest {
protected:
  // Sets the word's status to -1, which makes its getter fail. Successful words elsewhere use
  // status 0 and carry the raw value second.
  static void fail(doubles::Module& module, const char* word) { module.words[word] = {-1, 0}; }
};

// Copies the four-element array into a vector so the gmock container matchers can apply.
std::vector<float> lanes(const float (&values)[4]) {
  return {values[0], values[1], values[2], values[3]};
}

/* ---- conversions ----------------------------------------------------------- */

struct ConversionCase {
  // Used as the parameterised test name suffix.
  const char* label;
  const char* word; // getter name without "tcv_get_"
  uint16_t raw;
  // Picks which field of the record the case checks. The pickers below all read element 0.
  float (*pick)(const Transceiver_diagnostics_t&);
  float expected;
  // Loosened to 1e-4 only for full-scale powers, whose logarithm is not exact in float.
  float tolerance = 1e-6f;
};

float temperature(const Transceiver_diagnostics_t& d) {
  return d.temperature;
}
float voltage(const Transceiver_diagnostics_t& d) {
  return d.voltage;
}
float rx_power(const Transceiver_diagnostics_t& d) {
  return d.rxPower[0];
}
float tx_power(const Transceiver_diagnostics_t& d) {
  return d.txPower[0];
}
float bias(const Transceiver_diagnostics_t& d) {
  return d.biasCurrent[0];
}

class Conversion : public DiagnosticsTest, public ::testing::WithParamInterface<ConversionCase> {};

// Runs on the ten-gig single-lane card, so only lane 0 is read.
TEST_P(Conversion, RawWordGivesEngineeringUnits) {
  const ConversionCase& c = GetParam();
  TransceiverPort* port = open(ten_gig_card());
  module(port).words[c.word] = {0, c.raw};

  const Transceiver_diagnostics_t diag = hal_->getTcvDigitalDiagnostics(port->limid_);

  EXPECT_NEAR(c.pick(diag), c.expected, c.tolerance);
  EXPECT_TRUE(diag.valid); // a zero power reading is a reading, not a failure
  EXPECT_EQ(errors(), "");
}

// The cases fit temperature in signed 1/256 °C: 0x1980 is 6528/256 = 25.5, 0xFF80 is -0.5 and
// 0x7FFF is 127.99609375. Voltage is in 100 µV, so 33000 gives 3.3 V. Bias is in 2 µA, so 3000
// gives 6 mA. Power is in 0.1 µW shown as dBm: 10 is 1 µW = -30 dBm and 65535 is 6.5535 mW =
// 8.1647 dBm. Both 0 and 1 give -40 dBm.
INSTANTIATE_TEST_SUITE_P(
    Cases, Conversion,
    ::testing::Values(
        ConversionCase{"temp_positive_fraction", "temperature", 0x1980, temperature, 25.5f},
        ConversionCase{"temp_minus_half", "temperature", 0xFF80, temperature, -0.5f},
        ConversionCase{"temp_most_negative", "temperature", 0x8000, temperature, -128.0f},
        ConversionCase{"temp_small_fraction", "temperature", 0x0180, temperature, 1.5f},
        ConversionCase{"temp_most_positive", "temperature", 0x7FFF, temperature, 127.99609375f},
        ConversionCase{"voltage", "voltage", 33000, voltage, 3.3f},
        ConversionCase{"bias", "tx_cur", 3000, bias, 0.006f},
        ConversionCase{"bias_10mA", "tx_cur", 5000, bias, 0.01f},
        ConversionCase{"rx_power_zero", "rx_pwr", 0, rx_power, -40.0f},
        ConversionCase{"rx_power_one", "rx_pwr", 1, rx_power, -40.0f},
        ConversionCase{"rx_power_1uW", "rx_pwr", 10, rx_power, -30.0f},
        ConversionCase{"rx_power_1mW", "rx_pwr", 10000, rx_power, 0.0f},
        ConversionCase{"rx_power_full_scale", "rx_pwr", 65535, rx_power, 8.1647f, 1e-4f},
        ConversionCase{"tx_power_zero", "tx_pwr", 0, tx_power, -40.0f},
        ConversionCase{"tx_power_1mW", "tx_pwr", 10000, tx_power, 0.0f},
        ConversionCase{"tx_power_full_scale", "tx_pwr", 65535, tx_power, 8.1647f, 1e-4f}),
    [](const auto& info) { return std::string(info.param.label); });

/* ---- lanes ------------------------------------------------------------------ */

TEST_F(DiagnosticsTest, FourLanePortReadsEveryLaneInOrderIntoItsOwnElement) {
  // The hundred-gig card is the four-lane port, with words named rx1..rx4, tx1..tx4 and
  // tx1_cur..tx4_cur.
  TransceiverPort* port = open(hundred_gig_card());
  doubles::Module& m = module(port);
  // Each lane gets a distinct value so a swapped lane shows. 0x2000 is 32 °C, 32000 is 3.2 V, rx
  // 10 to 10000 run from -30 to 0 dBm, and bias 500 × 2 µA is 1 mA.
  m.words = {{"temperature", {0, 0x2000}}, {"voltage", {0, 32000}}, {"rx1_pwr", {0, 10}},
             {"rx2_pwr", {0, 100}},        {"rx3_pwr", {0, 1000}},  {"rx4_pwr", {0, 10000}},
             {"tx1_pwr", {0, 10000}},      {"tx2_pwr", {0, 1000}},  {"tx3_pwr", {0, 100}},
             {"tx4_pwr", {0, 10}},         {"tx1_cur", {0, 500}},   {"tx2_cur", {0, 1000}},
             {"tx3_cur", {0, 1500}},       {"tx4_cur", {0, 2000}}};

  const Transceiver_diagnostics_t diag = hal_->getTcvDigitalDiagnostics(port->limid_);

  EXPECT_FLOAT_EQ(diag.temperature, 32.0f);
  EXPECT_FLOAT_EQ(diag.voltage, 3.2f);
  EXPECT_THAT(lanes(diag.rxPower), ElementsAre(-30.0f, -20.0f, -10.0f, 0.0f));
  EXPECT_THAT(lanes(diag.txPower), ElementsAre(0.0f, -10.0f, -20.0f, -30.0f));
  EXPECT_THAT(lanes(diag.biasCurrent),
              ElementsAre(::testing::FloatEq(0.001f), ::testing::FloatEq(0.002f),
                          ::testing::FloatEq(0.003f), ::testing::FloatEq(0.004f)));
  EXPECT_TRUE(diag.valid);
  EXPECT_EQ(errors(), "");
  // temperature, voltage, then RX power, TX power and bias of lanes 1 to 4.
  EXPECT_THAT(calls(), ElementsAreArray(hal_calls::expected(
                           hal_calls::kDiagnostics, {true, false, false}, "(/dev/i2c-20)")));
}

TEST_F(DiagnosticsTest, SingleLanePortFillsElementZeroOnly) {
  TransceiverPort* port = open(ten_gig_card());
  module(port).words = {{"temperature", {0, 0x1980}},
                        {"voltage", {0, 33000}},
                        {"rx_pwr", {0, 100}},
                        {"tx_pwr", {0, 1000}},
                        {"tx_cur", {0, 3000}}};

  const Transceiver_diagnostics_t diag = hal_->getTcvDigitalDiagnostics(port->limid_);

  EXPECT_FLOAT_EQ(diag.temperature, 25.5f);
  EXPECT_FLOAT_EQ(diag.voltage, 3.3f);
  // Only element 0 is filled: 100 gives -20 dBm, 1000 gives -10 dBm and 3000 gives 6 mA. The other
  // lanes keep their zero.
  EXPECT_THAT(lanes(diag.rxPower), ElementsAre(-20.0f, 0.0f, 0.0f, 0.0f));
  EXPECT_THAT(lanes(diag.txPower), ElementsAre(-10.0f, 0.0f, 0.0f, 0.0f));
  EXPECT_THAT(lanes(diag.biasCurrent), ElementsAre(::testing::FloatEq(0.006f), 0.0f, 0.0f, 0.0f));
  EXPECT_TRUE(diag.valid);
  EXPECT_THAT(calls(), ElementsAreArray(hal_calls::expected(
                           hal_calls::kDiagnostics, {false, false, false}, "(/dev/i2c-5)")));
}

/* ---- failed reads ----------------------------------------------------------- */

TEST_F(DiagnosticsTest, FailedLaneReadsGetFailureValuesAndTheRestGoesOn) {
  // One failure each in RX power, TX power and bias, on different lanes, shows that failures stay
  // in their own element.
  TransceiverPort* port = open(hundred_gig_card());
  doubles::Module& m = module(port);
  // Every healthy reading differs from the failure values (-40 dBm, 0 A).
  for (const char* word :
       {"rx1_pwr", "rx2_pwr", "rx3_pwr", "rx4_pwr", "tx1_pwr", "tx2_pwr", "tx3_pwr", "tx4_pwr"})
    m.words[word] = {0, 10000};
  for (const char* word : {"tx1_cur", "tx2_cur", "tx3_cur", "tx4_cur"})
    m.words[word] = {0, 5000};
  fail(m, "rx2_pwr");
  fail(m, "tx3_pwr");
  fail(m, "tx4_cur");

  const Transceiver_diagnostics_t diag = hal_->getTcvDigitalDiagnostics(port->limid_);

  // A failed power read gives -40 dBm and a failed bias gives 0 A. Healthy lanes keep their 0 dBm
  // (10000) and 10 mA (5000).
  EXPECT_THAT(lanes(diag.rxPower), ElementsAre(0.0f, -40.0f, 0.0f, 0.0f));
  EXPECT_THAT(lanes(diag.txPower), ElementsAre(0.0f, 0.0f, -40.0f, 0.0f));
  EXPECT_THAT(lanes(diag.biasCurrent),
              ElementsAre(::testing::FloatEq(0.01f), ::testing::FloatEq(0.01f),
                          ::testing::FloatEq(0.01f), 0.0f));
  // Any failed lane read makes the record invalid.
  EXPECT_FALSE(diag.valid);
  // Each failed getter is logged once, in read order, under its full tcv_get_ name.
  EXPECT_EQ(errors(), "tcv_get_rx2_pwr\ntcv_get_tx3_pwr\ntcv_get_tx4_cur\n");
  // 2 module-wide reads plus 12 lane reads. A failure does not stop the reading.
  EXPECT_EQ(calls().size(), 14u);
}

// On a single-lane port the failure values land only in element 0.
TEST_F(DiagnosticsTest, SingleLaneFailuresLeaveTheOtherElementsZero) {
  TransceiverPort* port = open(ten_gig_card());
  doubles::Module& m = module(port);
  fail(m, "rx_pwr");
  fail(m, "tx_pwr");
  fail(m, "tx_cur");

  const Transceiver_diagnostics_t diag = hal_->getTcvDigitalDiagnostics(port->limid_);

  EXPECT_THAT(lanes(diag.rxPower), ElementsAre(-40.0f, 0.0f, 0.0f, 0.0f));
  EXPECT_THAT(lanes(diag.txPower), ElementsAre(-40.0f, 0.0f, 0.0f, 0.0f));
  EXPECT_THAT(lanes(diag.biasCurrent), ElementsAre(0.0f, 0.0f, 0.0f, 0.0f));
  EXPECT_FALSE(diag.valid);
  EXPECT_EQ(errors(), "tcv_get_rx_pwr\ntcv_get_tx_pwr\ntcv_get_tx_cur\n");
}

struct ModuleReadFailureCase {
  const char* label;
  bool four_lane;
};

class ModuleReadFailure : public DiagnosticsTest,
                          public ::testing::WithParamInterface<ModuleReadFailureCase> {};

// Runs on both port kinds, since the lane words differ.
TEST_P(ModuleReadFailure, TemperatureAndVoltageDoNotCountTowardsValid) {
  TransceiverPort* port = open(GetParam().four_lane ? hundred_gig_card() : ten_gig_card());
  doubles::Module& m = module(port);
  fail(m, "temperature");
  fail(m, "voltage");
  // The chained assignment sets both lane words, so either card reads 10000, which is 0 dBm. A
  // skipped read would leave 0 too, but a failed one would give -40.
  m.words["rx1_pwr"] = m.words["rx_pwr"] = {0, 10000};

  const Transceiver_diagnostics_t diag = hal_->getTcvDigitalDiagnostics(port->limid_);

  // Failed module-wide reads leave 0.0, not a failure value like -40.
  EXPECT_EQ(diag.temperature, 0.0f);
  EXPECT_EQ(diag.voltage, 0.0f);
  EXPECT_EQ(diag.rxPower[0], 0.0f); // the lane reads still happen
  // Temperature and voltage failures are logged but do not clear valid.
  EXPECT_TRUE(diag.valid);
  EXPECT_EQ(errors(), "tcv_get_temperature\ntcv_get_voltage\n");
}

INSTANTIATE_TEST_SUITE_P(Ports, ModuleReadFailure,
                         ::testing::Values(ModuleReadFailureCase{"single_lane", false},
                                           ModuleReadFailureCase{"four_lane", true}),
                         [](const auto& info) { return std::string(info.param.label); });

/* ---- temperature query ------------------------------------------------------ */

TEST_F(DiagnosticsTest, TemperatureQueryReadsTheTemperatureOnly) {
  // The temperature query makes exactly one getter call, even on a four-lane card.
  TransceiverPort* port = open(hundred_gig_card());
  module(port).words["temperature"] = {0, 0xFF80};

  const Transceiver_temperature_t t = hal_->GetTcvTemperature(port->limid_);

  EXPECT_FLOAT_EQ(t.temperature, -0.5f);
  EXPECT_TRUE(t.valid);
  EXPECT_THAT(calls(), ElementsAre("tcv_get_temperature(/dev/i2c-20)"));
  EXPECT_EQ(errors(), "");
}

// Unlike the full diagnostics record, a failed read here makes the result invalid.
TEST_F(DiagnosticsTest, FailedTemperatureQueryIsZeroAndInvalid) {
  TransceiverPort* port = open(ten_gig_card());
  fail(module(port), "temperature");

  const Transceiver_temperature_t t = hal_->GetTcvTemperature(port->limid_);

  EXPECT_EQ(t.temperature, 0.0f);
  EXPECT_FALSE(t.valid);
  EXPECT_EQ(errors(), "tcv_get_temperature\n");
}

} // namespace
