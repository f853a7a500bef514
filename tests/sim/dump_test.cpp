// Dumps: a profile written out and read back is the same module, shipped
// dumps still match the profiles they were made from, and malformed dumps
// are refused rather than half loaded.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "sim_support.h"

namespace simtest {
namespace {

// Every shipped profile must come back byte for byte from both formats. The hex dump carries a
// two-line comment, so both lines must be skipped when it is read back.
TEST(DumpRoundTrip, EveryProfileSurvivesBinaryAndHex) {
  for (const std::string& name : profileNames(kProfilesDir)) {
    SCOPED_TRACE(name);
    const ModuleImage& image = shippedDefinition(name).image;
    EXPECT_EQ(imageFromBinaryDump(toBinaryDump(image)), image);
    EXPECT_EQ(imageFromHexDump(toHexDump(image, "comment\nover two lines")), image);
  }
}

// A module built from the replayed binary dump must present the same memory as one built straight
// from the profile.
TEST(DumpRoundTrip, ModuleFromDumpAnswersLikeModuleFromProfile) {
  const ModuleDefinition& profile = shippedDefinition("100g-dwdm-tunable-qsfp-dd");
  ModuleDefinition replay;
  replay.name = "replay";
  replay.image = imageFromBinaryDump(toBinaryDump(profile.image));
  replay.cdb = profile.cdb; // the memory advertises CDB; how the commands run, it cannot say
  auto original = createModule(profile);
  auto copy = createModule(replay);
  // Only the images are compared. The copy's CDB behaviour is taken from the profile, not from the
  // dump.
  EXPECT_EQ(copy->image(), original->image());
}

// A binary dump lays the pages end to end. For an SFP that means 256 bytes of A0h, then 256 bytes
// of A2h, so A2h byte 96 sits at offset 256 + 96 = 352.
TEST(DumpLayout, LinearOffsetsFollowTheDriverLayout) {
  const auto sfp = toBinaryDump(shippedDefinition("10gbase-lr-sfp-plus").image);
  ASSERT_EQ(sfp.size(), 512u); // A0h, then A2h
  EXPECT_EQ(sfp[0], 0x03);
  EXPECT_EQ(sfp[256 + 96], shippedDefinition("10gbase-lr-sfp-plus").image.get({0x51, 0, 96, 0}));

  // A CMIS dump holds the 128-byte lower page, then upper pages 00h to 12h at 128 bytes each: 128
  // + 19 × 128 = 2560 bytes. Byte 128 of page N sits at offset 128 + N × 128, which is 2432 for
  // page 12h.
  const auto cmis = toBinaryDump(shippedDefinition("100g-dwdm-tunable-qsfp-dd").image);
  ASSERT_EQ(cmis.size(), 128u + 0x13 * 128u); // pages up to 12h
  EXPECT_EQ(cmis[128 + 0x12 * 128], 0x50);    // page 12h byte 128: 100 GHz grid
}

// The dump is cut to 128 + 5 × 128 = 768 bytes: the lower page, then upper pages 00h to 04h. Pages
// 01h–02h (offsets 256–511) and page 04h (640–767) are filled with 0xAA. The loader must leave out
// pages 01h and 04h, which this module does not advertise, and keep page 03h.
TEST(DumpLoading, DropsPagesTheModuleDoesNotAdvertise) {
  auto bytes = toBinaryDump(shippedDefinition("40gbase-lr4-qsfp-plus").image);
  bytes.resize(128 + 5 * 128);
  std::fill(bytes.begin() + 256, bytes.begin() + 512, 0xAA); // pages 01h and 02h
  std::fill(bytes.begin() + 640, bytes.end(), 0xAA);         // page 04h
  const ModuleImage image = imageFromBinaryDump(bytes);
  EXPECT_FALSE(image.has(PageKey::upperPage(1)));
  EXPECT_FALSE(image.has(PageKey::upperPage(4)));
  EXPECT_TRUE(image.has(PageKey::upperPage(3)));
}

// Each malformed text must throw std::invalid_argument rather than return a partial image.
TEST(DumpLoading, RefusesMalformedContent) {
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"no bytes", "# only a comment\n"},
      {"neither offset nor byte", "hello 03 04\n"},
      {"page markers on an SFP", "03 04 07\n# page 00\n00 01\n"},
      {"bad offset", "zz: 03\n"},
      {"bad byte", "0000: 03 4\n"},
      {"unknown identifier", "0000: 7f 00\n"},
  };
  for (const auto& c : cases)
    EXPECT_THROW(imageFromHexDump(c.text), std::invalid_argument) << c.what;
  // An empty binary dump has no first byte, so there is no identifier to decide the layout from.
  EXPECT_THROW(imageFromBinaryDump({}), std::invalid_argument);
}

