// How LinuxI2cDevices opens a bus named in a chassis file, against fake
// system calls: only an i2c-dev character device is opened, with flags that
// cannot make it the controlling terminal or hang on a FIFO, and only an
// adapter that answers I2C_FUNCS with plain I2C transfers is used.
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "host/i2c_devices.h"

namespace haltcv::tool {
namespace {

// What the fake system knows of a path.
struct Node {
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
  std::map<int, std::string> open_fd; // descriptor -> path, while open
  int next_fd = 10;
  unsigned transfers = 0;
};

FakeSystem* g_system = nullptr;

const Node* nodeOf(const char* path) {
  const auto it = g_system->nodes.find(path);
  return it == g_system->nodes.end() ? nullptr : &it->second;
}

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

int fakeOpen(const char* path, int flags) {
  g_system->open_flags.push_back(flags);
  const Node* node = nodeOf(path);
  if (node == nullptr) {
    errno = ENOENT;
    return -1;
  }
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

int fakeTransfer(int fd, struct i2c_rdwr_ioctl_data*) {
  EXPECT_EQ(g_system->open_fd.count(fd), 1u);
  ++g_system->transfers;
  return 0;
}

int fakeClose(int fd) {
  EXPECT_EQ(g_system->open_fd.erase(fd), 1u) << "closed twice or never opened: " << fd;
  return 0;
}

class I2cDevicesTest : public testing::Test {
protected:
  I2cDevicesTest() { g_system = &system_; }
  ~I2cDevicesTest() override { g_system = nullptr; }

  static DeviceCalls fakeCalls() {
    return {fakeStat, fakeOpen, fakeFstat, fakeFunctionality, fakeTransfer, fakeClose};
  }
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
    ASSERT_EQ(system_.open_flags.size(), 1u);
    const int flags = system_.open_flags[0];
    EXPECT_EQ(flags & O_ACCMODE, O_RDWR);
    EXPECT_NE(flags & O_NOCTTY, 0);
    EXPECT_NE(flags & O_CLOEXEC, 0);
    EXPECT_NE(flags & O_NONBLOCK, 0);
  }
  EXPECT_TRUE(system_.open_fd.empty());
}

TEST_F(I2cDevicesTest, ANodeTheUserMayOnlyReadServesReadOnly) {
  Node node;
  node.rdwr_error = EACCES;
  system_.nodes["/dev/i2c-3"] = node;
  LinuxI2cDevices devices(fakeCalls());
  EXPECT_EQ(devices.checkBus("/dev/i2c-3"), std::nullopt);
  ASSERT_EQ(system_.open_flags.size(), 2u);
  EXPECT_EQ(system_.open_flags[1] & O_ACCMODE, O_RDONLY);
  EXPECT_NE(system_.open_flags[1] & O_NOCTTY, 0);
}

TEST_F(I2cDevicesTest, WhatIsNoUsableBusIsRefusedWithItsReason) {
  struct Case {
    const char* name;
    Node node;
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
  Node smbus_only;
  smbus_only.funcs = I2C_FUNC_SMBUS_BYTE_DATA;
  Node denied;
  denied.open_error = EPERM;
  const Case cases[] = {
      {"missing", Node{}, false, "does not exist", -ENOENT, false},
      {"regular file", regular, true, "is not a character device", -ENODEV, false},
      {"fifo", fifo, true, "is not a character device", -ENODEV, false},
      {"other driver", watchdog, true, "is not an i2c-dev node (character device 10:0)", -ENODEV,
       false},
      {"no I2C_FUNCS", no_funcs, true, "is not an I2C adapter (I2C_FUNCS: ", -ENOTTY, true},
      {"SMBus only", smbus_only, true, "is an adapter without plain I2C transfers", -ENOTTY, true},
      {"denied", denied, true, "cannot be opened: Operation not permitted", -EPERM, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    system_ = FakeSystem{};
    if (c.exists)
      system_.nodes["/dev/bus"] = c.node;
    LinuxI2cDevices devices(fakeCalls());
    const auto why = devices.checkBus("/dev/bus");
    ASSERT_TRUE(why.has_value());
    EXPECT_EQ(why->rfind(c.reason, 0), 0u) << *why;
    EXPECT_EQ(transfer(devices, "/dev/bus"), c.error);
    EXPECT_EQ(system_.transfers, 0u);
    EXPECT_EQ(!system_.open_flags.empty(), c.opened);
    EXPECT_TRUE(system_.open_fd.empty()) << "left open";
  }
}

TEST(I2cDevicesMessage, NamesThePathTheReasonAndTheDriver) {
  EXPECT_EQ(busFaultMessage("/dev/i2c-7", "does not exist"),
            "i2c bus /dev/i2c-7 does not exist: is the i2c-dev driver loaded (modprobe i2c-dev), "
            "and is /dev/i2c-7 the bus the chassis file means?");
}

} // namespace
} // namespace haltcv::tool
