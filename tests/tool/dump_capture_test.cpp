// Capturing a module over i2c-dev: the i2c-dev backend on a fake device
// layer whose bus carries a simulated module, so the pages, the page selects
// and the refused writes are those a real module would see.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <set>

#include "haltcv/sim/profile.h"
#include "host/dump_capture.h"
#include "host/i2c_dev_backend.h"

namespace haltcv::tool {
namespace {

constexpr const char* kBus = "/dev/i2c-4";

// One bus with one simulated module on it. Combined transfers become the
// module's reads, single messages its writes.
class ModuleBus : public I2cDevices {
public:
  explicit ModuleBus(const std::string& module)
      : module(sim::createModule(sim::loadModuleFile(module))) {}

  int transfer(const std::string& bus, I2cMessage* messages, std::size_t count) override {
    if (bus != kBus || count == 0 || messages[0].read || messages[0].length == 0)
      return -EIO;
    const uint8_t reg = messages[0].data[0];
    if (count == 2) {
      ++reads;
      return module->read(messages[1].address, reg, messages[1].data, messages[1].length);
    }
    writes.push_back({messages[0].address, reg, messages[0].data[messages[0].length - 1]});
    if (ignored_page && reg + messages[0].length - 2 == 127 &&
        messages[0].data[messages[0].length - 1] == *ignored_page)
      return 0; // acknowledged and not taken
    return module->write(messages[0].address, reg, messages[0].data + 1,
                         static_cast<uint32_t>(messages[0].length - 1));
  }