// The layout of published module images: rows without offsets, one page
// after another, each upper page announced by "# page XX".
TEST(DumpLoading, ReadsRowsAndPageMarkersOfPublishedImages) {
  std::string text = "# source: somewhere\n";
  // `row(first)` writes 16 bytes counting up from `first` and wrapping at 0xFF, three characters
  // each. For example, row(0xA0) gives "a0 a1 … af ".
  const auto row = [](int first) {
    std::string line;
    for (int i = 0; i < 16; ++i) {
      char byte[4];
      // The buffer has room for two digits, the space and the terminator.
      std::snprintf(byte, sizeof byte, "%02x ", (first + i) & 0xFF);
      line += byte;
    }
    return line + "\n";
  };
  // substr(8) starts at the space after "05", which removes "03 04 05" from row(3). That leaves 13
  // bytes (06 to 12) behind the three written here, so the row still holds 16 bytes.
  text += "11 00 00" + row(3).substr(8); // identifier QSFP28, paged
  // Rows 1 to 7 put each offset's own value at offsets 16–127, so byte 0x40 reads 0x40.
  for (int r = 1; r < 8; ++r)
    text += row(16 * r);
  text += "# page 00\n";
  // Upper page 00h's rows start at 0x80, so byte 144 (0x90) holds 0x90.
  for (int r = 0; r < 8; ++r)
    text += row(0x80 + 16 * r);
  // Page 03h gets only one row, bytes 128–143 holding A0 to AF. Byte 140 is 128 + 12, so it reads
  // 0xA0 + 12 = 0xAC. The comment line after the row is skipped.
  text += "# page 03\n" + row(0xA0) + "# padding 16..127: zero fill\n";
  const ModuleImage image = imageFromHexDump(text);
  EXPECT_EQ(image.get({0x50, 0, 0, 0}), 0x11);
  EXPECT_EQ(image.get({0x50, 0, 0x40, 0}), 0x40);
  EXPECT_EQ(image.get({0x50, 0, 0x90, 0}), 0x90) << "page 00h byte 144";
  EXPECT_EQ(image.get({0x50, 3, 128, 0}), 0xA0) << "page 03h byte 128";
  EXPECT_EQ(image.get({0x50, 3, 140, 0}), 0xAC);
  EXPECT_EQ(image.get({0x50, 3, 150, 0}), 0x00) << "rows never given read as zero";
}

TEST(DumpLoading, AcceptsPrefixedOffsetsAndSparseRows) {
  // Offsets may carry a 0x prefix and a tab. 0x0014 puts 41 at byte 20 and 42 at byte 21. Bytes
  // between rows, such as byte 10, read zero.
  const ModuleImage image = imageFromHexDump("0x0000:\t03 04 07\n0x0014: 41 42\n");
  EXPECT_EQ(image.get({0x50, 0, 2, 0}), 0x07);
  EXPECT_EQ(image.get({0x50, 0, 21, 0}), 0x42);
  EXPECT_EQ(image.get({0x50, 0, 10, 0}), 0x00);
}

