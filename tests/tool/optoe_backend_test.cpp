// Cages reached through the optoe driver's eeprom files: the i2c-dev backend
// on ordinary files laid out as the driver lays them out.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/chassis_file.h"
#include "hal_tcv_platform.h"
#include "host/i2c_dev_backend.h"
#include "host/optoe_layout.h"

namespace haltcv::tool {
namespace {

namespace fs = std::filesystem;

// `optoeOffset` maps (layout, address, page, byte) to a file offset, or nullopt where the layout
// has no place. In the Qsfp layout, bytes 0-127 sit at their own offset and upper byte r of page p
// at 128 + p*128 + (r-128), so page 0x11 byte 255 is 128 + 2176 + 127 = 2431. In the Sfp layout,
// A0h is flat 0-255, A2h's lower half starts at 256, and its page p at 384 + p*128, so page 2 byte
// 255 is 767.
TEST(OptoeLayout, BytesLieWhereTheDriverPutsThem) {
  struct Case {
    EepromLayout layout;
    uint8_t device, page, reg;
    std::optional<off_t> offset;
  };
  const auto q = EepromLayout::Qsfp;
  const auto s = EepromLayout::Sfp;
  const Case cases[] = {
      {q, 0x50, 0, 0, 0},
      {q, 0x50, 5, 127, 127}, // lower memory whatever the page
      {q, 0x50, 0, 128, 128},
      {q, 0x50, 3, 128, 128 + 3 * 128},
      {q, 0x50, 0x11, 255, 128 + 0x11 * 128 + 127},
      {q, 0x51, 0, 0, std::nullopt}, // one address only
      {s, 0x50, 0, 0, 0},
      {s, 0x50, 2, 200, 200}, // A0h has no pages
      {s, 0x51, 0, 0, 256},
      {s, 0x51, 0, 128, 384},
      {s, 0x51, 1, 128, 512},
      {s, 0x51, 2, 255, 384 + 2 * 128 + 127},
      {s, 0x52, 0, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    // `std::hex` stays in effect until `std::dec`, so the trace shows address and page in hex and
    // the byte in decimal.
    SCOPED_TRACE(testing::Message()
                 << eepromLayoutWord(c.layout) << " 0x" << std::hex << int(c.device) << " page "
                 << int(c.page) << " byte " << std::dec << int(c.reg));
    EXPECT_EQ(optoeOffset(c.layout, c.device, c.page, c.reg), c.offset);
  }
}

// The flags of every open the backend makes of an eeprom file.
std::vector<int> g_open_flags;
// Stands in for the file layer's open. It records the flags before delegating, and the fixture
// constructor clears the record so each test sees only its own opens.
int recordingOpen(const char* path, int flags) {
  g_open_flags.push_back(flags);
  return ::open(path, flags);
}

// Each test gets a temporary directory with a Qsfp file of 128 + 0x12*128 = 2432 bytes (lower
// memory and pages 0 to 0x11) and an Sfp file of 768 bytes (A0h, A2h's lower half, pages 0 to 2).
// The third cage's file is saved by each test or chosen as a bad one.
class OptoeBackendTest : public testing::Test {
protected:
  OptoeBackendTest() {
    char name[] = "/tmp/haltcv-optoe-XXXXXX";
    dir_ = ::mkdtemp(name);
    // Every byte tells its file offset apart from its neighbours'.
    qsfp_ = pattern(128 + 0x12 * 128);
    sfp_ = pattern(384 + 3 * 128);
    save("qsfp", qsfp_);
    save("sfp", sfp_);
    g_open_flags.clear();
  }
  ~OptoeBackendTest() override { fs::remove_all(dir_); }

  // Consecutive bytes differ by 7, and the i/128 term shifts each 128-byte block. Byte 256 is 1792
  // + 2 = 1794, or 2 as a byte, not the 0 of byte 0, so a read from the wrong page shows.
  static std::vector<uint8_t> pattern(std::size_t size) {
    std::vector<uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
      bytes[i] = static_cast<uint8_t>(i * 7 + i / 128);
    return bytes;
  }
  // The temporary stream is closed at the end of the statement, so the file is complete before a
  // backend opens it.
  void save(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream(dir_ + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  std::vector<uint8_t> load(const std::string& name) const {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // A 100G cage (qsfp by default), a 10G cage (sfp by default) and a cage
  // whose file `third` names.
  ChassisDescription chassis(const std::string& third = "qsfp-2") const {
    // Eeprom names are resolved in `dir_`, as the fault messages below spell out with `dir_ + "/"
    // + file`.
    return parseChassis(R"(cards:
  - slot: 2
    ports:
      - {number: 1, type: hundred-gigabit-ethernet}
      - {number: 2, type: ten-gigabit-ethernet}
      - {number: 3, type: hundred-gigabit-ethernet}
    device-map:
      - {port: 1, control-device: cpld, index: 0, i2c-device: i2c-1, sff-index: 1, eeprom: qsfp}
      - {port: 2, control-device: cpld, index: 1, i2c-device: i2c-2, sff-index: 2, eeprom: sfp}
      - {port: 3, control-device: cpld, index: 2, i2c-device: i2c-3, sff-index: 3, eeprom: )" +
                            third + "}\n",
                        "optoe chassis", dir_);
  }

  // Files are opened when the backend is built. `files_` and `chassis_` are fixture members, so
  // they outlive the returned backend that refers to them, and notices are collected in order in
  // `notices_`.
  std::unique_ptr<I2cDevBackend> backend(bool allow_write, const std::string& third = "qsfp-2") {
    FileCalls calls = linuxFileCalls();
    calls.open = recordingOpen;
    files_ = std::make_unique<LinuxEepromFiles>(allow_write, calls);
    chassis_ = chassis(third);
    return std::make_unique<I2cDevBackend>(
        chassis_, no_buses_, *files_, allow_write,
        [this](const std::string& text) { notices_.push_back(text); });
  }

  // No cage of these chassis is on a bus.
  struct NoBuses : I2cDevices {
    // Every cage here uses a file, so any bus transfer fails the test; it returns -EIO so the
    // backend sees an ordinary failure.
    int transfer(const std::string&, I2cMessage*, std::size_t) override {
      ADD_FAILURE() << "an optoe cage reached for a bus";
      return -EIO;
    }
  } no_buses_;
  std::string dir_;
  std::vector<uint8_t> qsfp_, sfp_;
  ChassisDescription chassis_;
  std::unique_ptr<LinuxEepromFiles> files_;
  std::vector<std::string> notices_;
};

TEST_F(OptoeBackendTest, PagesAreReadAtTheirOffsetsAndSelectsAreOnlyRemembered) {
  save("qsfp-2", qsfp_);
  const auto hw = backend(true);
  std::vector<uint8_t> buf(256);
  ASSERT_EQ(hw->i2cRead("/dev/i2c-1", 0x50, 0, buf.data(), 128), 0);
  EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 128, qsfp_.begin()));

  const uint8_t page = 0x11;
  // A one-byte write to byte 127 is only remembered as the page select.
  ASSERT_EQ(hw->i2cWrite("/dev/i2c-1", 0x50, 127, &page, 1), 0);
  // This read crosses from lower memory into the page: 7 file bytes from 120, the select as
  // written at 127, then bytes from 128 + 0x11*128.
  ASSERT_EQ(hw->i2cRead("/dev/i2c-1", 0x50, 120, buf.data(), 16), 0);
  EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 7, qsfp_.begin() + 120));
  EXPECT_EQ(buf[7], 0x11) << "the select reads back as written";
  EXPECT_TRUE(std::equal(buf.begin() + 8, buf.begin() + 16, qsfp_.begin() + 128 + 0x11 * 128));

  // CMIS writes bank and page together; a byte of page 10h goes to its place.
  const uint8_t selects[2] = {0, 0x10};
  ASSERT_EQ(hw->i2cWrite("/dev/i2c-1", 0x50, 126, selects, 2), 0);
  ASSERT_EQ(hw->i2cRead("/dev/i2c-1", 0x50, 126, buf.data(), 2), 0);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(buf[1], 0x10);
  const uint8_t value = 0xab;
  // With page 0x10 selected, byte 0x80 lands at 128 + 16*128 = 2176. The whole-file comparison
  // shows that neither select reached the file.
  ASSERT_EQ(hw->i2cWrite("/dev/i2c-1", 0x50, 0x80, &value, 1), 0);
  std::vector<uint8_t> expected = qsfp_;
  expected[128 + 0x10 * 128] = 0xab;
  EXPECT_EQ(load("qsfp"), expected) << "nothing but that byte written; no select";

  EXPECT_EQ(hw->i2cRead("/dev/i2c-1", 0x51, 0, buf.data(), 1), -ENXIO) << "one address only";
  // 100 bytes from 200 run past byte 255 and are refused.
  EXPECT_EQ(hw->i2cRead("/dev/i2c-1", 0x50, 200, buf.data(), 100), -EINVAL);
  const uint8_t bank_one[2] = {1, 0x10};
  // Only bank 0 has a place in the file; a nonzero bank is refused with exactly one notice.
  EXPECT_EQ(hw->i2cWrite("/dev/i2c-1", 0x50, 126, bank_one, 2), -EOPNOTSUPP);
  ASSERT_EQ(notices_.size(), 1u);
  EXPECT_NE(notices_[0].find("bank 1 cannot be reached through the optoe file"), std::string::npos)
      << notices_[0];
  const uint8_t far_page = 0x30; // beyond the file
  // The select is accepted, but page 0x30 lies past the end of the file, so the read fails with
  // -EIO.
  ASSERT_EQ(hw->i2cWrite("/dev/i2c-1", 0x50, 127, &far_page, 1), 0);
  EXPECT_EQ(hw->i2cRead("/dev/i2c-1", 0x50, 128, buf.data(), 8), -EIO);
}

// In the two-address layout only A2h (0x51) has pages. Its lower bytes come from offset 256, byte
// 127 reads back the select, and page 2 comes from 384 + 256 = 640.
TEST_F(OptoeBackendTest, TheTwoAddressLayoutPagesA2hOnly) {
  save("qsfp-2", qsfp_);
  const auto hw = backend(true);
  std::vector<uint8_t> buf(256);
  ASSERT_EQ(hw->i2cRead("/dev/i2c-2", 0x50, 0, buf.data(), 256), 0);
  EXPECT_TRUE(std::equal(buf.begin(), buf.end(), sfp_.begin()));
  const uint8_t two = 2;
  ASSERT_EQ(hw->i2cWrite("/dev/i2c-2", 0x51, 127, &two, 1), 0);
  ASSERT_EQ(hw->i2cRead("/dev/i2c-2", 0x51, 0, buf.data(), 256), 0);
  EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 127, sfp_.begin() + 256));
  EXPECT_EQ(buf[127], 2);
  EXPECT_TRUE(std::equal(buf.begin() + 128, buf.end(), sfp_.begin() + 384 + 2 * 128));
  // Byte 127 of A0h is no select: it is written.
  ASSERT_EQ(hw->i2cWrite("/dev/i2c-2", 0x50, 127, &two, 1), 0);
  std::vector<uint8_t> expected = sfp_;
  expected[127] = 2;
  EXPECT_EQ(load("sfp"), expected);
}

