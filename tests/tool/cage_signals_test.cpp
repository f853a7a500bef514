// The i2c-dev backend with the cage signals a chassis file wires: attribute
// files in a temporary folder, and GPIO lines of a fake libgpiod.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <fmt/format.h>

#include "core/chassis_file.h"
#include "hal_tcv_platform.h"
#include "host/i2c_dev_backend.h"

namespace haltcv::tool {
namespace {

namespace fs = std::filesystem;

// A bus on which every probe of 0x50 is answered, and whose transfers are
// counted: with a presence signal none is made for presence.
class AnsweringBuses : public I2cDevices {
public:
  // Counts one transfer per call, however many messages it carries, and puts 0x11 in the first
  // byte of each read message, so every probe succeeds. Returning 0 reports the whole transfer as
  // done.
  int transfer(const std::string&, I2cMessage* messages, std::size_t count) override {
    ++transfers;
    for (std::size_t i = 0; i < count; ++i) {
      if (messages[i].read)
        messages[i].data[0] = 0x11;
    }
    return 0;
  }
  // Answers with the text stored for that exact bus path, and none when no fault is stored. The
  // keys are full device paths such as "/dev/i2c-5", not the chassis file's "i2c-5".
  std::optional<std::string> checkBus(const std::string& bus) override {
    const auto fault = faults.find(bus);
    return fault == faults.end() ? std::nullopt : std::optional<std::string>(fault->second);
  }
  // Kept for the fixture's whole life, so it adds up over every backend a test builds, including
  // both rounds of a loop.
  unsigned transfers = 0;
  std::map<std::string, std::string> faults;
};

// A folder of attribute files, as a CPLD driver offers them.
class AttributeFolder {
public:
  // The folder is named by the process id so that two test programs running at once do not share
  // one. It is emptied first, so files left by an earlier run under the same id cannot leak into a
  // test.
  AttributeFolder() {
    path_ = fs::temp_directory_path() / fmt::format("haltcv-signals-{}", ::getpid());
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~AttributeFolder() { fs::remove_all(path_); }

  // Writes `text` exactly as given, with no newline added, over whatever the file held. The stream
  // is a temporary that closes at the end of the statement, so the text is on disk before the path
  // is returned for use in a chassis row.
  std::string set(const std::string& name, const std::string& text) const {
    std::ofstream(path_ / name, std::ios::trunc) << text;
    return (path_ / name).string();
  }
  // Reads the whole file back, so a test can compare what the backend wrote with the exact text
  // expected.
  std::string get(const std::string& name) const {
    std::ifstream in(path_ / name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Only builds the path and creates nothing, for the cases where the file must be missing or be a
  // FIFO or a folder made separately.
  std::string path(const std::string& name) const { return (path_ / name).string(); }

private:
  fs::path path_;
};

// Port 1 is cage cpld#0 on i2c-4 and port 2 is cpld#1 on i2c-5. Each non-empty signal text goes
// into its row's flow mapping after a comma. For example, "presence: {file: /p, active: high}"
// turns row 1 into "...sff-index: 1, presence: {file: /p, active: high}}". The doubled braces are
// fmt escapes for literal ones; the inserted text is not reformatted.
std::string chassisWith(const std::string& signals_of_port_1,
                        const std::string& signals_of_port_2 = {}) {
  return fmt::format(R"(chassis: 1
cards:
  - slot: 2
    ports:
      - {{number: 1, type: ten-gigabit-ethernet}}
      - {{number: 2, type: ten-gigabit-ethernet}}
    device-map:
      - {{port: 1, control-device: cpld, index: 0, i2c-device: i2c-4, sff-index: 1{}}}
      - {{port: 2, control-device: cpld, index: 1, i2c-device: i2c-5, sff-index: 2{}}}
)",
                     signals_of_port_1.empty() ? "" : ", " + signals_of_port_1,
                     signals_of_port_2.empty() ? "" : ", " + signals_of_port_2);
}

class AttributeSignals : public testing::Test {
protected:
  // Parses the chassis again on each call and replaces chassis_. Every notice the backend gives is
  // appended to notices_, which the tests then check. Writing is allowed unless a test passes
  // false.
  I2cDevBackend backend(const std::string& signals, bool allow_write = true) {
    chassis_ = parseChassis(chassisWith(signals), "signal chassis");
    return I2cDevBackend(chassis_, buses_, allow_write,
                         [this](const std::string& text) { notices_.push_back(text); });
  }

  AttributeFolder files_;
  AnsweringBuses buses_;
  ChassisDescription chassis_;
  std::vector<std::string> notices_;
};

TEST_F(AttributeSignals, PresenceFollowsTheFileAtItsActiveLevel) {
  struct Case {
    const char* active;
    const char* inserted;
    const char* removed;
  };
  // The high case writes its levels with a newline and the low case without, so between them both
  // file forms are read.
  for (const Case& level : {Case{"high", "1\n", "0\n"}, Case{"low", "0", "1"}}) {
    SCOPED_TRACE(level.active);
    // The file holds the removed level before the backend is built, so the first poll finds no
    // change.
    const std::string file = files_.set("present", level.removed);
    I2cDevBackend hw =
        backend(fmt::format("presence: {{file: {}, active: {}}}", file, level.active));
    struct Step {
      const char* text;
      uint8_t flags;
    };
    // Traced: removed at start gives 0. Inserted gives PRESENT and CHANGED. Still inserted gives
    // PRESENT alone. Removed again gives CHANGED without PRESENT. Still removed gives 0. The
    // changed flag marks only a poll whose level differs from the previous one.
    const Step steps[] = {
        {level.removed, 0},
        {level.inserted, TCV_STATUS_PRESENT | TCV_STATUS_PRESENCE_CHANGED},
        {level.inserted, TCV_STATUS_PRESENT},
        {level.removed, TCV_STATUS_PRESENCE_CHANGED},
        {level.removed, 0},
    };
    for (const Step& step : steps) {
      files_.set("present", step.text);
      EXPECT_EQ(hw.updateStatus("cpld", 0), step.flags) << "file holds " << step.text;
    }
    // buses_ belongs to the fixture, so zero here covers both levels.
    EXPECT_EQ(buses_.transfers, 0u) << "presence asked no module";
    // Expected false only for cage 0, whose row wires a presence signal. Cage 1 wires none.
    EXPECT_FALSE(hw.presenceAnswers("cpld", 0));
    EXPECT_TRUE(hw.presenceAnswers("cpld", 1)) << "port 2 has no presence signal";
  }
}

TEST_F(AttributeSignals, TxFaultAndLosAreReportedForAnOccupiedCageOnly) {
  const std::string present = files_.set("present", "0");
  const std::string fault = files_.set("fault", "1");
  const std::string los = files_.set("los", "0");
  I2cDevBackend hw = backend(
      fmt::format("presence: {{file: {}, active: high}}, tx-fault: {{file: {}, active: high}}, "
                  "rx-los: {{file: {}, active: low}}",
                  present, fault, los));
  // The fault file holds 1 (asserted, active high) and the los file holds 0 (asserted, active
  // low), yet nothing is reported while the cage is empty.
  EXPECT_EQ(hw.updateStatus("cpld", 0), 0) << "an empty cage's pins float";
  files_.set("present", "1");
  EXPECT_EQ(hw.updateStatus("cpld", 0), TCV_STATUS_PRESENT | TCV_STATUS_PRESENCE_CHANGED |
                                            TCV_STATUS_TX_FAULT | TCV_STATUS_RX_LOS);
  files_.set("fault", "0");
  files_.set("los", "1");
  // Fault 0 under active high and los 1 under active low are both deasserted, and presence did not
  // change, so only PRESENT is left.
  EXPECT_EQ(hw.updateStatus("cpld", 0), TCV_STATUS_PRESENT);
}

TEST_F(AttributeSignals, LowPowerAndTxDisableDriveTheirFilesOnlyWithAllowWrite) {
  const std::string lpmode = files_.set("lpmode", "0");
  const std::string txdis = files_.set("txdis", "1");
  const std::string wiring =
      fmt::format("low-power: {{file: {}, active: high}}, tx-disable: {{file: {}, active: low}}",
                  lpmode, txdis);
  {
    I2cDevBackend hw = backend(wiring, false);
    EXPECT_EQ(hw.setLowPower("cpld", 0, true), -EPERM);
    EXPECT_EQ(hw.setLowPower("cpld", 0, true), -EPERM);
    EXPECT_EQ(hw.setTxDisable("cpld", 0, true), -EPERM);
    EXPECT_EQ(files_.get("lpmode"), "0");
    EXPECT_EQ(files_.get("txdis"), "1");
    // Three refused calls give two notices: the second refused low-power call on the same cage
    // adds none.
    ASSERT_EQ(notices_.size(), 2u);
    EXPECT_EQ(notices_[0], "low-power mode of cage cpld#0 not driven: the tool drives cage "
                           "signals only with --allow-write");
  }
  notices_.clear();
  I2cDevBackend hw = backend(wiring, true);
  struct Drive {
    bool asserted;
    const char* lpmode;
    const char* txdis; // active low
  };
  // Asserting writes "1" to lpmode (active high) and "0" to txdis (active low); releasing writes
  // the opposite. The files hold exactly these texts, with no newline.
  for (const Drive& drive : {Drive{true, "1", "0"}, Drive{false, "0", "1"}}) {
    EXPECT_EQ(hw.setLowPower("cpld", 0, drive.asserted), 0);
    EXPECT_EQ(hw.setTxDisable("cpld", 0, drive.asserted), 0);
    EXPECT_EQ(files_.get("lpmode"), drive.lpmode) << "asserted " << drive.asserted;
    EXPECT_EQ(files_.get("txdis"), drive.txdis) << "asserted " << drive.asserted;
  }
  EXPECT_TRUE(notices_.empty());
  // Port 2 wires nothing: as on a board whose signals the file does not name.
  EXPECT_EQ(hw.setLowPower("cpld", 1, true), -ENOTSUP);
  // A cage that wires no signal answers -ENOTSUP for driving, unlike the -EPERM of a wired signal
  // without --allow-write.
  EXPECT_EQ(hw.setTxDisable("cpld", 1, true), -ENOTSUP);
  EXPECT_EQ(hw.resetModule("cpld", 1), -ENOTSUP);
}

// Each case builds a fresh backend on one unusable presence file. The fault must name the cage and
// the reason, be the only one in faultsOf() (the buses report none), leave polls reporting
// nothing, and leave cage 1 without a fault.
TEST_F(AttributeSignals, AnUnusablePresenceSignalMakesItsCagesPresenceUnknown) {
  ASSERT_EQ(::mkfifo(files_.path("fifo").c_str(), 0600), 0);
  fs::create_directory(files_.path("folder"));
  struct Case {
    std::string file;
    std::string why;
  };
  // Each `why` text begins with the last part of the file's path, as the backend puts it in the
  // fault.
  const Case cases[] = {
      {files_.path("missing"), "missing does not exist"},
      {files_.path("fifo"), "fifo is a FIFO, not an attribute file"},
      {files_.path("folder"), "folder is a directory, not an attribute file"},
      {files_.set("garbage", "maybe\n"), "garbage holds neither 0 nor 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    I2cDevBackend hw = backend(fmt::format("presence: {{file: {}, active: high}}", c.file));
    const std::optional<std::string> fault = hw.cageFault("cpld", 0);
    ASSERT_TRUE(fault);
    EXPECT_NE(fault->find("presence signal of cage cpld#0: "), std::string::npos) << *fault;
    EXPECT_NE(fault->find(c.why), std::string::npos) << *fault;
    EXPECT_EQ(hw.faultsOf(), std::vector<std::string>{*fault});
    EXPECT_EQ(hw.updateStatus("cpld", 0), 0);
    EXPECT_FALSE(hw.cageFault("cpld", 1));
  }
}

// Cage 1's bus /dev/i2c-5 is given a fault and cage 0's presence file is missing, so two faults
// exist. Each key given to faultsOf then keeps only its own cage's fault.
TEST_F(AttributeSignals, FaultsAreThoseOfTheCagesNamed) {
  buses_.faults["/dev/i2c-5"] = "does not exist";
  const std::string file = files_.path("missing");
  I2cDevBackend hw = backend(fmt::format("presence: {{file: {}, active: high}}", file));
  using Keys = std::vector<I2cDevBackend::CageKey>;
  EXPECT_EQ(hw.faultsOf().size(), 2u);
  ASSERT_EQ(hw.faultsOf(Keys{{"cpld", 1}}).size(), 1u);
  EXPECT_NE(hw.faultsOf(Keys{{"cpld", 1}})[0].find("i2c bus /dev/i2c-5 does not exist"),
            std::string::npos);
  ASSERT_EQ(hw.faultsOf(Keys{{"cpld", 0}}).size(), 1u);
  EXPECT_NE(hw.faultsOf(Keys{{"cpld", 0}})[0].find("presence signal"), std::string::npos);
}

// A libgpiod of chips whose lines keep what was asked of them.
struct FakeGpio {
  // A line can be requested only while Free; a second request fails with EBUSY. driven records the
  // level given when requested as an output and at every later set.
  struct Line {
    enum { Free, Input, Output } use = Free;
    int value = 0;
    std::vector<int> driven; // every level an output took, in order
  };
  // Lines are made on first lookup by the map. Offsets from lines_count (32) up fail. open is true
  // between open_chip and close_chip.
  struct Chip {
    std::map<unsigned, Line> lines;
    unsigned lines_count = 32;
    bool open = false;
  };
  // Chips are keyed by the path the backend opens; a path with no entry cannot be opened.
  std::map<std::string, Chip> chips;
  // stat answers only from this map, so a chip path can be made a regular file without any file on
  // disk.
  std::map<std::string, mode_t> nodes; // path -> kind, as stat shows it
  // Counts successful open_chip calls, to show that cages sharing a chip open it once.
  unsigned opens = 0;

  // The callbacks capture nothing, so they reach the fake through this pointer, which GpioSignals
  // sets while a test runs.
  static FakeGpio* current;
  // The handles given to the backend are addresses of Chip and Line values inside the maps.
  // std::map never moves an entry when others are added, so these addresses stay valid.
  static Chip* chipOf(gpiod_chip* chip) { return reinterpret_cast<Chip*>(chip); }
  static Line* lineOf(gpiod_line* line) { return reinterpret_cast<Line*>(line); }

  // On failure each callback sets errno and returns -1 or null, which the tests expect the backend
  // to turn into -EINVAL, -EBUSY or -ENODEV.
  static GpioCalls calls() {
    GpioCalls gpio{};
    // The stat buffer is zeroed, and only the kind and mode from nodes are filled in.
    gpio.stat = [](const char* path, struct stat* st) {
      const auto node = current->nodes.find(path);
      if (node == current->nodes.end()) {
        errno = ENOENT;
        return -1;
      }
      *st = {};
      st->st_mode = node->second;
      return 0;
    };
    // A path not in chips fails with ENODEV. Opening an already open chip is allowed and counted
    // again.
    gpio.open_chip = [](const char* path) -> gpiod_chip* {
      const auto chip = current->chips.find(path);
      if (chip == current->chips.end()) {
        errno = ENODEV;
        return nullptr;
      }
      ++current->opens;
      chip->second.open = true;
      return reinterpret_cast<gpiod_chip*>(&chip->second);
    };
    // Offset 40 on a 32-line chip fails with EINVAL. Any lower offset gets a line, made Free if it
    // was not there yet.
    gpio.get_line = [](gpiod_chip* chip, unsigned offset) -> gpiod_line* {
      if (offset >= chipOf(chip)->lines_count) {
        errno = EINVAL;
        return nullptr;
      }
      return reinterpret_cast<gpiod_line*>(&chipOf(chip)->lines[offset]);
    };
    gpio.request_input = [](gpiod_line* line, const char*) {
      if (lineOf(line)->use != Line::Free) {
        errno = EBUSY;
        return -1;
      }
      lineOf(line)->use = Line::Input;
      return 0;
    };
    // The starting level is recorded in driven, so an output's first level appears there even
    // without a later set.
    gpio.request_output = [](gpiod_line* line, const char*, int value) {
      if (lineOf(line)->use != Line::Free) {
        errno = EBUSY;
        return -1;
      }
      lineOf(line)->use = Line::Output;
      lineOf(line)->value = value;
      lineOf(line)->driven.push_back(value);
      return 0;
    };
    // Returns the stored level whatever the use, so a test sets presence by writing value
    // directly.
    gpio.get_value = [](gpiod_line* line) { return lineOf(line)->value; };
    // Only a line requested as an output may be set; others fail with EPERM.
    gpio.set_value = [](gpiod_line* line, int value) {
      if (lineOf(line)->use != Line::Output) {
        errno = EPERM;
        return -1;
      }
      lineOf(line)->value = value;
      lineOf(line)->driven.push_back(value);
      return 0;
    };
    // Only the use is reset. value and driven are kept, so a test can still check the history
    // after the backend is gone.
    gpio.release = [](gpiod_line* line) { lineOf(line)->use = Line::Free; };
    gpio.close_chip = [](gpiod_chip* chip) { chipOf(chip)->open = false; };
    return gpio;
  }
};
FakeGpio* FakeGpio::current = nullptr;

class GpioSignals : public testing::Test {
protected:
  // /dev/gpiochip2 is made a character device, and its chip entry is created by the map lookup
  // alone, so it can be opened.
  GpioSignals() {
    FakeGpio::current = &gpio_;
    gpio_.nodes["/dev/gpiochip2"] = S_IFCHR | 0600;
    gpio_.chips["/dev/gpiochip2"];
  }
  ~GpioSignals() override { FakeGpio::current = nullptr; }

  // Port 1 and port 2 wiring go into their rows. Writing is always allowed here, and the fake
  // calls replace libgpiod.
  I2cDevBackend backend(const std::string& port_1, const std::string& port_2 = {}) {
    chassis_ = parseChassis(chassisWith(port_1, port_2), "gpio chassis");
    return I2cDevBackend(
        chassis_, buses_, true, [this](const std::string& text) { notices_.push_back(text); },
        FakeGpio::calls());
  }
  // Creates the line entry if missing, so a test can prepare a line, such as one held by another
  // program, before the backend starts.
  FakeGpio::Line& line(unsigned offset) { return gpio_.chips["/dev/gpiochip2"].lines[offset]; }

  FakeGpio gpio_;
  AnsweringBuses buses_;
  ChassisDescription chassis_;
  std::vector<std::string> notices_;
};

// The backend is built inside a block so that its end can be checked afterwards: every line given
// back and the chip closed.
TEST_F(GpioSignals, LinesAreRequestedAtFirstUseOnOneChipAndGivenBackAtTheEnd) {
  {
    I2cDevBackend hw = backend("presence: {gpiochip: /dev/gpiochip2, line: 4, active: low}, "
                               "low-power: {gpiochip: /dev/gpiochip2, line: 17, active: high}",
                               "low-power: {gpiochip: /dev/gpiochip2, line: 18, active: low}");
    EXPECT_EQ(line(4).use, FakeGpio::Line::Input) << "presence is read when the backend starts";
    EXPECT_EQ(line(17).use, FakeGpio::Line::Free) << "an output waits for the level it is given";
    // Presence is active low, so 1 means empty (0) and 0 means inserted with a change.
    line(4).value = 1;
    EXPECT_EQ(hw.updateStatus("cpld", 0), 0);
    line(4).value = 0;
    EXPECT_EQ(hw.updateStatus("cpld", 0), TCV_STATUS_PRESENT | TCV_STATUS_PRESENCE_CHANGED);

    EXPECT_EQ(hw.setLowPower("cpld", 0, true), 0);
    EXPECT_EQ(hw.setLowPower("cpld", 0, false), 0);
    EXPECT_EQ(hw.setLowPower("cpld", 1, true), 0);
    EXPECT_EQ(line(17).driven, (std::vector<int>{1, 0})) << "requested at its first level";
    EXPECT_EQ(line(18).driven, std::vector<int>{0}) << "active low";
    EXPECT_EQ(line(17).use, FakeGpio::Line::Output);
    // All three lines sit on one chip, which is opened once.
    EXPECT_EQ(gpio_.opens, 1u);
    EXPECT_TRUE(notices_.empty());
  }
  EXPECT_EQ(line(4).use, FakeGpio::Line::Free);
  EXPECT_EQ(line(17).use, FakeGpio::Line::Free);
  EXPECT_FALSE(gpio_.chips["/dev/gpiochip2"].open);
}

TEST_F(GpioSignals, ResetIsAPulse) {
  I2cDevBackend hw = backend("reset: {gpiochip: /dev/gpiochip2, line: 3, active: low}");
  EXPECT_EQ(hw.resetModule("cpld", 0), 0);
  EXPECT_EQ(hw.resetModule("cpld", 0), 0);
  // Each reset drives the active-low line to 0 and then back to 1, so two resets record 0, 1, 0,
  // 1.
  EXPECT_EQ(line(3).driven, (std::vector<int>{0, 1, 0, 1}));
  // The chassis has no cage cpld#9.
  EXPECT_EQ(hw.resetModule("cpld", 9), -ENODEV);
}

// stat shows a regular file, so the chip is never opened. The same reason is then given for the
// presence fault, the -ENODEV of the tx-disable call and its notice.
TEST_F(GpioSignals, AChipThatIsNoCharacterDeviceIsNeverOpened) {
  gpio_.nodes["/dev/gpiochip2"] = S_IFREG | 0600;
  I2cDevBackend hw = backend("presence: {gpiochip: /dev/gpiochip2, line: 4, active: high}, "
                             "tx-disable: {gpiochip: /dev/gpiochip2, line: 5, active: high}");
  EXPECT_EQ(gpio_.opens, 0u);
  const auto fault = hw.cageFault("cpld", 0);
  ASSERT_TRUE(fault);
  EXPECT_EQ(*fault, "presence signal of cage cpld#0: /dev/gpiochip2 is a regular file, not a "
                    "GPIO chip");
  EXPECT_EQ(hw.setTxDisable("cpld", 0, true), -ENODEV);
  ASSERT_EQ(notices_.size(), 1u);
  EXPECT_EQ(notices_[0], "TX disable of cage cpld#0 not driven: /dev/gpiochip2 is a regular "
                         "file, not a GPIO chip");
}

TEST_F(GpioSignals, ALineTheChipLacksOrAnotherHoldsIsSaid) {
  line(6).use = FakeGpio::Line::Output; // another program's
  I2cDevBackend hw = backend("low-power: {gpiochip: /dev/gpiochip2, line: 40, active: high}",
                             "low-power: {gpiochip: /dev/gpiochip2, line: 6, active: high}");
  EXPECT_EQ(hw.setLowPower("cpld", 0, true), -EINVAL);
  EXPECT_EQ(hw.setLowPower("cpld", 1, true), -EBUSY);
  ASSERT_EQ(notices_.size(), 2u);
  EXPECT_NE(notices_[0].find("line 40 of /dev/gpiochip2 does not exist"), std::string::npos)
      << notices_[0];
  EXPECT_NE(notices_[1].find("line 6 of /dev/gpiochip2 cannot be requested"), std::string::npos)
      << notices_[1];
}

} // namespace
} // namespace haltcv::tool
