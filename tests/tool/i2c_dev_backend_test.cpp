// The i2c-dev backend against a fake device layer: buses with modules and a
// PCA954x-style mux, recording every transfer the backend asks for.
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <map>
#include <set>

#include <fmt/format.h>

#include "core/chassis_file.h"
#include "hal_tcv_platform.h"
#include "host/i2c_dev_backend.h"

namespace haltcv::tool {
namespace {

// Checks the i2c-dev backend against FakeBuses, an in-memory device layer that stands in for the
// kernel interface and logs each transfer as one text line. The log format, "bus: W 0xaddr bytes |
// R 0xaddr length", lets the tests compare the exact messages the backend sends. Cages are
// described by the chassis text below, one reached directly and two behind a multiplexer at 0x70.
// The FakeBuses must reach a device by address, directly or through the currently selected mux
// channels. The tests cover presence probing, reads and writes, refused writes without
// allow_write, SMBus block splitting, mux selection and the names given to cages on a line card.
constexpr int kDirect = -1; // not behind a mux

class FakeBuses : public I2cDevices {
public:
  // A fake device with 256 bytes of memory and a register pointer. The pointer is a uint8_t, so
  // reading or writing past 255 wraps to 0.
  struct Device {
    std::array<uint8_t, 256> memory{};
    uint8_t pointer = 0;
  };

  // Puts a device on the bus, behind mux channel `channel` or directly.
  Device& add(const std::string& bus, uint8_t address, int channel = kDirect) {
    // operator[] creates the bus, channel and device on first use. Calling add again returns the
    // existing device, memory included.
    return devices_[bus][channel][address];
  }
  void remove(const std::string& bus, uint8_t address, int channel = kDirect) {
    devices_[bus][channel].erase(address);
  }
  // Registers a mux at `address` with no channels selected. A bus keeps one mux, so a second call
  // replaces the first.
  void addMux(const std::string& bus, uint8_t address) { muxes_[bus] = {address, 0}; }
  // The bus offers SMBus I2C-block transfers only.
  void smbusOnly(const std::string& bus) { smbus_.insert(bus); }

  BusAccess access(const std::string& bus) override {
    return smbus_.count(bus) != 0 ? BusAccess::SmbusBlock : BusAccess::I2c;
  }

  // Logs the whole transfer first, then applies each message in order. A failing message returns
  // at once, with earlier messages already applied. Missing devices give -ENXIO, and a bad mux
  // access gives -EIO.
  int transfer(const std::string& bus, I2cMessage* messages, std::size_t count) override {
    std::string entry = bus + ":";
    for (std::size_t i = 0; i < count; ++i) {
      const I2cMessage& m = messages[i];
      entry += fmt::format(" {} 0x{:02x}", m.read ? "R" : "W", m.address);
      if (m.read)
        entry += fmt::format(" {}", m.length);
      for (uint16_t b = 0; !m.read && b < m.length; ++b)
        entry += fmt::format(" {:02x}", m.data[b]);
      if (i + 1 < count)
        entry += " |";
    }
    log.push_back(entry);
    // On SMBus-only buses the last message may carry at most kSmbusBlockMax data bytes. For a
    // write, the register byte is not counted, hence length - 1.
    if (smbus_.count(bus) != 0) {
      // What the SMBus device layer takes: at most 32 bytes after a register.
      const I2cMessage& last = messages[count - 1];
      EXPECT_LE(last.read ? last.length : last.length - 1, kSmbusBlockMax) << entry;
    }

    for (std::size_t i = 0; i < count; ++i) {
      I2cMessage& m = messages[i];
      const auto mux = muxes_.find(bus);
      // A one-byte write to the mux address sets the selected-channel mask, with bit n selecting
      // channel n. Any other access to the mux fails.
      if (mux != muxes_.end() && mux->second.first == m.address) {
        if (m.read || m.length != 1)
          return -EIO;
        mux->second.second = m.data[0];
        continue;
      }
      Device* device = find(bus, m.address);
      if (device == nullptr)
        return -ENXIO;
      // A read returns bytes from the pointer onward and moves it along. A write sets the pointer
      // from its first byte and stores the rest. So "W 0x50 80 12 34" puts 0x12 at 0x80 and 0x34
      // at 0x81.
      if (m.read) {
        for (uint16_t b = 0; b < m.length; ++b)
          m.data[b] = device->memory[device->pointer++];
      } else if (m.length > 0) {
        device->pointer = m.data[0];
        for (uint16_t b = 1; b < m.length; ++b)
          device->memory[device->pointer++] = m.data[b];
      }
    }
    return 0;
  }

