// How LinuxI2cDevices opens a bus named in a chassis file, against fake
// system calls: only an i2c-dev character device is opened, with flags that
// cannot make it the controlling terminal or hang on a FIFO, and only an
// adapter that answers I2C_FUNCS with plain I2C transfers or SMBus I2C-block
// transfers is used; on the latter, transfers become I2C_SMBUS calls.
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "host/i2c_devices.h"

namespace haltcv::tool {
namespace {

// What the fake system knows of a path.
struct Node {
  // Each default describes a working i2c-dev adapter (a character device with major 89 that offers
  // plain I2C transfers), so Node{} is a usable bus and each test changes only the field it is
  // about.
  mode_t type = S_IFCHR;
  unsigned major = 89; // i2c-dev
  int open_error = 0;  // errno of every open
  int rdwr_error = 0;  // errno of an O_RDWR open only (EACCES: a read-only node)
  int funcs_error = 0; // errno of I2C_FUNCS
  unsigned long funcs = I2C_FUNC_I2C | I2C_FUNC_SMBUS_EMUL;
};

struct FakeSystem {
  std::map<std::string, Node> nodes;
  std::vector<int> open_flags;        // of every open, in order
  // fakeOpen adds an entry and fakeClose erases it, so an empty map at the end means every
  // descriptor was closed exactly once. fakeFstat and fakeFunctionality look up with at(), which
  // throws on a descriptor that was never opened.
  std::map<int, std::string> open_fd; // descriptor -> path, while open
  // Descriptors start at 10 and only increase, so one FakeSystem never hands out the same
  // descriptor twice.
  int next_fd = 10;
  unsigned transfers = 0;
  // SMBus: the address each descriptor's transfers go to, each call made
  // ("R/W SIZE COMMAND LENGTH" at the address) and a memory per address.
  std::map<int, unsigned long> address;
  std::vector<std::string> smbus_calls;
  std::map<unsigned long, std::array<uint8_t, 256>> memory;
  int address_error = 0; // errno of I2C_SLAVE (EBUSY: a driver has the address)
};

// The fake calls are plain functions with no context argument, so they reach the fixture's state
// through this pointer. The fixture's constructor sets it and its destructor clears it.
FakeSystem* g_system = nullptr;

const Node* nodeOf(const char* path) {
  const auto it = g_system->nodes.find(path);
  return it == g_system->nodes.end() ? nullptr : &it->second;
}

// Only the type and the major number vary. The minor is always 0, so another driver's node such as
// major 10 is reported as "character device 10:0".
void fill(const Node& node, struct stat* st) {
  *st = {};
  st->st_mode = node.type | 0660;
  st->st_rdev = makedev(node.major, 0);
}

int fakeStat(const char* path, struct stat* st) {
  const Node* node = nodeOf(path);
  if (node == nullptr) {
    errno = ENOENT;
    return -1;
  }
  fill(*node, st);
  return 0;
}

// The flags are recorded before the lookup, so a failed open still shows in open_flags. The
// "missing" case expects open_flags to stay empty, which shows the library stats the path before
// it tries to open it.
int fakeOpen(const char* path, int flags) {
  g_system->open_flags.push_back(flags);
  const Node* node = nodeOf(path);
  if (node == nullptr) {
    errno = ENOENT;
    return -1;
  }
  // open_error fails every access mode, while rdwr_error fails only O_RDWR. With rdwr_error =
  // EACCES, the first O_RDWR open fails and an O_RDONLY retry gets descriptor 10.
  const int error = node->open_error != 0           ? node->open_error
                    : (flags & O_ACCMODE) == O_RDWR ? node->rdwr_error
                                                    : 0;
  if (error != 0) {
    errno = error;
    return -1;
  }
  const int fd = g_system->next_fd++;
  g_system->open_fd[fd] = path;
  return fd;
}

int fakeFstat(int fd, struct stat* st) {
  // The node is looked up again by the descriptor's path, so fstat on the open descriptor reports
  // the same type and major that stat did.
  fill(*nodeOf(g_system->open_fd.at(fd).c_str()), st);
  return 0;
}

int fakeFunctionality(int fd, unsigned long* funcs) {
  const Node& node = *nodeOf(g_system->open_fd.at(fd).c_str());
  if (node.funcs_error != 0) {
    errno = node.funcs_error;
    return -1;
  }
  *funcs = node.funcs;
  return 0;
}

// The messages are not inspected; the fake only counts calls and checks that the descriptor is
// still open.
int fakeTransfer(int fd, struct i2c_rdwr_ioctl_data*) {
  EXPECT_EQ(g_system->open_fd.count(fd), 1u);
  ++g_system->transfers;
  return 0;
}

// address_error fails every descriptor and address alike. On success, the address is stored per
// descriptor, and fakeSmbus reads it with at(), so an SMBus call made before I2C_SLAVE throws.
int fakeSetAddress(int fd, unsigned long address) {
  if (g_system->address_error != 0) {
    errno = g_system->address_error;
    return -1;
  }
  g_system->address[fd] = address;
  return 0;
}

const char* sizeName(int size) {
  switch (size) {
  case I2C_SMBUS_BYTE:
    return "byte";
  case I2C_SMBUS_BYTE_DATA:
    return "byte-data";
  case I2C_SMBUS_I2C_BLOCK_DATA:
    return "i2c-block";
  default:
    return "other";
  }
}

// Serves a memory per address as a module would, with the register pointer
// of the command byte.
int fakeSmbus(int fd, struct i2c_smbus_ioctl_data* args) {
  const unsigned long address = g_system->address.at(fd);
  const bool read = args->read_write == I2C_SMBUS_READ;
  // For an I2C block, the length is block[0]; every other size counts as one byte. For example, a
  // 32-byte read at register 96 logs "R 0x50 i2c-block 96 32".
  const unsigned length = args->size == I2C_SMBUS_I2C_BLOCK_DATA ? args->data->block[0] : 1;
  g_system->smbus_calls.push_back(fmt::format("{} 0x{:02x} {} {} {}", read ? "R" : "W", address,
                                              sizeName(args->size), args->command, length));
  if (args->size == I2C_SMBUS_BYTE && !read)
    return 0; // a mux takes the byte
  // operator[] creates a zero-filled memory for an address not seen before.
  auto& memory = g_system->memory[address];
  for (unsigned i = 0; i < length; ++i) {
    // The register pointer wraps modulo 256: a 10-byte access at command 250 covers 250 to 255 and
    // then 0 to 3.
    uint8_t& byte = memory[(args->command + i) % 256];
    if (args->size == I2C_SMBUS_BYTE_DATA && read)
      args->data->byte = byte;
    else if (read)
      args->data->block[1 + i] = byte;
    else
      byte = args->data->block[1 + i];
  }
  return 0;
}

int fakeClose(int fd) {
  // erase returns 1 only for an open descriptor, so a double close or a close of an unknown
  // descriptor fails the test.
  EXPECT_EQ(g_system->open_fd.erase(fd), 1u) << "closed twice or never opened: " << fd;
  return 0;
}

class I2cDevicesTest : public testing::Test {
protected:
  // system_ is reachable through g_system for the whole test, and devices_ in SmbusDevicesTest is
  // built after this constructor runs.
  I2cDevicesTest() { g_system = &system_; }
  ~I2cDevicesTest() override { g_system = nullptr; }