// Without `--allow-write`, a bare select is still remembered and pages stay readable. A write
// mixing a select with data, or a write to A0h's byte 127 (which is data there), is refused with
// -EPERM and counted. All three files are opened once, read-only, non-blocking, without a
// controlling terminal and close-on-exec, and they stay unchanged. Building a writing backend
// afterwards opens with O_RDWR.
TEST_F(OptoeBackendTest, WithoutAllowWriteTheFileIsOpenedForReadingAndNothingIsWritten) {
  save("qsfp-2", qsfp_);
  const auto hw = backend(false);
  // A select writes nothing to the module: upper pages stay readable.
  const uint8_t selects[2] = {0, 3};
  ASSERT_EQ(hw->i2cWrite("/dev/i2c-1", 0x50, 126, selects, 2), 0);
  uint8_t byte = 0;
  ASSERT_EQ(hw->i2cRead("/dev/i2c-1", 0x50, 128, &byte, 1), 0);
  EXPECT_EQ(byte, qsfp_[128 + 3 * 128]);
  const uint8_t three[3] = {0, 3, 0x55};
  EXPECT_EQ(hw->i2cWrite("/dev/i2c-1", 0x50, 126, three, 3), -EPERM) << "a select and a byte";
  EXPECT_EQ(hw->i2cWrite("/dev/i2c-2", 0x50, 127, selects, 1), -EPERM) << "A0h has no pages";
  EXPECT_EQ(hw->refusedWrites(), 2u);
  ASSERT_EQ(notices_.size(), 2u);
  EXPECT_NE(notices_[0].find("--allow-write"), std::string::npos);
  ASSERT_EQ(g_open_flags.size(), 3u) << "each file once, when the backend is built";
  for (const int flags : g_open_flags) {
    EXPECT_EQ(flags & O_ACCMODE, O_RDONLY);
    EXPECT_NE(flags & O_NOCTTY, 0);
    EXPECT_NE(flags & O_CLOEXEC, 0);
    EXPECT_NE(flags & O_NONBLOCK, 0);
  }
  EXPECT_EQ(load("qsfp"), qsfp_);
  EXPECT_EQ(load("sfp"), sfp_);
  const auto writer = backend(true);
  EXPECT_EQ(g_open_flags.back() & O_ACCMODE, O_RDWR);
}

