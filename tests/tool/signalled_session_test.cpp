// A session on the i2c-dev backend of a board whose cage signals are
// attribute files: the library sees insertion and removal through the
// presence file, and its state machine holds a DWDM module in low power
// through the LPMode file until it has the module's configuration. The module
// is a simulated one on a fake bus that obeys the LPMode file as a cage would.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "haltcv/sim/profile.h"
#include "host/i2c_dev_backend.h"
#include "session/session.h"
#include "zlog.h"

namespace haltcv::tool {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string readText(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeText(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::trunc) << text;
}

// One cage whose module, when plugged, answers on the bus and sees the LPMode
// file's level on its pin; its clock moves on with every transfer.
class SignalledCage : public I2cDevices {
public:
  SignalledCage(fs::path lpmode, bool active_high)
      : lpmode_(std::move(lpmode)), active_high_(active_high) {}

  void plug(const std::string& profile) {
    module_ = sim::createModule(sim::loadModuleFile(profile));
  }
  void unplug() { module_.reset(); }

  int transfer(const std::string&, I2cMessage* messages, std::size_t count) override {
    if (!module_)
      return -ENXIO;
    module_->setLpModePin((readText(lpmode_) == "1") == active_high_);
    module_->advance(20ms);
    if (count == 0 || messages[0].read || messages[0].length == 0)
      return -EIO;
    const uint8_t reg = messages[0].data[0];
    if (count == 2)
      return module_->read(messages[1].address, reg, messages[1].data, messages[1].length);
    return module_->write(messages[0].address, reg, messages[0].data + 1,
                          static_cast<uint32_t>(messages[0].length - 1));
  }

private:
  fs::path lpmode_;
  bool active_high_;
  std::unique_ptr<sim::Module> module_;
};

class SignalledSession : public testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    if (zlog_initialized() != 1)
      zlog_init(HALTCV_TOOL_ZLOG_CONF);
    dir_ = fs::temp_directory_path() / fmt::format("haltcv-signalled-{}", ::getpid());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  bool activeHigh() const { return GetParam(); }
  // The file's text for an asserted (or released) signal.
  std::string level(bool asserted) const { return asserted == activeHigh() ? "1" : "0"; }

  std::string chassisText() const {
    const char* active = activeHigh() ? "high" : "low";
    return fmt::format(R"(chassis: 1
cards:
  - slot: 3
    ports: [{{number: 1, type: hundred-gigabit-ethernet}}]
    device-map:
      - {{port: 1, control-device: qsfp-ctrl, index: 0, i2c-device: i2c-20, sff-index: 1,
         presence: {{file: {0}/present, active: {1}}},
         low-power: {{file: {0}/lpmode, active: {1}}}}}
)",
                       dir_.string(), active);
  }

  std::vector<std::string> statusTexts() {
    std::vector<std::string> texts;
    for (const Event& event : events_) {
      if (event.kind == Event::Kind::Status)
        texts.push_back(event.text);
    }
    events_.clear();
    return texts;
  }

  fs::path dir_;
  std::vector<Event> events_;
};

bool anyStartsWith(const std::vector<std::string>& texts, const std::string& start) {
  for (const std::string& text : texts) {
    if (text.rfind(start, 0) == 0)
      return true;
  }
  return false;
}

TEST_P(SignalledSession, PresenceFileAndLowPowerOfADwdmModule) {
  writeText(dir_ / "present", level(false));
  writeText(dir_ / "lpmode", level(false));
  SignalledCage cage(dir_ / "lpmode", activeHigh());
  const ChassisDescription chassis = parseChassis(chassisText(), "signalled chassis");
  Session session(chassis, std::make_unique<I2cDevBackend>(chassis, cage, true, nullptr),
                  Session::Options{}, [this](const Event& event) { events_.push_back(event); });
  session.insertAll();
  EXPECT_EQ(readText(dir_ / "lpmode"), level(true)) << "the port holds its cage in low power";

  cage.plug("100g-dwdm-tunable-qsfp-dd");
  writeText(dir_ / "present", level(true));
  session.poll();
  EXPECT_TRUE(anyStartsWith(statusTexts(), "module inserted"));
  for (int i = 0; i < 4; ++i)
    session.poll();
  EXPECT_EQ(readText(dir_ / "lpmode"), level(true)) << "no DWDM configuration yet";

  session.setDwdm(session.port("1/3/1"), {GRID_100GHz, 12.0f, 0.0f});
  for (int i = 0; i < 4; ++i)
    session.poll();
  EXPECT_EQ(readText(dir_ / "lpmode"), level(false)) << "tuned, and released";

  cage.unplug();
  writeText(dir_ / "present", level(false));
  session.poll();
  EXPECT_TRUE(anyStartsWith(statusTexts(), "module removed"));
}

INSTANTIATE_TEST_SUITE_P(ActiveLevels, SignalledSession, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "ActiveHigh" : "ActiveLow");
                         });

} // namespace
} // namespace haltcv::tool
