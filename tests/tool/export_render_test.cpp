// The exporter's renderings of a snapshot made by hand: what a missing value
// becomes (nothing), how label values are escaped, where a reading stands
// against its thresholds, and the OpenConfig names of SFF-8024 codes.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "export/openconfig_json.h"
#include "export/prometheus_text.h"

namespace haltcv::tool {
namespace {

// Builds one monitor sample. value is std::nullopt for a reading that was not made, and error then
// carries its negative errno, such as -EIO; error is 0 otherwise.
MonitorSample monitor(tcv_monitor_t which, unsigned lane, std::optional<double> value,
                      int error = 0) {
  MonitorSample m;
  m.monitor = which;
  m.lane = lane;
  m.value = value;
  m.error = error;
  return m;
}

// One SFP: RX power below its low-warning threshold but above low-alarm,
// lane 2 dark (0 mW), lane 3's TX power unread, no TX bias thresholds.
class RenderTest : public ::testing::Test {
protected:
  // gtest builds a fresh fixture for each TEST_F, so the snapshot is rendered once per test.
  // Readings are in mW and mA, but the exposition's values are in watts and amperes, so 6.5 mA
  // appears as 0.0065 and 0.025 mW as 2.5e-05.
  RenderTest() {
    PortSnapshot port;
    port.sample.interface = "sfp 1/1/1";
    port.sample.presence = "present";
    port.sample.fsm = "IDLE";
    port.sample.monitors = {
        monitor(TCV_MONITOR_TEMPERATURE, 0, 41.5),
        monitor(TCV_MONITOR_RX_POWER, 1, 0.02), // -16.99 dBm
        monitor(TCV_MONITOR_RX_POWER, 2, 0.0),
        monitor(TCV_MONITOR_TX_POWER, 3, std::nullopt, -EIO),
        monitor(TCV_MONITOR_TX_BIAS, 1, 6.5),
    };
    // Only the two low RX power levels are set. The high levels and every TX bias level stay
    // unset, and the tests below expect them to be absent.
    port.thresholds[TCV_MONITOR_RX_POWER][TCV_THRESHOLD_LOW_WARNING] = 0.025; // -16.02 dBm
    port.thresholds[TCV_MONITOR_RX_POWER][TCV_THRESHOLD_LOW_ALARM] = 0.0158;  // -18.01 dBm
    // The identifier comes out as form factor "SFP" in openconfigJson. The date code 190723 comes
    // out as 2019-07-23.
    port.identity.identifier = 0x03;
    port.identity.connector = 0x22; // RJ45: no OpenConfig name
    port.identity.date_code = "190723";
    snapshot.ports.push_back(port);
    snapshot.looks = 7;
    text = renderPrometheus(snapshot);
  }
  // The trailing newline makes has() match a whole line, so "... 0" does not match "... 0.5".
  // mentions() looks for a line that starts with the prefix, whatever its value.
  bool has(const std::string& line) const { return text.find(line + "\n") != std::string::npos; }
  bool mentions(const std::string& prefix) const {
    return text.find("\n" + prefix) != std::string::npos;
  }
  Snapshot snapshot;
  std::string text;
};

TEST_F(RenderTest, AMissingValueHasNoSample) {
  EXPECT_TRUE(has(R"(haltcv_rx_power_watts{interface="sfp 1/1/1",lane="2"} 0)"));
  // Zero power has no dBm; an unread one no sample at all.
  EXPECT_FALSE(mentions(R"(haltcv_rx_power_dbm{interface="sfp 1/1/1",lane="2"})"));
  EXPECT_FALSE(mentions(R"(haltcv_tx_power_watts{interface="sfp 1/1/1",lane="3"})"));
  EXPECT_FALSE(mentions(R"(haltcv_tx_power_dbm{)"));
  // Thresholds the module does not state.
  EXPECT_FALSE(mentions(R"(haltcv_tx_bias_threshold_amperes{)"));
  EXPECT_FALSE(
      mentions(R"(haltcv_rx_power_threshold_watts{interface="sfp 1/1/1",level="high_alarm"})"));
  EXPECT_TRUE(
      has(R"(haltcv_rx_power_threshold_watts{interface="sfp 1/1/1",level="low_warning"} 2.5e-05)"));
  EXPECT_TRUE(has(R"(haltcv_tx_bias_amperes{interface="sfp 1/1/1",lane="1"} 0.0065)"));
  EXPECT_TRUE(has(R"(haltcv_temperature_celsius{interface="sfp 1/1/1"} 41.5)"));
  EXPECT_TRUE(has("haltcv_looks_total 7"));
  // Without the module's flags no flag sample.
  EXPECT_FALSE(mentions("haltcv_module_flag{"));
}

TEST_F(RenderTest, ThresholdsCrossedFollowTheirDirection) {
  const std::string head = R"(haltcv_threshold_crossed{interface="sfp 1/1/1",monitor="rx_power",)";
  // Lane 1 reads 0.02 mW, below the 0.025 warning but above the 0.0158 alarm, so it gives 1 for
  // the warning and 0 for the alarm. Lane 2's 0 mW is below both.
  EXPECT_TRUE(has(head + R"(lane="1",level="low_warning"} 1)"));
  EXPECT_TRUE(has(head + R"(lane="1",level="low_alarm"} 0)"));
  // Zero power is below every low threshold.
  EXPECT_TRUE(has(head + R"(lane="2",level="low_alarm"} 1)"));
  EXPECT_FALSE(mentions(head + R"(lane="1",level="high_alarm"})"));
}

TEST(LabelEscaping, BackslashQuoteAndLineFeed) {
  const struct {
    const char* raw;
    const char* escaped;
  } cases[] = {
      {"plain 1/3/5", "plain 1/3/5"},  {R"(a\b)", R"(a\\b)"},   {R"(say "hi")", R"(say \"hi\")"},
      {"two\nlines", R"(two\nlines)"}, {"\\\"\n", R"(\\\"\n)"},
  };
  // The last case carries a backslash, a quote and a line feed together, and each is escaped on
  // its own.
  for (const auto& c : cases)
    EXPECT_EQ(escapeLabelValue(c.raw), c.escaped) << c.raw;

  Snapshot snapshot;
  PortSnapshot port;
  port.sample.interface = "odd \"name\"";
  port.sample.presence = "absent";
  snapshot.ports.push_back(port);
  EXPECT_NE(renderPrometheus(snapshot).find(
                R"(haltcv_port_presence{interface="odd \"name\"",state="absent"} 1)"),
            std::string::npos);
}

TEST_F(RenderTest, OpenconfigLeavesOutWhatItCannotName) {
  const auto doc = openconfigJson(snapshot);
  const auto& component = doc["openconfig-platform:components"]["component"].at(0);
  const auto& transceiver = component["openconfig-platform-transceiver:transceiver"];
  EXPECT_EQ(transceiver["state"]["form-factor"], "SFP");
  EXPECT_FALSE(transceiver["state"].contains("connector-type"));
  EXPECT_EQ(transceiver["state"]["date-code"], "2019-07-23T00:00:00Z");
  const auto& channels = transceiver["physical-channels"]["channel"];
  // Lanes 1 to 3 give the three channels, in lane order. Lane 1's 0.02 mW is 10·log10(0.02) =
  // -16.99 dBm. Index 1 of the threshold list is the warning set, whose lower bound
  // 10·log10(0.025) is -16.02.
  ASSERT_EQ(channels.size(), 3u);
  EXPECT_DOUBLE_EQ(channels[0]["state"]["input-power"]["instant"].get<double>(), -16.99);
  EXPECT_FALSE(channels[1]["state"].contains("input-power")); // 0 mW has no dBm
  EXPECT_FALSE(channels[2]["state"].contains("output-power"));
  const auto& warning = transceiver["thresholds"]["threshold"].at(1)["state"];
  EXPECT_EQ(warning["severity"], "WARNING");
  EXPECT_DOUBLE_EQ(warning["input-power-lower"].get<double>(), -16.02);
  EXPECT_FALSE(warning.contains("input-power-upper"));
}

TEST(OpenconfigNames, OfSff8024Codes) {
  // 0x99 has no form factor name and falls back to "OTHER". A connector code with no name gives an
  // empty optional instead.
  EXPECT_STREQ(openconfigFormFactor(0x11), "QSFP28");
  EXPECT_STREQ(openconfigFormFactor(0x18), "QSFP56_DD");
  EXPECT_STREQ(openconfigFormFactor(0x99), "OTHER");
  EXPECT_STREQ(*openconfigConnector(0x07), "LC_CONNECTOR");
  EXPECT_FALSE(openconfigConnector(0x21));

  Snapshot snapshot;
  // A month "AB", a month 13, a code too short and an empty code each leave date-code out rather
  // than render a wrong date.
  for (const char* code : {"19AB23", "191323", "1907", ""}) {
    PortSnapshot port;
    port.sample.interface = "x";
    port.identity.date_code = code;
    snapshot.ports = {port};
    const auto doc = openconfigJson(snapshot);
    EXPECT_FALSE(doc["openconfig-platform:components"]["component"][0]
                    ["openconfig-platform-transceiver:transceiver"]["state"]
                        .contains("date-code"))
        << code;
  }
}

} // namespace
} // namespace haltcv::tool