  std::vector<std::string> log;

private:
  // Looks on the bus directly first, then behind each of the 8 mux channels whose bit is set in
  // the mux mask. Without a registered mux, devices added behind a channel can never be reached.
  Device* find(const std::string& bus, uint8_t address) {
    auto& channels = devices_[bus];
    const auto direct = channels[kDirect].find(address);
    if (direct != channels[kDirect].end())
      return &direct->second;
    const auto mux = muxes_.find(bus);
    if (mux == muxes_.end())
      return nullptr;
    for (int ch = 0; ch < 8; ++ch) {
      if ((mux->second.second & (1u << ch)) == 0)
        continue;
      const auto it = channels[ch].find(address);
      if (it != channels[ch].end())
        return &it->second;
    }
    return nullptr;
  }

  std::map<std::string, std::map<int, std::map<uint8_t, Device>>> devices_;
  // Per bus: the mux's address, then its channel mask as last written.
  std::map<std::string, std::pair<uint8_t, uint8_t>> muxes_; // address, selected channels
  std::set<std::string> smbus_;
};

// Three cages: one on its own bus, two behind channels 1 and 2 of a mux.
const char* kChassis = R"(chassis: 1
cards:
  - slot: 2
    ports:
      - {number: 1, type: ten-gigabit-ethernet}
      - {number: 2, type: ten-gigabit-ethernet}
      - {number: 3, type: ten-gigabit-ethernet}
    device-map:
      - {port: 1, control-device: cpld, index: 0, i2c-device: i2c-4, sff-index: 1}
      - {port: 2, control-device: cpld, index: 1, i2c-device: cage-2, sff-index: 2,
         bus: /dev/i2c-9, mux: {address: 0x70, channel: 1}}
      - {port: 3, control-device: cpld, index: 2, i2c-device: cage-3, sff-index: 3,
         bus: /dev/i2c-9, mux: {address: 0x70, channel: 2}}
)";

class I2cDevBackendTest : public testing::Test {
protected:
  // Builds a backend over this fixture's chassis and fake buses. Each notice the backend emits is
  // collected so that tests can count them.
  I2cDevBackend backend(bool allow_write) {
    return I2cDevBackend(chassis_, buses_, allow_write,
                         [this](const std::string& text) { notices_.push_back(text); });
  }