// Cage index 2 is the third cage. Its identifier read succeeding gives present plus changed. An
// empty file makes that read fail, giving absent plus changed, and no fault is recorded.
TEST_F(OptoeBackendTest, PresenceIsAReadOfTheIdentifier) {
  save("qsfp-2", qsfp_);
  const auto hw = backend(false);
  EXPECT_EQ(hw->updateStatus("cpld", 2), TCV_STATUS_PRESENT | TCV_STATUS_PRESENCE_CHANGED);
  save("qsfp-2", {}); // the driver fails the read of an empty cage
  EXPECT_EQ(hw->updateStatus("cpld", 2), TCV_STATUS_PRESENCE_CHANGED);
  EXPECT_TRUE(hw->faultsOf().empty());
}

// A missing file, a directory or a fifo is rejected before any open; only the two good files are
// opened. A single fault message starts with the path and reason, and the cage's status is 0.
// Reads on its bus fail with -ENODEV, while cage 0 has no fault.
TEST_F(OptoeBackendTest, WhatIsNoFileIsAFaultAndItsCageUnknown) {
  ASSERT_EQ(::mkdir((dir_ + "/directory").c_str(), 0700), 0);
  ASSERT_EQ(::mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
  struct Case {
    const char* file;
    const char* reason;
  };
  const Case cases[] = {
      {"missing", "does not exist"},
      {"directory", "is a directory"},
      {"fifo", "is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    g_open_flags.clear();
    const auto hw = backend(false, c.file);
    EXPECT_EQ(g_open_flags.size(), 2u) << "only the two good files are opened";
    const std::string path = dir_ + "/" + c.file;
    const std::string message = "eeprom file " + path + " " + c.reason;
    ASSERT_EQ(hw->faultsOf().size(), 1u);
    // `rfind(message, 0) == 0` checks that the fault text begins with the message.
    EXPECT_EQ(hw->faultsOf()[0].rfind(message, 0), 0u) << hw->faultsOf()[0];
    EXPECT_EQ(hw->cageFault("cpld", 2), hw->faultsOf()[0]);
    EXPECT_EQ(hw->cageFault("cpld", 0), std::nullopt);
    EXPECT_EQ(hw->updateStatus("cpld", 2), 0);
    uint8_t id = 0;
    EXPECT_EQ(hw->i2cRead("/dev/i2c-3", 0x50, 0, &id, 1), -ENODEV);
  }
}

} // namespace
} // namespace haltcv::tool
