// A haltcv session in the test's own process: what it rewires for the whole
// process (the standard error stream, the host functions' backend, the
// clock), that a second one is refused while it lives, and the simulator's
// state transitions reaching its events.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/sim_backend.h"
#include "session/session.h"
#include "tcv_clock.h"
#include "zlog.h"

namespace haltcv::tool {
namespace {

using namespace std::chrono_literals;

constexpr const char* kChassis = R"(chassis: 1
cards:
  - slot: 3
    ports:
      - {number: 1, type: hundred-gigabit-ethernet}
    device-map:
      - {port: 1, control-device: qsfp-ctrl, index: 0, i2c-device: i2c-20, sff-index: 1,
         module: 100g-dwdm-tunable-qsfp-dd}
)";

class SessionTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The tool's configuration, without a rule: the library stays quiet.
    if (zlog_initialized() != 1)
      zlog_init(HALTCV_TOOL_ZLOG_CONF);
  }

  std::unique_ptr<Session> start() {
    const ChassisDescription chassis = parseChassis(kChassis, "test chassis");
    return std::make_unique<Session>(chassis, std::make_unique<SimBackend>(chassis),
                                     Session::Options{},
                                     [this](const Event& event) { events.push_back(event); });
  }

  std::vector<Event> events;
};

TEST_F(SessionTest, ASecondLiveSessionIsRefused) {
  const std::unique_ptr<Session> first = start();
  std::streambuf* captured = std::cerr.rdbuf();
  try {
    start();
    FAIL() << "a second session started";
  } catch (const std::logic_error& e) {
    EXPECT_NE(std::string(e.what()).find("already running"), std::string::npos) << e.what();
  }
  // The first one keeps what it set up.
  EXPECT_EQ(std::cerr.rdbuf(), captured);
  EXPECT_EQ(tcv_clock_is_real(), 0);
  first->insertAll();
  EXPECT_EQ(first->poll(), 1u);
}

TEST_F(SessionTest, GivesBackWhatItRewired) {
  std::streambuf* before = std::cerr.rdbuf();
  start().reset();
  EXPECT_EQ(std::cerr.rdbuf(), before);
  EXPECT_EQ(tcv_clock_is_real(), 1);
  EXPECT_NE(start(), nullptr) << "the next session may start";
}

TEST_F(SessionTest, ModuleTransitionsArriveWhenTheyHappen) {
  const std::unique_ptr<Session> session = start();
  session->insertAll();
  session->setDwdm(session->port("1/3/1"), {GRID_100GHz, 12.0f, 0.0f});
  session->poll(); // opens the module, tunes it, releases low power
  session->advance(1s);
  session->poll();
  session->advance(2s); // ModulePwrUp lasts 1 s

  std::vector<std::string> seen;
  for (const Event& event : events) {
    if (event.kind == Event::Kind::State && event.text.rfind("module ", 0) == 0)
      seen.push_back(std::to_string(event.at / 1ms) + " ms " + event.text);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"1000 ms module ModuleLowPwr -> ModulePwrUp",
                                            "2000 ms module ModulePwrUp -> ModuleReady"}));
}

} // namespace
} // namespace haltcv::tool
