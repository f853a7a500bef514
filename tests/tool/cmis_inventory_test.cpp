// What `haltcv decode` and `show inventory` say of CMIS modules: the
// applications by their SFF-8024 names, the firmware and hardware revisions,
// and the monitors a copper cable advertises in `dom`.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tool_runner.h"

namespace haltcv::test {
namespace {

using nlohmann::json;

// Builds the path of a stored EEPROM image by joining HALTCV_EEPROM_DIR and the file name with a
// slash.
std::string image(const char* name) {
  return std::string(HALTCV_EEPROM_DIR) + "/" + name;
}

json decode(const std::string& file, const std::filesystem::path& dir = {}) {
  const ToolRun run = runTool({"decode", file, "--json"}, {}, dir);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  return json::parse(run.out);
}

// Keeps the order of the port's "applications" array, so the tests can compare the list one
// position at a time.
std::vector<std::string> applicationNames(const json& inventoryPort) {
  std::vector<std::string> names;
  for (const json& app : inventoryPort["applications"])
    names.push_back(app["name"]);
  return names;
}

/// A CMIS memory as the dump loader reads it: lower memory, then each upper
/// page, with the page 00h and 01h checksums made right.
class CmisImage {
public:
  // Every image gets the same lower memory and page 00h identity. A paged image also gets empty,
  // zero-filled pages 01h, 02h, 10h and 11h, which hex() then prints; a flat image keeps only page
  // 00h.
  explicit CmisImage(bool flat) : flat_(flat) {
    lower_[0] = 0x1E; // QSFP+ or later with CMIS
    lower_[1] = 0x50; // CMIS 5.0
    // Bit 7 of byte 2 is set only for the flat image, and that is the case
    // RevisionsAModuleDoesNotHave expects to be reported as "flat memory: no page 01h".
    lower_[2] = flat ? 0x80 : 0x00;
    lower_[3] = 0x07;  // ModuleReady, IntL not asserted
    lower_[85] = 0x03; // passive copper
    page(0x00)[128] = 0x1E;
    text(0x00, 129, "ACME CABLES", 16);
    text(0x00, 148, "QSFP-CMIS-CU2M", 16);
    text(0x00, 166, "CU2M0001", 16);
    page(0x00)[202] = 0x42; // 2 m
    page(0x00)[203] = 0x23; // no separable connector
    page(0x00)[212] = 0x0A; // copper cable, unequalised
    for (uint8_t p : {0x01, 0x02, 0x10, 0x11})
      if (!flat)
        page(p);
  }
  // Both accessors return references so a test can change single bytes. `at` creates the page if
  // it does not exist yet, and std::array::at throws on offsets past 255.
  uint8_t& lower(unsigned offset) { return lower_.at(offset); }
  uint8_t& at(uint8_t p, unsigned offset) { return page(p).at(offset); }
  // Application numbers start at 1, and each entry takes four bytes: application 1 uses bytes 86
  // to 89, application 4 uses 98 to 101, and application 5 uses 102 to 105.
  void application(unsigned number, uint8_t host, uint8_t media) {
    const unsigned at = 86 + 4 * (number - 1);
    lower_[at] = host;
    lower_[at + 1] = media;
    lower_[at + 2] = 0x80; // 8 host lanes, media lanes implied
    lower_[at + 3] = 0x01;
  }

  // Checksums are computed here rather than when bytes are set, so any edit made before this call
  // is covered. Page 01h only gets one if it exists, so the flat image never has a page 01h
  // checksum.
  std::string hex() {
    if (pages_.count(0x01) != 0)
      checksum(0x01, 130, 254, 255);
    checksum(0x00, 128, 221, 222);
    // Only bytes 0 to 127 of lower_ are printed; its upper half stays unused.
    std::string out = rows(lower_, 0);
    // The map iterates pages in ascending order, so page 00h always follows lower memory first.
    for (auto& [number, bytes] : pages_) {
      if (flat_ && number != 0x00)
        continue;
      // Each printed page is a "# page NN" header line followed by its bytes 128 to 255.
      out += fmt::format("# page {:02x}\n", number) + rows(bytes, 128);
    }
    return out;
  }

private:
  std::array<uint8_t, 256>& page(uint8_t p) { return pages_[p]; }
  void text(uint8_t p, unsigned offset, const std::string& value, unsigned width) {
    for (unsigned i = 0; i < width; ++i)
      page(p)[offset + i] = static_cast<uint8_t>(i < value.size() ? value[i] : ' ');
  }
  // Only the low 8 bits of the sum are kept. For example, a sum of 0x3A5 is stored as 0xA5.
  void checksum(uint8_t p, unsigned first, unsigned last, unsigned where) {
    unsigned sum = 0;
    for (unsigned i = first; i <= last; ++i)
      sum += page(p)[i];
    page(p)[where] = static_cast<uint8_t>(sum);
  }
  // Writes eight lines of sixteen two-digit hex bytes separated by spaces. A start of 0 covers
  // offsets 0 to 127, and a start of 128 covers offsets 128 to 255.
  static std::string rows(const std::array<uint8_t, 256>& bytes, unsigned from) {
    std::string out;
    for (unsigned row = from; row < from + 128; row += 16) {
      for (unsigned i = 0; i < 16; ++i)
        out += fmt::format("{:02x}{}", bytes[row + i], i == 15 ? "\n" : " ");
    }
    return out;
  }

