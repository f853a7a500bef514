// What the simulator does with input it must not trust: profiles whose values
// are no numbers or out of range, YAML that yaml-cpp cannot convert, files
// that are not files or far too large, and a virtual clock asked to run past
// its end. Each is refused with a message that says where and what.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "haltcv/sim/host_clock.h"
#include "sim_support.h"

namespace simtest {
namespace {

namespace fs = std::filesystem;

// A scratch directory, removed with the object.
class Scratch {
public:
  Scratch() {
    std::string dir = (fs::temp_directory_path() / "sim-input-XXXXXX").string();
    if (::mkdtemp(dir.data()) == nullptr)
      throw std::runtime_error("no scratch directory");
    path_ = dir;
  }
  ~Scratch() {
    std::error_code error;
    fs::remove_all(path_, error);
  }
  fs::path write(const std::string& name, const std::string& text) const {
    std::ofstream(path_ / name, std::ios::binary) << text;
    return path_ / name;
  }
  // A file of `size` bytes that takes no room on disk.
  fs::path sparse(const std::string& name, std::uintmax_t size) const {
    std::ofstream(path_ / name).put('\x03');
    fs::resize_file(path_ / name, size);
    return path_ / name;
  }
  const fs::path& path() const { return path_; }

private:
  fs::path path_;
};

std::string failureOf(const std::function<void()>& load) {
  try {
    load();
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "accepted";
}

constexpr const char* kSfp = "identity: {identifier: 0x03}\n";
constexpr const char* kExternalCalibration = "identity: {identifier: 0x03}\n"
                                             "diagnostics:\n"
                                             "  type: external\n"
                                             "  calibration: {rx_power: [.]}\n";

// Numbers that are not finite, or beyond what their field can carry, used to
// reach integer and duration casts (undefined behaviour) or came out as
// yaml-cpp's own exception instead of std::invalid_argument.
TEST(ProfileNumbers, NonFiniteAndOutOfRangeAreRefusedWithTheirLineAndKey) {
  const struct {
    std::string yaml;
    const char* where; // line and key, as the message gives them
  } cases[] = {
      {std::string(kSfp) + "lengths: {smf_m: nan}\n", "line 2: lengths.smf_m: 'nan'"},
      {std::string(kSfp) + "lengths: {om2_m: .nan}\n", "line 2: lengths.om2_m"},
      {std::string(kSfp) + "lengths: {om1_m: .inf}\n", "line 2: lengths.om1_m"},
      {std::string(kSfp) + "lengths: {copper_m: -5}\n", "line 2: lengths.copper_m"},
      {std::string(kSfp) + "timing: {data_ready_ms: 1e300}\n", "line 2: timing.data_ready_ms"},
      {std::string(kSfp) + "timing:\n  tuning_ms: -1\n", "line 3: timing.tuning_ms"},
      {std::string(kSfp) + "phy: {reset_ms: inf}\n", "line 2: phy.reset_ms"},
      {"identity: {identifier: 0x03, nominal_rate_mbd: 1e9}\n",
       "line 1: identity.nominal_rate_mbd"},
      {"identity: {identifier: 0x0D, wavelength_nm: 4000}\n", "line 1: identity.wavelength_nm"},
      {std::string(kSfp) + "monitors: {vcc_v: nan}\n", "line 2: monitors.vcc_v"},
      {kExternalCalibration, "line 4: diagnostics.calibration.rx_power: '.' is not a number"},
      {"identity: {identifier: 0x03}\ndiagnostics:\n  type: external\n  calibration:\n"
       "    tx_bias: {slope: nan}\n",
       "line 5: diagnostics.calibration.tx_bias.slope"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    const std::string message = failureOf([&] { parseProfile(c.yaml, "broken"); });
    EXPECT_NE(message.find(c.where), std::string::npos) << message;
    EXPECT_EQ(message.rfind("profile 'broken': ", 0), 0u) << message;
  }
}

TEST(ProfileNumbers, NoLightIsStillMinusInfinity) {
  const std::string yaml = std::string(kSfp) +
                           "diagnostics: {type: internal}\n"
                           "monitors: {lanes: [{rx_power_dbm: -.inf}]}\n"
                           "thresholds:\n"
                           "  temperature_c: {high_alarm: 80, low_alarm: -5, high_warning: 75, "
                           "low_warning: 0}\n"
                           "  vcc_v: {high_alarm: 3.6, low_alarm: 3.0, high_warning: 3.5, "
                           "low_warning: 3.1}\n"
                           "  tx_bias_ma: {high_alarm: 15, low_alarm: 2, high_warning: 13, "
                           "low_warning: 3}\n"
                           "  tx_power_dbm: {high_alarm: 0, low_alarm: -10, high_warning: -1, "
                           "low_warning: -9}\n"
                           "  rx_power_dbm: {high_alarm: 0, low_alarm: -inf, high_warning: -1, "
                           "low_warning: -20}\n";
  EXPECT_NO_THROW(parseProfile(yaml, "dark"));
}

TEST(ProfileFiles, FaultsNameTheFileAndTheLine) {
  const Scratch dir;
  const fs::path path = dir.write("calibrated.yaml", kExternalCalibration);
  const std::string message = failureOf([&] { loadProfile(path); });
  EXPECT_EQ(message, path.string() + ":4: diagnostics.calibration.rx_power: '.' is not a number");
  const fs::path typo = dir.write("typo.yaml", "identity:\n  identifier: 0x03\n  vendr_pn: X\n");
  EXPECT_EQ(failureOf([&] { loadProfile(typo); }),
            typo.string() + ":3: identity.vendr_pn: unknown key");
  const fs::path syntax = dir.write("syntax.yaml", "identity: {identifier: 0x03\n");
  EXPECT_EQ(failureOf([&] { loadProfile(syntax); }).rfind(syntax.string() + ":", 0), 0u);
}

// Files are read whole, so only regular files are, and only up to what
// their format can hold; a 100 MB dump used to be read in full, twice.
TEST(ModuleFiles, OnlyRegularFilesOfAFittingSizeAreRead) {
  const Scratch dir;
  ASSERT_EQ(::mkfifo((dir.path() / "pipe.yaml").c_str(), 0600), 0);
  fs::create_directory(dir.path() / "folder.hex");
  const struct {
    std::function<void()> load;
    std::string expected;
  } cases[] = {
      {[] { loadProfile("/dev/zero"); }, "it is a character device, not a regular file"},
      {[] { loadDump("/dev/zero"); }, "it is a character device, not a regular file"},
      {[&] { loadProfile(dir.path() / "pipe.yaml"); }, "it is a FIFO, not a regular file"},
      {[&] { loadDump(dir.path() / "folder.hex"); }, "it is a directory, not a regular file"},
      {[&] { loadDump(dir.sparse("huge.bin", 100u << 20)); },
       "it is larger than 64 KiB, the most a binary dump holds"},
      {[&] { loadDump(dir.sparse("huge.hex", 2u << 20)); },
       "it is larger than 1 MiB, the most a hex dump holds"},
      {[&] { loadProfile(dir.sparse("huge.yaml", 1u << 20)); },
       "it is larger than 256 KiB, the most a profile holds"},
      {[&] { loadProfile(dir.path() / "missing.yaml"); }, "No such file or directory"},
  };
  for (const auto& c : cases) {
    const std::string message = failureOf(c.load);
    EXPECT_NE(message.find("cannot read the file: " + c.expected), std::string::npos) << message;
  }
  // At the limit a binary dump still loads: all of it is module memory.
  std::string bytes(64u << 10, '\0');
  bytes[0] = '\x03';
  EXPECT_NO_THROW(loadDump(dir.write("full.bin", bytes)));
}

// `wait 1000000000s` ten times in the console overflowed the clock (signed
// overflow, undefined).
TEST(VirtualClock, RefusesToRunPastItsEnd) {
  Chassis chassis;
  const CageId cage = chassis.addCage({"cpld", 0, "/dev/i2c-1"});
  chassis.plug(cage, shippedDefinition("100g-dwdm-tunable-qsfp-dd"));
  const Duration step = std::chrono::seconds(1'000'000'000);
  for (int i = 0; i < 3; ++i)
    chassis.advance(step);
  try {
    for (int i = 0; i < 7; ++i)
      chassis.advance(step);
    FAIL() << "the clock ran to " << chassis.now().count() << " ns";
  } catch (const std::overflow_error& e) {
    EXPECT_NE(std::string(e.what()).find("the virtual clock ends at 3153600000s (100 years)"),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(chassis.now(), 3 * step) << "a refused advance leaves the clock as it was";
  chassis.advance(kClockEnd - chassis.now());
  EXPECT_EQ(chassis.now(), kClockEnd);
  EXPECT_THROW(chassis.advance(std::chrono::nanoseconds(1)), std::overflow_error);
  EXPECT_NO_THROW(chassis.advance(Duration{}));
}

TEST(VirtualClock, BusClockingStopsAtTheEnd) {
  Chassis chassis;
  const CageId cage = chassis.addCage({"cpld", 0, "/dev/i2c-1"});
  chassis.plug(cage, shippedDefinition("10gbase-lr-sfp-plus"));
  chassis.advance(kClockEnd - std::chrono::microseconds(1));
  chassis.setBusClocking(BusSpeed::Standard100kHz);
  uint8_t byte = 0;
  EXPECT_EQ(chassis.i2cRead("/dev/i2c-1", kModuleAddress, 0, &byte, 1), 0);
  EXPECT_EQ(chassis.now(), kClockEnd);
  EXPECT_EQ(chassis.i2cRead("/dev/i2c-1", kModuleAddress, 0, &byte, 1), 0);
  EXPECT_EQ(chassis.now(), kClockEnd);
}

// usleep and nanosleep wait on the virtual clock: a wait of the libraries at
// its end must not throw through them.
TEST(VirtualClock, WaitsOfTheLibrariesStopAtTheEnd) {
  Chassis chassis;
  useVirtualClock(chassis);
  struct RealAgain {
    ~RealAgain() { useRealClock(); }
  } real_again;
  chassis.advance(kClockEnd - std::chrono::milliseconds(1));
  EXPECT_EQ(::usleep(300'000), 0);
  EXPECT_EQ(chassis.now(), kClockEnd);
}

} // namespace
} // namespace simtest
