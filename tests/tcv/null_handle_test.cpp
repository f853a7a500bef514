// Every function against a null handle, a handle never initialised and one
// whose init failed: no crash, status getters fail and leave their outputs
// alone, value getters answer 0.
#include <gtest/gtest.h>

#include <cstring>

#include "support.h"

namespace tcvtest {
namespace {

// Drives every function family against a handle that is not open: status getters must fail and
// leave outputs untouched, value getters answer 0, setters fail and predicates answer false.
void expectClosed(tcv_t* h) {
  // Room for 16 characters and the terminator; the marker text must survive every failed call.
  char text[17] = "untouched";
  for (auto getter : {tcv_get_vendor_name, tcv_get_vendor_sn, tcv_get_vendor_part_number}) {
    EXPECT_NE(getter(h, text), 0);
    EXPECT_STREQ(text, "untouched");
  }
  uint8_t byte = 0xEE;
  for (auto getter : {tcv_get_diagnostic_type, tcv_get_eth_compliance_codes,
                      tcv_get_10g_compliance_codes, tcv_get_module_state}) {
    EXPECT_NE(getter(h, &byte), 0);
    EXPECT_EQ(byte, 0xEE);
  }
  // Lane 1 and lane 0 must both fail, and the byte must still hold its start value after both
  // calls.
  EXPECT_NE(tcv_get_datapath_state(h, 1, &byte), 0);
  EXPECT_NE(tcv_get_datapath_state(h, 0, &byte), 0);
  EXPECT_EQ(byte, 0xEE);

  // Start value each word getter must leave in place.
  uint16_t raw = 0xBEEF;
  for (auto getter : {tcv_get_temperature,
                      tcv_get_voltage,
                      tcv_get_rx_pwr,
                      tcv_get_tx_pwr,
                      tcv_get_tx_cur,
                      tcv_get_rx1_pwr,
                      tcv_get_rx2_pwr,
                      tcv_get_rx3_pwr,
                      tcv_get_rx4_pwr,
                      tcv_get_tx1_pwr,
                      tcv_get_tx2_pwr,
                      tcv_get_tx3_pwr,
                      tcv_get_tx4_pwr,
                      tcv_get_tx1_cur,
                      tcv_get_tx2_cur,
                      tcv_get_tx3_cur,
                      tcv_get_tx4_cur,
                      tcv_get_temp_low_alarm_threshold,
                      tcv_get_temp_high_alarm_threshold,
                      tcv_get_temp_low_warning_threshold,
                      tcv_get_temp_high_warning_threshold,
                      tcv_get_rx_power_low_alarm_threshold,
                      tcv_get_rx_power_high_alarm_threshold,
                      tcv_get_rx_power_low_warning_threshold,
                      tcv_get_rx_power_high_warning_threshold,
                      tcv_get_tx_power_low_alarm_threshold,
                      tcv_get_tx_power_high_alarm_threshold,
                      tcv_get_tx_power_low_warning_threshold,
                      tcv_get_tx_power_high_warning_threshold,
                      tcv_get_voltage_low_alarm_threshold,
                      tcv_get_voltage_high_alarm_threshold,
                      tcv_get_voltage_low_warning_threshold,
                      tcv_get_voltage_high_warning_threshold,
                      tcv_get_current_bias_low_alarm_threshold,
                      tcv_get_current_bias_high_alarm_threshold,
                      tcv_get_current_bias_low_warning_threshold,
                      tcv_get_current_bias_high_warning_threshold}) {
    EXPECT_NE(getter(h, &raw), 0);
    EXPECT_EQ(raw, 0xBEEF);
  }

  // These getters have no status return, so 0 is the only answer they can give for a closed
  // handle.
  for (auto getter : {tcv_get_identifier, tcv_get_connector, tcv_get_extended_compliance_codes,
                      tcv_get_nominal_bit_rate, tcv_get_wavelength, tcv_get_wavelength_fraction,
                      tcv_get_sm_length, tcv_get_om1_length, tcv_get_om2_length, tcv_get_om3_length,
                      tcv_get_om4_copper_length, tcv_get_tx_fault, tcv_get_rx_los})
    EXPECT_EQ(getter(h), 0);
  EXPECT_EQ(tcv_get_wavelength_float(h), 0.0F);

  // Setters must fail rather than write to a module that is not there.
  EXPECT_NE(tcv_set_tx_disable(h, 1), 0);
  EXPECT_NE(tcv_set_dwdm_channel(h, 100, 1.0F), 0);
  EXPECT_NE(tcv_set_dwdm_tx_power(h, 0.0F), 0);
  EXPECT_FALSE(sfft_transceiver_is_datacom(h));
  EXPECT_FALSE(sfft_tcv_is_optical(h));
  EXPECT_FALSE(sfft_transceiver_has_optical_connector(h));
  EXPECT_NE(sfft_phy_init(h), 0);
  EXPECT_NE(sfft_copper_sfp_enable_sleep(h), 0);
}

TEST(NullHandle, EveryFunctionAcceptsNull) {
  expectClosed(nullptr);
  // tcv_init on null answers a negative value, while tcv_destroy on null is a no-op that answers
  // 0.
  EXPECT_LT(tcv_init(nullptr, 0), 0);
  EXPECT_EQ(tcv_destroy(nullptr), 0);
}

// Each missing argument makes tcv_create return nullptr; a complete create makes no bus transfer,
// so nothing touches the module before tcv_init.
TEST(NullHandle, CreateRefusesMissingArgumentsWithoutBusTraffic) {
  FakeBus bus;
  EXPECT_EQ(tcv_create(nullptr, FakeBus::read, FakeBus::write), nullptr);
  EXPECT_EQ(tcv_create(bus.path(), nullptr, FakeBus::write), nullptr);
  EXPECT_EQ(tcv_create(bus.path(), FakeBus::read, nullptr), nullptr);
  tcv_t* h = tcv_create(bus.path(), FakeBus::read, FakeBus::write);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(bus.count(), 0U);
  tcv_destroy(h);
}

// A handle that has never been through init behaves as closed and causes no bus traffic.
TEST(NullHandle, NeverInitialisedAndFailedHandlesAnswerAsClosed) {
  FakeBus empty;
  tcv_t* fresh = tcv_create(empty.path(), FakeBus::read, FakeBus::write);
  expectClosed(fresh);
  EXPECT_EQ(empty.count(), 0U);
  tcv_destroy(fresh);

  OpenModule failed(sfp10gLr);
  // An absent bus makes init fail.
  failed.bus.absent = true;
  ASSERT_LT(tcv_init(failed.handle, 0), 0);
  // The bus is then restored and its log cleared, so the count below covers only expectClosed. A
  // handle whose init failed must not read the module again, even though it would now answer.
  failed.bus.absent = false;
  failed.bus.clearLog();
  expectClosed(failed.handle);
  EXPECT_EQ(failed.bus.count(), 0U);
}

// On an open CMIS module, a null output pointer is refused with non-zero from each getter kind.
TEST(NullHandle, NullOutputsAreRefusedOnAnOpenModule) {
  OpenModule m(qsfpDdTunable, 1);
  ASSERT_EQ(m.initResult, 0);
  EXPECT_NE(tcv_get_vendor_name(m.handle, nullptr), 0);
  EXPECT_NE(tcv_get_diagnostic_type(m.handle, nullptr), 0);
  EXPECT_NE(tcv_get_module_state(m.handle, nullptr), 0);
  EXPECT_NE(tcv_get_datapath_state(m.handle, 1, nullptr), 0);
  EXPECT_NE(tcv_get_temperature(m.handle, nullptr), 0);
  EXPECT_NE(tcv_get_rx3_pwr(m.handle, nullptr), 0);
  EXPECT_NE(tcv_get_temp_high_alarm_threshold(m.handle, nullptr), 0);
}

} // namespace
} // namespace tcvtest
