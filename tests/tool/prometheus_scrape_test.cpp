// A real Prometheus server scrapes haltcv export on loopback and answers for
// what it stored: the reading the simulated module was given, and the join
// the example alert rules make between a reading and its threshold.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include <fmt/format.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "background_process.h"
#include "tool_runner.h"

namespace haltcv::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPrometheus = "/usr/bin/prometheus";

std::string urlEncoded(const std::string& text) {
  std::string out;
  for (const unsigned char c : text) {
    if (std::isalnum(c) != 0 || c == '-' || c == '_' || c == '.' || c == '~')
      out += static_cast<char>(c);
    else
      out += fmt::format("%{:02X}", c);
  }
  return out;
}

/// The value of an instant query's only sample, once Prometheus has one;
/// none if it has none by `deadline`.
std::optional<double> queryValue(int port, const std::string& query,
                                 std::chrono::steady_clock::time_point deadline) {
  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(2, 0);
  client.set_read_timeout(5, 0);
  do {
    if (const auto reply = client.Get(("/api/v1/query?query=" + urlEncoded(query)).c_str());
        reply && reply->status == 200) {
      const auto doc = nlohmann::json::parse(reply->body);
      const auto& result = doc["data"]["result"];
      if (result.size() == 1)
        return std::stod(result[0]["value"][1].get<std::string>());
    }
    std::this_thread::sleep_for(250ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

TEST(PrometheusScrapeTest, ARealServerStoresTheSimulatedReading) {
  if (!std::filesystem::exists(kPrometheus))
    GTEST_SKIP() << "prometheus is not installed (Debian package prometheus)";
  Exporter exporter({}, {"--interval", "500ms"});
  const TempDir dir;
  const auto config = dir.write("prometheus.yml", fmt::format(R"(global:
  scrape_interval: 1s
  evaluation_interval: 1s
rule_files:
  - {}
scrape_configs:
  - job_name: haltcv
    static_configs:
      - targets: ['127.0.0.1:{}']
)",
                                                              HALTCV_ALERT_RULES, exporter.port()));
  // A port free when asked may be taken before Prometheus binds it: try again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int port = freePort();
    BackgroundProcess prometheus({kPrometheus, "--config.file=" + config.string(),
                                  "--storage.tsdb.path=" + (dir.path() / "data").string(),
                                  "--web.listen-address=127.0.0.1:" + std::to_string(port)});
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    const auto rx = queryValue(
        port, R"(haltcv_rx_power_dbm{interface="ten-gigabit-ethernet 1/3/5",lane="1"})", deadline);
    if (!rx && !prometheus.running() &&
        prometheus.err().find("address already in use") != std::string::npos)
      continue;
    ASSERT_TRUE(rx) << prometheus.err();
    EXPECT_NEAR(*rx, -7.2, 0.01); // the profile's RX power
    // The alert rules' join: the reading's margin above its low-warning threshold.
    const auto margin = queryValue(port,
                                   R"(haltcv_rx_power_dbm{interface="ten-gigabit-ethernet 1/3/5"})"
                                   R"( - on(interface) group_left )"
                                   R"(haltcv_rx_power_threshold_dbm{level="low_warning"})",
                                   deadline);
    ASSERT_TRUE(margin);
    EXPECT_NEAR(*margin, -7.2 + 16, 0.01);
    EXPECT_EQ(prometheus.stop(SIGTERM, 10s), 0);
    return;
  }
  FAIL() << "no free port for Prometheus";
}

TEST(PrometheusScrapeTest, PromtoolAcceptsTheExampleAlertRules) {
  if (!std::filesystem::exists("/usr/bin/promtool"))
    GTEST_SKIP() << "promtool is not installed (Debian package prometheus)";
  const ToolRun run = runProgram({"/usr/bin/promtool", "check", "rules", HALTCV_ALERT_RULES});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("SUCCESS: 4 rules found"), std::string::npos) << run.out;
}

} // namespace
} // namespace haltcv::test
