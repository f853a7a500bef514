// One module memory read through each way the i2c-dev backend reaches a
// cage: plain I2C transfers, SMBus I2C-block transfers (the device layer on
// fake system calls) and an optoe eeprom file. The dump each gives must be
// the same, byte for byte.
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "haltcv/sim/profile.h"
#include "host/dump_capture.h"
#include "host/i2c_dev_backend.h"

namespace haltcv::tool {
namespace {

constexpr const char* kBus = "/dev/i2c-4";

// A real module's image lacks some pages it advertises; here they read as
// zeros, so that every way to the module sees one and the same memory.
std::unique_ptr<sim::Module> moduleOf(const std::string& image) {
  sim::ModuleDefinition definition = sim::loadModuleFile(image);
  definition.absent_pages.clear();
  return sim::createModule(definition);
}

ChassisDescription chassis(const std::string& where) {
  return parseChassis(R"(cards:
  - slot: 2
    ports: [{number: 1, type: hundred-gigabit-ethernet}]
    device-map:
      - {port: 1, control-device: cpld, index: 0, i2c-device: i2c-4, sff-index: 1, )" +
                          where + "}\n",
                      "identity chassis");
}

std::string dumpOf(I2cDevBackend& backend) {
  const Capture capture = captureModule(backend, kBus);
  EXPECT_TRUE(capture.missing.empty());
  return sim::toHexDump(capture.image, dumpHeader({}, capture));
}

// Plain I2C: combined transfers become the module's reads, single messages
// its writes.
class ModuleBus : public I2cDevices {
public:
  explicit ModuleBus(sim::Module& module) : module_(module) {}
  int transfer(const std::string&, I2cMessage* messages, std::size_t count) override {
    const uint8_t reg = messages[0].data[0];
    if (count == 2)
      return module_.read(messages[1].address, reg, messages[1].data, messages[1].length);
    return module_.write(messages[0].address, reg, messages[0].data + 1,
                         static_cast<uint32_t>(messages[0].length - 1));
  }

private:
  sim::Module& module_;
};

// SMBus: an SMBus-only i2c-dev node whose I2C_SMBUS calls reach the module.
struct SmbusModule {
  sim::Module* module = nullptr;
  unsigned long address = 0;
  unsigned transfers = 0;
};
SmbusModule* g_smbus = nullptr;

int smbusStat(const char*, struct stat* st) {
  *st = {};
  st->st_mode = S_IFCHR | 0660;
  st->st_rdev = makedev(89, 4);
  return 0;
}
int smbusOpen(const char*, int) {
  return 7;
}
int smbusFstat(int, struct stat* st) {
  return smbusStat(nullptr, st);
}
int smbusFunctionality(int, unsigned long* funcs) {
  *funcs = I2C_FUNC_SMBUS_I2C_BLOCK | I2C_FUNC_SMBUS_BYTE | I2C_FUNC_SMBUS_BYTE_DATA;
  return 0;
}
int noRdwr(int, struct i2c_rdwr_ioctl_data*) {
  ADD_FAILURE() << "I2C_RDWR on an SMBus-only adapter";
  errno = EOPNOTSUPP;
  return -1;
}
int smbusClose(int) {
  return 0;
}
int smbusSetAddress(int, unsigned long address) {
  g_smbus->address = address;
  return 0;
}
int smbusCall(int, struct i2c_smbus_ioctl_data* args) {
  const auto device = static_cast<uint8_t>(g_smbus->address);
  const bool read = args->read_write == I2C_SMBUS_READ;
  uint8_t* bytes = args->size == I2C_SMBUS_BYTE_DATA ? &args->data->byte : args->data->block + 1;
  const uint32_t length = args->size == I2C_SMBUS_BYTE_DATA ? 1 : args->data->block[0];
  ++g_smbus->transfers;
  EXPECT_LE(length, 32u) << "a transfer longer than a block";
  EXPECT_LE(args->command % 128 + length, 128u)
      << "a transfer across byte 127/128 at " << int(args->command);
  const int result = read ? g_smbus->module->read(device, args->command, bytes, length)
                          : g_smbus->module->write(device, args->command, bytes, length);
  if (result < 0) {
    errno = -result;
    return -1;
  }
  return 0;
}

DeviceCalls smbusCalls() {
  return {smbusStat, smbusOpen,  smbusFstat,      smbusFunctionality,
          noRdwr,    smbusClose, smbusSetAddress, smbusCall};
}

// The module's memory (bank 0) as the optoe driver lays it out, which is the
// layout of the simulator's binary dumps, written by code of its own.
void writeOptoeFile(const std::string& path, sim::Module& module) {
  const std::vector<uint8_t> file = sim::toBinaryDump(module.image());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

struct Image {
  std::string file;
  const char* layout;
};

void PrintTo(const Image& image, std::ostream* os) {
  *os << image.file;
}

const std::string kEeproms = std::string(HALTCV_EEPROM_DIR) + "/";
const std::string kSimDumps = std::string(HALTCV_PROFILE_DIR) + "/../dumps/";

class DumpIdentity : public testing::TestWithParam<Image> {};

TEST_P(DumpIdentity, EveryWayToTheModuleGivesTheSameDump) {
  const Image& image = GetParam();

  const auto plain_module = moduleOf(image.file);
  ModuleBus plain_bus(*plain_module);
  const ChassisDescription on_bus = chassis("bus: /dev/i2c-4");
  I2cDevBackend plain(on_bus, plain_bus, true, {});
  const std::string plain_dump = dumpOf(plain);

  const auto smbus_module = moduleOf(image.file);
  SmbusModule smbus_state{smbus_module.get()};
  g_smbus = &smbus_state;
  std::string smbus_dump;
  {
    LinuxI2cDevices devices(smbusCalls());
    I2cDevBackend smbus(on_bus, devices, true, {});
    smbus_dump = dumpOf(smbus);
  }
  g_smbus = nullptr;
  EXPECT_GT(smbus_state.transfers, 8u);

  const auto optoe_module = moduleOf(image.file);
  char dir_name[] = "/tmp/haltcv-identity-XXXXXX";
  const std::string dir = ::mkdtemp(dir_name);
  const std::string eeprom = dir + "/eeprom";
  const std::string layout_word = image.layout;
  writeOptoeFile(eeprom, *optoe_module);
  const ChassisDescription on_file =
      chassis("eeprom: " + eeprom + ", eeprom-layout: " + layout_word);
  std::string optoe_dump;
  {
    I2cDevBackend optoe(on_file, plain_bus, true, {});
    optoe_dump = dumpOf(optoe);
  }
  std::filesystem::remove_all(dir);

  EXPECT_EQ(smbus_dump, plain_dump);
  EXPECT_EQ(optoe_dump, plain_dump);
}

INSTANTIATE_TEST_SUITE_P(
    Images, DumpIdentity,
    testing::Values(
        // real modules: SFF-8472, SFF-8636, CMIS
        Image{kEeproms + "onl_finisar_ftlf8536p4bcl_25g_sr.hex", "sfp"},
        Image{kEeproms + "onl_dell_3mfxg_100g_lr4.hex", "qsfp"},
        Image{kEeproms + "eoptolink_eold_168hg_10_1_qsfpdd.hex", "qsfp"},
        // the simulator's dumps: an SFP with diagnostics in A2h, a QSFP28 with page 03h
        Image{kSimDumps + "1000base-lx-sfp-dump.hex", "sfp"},
        Image{kSimDumps + "100gbase-lr4-qsfp28-dump.hex", "qsfp"}),
    [](const testing::TestParamInfo<Image>& info) {
      return std::string(info.param.layout) + std::to_string(info.index);
    });

} // namespace
} // namespace haltcv::tool