  struct Write {
    uint8_t device, reg, last_byte;
  };
  std::unique_ptr<sim::Module> module;
  std::vector<Write> writes;
  unsigned reads = 0;
  std::optional<uint8_t> ignored_page; // a page select this module does not take
};

const ChassisDescription& chassis() {
  static const ChassisDescription description = parseChassis(R"(chassis: 1
cards:
  - slot: 2
    ports: [{number: 1, type: hundred-gigabit-ethernet}]
    device-map:
      - {port: 1, control-device: cpld, index: 0, i2c-device: i2c-4, sff-index: 1}
)",
                                                             "capture chassis");
  return description;
}

struct Captured {
  Capture capture;
  std::vector<std::string> notices;
};

Captured captureOn(ModuleBus& bus, bool allow_write) {
  Captured result;
  I2cDevBackend backend(chassis(), bus, allow_write,
                        [&](const std::string& text) { result.notices.push_back(text); });
  result.capture = captureModule(backend, kBus);
  return result;
}

std::set<sim::PageKey> keysOf(const sim::ModuleImage& image) {
  std::set<sim::PageKey> keys;
  for (const auto& [key, bytes] : image.pages())
    keys.insert(key);
  return keys;
}

std::set<sim::PageKey> bankZeroPages(const sim::ModuleImage& image) {
  std::set<sim::PageKey> keys;
  for (const sim::PageKey& key : sim::implementedPages(image))
    if (key.bank == 0)
      keys.insert(key);
  return keys;
}

TEST(DumpCapture, EveryShippedProfileIsReadWholeWithAllowWrite) {
  for (const std::string& name : sim::profileNames(HALTCV_PROFILE_DIR)) {
    SCOPED_TRACE(name);
    ModuleBus bus(name);
    const Captured captured = captureOn(bus, true);
    const sim::ModuleImage& image = captured.capture.image;
    EXPECT_TRUE(captured.capture.missing.empty());
    EXPECT_FALSE(captured.capture.refused_write);
    EXPECT_TRUE(captured.notices.empty());
    EXPECT_EQ(keysOf(image), bankZeroPages(bus.module->image()));
    // Upper pages as the module holds them; the lower memory has latched
    // flags, which the capture's read has cleared since.
    for (const auto& [key, bytes] : image.pages()) {
      if (!key.upper)
        continue;
      const sim::PageBytes* live = bus.module->image().find(key);
      ASSERT_NE(live, nullptr) << sim::toString(key);
      EXPECT_EQ(bytes, *live) << sim::toString(key);
    }
    // Back on page 00h (bank 0) once done, as the library expects to find it.
    if (!bus.writes.empty()) {
      EXPECT_EQ(bus.writes.back().last_byte, 0);
      EXPECT_EQ(bus.module->image().get(sim::lowerByte(127)), 0);
    }
    // The file it makes loads back as the same memory.
    EXPECT_EQ(sim::imageFromHexDump(sim::toHexDump(image, dumpHeader({}, captured.capture))),
              sim::normalized(image));
  }
}

TEST(DumpCapture, ReadOnlyBusGivesWhatNeedsNoPageSelectAndNamesTheRest) {
  struct Case {
    const char* module;
    bool complete; // nothing needs a page select
  };
  const Case cases[] = {
      {"10gbase-lr-sfp-plus", true}, // A0h and an unpaged A2h
      {"no-diagnostics-sfp", true},  // A0h alone
      {"100gbase-lr4-qsfp28", false},
      {"100g-dwdm-tunable-qsfp-dd", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    ModuleBus bus(c.module);
    const Captured captured = captureOn(bus, false);
    const Capture& capture = captured.capture;
    EXPECT_TRUE(bus.writes.empty()) << "a refused write never reaches the bus";
    EXPECT_EQ(capture.missing.empty(), c.complete);
    EXPECT_EQ(capture.refused_write, !c.complete);
    // Without page 01h, a CMIS memory does not say which other pages it has.
    const std::set<sim::PageKey> expected =
        c.complete ? bankZeroPages(bus.module->image())
                   : std::set<sim::PageKey>{sim::PageKey::lower(), sim::PageKey::upperPage(0)};
    EXPECT_EQ(keysOf(capture.image), expected);
    if (c.complete)
      continue;
    EXPECT_TRUE(capture.image.has(sim::PageKey::upperPage(0))) << "page 00h is in view";
    // The bus says once that it refused; the capture says what that cost.
    EXPECT_EQ(captured.notices.size(), 1u);
    ASSERT_EQ(capture.notes.size(), 1u);
    EXPECT_NE(capture.notes[0].find("--allow-write"), std::string::npos);
    const std::string header = dumpHeader({}, capture);
    EXPECT_NE(header.find("not read: 0x50 page 0"), std::string::npos) << header;
  }
}

TEST(DumpCapture, ModuleLeftOnAnotherPageIsReadFromPageZeroAndPutBack) {
  ModuleBus bus("100gbase-lr4-qsfp28");
  const uint8_t page3 = 3;
  ASSERT_EQ(bus.module->write(0x50, 127, &page3, 1), 0);
  const sim::PageBytes page0 = *bus.module->image().find(sim::PageKey::upperPage(0));

  // Read only: page 03h is in view, page 00h is not.
  const Captured read_only = captureOn(bus, false);
  EXPECT_FALSE(read_only.capture.image.has(sim::PageKey::upperPage(0)));
  EXPECT_TRUE(read_only.capture.image.has(sim::PageKey::upperPage(3)));
  EXPECT_EQ(read_only.capture.image.get(sim::lowerByte(127)), 0) << "the dump shows page 00h";
  EXPECT_EQ(bus.module->image().get(sim::lowerByte(127)), 3) << "nothing written";

  const Captured writing = captureOn(bus, true);
  EXPECT_TRUE(writing.capture.missing.empty());
  EXPECT_EQ(*writing.capture.image.find(sim::PageKey::upperPage(0)), page0);
  EXPECT_EQ(bus.module->image().get(sim::lowerByte(127)), 0);
}

TEST(DumpCapture, PageTheModuleDoesNotSelectIsLeftOutAndNamed) {
  ModuleBus bus("100gbase-lr4-qsfp28");
  bus.ignored_page = 3;
  const Capture capture = captureOn(bus, true).capture;
  EXPECT_FALSE(capture.image.has(sim::PageKey::upperPage(3)));
  ASSERT_EQ(capture.missing, std::vector<sim::PageKey>{sim::PageKey::upperPage(3)});
  ASSERT_EQ(capture.notes.size(), 1u);
  EXPECT_EQ(capture.notes[0], "0x50 page 03h: the module did not select it");
}

TEST(DumpCapture, EmptyCageAndUnknownIdentifierAreRefused) {
  struct Silent : I2cDevices {
    int transfer(const std::string&, I2cMessage*, std::size_t) override { return -ENXIO; }
  } silent;
  I2cDevBackend empty(chassis(), silent, false, {});
  EXPECT_THROW(captureModule(empty, kBus), std::runtime_error);

  ModuleBus bus("1000base-lx-sfp");
  const uint8_t gbic = 0x01; // SFF-8024 GBIC: no memory map a dump holds
  sim::ModuleImage image = bus.module->image();
  image.set(sim::lowerByte(0), gbic);
  struct Fixed : I2cDevices {
    explicit Fixed(sim::ModuleImage i) : image(std::move(i)) {}
    int transfer(const std::string&, I2cMessage* m, std::size_t count) override {
      for (uint16_t i = 0; count == 2 && i < m[1].length; ++i)
        m[1].data[i] = image.get(sim::lowerByte(static_cast<uint8_t>(m[0].data[0] + i)));
      return 0;
    }
    sim::ModuleImage image;
  } fixed(image);
  I2cDevBackend gbic_cage(chassis(), fixed, false, {});
  try {
    captureModule(gbic_cage, kBus);
    FAIL() << "a GBIC identifier was dumped";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("identifier 0x01"), std::string::npos) << e.what();
  }
}

TEST(DumpCapture, HeaderNamesTheModuleAndThePages) {
  ModuleBus bus("1000base-lx-sfp");
  const Capture capture = captureOn(bus, false).capture;
  EXPECT_EQ(dumpHeader({{"interface", "ten-gigabit-ethernet 1/3/8"}}, capture),
            "haltcv dump\n"
            "interface: ten-gigabit-ethernet 1/3/8\n"
            "vendor: HALTCV OPTICS\n"
            "part number: HT-SFP-1G-LX\n"
            "serial: HT23LX0004411\n"
            "memory: sff8472: 0x50 lower, 0x50 page 00h, 0x51 lower, 0x51 page 00h\n");
}

} // namespace
} // namespace haltcv::tool