  static DeviceCalls fakeCalls() {
    return {fakeStat,     fakeOpen,  fakeFstat,      fakeFunctionality,
            fakeTransfer, fakeClose, fakeSetAddress, fakeSmbus};
  }
  // Sends one 1-byte write of register 0 to address 0x50 and returns the library's result: 0 on
  // success, or a negative errno.
  int transfer(LinuxI2cDevices& devices, const std::string& bus) {
    uint8_t reg = 0;
    I2cMessage message{0x50, false, &reg, 1};
    return devices.transfer(bus, &message, 1);
  }

  FakeSystem system_;
};

TEST_F(I2cDevicesTest, AnI2cAdapterIsOpenedSafelyOnceAndClosedAtTheEnd) {
  system_.nodes["/dev/i2c-3"] = Node{};
  {
    LinuxI2cDevices devices(fakeCalls());
    EXPECT_EQ(devices.checkBus("/dev/i2c-3"), std::nullopt);
    EXPECT_EQ(transfer(devices, "/dev/i2c-3"), 0);
    EXPECT_EQ(transfer(devices, "/dev/i2c-3"), 0);
    EXPECT_EQ(system_.transfers, 2u);
    // A single open across checkBus and two transfers shows the library keeps the descriptor and
    // reuses it.
    ASSERT_EQ(system_.open_flags.size(), 1u);
    const int flags = system_.open_flags[0];
    EXPECT_EQ(flags & O_ACCMODE, O_RDWR);
    EXPECT_NE(flags & O_NOCTTY, 0);
    EXPECT_NE(flags & O_CLOEXEC, 0);
    EXPECT_NE(flags & O_NONBLOCK, 0);
  }
  // Once devices has gone out of scope, no descriptor may still be open.
  EXPECT_TRUE(system_.open_fd.empty());
}

TEST_F(I2cDevicesTest, ANodeTheUserMayOnlyReadServesReadOnly) {
  Node node;
  node.rdwr_error = EACCES;
  system_.nodes["/dev/i2c-3"] = node;
  LinuxI2cDevices devices(fakeCalls());
  EXPECT_EQ(devices.checkBus("/dev/i2c-3"), std::nullopt);
  // The first open, O_RDWR, fails with EACCES; the second is an O_RDONLY retry that keeps
  // O_NOCTTY.
  ASSERT_EQ(system_.open_flags.size(), 2u);
  EXPECT_EQ(system_.open_flags[1] & O_ACCMODE, O_RDONLY);
  EXPECT_NE(system_.open_flags[1] & O_NOCTTY, 0);
}

TEST_F(I2cDevicesTest, WhatIsNoUsableBusIsRefusedWithItsReason) {
  struct Case {
    const char* name;
    Node node;
    // When exists is false, no node is added, so fakeStat reports ENOENT.
    bool exists;
    const char* reason;
    int error;
    bool opened; // whether it may be opened at all to find out
  };
  Node regular;
  regular.type = S_IFREG;
  Node fifo;
  fifo.type = S_IFIFO;
  Node watchdog; // a character device of another driver (misc, 10)
  watchdog.major = 10;
  Node no_funcs;
  no_funcs.funcs_error = ENOTTY;
  Node byte_data_only;
  byte_data_only.funcs = I2C_FUNC_SMBUS_BYTE_DATA;
  Node block_read_only; // a read-only session would do, but mux selects and page selects would not
  block_read_only.funcs = I2C_FUNC_SMBUS_READ_I2C_BLOCK | I2C_FUNC_SMBUS_BYTE;
  Node denied;
  denied.open_error = EPERM;
  const Case cases[] = {
      {"missing", Node{}, false, "does not exist", -ENOENT, false},
      {"regular file", regular, true, "is not a character device", -ENODEV, false},
      {"fifo", fifo, true, "is not a character device", -ENODEV, false},
      {"other driver", watchdog, true, "is not an i2c-dev node (character device 10:0)", -ENODEV,
       false},
      {"no I2C_FUNCS", no_funcs, true, "is not an I2C adapter (I2C_FUNCS: ", -ENOTTY, true},
      {"SMBus byte data only", byte_data_only, true,
       "is an adapter that offers neither I2C transfers (I2C_RDWR) nor SMBus I2C-block reads and "
       "writes",
       -ENOTTY, true},
      {"SMBus block reads only", block_read_only, true, "is an adapter that offers neither",
       -ENOTTY, true},
      {"denied", denied, true, "cannot be opened: Operation not permitted", -EPERM, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The assignment keeps system_ as the same object, so g_system stays valid across cases.
    system_ = FakeSystem{};
    if (c.exists)
      system_.nodes["/dev/bus"] = c.node;
    LinuxI2cDevices devices(fakeCalls());
    const auto why = devices.checkBus("/dev/bus");
    ASSERT_TRUE(why.has_value());
    // rfind(reason, 0) == 0 means the message begins with reason, which leaves room for tails such
    // as the I2C_FUNCS errno text.
    EXPECT_EQ(why->rfind(c.reason, 0), 0u) << *why;
    // A transfer on a refused bus returns the negative errno of the refusal and makes no I2C_RDWR
    // call.
    EXPECT_EQ(transfer(devices, "/dev/bus"), c.error);
    EXPECT_EQ(system_.transfers, 0u);
    // The first four cases are refused without any open, so the type and major are judged from
    // stat alone.
    EXPECT_EQ(!system_.open_flags.empty(), c.opened);
    // Cases that opened the node to probe it must close it again.
    EXPECT_TRUE(system_.open_fd.empty()) << "left open";
  }
}

// An SMBus host controller: I2C-block reads and writes, send byte and read
// byte, no plain transfers.
constexpr unsigned long kSmbusController =
    I2C_FUNC_SMBUS_I2C_BLOCK | I2C_FUNC_SMBUS_BYTE | I2C_FUNC_SMBUS_BYTE_DATA;

// The fixture adds /dev/i2c-5 as an SMBus-only controller before any call is made on devices_.
class SmbusDevicesTest : public I2cDevicesTest {
protected:
  SmbusDevicesTest() {
    Node node;
    node.funcs = kSmbusController;
    system_.nodes["/dev/i2c-5"] = node;
  }
  // Builds a write of the register byte followed by a read of len bytes, which the library turns
  // into a single SMBus read at that register.
  int read(uint8_t address, uint8_t reg, uint8_t* buf, uint16_t len) {
    I2cMessage messages[2] = {{address, false, &reg, 1}, {address, true, buf, len}};
    return devices_.transfer("/dev/i2c-5", messages, 2);
  }
  // Builds one write whose first byte is the register and whose remaining bytes are the data.
  int write(uint8_t address, std::vector<uint8_t> bytes) {
    I2cMessage message{address, false, bytes.data(), static_cast<uint16_t>(bytes.size())};
    return devices_.transfer("/dev/i2c-5", &message, 1);
  }

  LinuxI2cDevices devices_{fakeCalls()};
};

TEST_F(SmbusDevicesTest, EachTransferShapeBecomesItsSmbusCall) {
  EXPECT_EQ(devices_.checkBus("/dev/i2c-5"), std::nullopt);
  EXPECT_EQ(devices_.access("/dev/i2c-5"), BusAccess::SmbusBlock);
  // Each byte is its offset XOR 0x5a, so a read shows where it came from: offset 96 holds 96 ^
  // 0x5a.
  auto& module = system_.memory[0x50];
  for (unsigned i = 0; i < 256; ++i)
    module[i] = static_cast<uint8_t>(i ^ 0x5a);

  std::array<uint8_t, 32> buf{};
  ASSERT_EQ(read(0x50, 96, buf.data(), 32), 0);
  for (unsigned i = 0; i < 32; ++i)
    EXPECT_EQ(buf[i], (96 + i) ^ 0x5a) << i;
  // A one-byte read becomes a byte-data read at register 0 and returns 0 ^ 0x5a = 0x5a.
  ASSERT_EQ(read(0x50, 0, buf.data(), 1), 0);
  EXPECT_EQ(buf[0], 0x5a);
  // {127, 3} becomes a one-byte block write at register 127. {0x80, 1, 2, 3} writes 1, 2 and 3 at
  // offsets 0x80 to 0x82, which is why module[0x82] is 3.
  ASSERT_EQ(write(0x50, {127, 3}), 0);
  ASSERT_EQ(write(0x50, {0x80, 1, 2, 3}), 0);
  EXPECT_EQ(module[127], 3);
  EXPECT_EQ(module[0x82], 3);
  // With I2C_FUNC_SMBUS_BYTE offered, a lone byte becomes a send-byte whose command is that byte,
  // and memory is left untouched.
  ASSERT_EQ(write(0x70, {0x04}), 0);
  EXPECT_EQ(system_.smbus_calls, (std::vector<std::string>{
                                     "R 0x50 i2c-block 96 32",
                                     "R 0x50 byte-data 0 1",
                                     "W 0x50 i2c-block 127 1",
                                     "W 0x50 i2c-block 128 3",
                                     "W 0x70 byte 4 1",
                                 }));
  EXPECT_EQ(system_.transfers, 0u) << "no I2C_RDWR on an SMBus adapter";
}

TEST_F(SmbusDevicesTest, WithoutSendByteALoneByteIsAnEmptyBlockWrite) {
  // Only I2C-block transfers are offered here, so the lone byte 2 becomes a zero-length block
  // write at command 2, and the one-byte read becomes a 1-byte block read.
  system_.nodes["/dev/i2c-5"].funcs = I2C_FUNC_SMBUS_I2C_BLOCK;
  uint8_t id = 0;
  ASSERT_EQ(write(0x70, {0x02}), 0);
  ASSERT_EQ(read(0x50, 0, &id, 1), 0);
  EXPECT_EQ(system_.smbus_calls,
            (std::vector<std::string>{"W 0x70 i2c-block 2 0", "R 0x50 i2c-block 0 1"}));
}

TEST_F(SmbusDevicesTest, WhatSmbusCannotCarryIsRefusedUntouched) {
  std::array<uint8_t, 40> buf{};
  // 33 bytes exceeds the 32-byte SMBus block.
  EXPECT_EQ(read(0x50, 0, buf.data(), 33), -EOPNOTSUPP) << "longer than a block";
  // 34 bytes is the register byte plus 33 data bytes, one more than a block holds.
  EXPECT_EQ(write(0x50, std::vector<uint8_t>(34, 0)), -EOPNOTSUPP);
  I2cMessage bare{0x50, true, buf.data(), 1}; // a read without a register
  EXPECT_EQ(devices_.transfer("/dev/i2c-5", &bare, 1), -EOPNOTSUPP);
  // Refused transfers are rejected before any SMBus call is made.
  EXPECT_TRUE(system_.smbus_calls.empty());
}

TEST_F(SmbusDevicesTest, AnAddressADriverHoldsIsLeftToIt) {
  // An EBUSY from I2C_SLAVE comes back as -EBUSY, and no SMBus call follows.
  system_.address_error = EBUSY;
  uint8_t id = 0;
  EXPECT_EQ(read(0x50, 0, &id, 1), -EBUSY);
  EXPECT_TRUE(system_.smbus_calls.empty());
}

// The message names the bus path and the reason, then adds a hint about loading i2c-dev and
// checking the chassis file's path.
TEST(I2cDevicesMessage, NamesThePathTheReasonAndTheDriver) {
  EXPECT_EQ(busFaultMessage("/dev/i2c-7", "does not exist"),
            "i2c bus /dev/i2c-7 does not exist: is the i2c-dev driver loaded (modprobe i2c-dev), "
            "and is /dev/i2c-7 the bus the chassis file means?");
}

} // namespace
} // namespace haltcv::tool