// A page the memory advertises and the file does not hold is absent: a
// replay answers -ENODATA for it, never zeros. Held are the pages the file
// gives bytes of, or names as `haltcv dump` writes them (all-zero rows left out).
TEST(DumpLoading, PagesTheFileLacksAreAbsent) {
  const std::string a0 = "0000: 03 04 07 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
                         "0050: 00 00 00 00 00 00 00 00 00 00 00 00 68 00 00 00\n"; // 92: DDM
  // Each case lists the pages the loader must report absent for its text, in the order it reports
  // them.
  struct Case {
    const char* what;
    std::string text;
    std::vector<PageKey> absent;
  };
  const PageKey a2_lower = PageKey::lower(0x51), a2_upper = PageKey::upperPage(0, 0x51);
  const Case cases[] = {
      {"no A2h, no A0h upper rows", a0, {PageKey::upperPage(0), a2_lower, a2_upper}},
      {"pages named, all their rows zero",
       "# 0x50 lower\n" + a0 + "# 0x50 page 00h\n# 0x51 lower\n# 0x51 page 00h\n",
       {}},
      {"A2h lower given, its upper half not", a0 + "0100: 01\n", {PageKey::upperPage(0), a2_upper}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<PageKey> absent{PageKey::lower()}; // overwritten
    imageFromHexDump(c.text, &absent);
    EXPECT_EQ(absent, c.absent);
  }
  std::vector<PageKey> absent;
  // A 256-byte binary dump holds A0h's lower and upper halves and nothing of A2h, so only A2h's
  // two pages are reported absent.
  std::vector<uint8_t> bytes(256, 0);
  bytes[0] = 0x03;
  bytes[92] = 0x68;
  imageFromBinaryDump(bytes, &absent);
  EXPECT_EQ(absent, (std::vector<PageKey>{a2_lower, a2_upper})) << "a .bin ending with A0h";
}

TEST(DumpReplay, ReadsOfAbsentPagesFailWithoutData) {
  // 1000BASE-SX, its A2h not published; 100GBASE-LR4, page 03h not published.
  const ModuleDefinition sfp =
      loadDump(std::filesystem::path(REAL_IMAGES_DIR) / "onl_finisar_ftrj8519p1bnl_1g_sx.hex");
  EXPECT_EQ(sfp.absent_pages,
            (std::vector<PageKey>{PageKey::lower(0x51), PageKey::upperPage(0, 0x51)}));
  auto module = createModule(sfp);
  uint8_t bytes[2] = {0xEE, 0xEE};
  // The A0h lower page, which the file holds, answers normally.
  EXPECT_EQ(module->read(0x50, 20, bytes, 2), 0);
  EXPECT_EQ(bytes[0], 'F');
  EXPECT_EQ(module->read(0x51, 96, bytes, 2), -ENODATA) << "temperature";
  EXPECT_EQ(module->read(0x51, 0, bytes, 2), -ENODATA) << "thresholds";

  const ModuleDefinition qsfp =
      loadDump(std::filesystem::path(REAL_IMAGES_DIR) / "onl_dell_3mfxg_100g_lr4.hex");
  EXPECT_NE(std::find(qsfp.absent_pages.begin(), qsfp.absent_pages.end(), PageKey::upperPage(3)),
            qsfp.absent_pages.end());
  module = createModule(qsfp);
  EXPECT_EQ(module->read(0x50, 22, bytes, 2), 0) << "temperature, in the lower page";
  // Writing 3 to byte 127 selects page 03h. Reads of the upper half then fail with -ENODATA, while
  // the lower page keeps answering.
  uint8_t page = 3;
  ASSERT_EQ(module->write(0x50, 127, &page, 1), 0);
  EXPECT_EQ(module->read(0x50, 128, bytes, 2), -ENODATA) << "page 03h thresholds";
  EXPECT_EQ(module->read(0x50, 0, bytes, 2), 0) << "the lower page still answers";
}

// Shipped dumps say which profile made them; they must still be that module.
TEST(ShippedDumps, MatchTheProfileTheyWereMadeFrom) {
  // The pattern needs a newline on each side, so the profile name is taken only from a whole "#
  // profile: NAME.yaml" line after the first.
  const std::regex made_from("\n# profile: ([a-z0-9-]+)\\.yaml\n");
  int dumps = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kDumpsDir)) {
    SCOPED_TRACE(entry.path().filename().string());
    const ModuleDefinition dump = loadDump(entry.path());
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    std::smatch match;
    const std::string content = text.str();
    ASSERT_TRUE(std::regex_search(content, match, made_from));
    EXPECT_EQ(dump.image, shippedDefinition(match[1]).image)
        << "regenerate with: haltcv dump --profile " << match[1] << " -o " << entry.path().string();
    ++dumps;
  }
  // Without this check, an empty or wrong dumps directory would let the loop pass without testing
  // anything.
  EXPECT_GT(dumps, 0);
}

TEST(ModuleLookup, FindsProfilesAndDumpsByName) {
  // A bare name resolves to a .yaml profile or a .hex dump. Loading the dump gives the same image
  // as the profile.
  EXPECT_EQ(findModuleFile("1000base-lx-sfp").filename(), "1000base-lx-sfp.yaml");
  EXPECT_EQ(findModuleFile("1000base-lx-sfp-dump").filename(), "1000base-lx-sfp-dump.hex");
  EXPECT_EQ(loadModuleFile("1000base-lx-sfp-dump").image,
            shippedDefinition("1000base-lx-sfp").image);
  EXPECT_THROW(findModuleFile("no-such-module"), std::invalid_argument);
}

TEST(ModuleLookup, ChosenDirectoriesReplaceTheBuiltInOnes) {
  // setDataDirs replaces the search list instead of adding to it, so the profile directory drops
  // out. resetDataDirs restores it.
  setDataDirs({kDumpsDir});
  EXPECT_THROW(findModuleFile("1000base-lx-sfp"), std::invalid_argument);
  EXPECT_NO_THROW(findModuleFile("1000base-lx-sfp-dump"));
  resetDataDirs();
  EXPECT_NO_THROW(findModuleFile("1000base-lx-sfp"));
}

TEST(ModuleLookup, AFolderNamedTwiceIsSearchedAndListedOnce) {
  const std::filesystem::path dumps = kDumpsDir.lexically_normal();
  // The expected list puts the environment variable's entries first, then those given to
  // setDataDirs. Entries are merged after lexical normalisation: the dumps directory appears in
  // both places but is kept once, and /nowhere/a/../b becomes /nowhere/b, merging with the
  // explicit entry.
  setenv("HALTCV_SIM_DATA_PATH", (dumps.string() + ":/nowhere/a/../b").c_str(), 1);
  setDataDirs({"/nowhere/b", dumps, "/nowhere/c"});
  const std::vector<std::filesystem::path> expected = {dumps, "/nowhere/b", "/nowhere/c"};
  EXPECT_EQ(dataDirs(), expected);
  try {
    findModuleFile("no-such-module");
    ADD_FAILURE() << "found";
  } catch (const std::invalid_argument& e) {
    // The message names each searched directory once, separated by spaces, in search order.
    EXPECT_EQ(std::string(e.what()), "no profile or dump named 'no-such-module' in " +
                                         dumps.string() + " /nowhere/b /nowhere/c");
  }
  // The variable and the search list are restored so that later tests search the built-in
  // directories again.
  unsetenv("HALTCV_SIM_DATA_PATH");
  resetDataDirs();
}

} // namespace
} // namespace simtest
