// Two line cards of one chassis whose ports carry the same numbers (and, seen
// from the MPU, the same device names): what goes wrong on a cage of the
// second card is shown on that cage only, in the events and in the status
// view's Reason, never on its twin of the first card.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "tool_runner.h"

namespace haltcv::test {
namespace {

using json = nlohmann::json;

constexpr const char* kTwoCards = R"(chassis: 1
cards:
  - {slot: 1, mpu: true}
  - slot: 3
    line-card: 1
    ports:
      - {number: 1, type: hundred-gigabit-ethernet}
      - {number: 2, type: hundred-gigabit-ethernet}
    device-map:
      - {port: 1, control-device: qsfp-ctrl, index: 0, i2c-device: i2c-20, sff-index: 1}
      - {port: 2, control-device: qsfp-ctrl, index: 1, i2c-device: i2c-21, sff-index: 2}
  - slot: 4
    line-card: 2
    ports:
      - {number: 1, type: hundred-gigabit-ethernet}
      - {number: 2, type: hundred-gigabit-ethernet}
    device-map:
      - {port: 1, control-device: qsfp-ctrl, index: 0, i2c-device: i2c-20, sff-index: 1}
      - {port: 2, control-device: qsfp-ctrl, index: 1, i2c-device: i2c-21, sff-index: 2}
)";

// Seen from the MPU, slot 3 is line card 1/1 and slot 4 is 1/2.
constexpr const char* kFirstTunable = "hundred-gigabit-ethernet 1/1/1";
constexpr const char* kFirstOther = "hundred-gigabit-ethernet 1/1/2";
constexpr const char* kSecondTunable = "hundred-gigabit-ethernet 1/2/1";
constexpr const char* kSecondOther = "hundred-gigabit-ethernet 1/2/2";

// Both cards alike, but on the second one the tunable module gets a channel
// it does not have (sent before it came, so only the module can refuse it)
// and the other module stops answering before it is opened.
constexpr const char* kScript = "dwdm 1/1/1 100 12 0\n"
                                "dwdm 1/2/1 100 35 0\n"
                                "plug 1/1/1 100g-dwdm-tunable-qsfp-dd\n"
                                "plug 1/2/1 100g-dwdm-tunable-qsfp-dd\n"
                                "plug 1/1/2 100gbase-lr4-qsfp28\n"
                                "plug 1/2/2 100gbase-lr4-qsfp28\n"
                                "fault 1/2/2 unresponsive on\n"
                                // 30 open attempts, then three polls away from IDLE.
                                "poll 34\n"
                                "show status --json\n";

class TwoCards : public testing::Test {
protected:
  static void SetUpTestSuite() {
    const TempDir dir;
    dir.write("chassis.yaml", kTwoCards);
    run_ = new ToolRun(
        runTool({"--chassis", "chassis.yaml", "--color", "never", "console"}, kScript, dir.path()));
  }
  static void TearDownTestSuite() {
    delete run_;
    run_ = nullptr;
  }

  static std::string reasonOf(const std::string& interface) {
    const json view = jsonAfter(run_->out, "show status --json");
    for (const json& port : view["ports"]) {
      if (port["interface"] == interface)
        return port["state_machine_reason"].is_null()
                   ? std::string()
                   : port["state_machine_reason"].get<std::string>();
    }
    ADD_FAILURE() << "no " << interface << " in\n" << run_->out;
    return {};
  }
  /// "KIND: TEXT" of the events naming the interface.
  static std::vector<std::string> eventsOf(const std::string& interface) {
    std::vector<std::string> texts;
    for (const EventLine& e : eventLines(run_->out)) {
      if (e.subject == interface)
        texts.push_back(e.kind + ": " + e.text);
    }
    return texts;
  }
  static bool saysTrouble(const std::string& text) {
    for (const char* word : {"refused", "failed", "could not be opened", "outside"}) {
      if (text.find(word) != std::string::npos)
        return true;
    }
    return false;
  }

  static ToolRun* run_;
};

ToolRun* TwoCards::run_ = nullptr;

TEST_F(TwoCards, RunsToTheEnd) {
  EXPECT_EQ(run_->exit_code, 0) << run_->err;
}

TEST_F(TwoCards, RefusedChannelIsTheSecondCardsOnly) {
  const std::string why = reasonOf(kSecondTunable);
  EXPECT_NE(
      why.find("tcv_set_dwdm_channel refused: channel 35 outside -18..30 on the 100 GHz grid"),
      std::string::npos)
      << why;
  EXPECT_EQ(reasonOf(kFirstTunable), "");

  const std::vector<std::string> second = eventsOf(kSecondTunable);
  const auto refusal = std::count(
      second.begin(), second.end(),
      "tcv: tcv_set_dwdm_channel refused: channel 35 outside -18..30 on the 100 GHz grid");
  EXPECT_EQ(refusal, 1) << "shown once, though the state machine retries on every poll\n"
                        << run_->out;
  for (const std::string& text : eventsOf(kFirstTunable))
    EXPECT_FALSE(saysTrouble(text)) << text;
}

TEST_F(TwoCards, OpenFailureIsTheSecondCardsOnly) {
  const std::string why = reasonOf(kSecondOther);
  EXPECT_NE(why.find("the module could not be opened (last attempt: Input/output error)"),
            std::string::npos)
      << why;
  EXPECT_EQ(reasonOf(kFirstOther), "");

  const std::vector<std::string> second = eventsOf(kSecondOther);
  EXPECT_NE(std::find(second.begin(), second.end(),
                      "hal: tcv_init failed: module on /dev/lc1/i2c-21 did not initialise "
                      "(Input/output error)"),
            second.end())
      << run_->out;
  for (const std::string& text : eventsOf(kFirstOther))
    EXPECT_FALSE(saysTrouble(text)) << text;
}

TEST_F(TwoCards, RecordsAreShownAsWrittenNamingNoPort) {
  // The state machine's record names the port as "[type:number]", which both
  // cards share: it is shown as written, once, and attributed to neither.
  int shown = 0;
  for (const EventLine& e : eventLines(run_->out)) {
    if (e.text.find("[5:1] tcv_set_dwdm_channel(100, 35.00) failed!") != std::string::npos) {
      ++shown;
      EXPECT_EQ(e.subject, "");
    }
  }
  EXPECT_EQ(shown, 1) << run_->out;
}

} // namespace
} // namespace haltcv::test