  ChassisDescription chassis_ = parseChassis(kChassis, "test chassis");
  FakeBuses buses_;
  std::vector<std::string> notices_;
};

TEST_F(I2cDevBackendTest, PresenceComesFromProbingTheModuleAddress) {
  I2cDevBackend hw = backend(false);
  struct Step {
    bool plugged;
    uint8_t flags;
  };
  // Steps through absent, plugged, still plugged, pulled and still absent. PRESENCE_CHANGED is set
  // only on the two transitions.
  const Step steps[] = {
      {false, 0},
      {true, TCV_STATUS_PRESENT | TCV_STATUS_PRESENCE_CHANGED},
      {true, TCV_STATUS_PRESENT},
      {false, TCV_STATUS_PRESENCE_CHANGED},
      {false, 0},
  };
  for (const Step& step : steps) {
    if (step.plugged)
      buses_.add("/dev/i2c-4", 0x50);
    else
      buses_.remove("/dev/i2c-4", 0x50);
    EXPECT_EQ(hw.updateStatus("cpld", 0), step.flags) << "plugged " << step.plugged;
  }
  // The probe reads the identifier byte: a register pointer, then one byte.
  EXPECT_EQ(buses_.log.front(), "/dev/i2c-4: W 0x50 00 | R 0x50 1");
  // Index 7 names no cage in the chassis, so no status bits are set.
  EXPECT_EQ(hw.updateStatus("cpld", 7), 0) << "a cage the chassis does not have";
}

TEST_F(I2cDevBackendTest, ReadsAreCombinedTransfersAtTheRequestedRegister) {
  auto& module = buses_.add("/dev/i2c-4", 0x51);
  module.memory[96] = 0x1b;
  module.memory[97] = 0x80;
  I2cDevBackend hw = backend(false);
  uint8_t buf[2] = {};
  ASSERT_EQ(hw.i2cRead("/dev/i2c-4", 0x51, 96, buf, 2), 0);
  EXPECT_EQ(buf[0], 0x1b);
  EXPECT_EQ(buf[1], 0x80);
  // Register 96 is 0x60 in the log. The address write and the 2-byte read go out as one combined
  // transfer.
  EXPECT_EQ(buses_.log, std::vector<std::string>{"/dev/i2c-4: W 0x51 60 | R 0x51 2"});
  EXPECT_EQ(hw.i2cRead("/dev/i2c-4", 0x50, 0, buf, 1), -ENXIO) << "no module answers";
  EXPECT_EQ(hw.i2cRead("/dev/i2c-99", 0x50, 0, buf, 1), -ENODEV) << "no such cage";
  // A zero-length read is rejected as -EINVAL.
  EXPECT_EQ(hw.i2cRead("/dev/i2c-4", 0x51, 0, buf, 0), -EINVAL);
}

TEST_F(I2cDevBackendTest, WithoutAllowWriteNothingIsWrittenAndEachRegisterIsReportedOnce) {
  auto& module = buses_.add("/dev/i2c-4", 0x50);
  I2cDevBackend hw = backend(false);
  const uint8_t page = 3;
  // Two refusals at register 127 and one at 86 give three refused writes but only two notices, one
  // per register.
  EXPECT_EQ(hw.i2cWrite("/dev/i2c-4", 0x50, 127, &page, 1), -EPERM);
  EXPECT_EQ(hw.i2cWrite("/dev/i2c-4", 0x50, 127, &page, 1), -EPERM);
  EXPECT_EQ(hw.i2cWrite("/dev/i2c-4", 0x50, 86, &page, 1), -EPERM);
  EXPECT_TRUE(buses_.log.empty());
  EXPECT_EQ(module.memory[127], 0);
  EXPECT_EQ(hw.refusedWrites(), 3u);
  ASSERT_EQ(notices_.size(), 2u);
  EXPECT_NE(notices_[0].find("write refused: /dev/i2c-4 device 0x50 register 127"),
            std::string::npos);
  EXPECT_NE(notices_[0].find("--allow-write"), std::string::npos);
}

TEST_F(I2cDevBackendTest, AllowWriteSendsRegisterAndDataInOneMessage) {
  auto& module = buses_.add("/dev/i2c-4", 0x50);
  I2cDevBackend hw = backend(true);
  const uint8_t bytes[2] = {0x12, 0x34};
  ASSERT_EQ(hw.i2cWrite("/dev/i2c-4", 0x50, 0x80, bytes, 2), 0);
  EXPECT_EQ(buses_.log, std::vector<std::string>{"/dev/i2c-4: W 0x50 80 12 34"});
  EXPECT_EQ(module.memory[0x80], 0x12);
  EXPECT_EQ(module.memory[0x81], 0x34);
  EXPECT_TRUE(notices_.empty());
}

TEST_F(I2cDevBackendTest, SmbusOnlyBusesAreReadAndWrittenInBlocksThatKeepToOneHalf) {
  buses_.smbusOnly("/dev/i2c-4");
  auto& module = buses_.add("/dev/i2c-4", 0x50);
  for (unsigned i = 0; i < 256; ++i)
    module.memory[i] = static_cast<uint8_t>(i);
  I2cDevBackend hw = backend(true);
  std::array<uint8_t, 256> buf{};
  // A full 256-byte read becomes 8 blocks of 32 on an SMBus-only bus.
  ASSERT_EQ(hw.i2cRead("/dev/i2c-4", 0x50, 0, buf.data(), 256), 0);
  for (unsigned i = 0; i < 256; ++i)
    ASSERT_EQ(buf[i], i);
  // Reading 60 bytes from 100: bytes 100..127 make a 28-byte block, and bytes 128..159 make a
  // 32-byte block, so no block crosses byte 127. buf[59] holds byte 159.
  ASSERT_EQ(hw.i2cRead("/dev/i2c-4", 0x50, 100, buf.data(), 60), 0);
  EXPECT_EQ(buf[59], 159);
  const std::vector<std::string> reads = {
      "/dev/i2c-4: W 0x50 00 | R 0x50 32", "/dev/i2c-4: W 0x50 20 | R 0x50 32",
      "/dev/i2c-4: W 0x50 40 | R 0x50 32", "/dev/i2c-4: W 0x50 60 | R 0x50 32",
      "/dev/i2c-4: W 0x50 80 | R 0x50 32", "/dev/i2c-4: W 0x50 a0 | R 0x50 32",
      "/dev/i2c-4: W 0x50 c0 | R 0x50 32", "/dev/i2c-4: W 0x50 e0 | R 0x50 32",
      // lower memory up to byte 127, then the upper page
      "/dev/i2c-4: W 0x50 64 | R 0x50 28", "/dev/i2c-4: W 0x50 80 | R 0x50 32"};
  EXPECT_EQ(buses_.log, reads);

  // A write across byte 127: the page select is written before the page.
  buses_.log.clear();
  std::vector<uint8_t> bytes(36, 0xee);
  bytes[1] = 2; // byte 127
  // Writing 36 bytes from 126 splits into 126..127 (2 bytes, ending with page 2 at byte 127), then
  // 128..159 (32 bytes), then 160..161 (2 bytes).
  ASSERT_EQ(hw.i2cWrite("/dev/i2c-4", 0x50, 126, bytes.data(), 36), 0);
  ASSERT_EQ(buses_.log.size(), 3u);
  EXPECT_EQ(buses_.log[0], "/dev/i2c-4: W 0x50 7e ee 02");
  EXPECT_EQ(buses_.log[1].rfind("/dev/i2c-4: W 0x50 80 ee", 0), 0u);
  EXPECT_EQ(buses_.log[2], "/dev/i2c-4: W 0x50 a0 ee ee");
  EXPECT_EQ(module.memory[127], 2);
  EXPECT_EQ(module.memory[161], 0xee);
}

TEST_F(I2cDevBackendTest, MuxChannelIsSelectedOnlyWhenItChanges) {
  buses_.addMux("/dev/i2c-9", 0x70);
  buses_.add("/dev/i2c-9", 0x50, 1).memory[0] = 0x03;
  buses_.add("/dev/i2c-9", 0x50, 2).memory[0] = 0x11;
  // Writing to the mux only selects a channel; the module itself is only read, so no notice is
  // expected even without allow_write.
  I2cDevBackend hw = backend(false); // selecting a channel is allowed even so
  uint8_t id = 0;
  ASSERT_EQ(hw.i2cRead("/dev/cage-2", 0x50, 0, &id, 1), 0);
  EXPECT_EQ(id, 0x03);
  ASSERT_EQ(hw.i2cRead("/dev/cage-2", 0x50, 0, &id, 1), 0);
  ASSERT_EQ(hw.i2cRead("/dev/cage-3", 0x50, 0, &id, 1), 0);
  EXPECT_EQ(id, 0x11);
  ASSERT_EQ(hw.i2cRead("/dev/cage-2", 0x50, 0, &id, 1), 0);
  // Channel 1 is mask 02 and channel 2 is mask 04. The repeated read of cage-2 sends no mux write
  // because the mask is already 02.
  EXPECT_EQ(buses_.log, (std::vector<std::string>{
                            "/dev/i2c-9: W 0x70 02",
                            "/dev/i2c-9: W 0x50 00 | R 0x50 1",
                            "/dev/i2c-9: W 0x50 00 | R 0x50 1",
                            "/dev/i2c-9: W 0x70 04",
                            "/dev/i2c-9: W 0x50 00 | R 0x50 1",
                            "/dev/i2c-9: W 0x70 02",
                            "/dev/i2c-9: W 0x50 00 | R 0x50 1",
                        }));
  EXPECT_TRUE(notices_.empty());
}

TEST_F(I2cDevBackendTest, PresenceBehindAMuxAndAMissingMux) {
  // A module sits behind channel 2 of a mux that is not registered yet. The write to 0x70
  // therefore finds no device and fails.
  buses_.add("/dev/i2c-9", 0x50, 2);
  I2cDevBackend hw = backend(false);
  // No mux answers: nothing can be reached behind it, and the selection is
  // tried again next time.
  EXPECT_EQ(hw.updateStatus("cpld", 2), 0);
  EXPECT_EQ(hw.updateStatus("cpld", 2), 0);
  EXPECT_EQ(buses_.log,
            (std::vector<std::string>{"/dev/i2c-9: W 0x70 04", "/dev/i2c-9: W 0x70 04"}));
  // Once the mux answers, the same probe selects channel 2 and finds the module. It reports
  // PRESENT and PRESENCE_CHANGED on the first success.
  buses_.addMux("/dev/i2c-9", 0x70);
  EXPECT_EQ(hw.updateStatus("cpld", 2), TCV_STATUS_PRESENT | TCV_STATUS_PRESENCE_CHANGED);
  // Index 1 is the cage behind channel 1, where no module was added.
  EXPECT_EQ(hw.updateStatus("cpld", 1), 0) << "channel 1 is empty";
}

TEST_F(I2cDevBackendTest, CageSignalsCannotBeDrivenAndSaySoOnce) {
  I2cDevBackend hw = backend(true);
  EXPECT_EQ(hw.setLowPower("cpld", 0, true), -ENOTSUP);
  EXPECT_EQ(hw.setLowPower("cpld", 1, false), -ENOTSUP);
  EXPECT_EQ(hw.setTxDisable("cpld", 0, true), -ENOTSUP);
  EXPECT_EQ(hw.setTxDisable("cpld", 0, false), -ENOTSUP);
  // Four refused calls give two notices, one for low-power and one for TX disable. No bus traffic
  // results, as the backend has no line to drive these signals.
  ASSERT_EQ(notices_.size(), 2u);
  EXPECT_NE(notices_[0].find("low-power"), std::string::npos);
  EXPECT_NE(notices_[1].find("TX disable of cage cpld#0"), std::string::npos);
  EXPECT_TRUE(buses_.log.empty());
}

TEST(I2cDevBackendNames, CagesAreFoundByTheNamesAnMpuGivesThem) {
  const ChassisDescription chassis = parseChassis(R"(cards:
  - {slot: 1, mpu: true}
  - slot: 5
    line-card: 3
    ports: [{number: 1, type: gpon}]
    device-map:
      - {port: 1, control-device: cpld, index: 4, i2c-device: i2c-3, sff-index: 1}
)",
                                                  "mpu chassis");
  FakeBuses buses;
  buses.add("/dev/i2c-3", 0x50);
  I2cDevBackend hw(chassis, buses, false, {});
  // On the card in slot 5 (line-card 3), the cage and bus are reached as "lc2/lc2-cpld" and
  // "/dev/lc2/i2c-3". The backend still uses the physical bus /dev/i2c-3, where the module was
  // added.
  EXPECT_EQ(hw.updateStatus("lc2/lc2-cpld", 4), TCV_STATUS_PRESENT | TCV_STATUS_PRESENCE_CHANGED);
  uint8_t id = 0;
  EXPECT_EQ(hw.i2cRead("/dev/lc2/i2c-3", 0x50, 0, &id, 1), 0);
  // The bare control-device name from the device map does not find the cage on this chassis.
  EXPECT_EQ(hw.updateStatus("cpld", 4), 0);
}

} // namespace
} // namespace haltcv::tool
