// haltcv export as its clients see it: a separate process serving HTTP on a
// loopback port, scraped by plain HTTP requests, by promtool and by a real
// Prometheus server.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "background_process.h"
#include "tool_runner.h"

namespace haltcv::test {
namespace {

using namespace std::chrono_literals;

// These are interfaces of the tool's default chassis, each named as the exporter labels it.
constexpr const char* kLr = "ten-gigabit-ethernet 1/3/5";     // 10GBASE-LR SFP+, RX -7.2 dBm
constexpr const char* kEmpty = "ten-gigabit-ethernet 1/3/6";  // an empty cage
constexpr const char* kCopper = "ten-gigabit-ethernet 1/3/7"; // 1000BASE-T SFP: no optics

// status stays 0 when no reply came.
struct Reply {
  int status = 0;
  std::string body;
  std::string type;
};

// The method picks the httplib call; any method other than GET and HEAD is sent as a POST with
// body "x". Ten-second connect and read timeouts keep a hung exporter from hanging the test.
Reply get(int port, const std::string& path, const std::string& method = "GET") {
  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(10, 0);
  client.set_read_timeout(10, 0);
  httplib::Result result = method == "GET"    ? client.Get(path.c_str())
                           : method == "HEAD" ? client.Head(path.c_str())
                                              : client.Post(path.c_str(), "x", "text/plain");
  if (!result)
    return {};
  return {result->status, result->body, result->get_header_value("Content-Type")};
}

/// The samples of an exposition, by their name and labels as written.
std::map<std::string, double> samples(const std::string& text) {
  std::map<std::string, double> all;
  for (const std::string& line : lines(text)) {
    if (line.empty() || line[0] == '#')
      continue;
    const std::size_t space = line.rfind(' ');
    all[line.substr(0, space)] = std::stod(line.substr(space + 1));
  }
  return all;
}

std::string series(const std::string& name, const std::string& labels) {
  return name + "{" + labels + "}";
}

std::string iface(const char* name) {
  return std::string("interface=\"") + name + "\"";
}

// One exporter for the tests that only read it.
class ExportTest : public ::testing::Test {
protected:
  // One exporter process is started for the whole suite and deleted after its last test. The 500
  // ms interval lets several looks happen within the few seconds that ScrapesCostNothingOnTheBus
  // runs.
  static void SetUpTestSuite() { exporter_ = new Exporter({}, {"--interval", "500ms"}); }
  static void TearDownTestSuite() {
    delete exporter_;
    exporter_ = nullptr;
  }
  static int port() { return exporter_->port(); }
  static Exporter* exporter_;
};
Exporter* ExportTest::exporter_ = nullptr;

TEST_F(ExportTest, MetricsCarryTheReadingsInBaseUnitsAndNothingForWhatIsNotThere) {
  const Reply reply = get(port(), "/metrics");
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(reply.type, "text/plain; version=0.0.4; charset=utf-8");
  const auto all = samples(reply.body);
  // A missing series is recorded as a failure and returns NaN, so the comparison that uses it
  // fails too rather than reading a wrong value.
  const auto at = [&](const std::string& key) {
    const auto it = all.find(key);
    EXPECT_NE(it, all.end()) << key;
    return it == all.end() ? std::nan("") : it->second;
  };
  const std::string lr = iface(kLr);
  // The profile's RX power, in dBm and in watts.
  EXPECT_NEAR(at(series("haltcv_rx_power_dbm", lr + ",lane=\"1\"")), -7.2, 0.01);
  EXPECT_NEAR(at(series("haltcv_rx_power_watts", lr + ",lane=\"1\"")),
              std::pow(10, -7.2 / 10) / 1000, 1e-6);
  EXPECT_NEAR(at(series("haltcv_tx_bias_amperes", lr + ",lane=\"1\"")), 0.038, 0.0005);
  EXPECT_DOUBLE_EQ(at(series("haltcv_rx_power_threshold_dbm", lr + ",level=\"low_warning\"")), -16);
  EXPECT_DOUBLE_EQ(at(series("haltcv_rx_power_threshold_dbm", lr + ",level=\"high_alarm\"")), 1);
  EXPECT_EQ(at(series("haltcv_threshold_crossed",
                      lr + ",monitor=\"rx_power\",lane=\"1\",level=\"low_warning\"")),
            0);
  EXPECT_EQ(at(series("haltcv_port_state", lr + ",state=\"IDLE\"")), 1);
  EXPECT_EQ(at(series("haltcv_port_presence", lr + ",state=\"present\"")), 1);
  EXPECT_EQ(at(series("haltcv_port_presence", lr + ",state=\"absent\"")), 0);
  // The empty cage still has presence series, with its absent state set to 1.
  EXPECT_EQ(at(series("haltcv_port_presence", iface(kEmpty) + ",state=\"absent\"")), 1);
  EXPECT_GT(at(series("haltcv_bus_transactions_total", lr + ",result=\"ok\"")), 0);
  EXPECT_GE(at("haltcv_looks_total"), 1);
  EXPECT_GE(at("haltcv_poll_duration_seconds"), 0);

  // No reading is made up: an empty cage and a copper module have no optical
  // power, so no sample at all.
  for (const char* name : {kEmpty, kCopper}) {
    // Only lines of the RX power and TX bias families are scanned. Any such line that names the
    // empty or the copper interface fails.
    for (const std::string& line : lines(reply.body)) {
      if (line.rfind("haltcv_rx_power", 0) == 0 || line.rfind("haltcv_tx_bias", 0) == 0) {
        EXPECT_EQ(line.find(name), std::string::npos) << line;
      }
    }
  }
}

TEST_F(ExportTest, EveryFamilyHasHelpAndTypeOnceBeforeItsSamples) {
  const Reply reply = get(port(), "/metrics");
  std::map<std::string, int> helps;
  std::string current;
  // current holds the family of the last HELP line. Each TYPE must follow the HELP of its own
  // family, and each sample must belong to that family, so one family's samples cannot be split by
  // another's. Every HELP is counted, so a family introduced twice shows a count above 1.
  for (const std::string& line : lines(reply.body)) {
    std::smatch m;
    if (std::regex_match(line, m, std::regex(R"(# HELP (\w+) .+)"))) {
      ++helps[m[1]];
      current = m[1];
    } else if (std::regex_match(line, m, std::regex(R"(# TYPE (\w+) (gauge|counter))"))) {
      EXPECT_EQ(m[1], current);
    } else if (!line.empty()) {
      ASSERT_TRUE(std::regex_match(line, m, std::regex(R"((\w+)(\{.*\})? \S+)"))) << line;
      EXPECT_EQ(m[1], current) << line;
      EXPECT_EQ(m[1].str().rfind("haltcv_", 0), 0u);
    }
  }
  for (const auto& [name, count] : helps)
    EXPECT_EQ(count, 1) << name;
}

// promtool reads the saved scrape through a shell redirect. Besides exiting 0 it must print
// nothing, so warnings fail the test as well.
TEST_F(ExportTest, PromtoolFindsTheScrapeClean) {
  if (!std::filesystem::exists("/usr/bin/promtool"))
    GTEST_SKIP() << "promtool is not installed (Debian package prometheus)";
  const TempDir dir;
  const auto file = dir.write("scrape.txt", get(port(), "/metrics").body);
  const ToolRun run =
      runProgram({"/bin/sh", "-c", "/usr/bin/promtool check metrics < " + file.string()});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(run.out + run.err, "");
}

TEST_F(ExportTest, OpenconfigHoldsTheModuleAndMatchesItsSchema) {
  const Reply reply = get(port(), "/openconfig");
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(reply.type, "application/json");
  const auto doc = nlohmann::json::parse(reply.body);
  // Components are matched by name, which is the interface name.
  const nlohmann::json* lr = nullptr;
  for (const auto& component : doc["openconfig-platform:components"]["component"])
    if (component["name"] == kLr)
      lr = &component;
  ASSERT_NE(lr, nullptr);
  const auto& transceiver = (*lr)["openconfig-platform-transceiver:transceiver"];
  EXPECT_EQ(transceiver["state"]["present"], "PRESENT");
  EXPECT_EQ(transceiver["state"]["form-factor"], "SFP");
  EXPECT_EQ(transceiver["state"]["connector-type"], "LC_CONNECTOR");
  EXPECT_TRUE(transceiver["state"].contains("vendor"));
  const auto& channel = transceiver["physical-channels"]["channel"].at(0);
  EXPECT_EQ(channel["index"], 1);
  EXPECT_NEAR(channel["state"]["input-power"]["instant"].get<double>(), -7.2, 0.01);
  const auto& critical = transceiver["thresholds"]["threshold"].at(0);
  EXPECT_EQ(critical["severity"], "CRITICAL");
  EXPECT_NEAR(critical["state"]["input-power-lower"].get<double>(), -18, 0.02);

  // The schema check needs python3 with jsonschema and is skipped without it, but only after the
  // checks above have run. The schema file comes from HALTCV_OPENCONFIG_SCHEMA.
  const ToolRun probe = runProgram({"/usr/bin/python3", "-c", "import jsonschema"});
  if (probe.exit_code != 0)
    GTEST_SKIP() << "python3-jsonschema is not installed";
  const TempDir dir;
  const auto file = dir.write("openconfig.json", reply.body);
  const ToolRun check =
      runProgram({"/usr/bin/python3", "-c",
                  "import json, sys, jsonschema\n"
                  "jsonschema.Draft7Validator(json.load(open(sys.argv[1]))).validate("
                  "json.load(open(sys.argv[2])))",
                  HALTCV_OPENCONFIG_SCHEMA, file.string()});
  EXPECT_EQ(check.exit_code, 0) << check.err;
}

TEST_F(ExportTest, AnswersOnlyReadsOfItsOwnPaths) {
  const struct {
    const char* method;
    const char* path;
    int status;
  } cases[] = {
      {"GET", "/healthz", 200},  {"HEAD", "/metrics", 200}, {"GET", "/", 404},
      {"GET", "/metricsx", 404}, {"POST", "/metrics", 405},
  };
  // "/metricsx" getting 404 shows that paths are matched whole, not by prefix. POST on a known
  // path gets 405 rather than 404.
  for (const auto& c : cases) {
    const Reply reply = get(port(), c.path, c.method);
    EXPECT_EQ(reply.status, c.status) << c.method << " " << c.path;
    // A HEAD reply carries the status but no body.
    if (std::string(c.method) == "HEAD") {
      EXPECT_EQ(reply.body, "");
    }
  }
  EXPECT_EQ(get(port(), "/healthz").body, "ok\n");
}

TEST_F(ExportTest, ScrapesCostNothingOnTheBus) {
  // The bus counters move with the looks only: however many scrapes come
  // between two looks, the transactions a look adds stay the same.
  const std::string key = series("haltcv_bus_transactions_total", iface(kLr) + ",result=\"ok\"");
  // Maps each looks_total value to the bus counter of the last scrape taken during that look. Odd
  // looks are scraped in a tight loop and even ones with 100 ms pauses, so the number of scrapes
  // per look varies.
  std::map<double, double> transactions_at_look;
  const auto deadline = std::chrono::steady_clock::now() + 4s;
  while (std::chrono::steady_clock::now() < deadline) {
    const auto all = samples(get(port(), "/metrics").body);
    const double look = all.at("haltcv_looks_total");
    transactions_at_look[look] = all.at(key);
    // After an odd look scrape as fast as possible, after an even one rest.
    if (static_cast<long>(look) % 2 == 0)
      std::this_thread::sleep_for(100ms);
  }
  // With a 500 ms interval, a four-second loop sees about eight looks. At least four are needed so
  // that several differences can be compared.
  ASSERT_GE(transactions_at_look.size(), 4u);
  std::set<double> per_look;
  for (auto it = std::next(transactions_at_look.begin()); it != transactions_at_look.end(); ++it) {
    const auto before = std::prev(it);
    // Only consecutive looks are differenced, and a gap in the look numbers is skipped. For
    // example, counters of 120 at look 3 and 150 at look 4 give 30, and every such pair must give
    // the same number.
    if (it->first == before->first + 1)
      per_look.insert(it->second - before->second);
  }
  EXPECT_EQ(per_look.size(), 1u) << "transactions per look differ with the scrapes between";
}

TEST(ExportProcessTest, StopsCleanlyOnSigtermAndSigint) {
  // Each signal gets a fresh exporter, since stopping ends its process. stop must give exit status
  // 0, the output must say "stopped after", and a new connection must then fail.
  for (int signal : {SIGTERM, SIGINT}) {
    Exporter exporter;
    ASSERT_EQ(get(exporter.port(), "/healthz").status, 200);
    EXPECT_EQ(exporter.process().stop(signal, 10s), 0) << exporter.process().err();
    EXPECT_NE(exporter.process().out().find("stopped after"), std::string::npos);
    EXPECT_FALSE(rawRequest(exporter.port(), "GET /healthz HTTP/1.1\r\n\r\n", 1s).connected)
        << "the socket is closed";
  }
}

// --for ends the run by itself with status 0, well inside the 10 s wait.
TEST(ExportProcessTest, ForEndsTheRunWithStatusZero) {
  Exporter exporter({"--for", "1500ms"}, {"--interval", "500ms"});
  EXPECT_EQ(exporter.process().wait(10s), 0) << exporter.process().err();
}

TEST(ExportProcessTest, ASilentClientIsDroppedAndOthersAreServedMeanwhile) {
  Exporter exporter;
  std::atomic<bool> closed{false};
  std::chrono::steady_clock::duration held{};
  // The silent client connects, sends nothing and waits up to 15 s, and the exporter must close it
  // in under 10 s. held is written in the thread and read only after join, which orders the two.
  std::thread silent([&] {
    const auto start = std::chrono::steady_clock::now();
    const RawReply reply = rawRequest(exporter.port(), "", 15s);
    held = std::chrono::steady_clock::now() - start;
    closed = reply.closed;
  });
  // The 200 ms pause lets the silent connection open first, so the health check is served while
  // that connection is held.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(get(exporter.port(), "/healthz").status, 200);
  silent.join();
  EXPECT_TRUE(closed);
  EXPECT_LT(held, 10s);
  EXPECT_TRUE(exporter.process().running());
}

TEST(ExportProcessTest, HugeRequestsAreRefused) {
  Exporter exporter;
  // Each of the three requests carries 64 KiB of filler: in a header, in a body announced as 10
  // MB, and in the URI.
  const std::string long_header =
      "GET /metrics HTTP/1.1\r\nHost: x\r\nX-Filler: " + std::string(64 * 1024, 'a') + "\r\n\r\n";
  const std::string long_body =
      "GET /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 10000000\r\n\r\n" +
      std::string(64 * 1024, 'b');
  const std::string long_uri = "GET /" + std::string(64 * 1024, 'c') + " HTTP/1.1\r\n\r\n";
  for (const std::string* request : {&long_header, &long_body, &long_uri}) {
    const RawReply reply = rawRequest(exporter.port(), *request, 10s);
    // Any of these refusal statuses counts, as does a connection closed without a status line. The
    // exporter must still answer afterwards.
    EXPECT_TRUE(reply.status == 400 || reply.status == 413 || reply.status == 414 ||
                reply.status == 431 || (reply.status == 0 && reply.closed))
        << reply.text.substr(0, 200);
  }
  EXPECT_EQ(get(exporter.port(), "/healthz").status, 200);
}

TEST(ExportProcessTest, ManyClientsAtOnceAreServedOrRefusedAndItLives) {
  Exporter exporter;
  constexpr int kClients = 64;
  std::atomic<int> served{0};
  std::atomic<int> refused{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i)
    clients.emplace_back([&] {
      const Reply reply = get(exporter.port(), "/metrics");
      // A client counts as served on 200 and as refused on anything else, including no reply
      // (status 0), so the two counts always sum to 64.
      ++(reply.status == 200 ? served : refused);
    });
  for (std::thread& client : clients)
    client.join();
  EXPECT_EQ(served + refused, kClients);
  EXPECT_GT(served, 0);
  EXPECT_TRUE(exporter.process().running());
  EXPECT_EQ(get(exporter.port(), "/healthz").status, 200);
}

TEST(ExportOptionsTest, RefusesWhatDoesNotApply) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"export", "--fail-on", "alarm"},
       "haltcv: export: --fail-on does not apply to export: it serves until stopped and exits 0"},
      {{"export", "--listen", "localhost"},
       "haltcv: export: --listen localhost: give ADDRESS:PORT, such as 127.0.0.1:9781 or "
       "[::1]:9781"},
      {{"export", "--listen", "127.0.0.1:70000"},
       "haltcv: export: --listen 127.0.0.1:70000: give ADDRESS:PORT"},
      {{"export", "--for", "soon"}, "haltcv: export: --for soon: give a duration"},
      {{"--interval", "1us", "export", "--for", "10s"},
       "haltcv: export: a poll every 1000 ns up to 10.000s makes 10000001 polls, more than the "
       "1000000 one run may make: give a longer interval or an earlier end"},
      {{"--interval", "0", "export"}, "haltcv: --interval 0: give a duration"},
  };
  // Usage errors exit with 2, and each message must open stderr. In the 1us case, 10 s / 1000 ns
  // is 10,000,000 intervals, and with the first poll that makes 10,000,001 polls, over the
  // 1,000,000 limit of one run.
  for (const auto& c : cases) {
    const ToolRun run = runTool(c.args);
    EXPECT_EQ(run.exit_code, 2) << c.message;
    EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
  }
}

TEST(ExportOptionsTest, APortInUseIsAnError) {
  Exporter first;
  // A second exporter asked to listen on the port the first one holds fails at run time with exit
  // 1, not as a usage error. --for 1s bounds the run.
  const ToolRun run =
      runTool({"export", "--listen", "127.0.0.1:" + std::to_string(first.port()), "--for", "1s"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("cannot listen on 127.0.0.1:" + std::to_string(first.port())),
            std::string::npos)
      << run.err;
}

} // namespace
} // namespace haltcv::test