  // Decides whether pages other than 00h are written out; the pages stay in pages_ either way.
  bool flat_;
  std::array<uint8_t, 256> lower_{};
  // Keyed by page number. A page is created zero-filled the first time page() is called for it.
  std::map<uint8_t, std::array<uint8_t, 256>> pages_;
};

TEST(CmisInventory, RealModulesShowTheirApplicationsByName) {
  const json dd = decode(image("eoptolink_eold_168hg_10_1_qsfpdd.hex"))["inventory"]["ports"][0];
  const std::vector<std::string> want = {
      "400GAUI-4-S C2M / 400G-LR4-10",
      "400GAUI-4-L C2M / 400G-LR4-10",
      "100GAUI-1-S C2M / 100G-LR or 100GBASE-LR1",
      "100GAUI-1-L C2M / 100G-LR or 100GBASE-LR1",
      "200GAUI-4 C2M / 200GBASE-LR4",
      "200GAUI-2-S C2M / undefined",
      "200GAUI-2-L C2M / undefined",
      "800GAUI-8 S C2M / undefined",
      // The ninth from page 01h; the tenth's host code 0xFF ends the list.
      "800GAUI-8 L C2M / undefined",
  };
  EXPECT_EQ(applicationNames(dd), want);
  EXPECT_EQ(dd["compliance"].get<std::vector<std::string>>(), want);
  // Index 8 is the ninth entry, which is the one read from page 01h. It keeps its application
  // number, 9, and its raw host code.
  EXPECT_EQ(dd["applications"][8]["number"], 9);
  EXPECT_EQ(dd["applications"][8]["host_interface_code"], 0x52);

  const json zr = decode(image("acacia_dp04qsdd_e30_440_400zrp.hex"))["inventory"]["ports"][0];
  EXPECT_EQ(applicationNames(zr),
            (std::vector<std::string>{"400GAUI-8 C2M / 400ZR, DWDM, amplified",
                                      "100GAUI-2 C2M / 400ZR, DWDM, amplified"}));

  // This is the table rendering without --json. The trailing ", " after the first name shows that
  // more names follow in the same cell.
  const ToolRun table =
      runTool({"--color", "never", "decode", image("eoptolink_eold_168hg_10_1_qsfpdd.hex")});
  ASSERT_EQ(table.exit_code, 0) << table.err;
  EXPECT_NE(table.out.find("400GAUI-4-S C2M / 400G-LR4-10, "), std::string::npos) << table.out;
  // Codes that have a name must never fall back to the "media code" wording.
  EXPECT_EQ(table.out.find("media code"), std::string::npos) << table.out;
}

TEST(CmisInventory, CodesWithoutANameSayWhose) {
  CmisImage cable(true);
  cable.application(1, 0x11, 0x01); // 400GAUI-8 / copper cable
  cable.application(2, 0xC3, 0xC5); // the vendor's own
  cable.application(3, 0x12, 0x25); // not named (host), reserved (media)
  // Host code 0x00 ends the list, so application 5 is not shown even though its codes are the same
  // as application 1's.
  cable.application(4, 0x00, 0x01); // undefined host: the list ends here
  cable.application(5, 0x11, 0x01);
  TempDir dir;
  dir.write("cable.hex", cable.hex());
  // The relative file name is resolved in the temporary directory that the tool runs in.
  const json port = decode("cable.hex", dir.path())["inventory"]["ports"][0];
  EXPECT_EQ(applicationNames(port),
            (std::vector<std::string>{"400GAUI-8 C2M / copper cable",
                                      "custom host code 0xc3 / custom media code 0xc5",
                                      "host code 0x12 / media code 0x25"}));
}

TEST(CmisInventory, FirmwareAndHardwareRevisions) {
  struct Case {
    const char* file;
    json firmware, inactive, hardware; // a string, or the reason of a null
  };
  // A non-string expectation is an object holding only the reason text, which the loop compares
  // against the port's "<key>_reason".
  const auto reason = [](const char* why) { return json{{"reason", why}}; };
  const Case cases[] = {
      {"eoptolink_eold_168hg_10_1_qsfpdd.hex", "3.2", reason("no inactive firmware"), "1.0"},
      {"acacia_dp04qsdd_e30_440_400zrp.hex", "61.11", "61.11", "1.2"},
      {"onl_dell_3mfxg_100g_lr4.hex", reason("not a CMIS module"), reason("not a CMIS module"),
       reason("not a CMIS module")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const json port = decode(image(c.file))["inventory"]["ports"][0];
    // These are pointers into the current case, so every field is checked against the same port.
    const std::pair<const char*, const json*> keys[] = {{"firmware", &c.firmware},
                                                        {"firmware_inactive", &c.inactive},
                                                        {"hardware_revision", &c.hardware}};
    for (const auto& [key, want] : keys) {
      SCOPED_TRACE(key);
      // A present value must not come with a reason key, and a null value must come with its
      // reason.
      if (want->is_string()) {
        EXPECT_EQ(port[key], *want);
        EXPECT_FALSE(port.contains(std::string(key) + "_reason"));
      } else {
        EXPECT_TRUE(port[key].is_null()) << port[key];
        EXPECT_EQ(port[std::string(key) + "_reason"], (*want)["reason"]);
      }
    }
  }
}

TEST(CmisInventory, SimulatedModuleStatesItsProfilesRevisions) {
  // The module is plugged into the console's chassis and polled twice before it is shown.
  // jsonAfter reads the JSON document that follows the echoed command.
  const ToolRun run = runTool({"console"}, "plug 1/3/11 100g-dwdm-tunable-qsfp-dd\npoll 2\n"
                                           "show inventory 1/3/11 --json\n");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const json port = jsonAfter(run.out, "show inventory 1/3/11 --json")["ports"][0];
  EXPECT_EQ(port["firmware"], "2.7");
  EXPECT_EQ(port["firmware_inactive"], "2.5");
  EXPECT_EQ(port["hardware_revision"], "1.0");
  // Its line side is the vendor's own media code.
  EXPECT_EQ(applicationNames(port),
            std::vector<std::string>{"CAUI-4 C2M / custom media code 0xc0"});
}

TEST(CmisInventory, RevisionsAModuleDoesNotHave) {
  struct Case {
    const char* name;
    bool flat;
    uint8_t active[2];
    const char* firmware; // or the reason of a null
    bool firmwareShown;
    const char* inactiveReason;
  };
  const Case cases[] = {
      {"no firmware", false, {0, 0}, "the module has no firmware", false, "no inactive firmware"},
      {"invalid load",
       false,
       {0xFF, 0xFF},
       "the active firmware load is invalid",
       false,
       "no inactive firmware"},
      {"flat memory", true, {1, 3}, "1.3", true, "flat memory: no page 01h"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CmisImage cable(c.flat);
    cable.application(1, 0x11, 0x01);
    // Bytes 39 and 40 of lower memory give the active firmware as major.minor, so {1, 3} is shown
    // as "1.3". The case {0, 0} means no firmware, and {0xFF, 0xFF} means an invalid load.
    cable.lower(39) = c.active[0];
    cable.lower(40) = c.active[1];
    TempDir dir;
    dir.write("cable.hex", cable.hex());
    const json port = decode("cable.hex", dir.path())["inventory"]["ports"][0];
    if (c.firmwareShown) {
      EXPECT_EQ(port["firmware"], c.firmware);
    } else {
      EXPECT_TRUE(port["firmware"].is_null());
      EXPECT_EQ(port["firmware_reason"], c.firmware);
    }
    EXPECT_TRUE(port["firmware_inactive"].is_null());
    EXPECT_EQ(port["firmware_inactive_reason"], c.inactiveReason);
    // The paged image has a zero-filled page 01h, so its hardware revision reads as "0.0". The
    // flat image has no page 01h, so it gets a reason instead.
    if (c.flat) {
      EXPECT_EQ(port["hardware_revision_reason"], "flat memory: no page 01h");
    } else {
      EXPECT_EQ(port["hardware_revision"], "0.0");
    }
  }
}

// A copper cable is not "no diagnostics" when page 01h says it monitors.
TEST(CmisInventory, CopperCableShowsTheMonitorsItAdvertises) {
  struct Case {
    const char* name;
    uint8_t byte159;
    bool shown;
  };
  // Byte 159 of page 01h is the only input that differs between the two cases.
  const Case cases[] = {{"temperature monitor", 0x01, true}, {"no monitor", 0x00, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CmisImage cable(false);
    cable.application(1, 0x11, 0x01);
    cable.lower(14) = 0x1A; // 26 degrees C
    // On this paged image page 01h already exists, and hex() recomputes its checksum after this
    // edit.
    cable.at(0x01, 159) = c.byte159;
    TempDir dir;
    dir.write("cable.hex", cable.hex());
    const json dom = decode("cable.hex", dir.path())["dom"]["ports"][0];
    // The same image is decoded again without --json, so that both the JSON and the table can be
    // checked.
    const ToolRun table = runTool({"--color", "never", "decode", "cable.hex"}, {}, dir.path());
    ASSERT_EQ(table.exit_code, 0) << table.err;
    // The table has to contain a "dom:" section; if it does not, find returns npos and substr
    // throws.
    const std::string domTable = table.out.substr(table.out.find("\ndom:\n"));
    if (c.shown) {
      EXPECT_EQ(dom["temperature_c"], 26.0) << dom;
      EXPECT_EQ(domTable.find("no diagnostics"), std::string::npos) << domTable;
    } else {
      EXPECT_FALSE(dom.contains("temperature_c")) << dom;
      EXPECT_NE(domTable.find("no diagnostics"), std::string::npos) << domTable;
    }
  }
}

} // namespace
} // namespace haltcv::test
