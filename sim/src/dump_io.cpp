// Raw EEPROM dumps: linear addressing as the optoe driver exposes a module.
#include <cctype>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include "haltcv/regular_file.h"
#include "haltcv/sim/profile.h"
#include "sff8472_map.h"

namespace haltcv::sim {

namespace {

constexpr std::size_t kHalf = 128;
// Module memory in a dump ends at 64 KiB (offsets past it are refused); a hex
// dump of all of it, one row of 16 bytes a line, with comments, fits in 1 MiB.
constexpr std::size_t kMaxBinaryDumpBytes = 64u << 10;
constexpr std::size_t kMaxHexDumpBytes = 1u << 20;

/// Linear offset of a page, or nothing for pages dumps do not hold (banks > 0).
std::optional<std::size_t> linearOffset(MemoryStandard standard, const PageKey& key) {
  if (key.bank != 0)
    return std::nullopt;
  if (standard == MemoryStandard::Sff8472) {
    const std::size_t base = key.device == kModuleAddress ? 0 : 256;
    return key.upper ? base + kHalf + kHalf * key.page : base;
  }
  if (key.device != kModuleAddress)
    return std::nullopt;
  return key.upper ? kHalf + kHalf * key.page : 0;
}

// The linear offsets of the 128-byte halves a file holds.
using HeldHalves = std::set<std::size_t>;

ModuleImage imageFromLinear(const std::vector<uint8_t>& bytes, const HeldHalves& held,
                            std::vector<PageKey>* absent) {
  if (bytes.empty())
    throw std::invalid_argument("empty dump");
  ModuleImage probe;
  probe.set(lowerByte(0), bytes[0]);
  auto standard = probe.standard();
  if (!standard)
    throw std::invalid_argument("dump identifier " + std::to_string(bytes[0]) +
                                " names no supported module interface");
  // Which pages exist depends on bytes of the dump itself, so lay out every
  // page the file could hold and let the advertisement decide.
  ModuleImage image;
  for (uint8_t device : {kModuleAddress, kDiagnosticsAddress})
    for (int page = -1; page < 256; ++page) {
      PageKey key = page < 0 ? PageKey::lower(device)
                             : PageKey::upperPage(static_cast<uint8_t>(page), device);
      auto offset = linearOffset(*standard, key);
      if (!offset || *offset >= bytes.size())
        continue;
      if (*standard == MemoryStandard::Sff8472 && device == kModuleAddress && *offset >= 256)
        continue; // A0h has no pages
      PageBytes& target = image.page(key);
      for (std::size_t i = 0; i < kHalf && *offset + i < bytes.size(); ++i)
        target[i] = bytes[*offset + i];
    }
  ModuleImage whole = normalized(image);
  if (absent != nullptr) {
    absent->clear();
    for (const PageKey& key : implementedPages(whole)) {
      const auto offset = linearOffset(*standard, key);
      if (!offset || held.count(*offset) == 0)
        absent->push_back(key);
    }
  }
  return whole;
}

} // namespace

ModuleImage imageFromBinaryDump(const std::vector<uint8_t>& bytes, std::vector<PageKey>* absent) {
  HeldHalves held;
  for (std::size_t half = 0; half < bytes.size(); half += kHalf)
    held.insert(half);
  return imageFromLinear(bytes, held, absent);
}

namespace {

bool isHexByte(const std::string& word) {
  return word.size() == 2 && std::isxdigit(static_cast<unsigned char>(word[0])) &&
         std::isxdigit(static_cast<unsigned char>(word[1]));
}

/// "# page 11" (or "# page 11h"): the page whose bytes 128..255 follow; empty
/// for any other comment.
std::optional<std::size_t> pageMarker(const std::string& comment) {
  std::istringstream words(comment);
  std::string word, page;
  if (!(words >> word) || word != "page" || !(words >> page))
    return std::nullopt;
  if (page.size() == 3 && (page.back() == 'h' || page.back() == 'H'))
    page.pop_back();
  if (!isHexByte(page))
    return std::nullopt;
  return std::stoul(page, nullptr, 16);
}

/// "# 0x51 page 00h" or "# 0x50 lower", as `haltcv dump` names each page it
/// writes: the page is held even when all its rows are zero (and omitted).
std::optional<PageKey> pageNameMarker(const std::string& comment) {
  std::istringstream words(comment);
  std::string device, kind, page;
  if (!(words >> device >> kind) || device.size() != 4 || device.rfind("0x", 0) != 0 ||
      !isHexByte(device.substr(2)))
    return std::nullopt;
  const auto address = static_cast<uint8_t>(std::stoul(device.substr(2), nullptr, 16));
  if (kind == "lower")
    return PageKey::lower(address);
  if (kind != "page" || !(words >> page) || page.size() != 3 || page.back() != 'h' ||
      !isHexByte(page.substr(0, 2)))
    return std::nullopt;
  std::string more;
  if (words >> more)
    return std::nullopt; // a bank other than 0: no dump holds it
  return PageKey::upperPage(static_cast<uint8_t>(std::stoul(page.substr(0, 2), nullptr, 16)),
                            address);
}

} // namespace

ModuleImage imageFromHexDump(std::string_view text, std::vector<PageKey>* absent) {
  std::map<std::size_t, uint8_t> bytes;
  std::vector<PageKey> named; // pages named by their markers
  std::istringstream lines{std::string(text)};
  std::string line;
  std::size_t cursor = 0; // where a row without an offset goes
  bool pageMarkers = false;
  for (int number = 1; std::getline(lines, line); ++number) {
    auto bad = [&](const std::string& what) {
      return std::invalid_argument("hex dump line " + std::to_string(number) + ": " + what);
    };
    const std::size_t hash = line.find('#');
    if (hash != std::string::npos) {
      if (auto page = pageMarker(line.substr(hash + 1))) {
        cursor = kHalf + kHalf * *page;
        pageMarkers = true;
      } else if (auto key = pageNameMarker(line.substr(hash + 1))) {
        named.push_back(*key);
      }
      line = line.substr(0, hash);
    }
    std::istringstream words(line);
    std::string first;
    if (!(words >> first))
      continue;
    std::size_t offset = cursor;
    std::vector<std::string> row;
    if (first.back() == ':') {
      std::string offset_text = first.substr(0, first.size() - 1);
      if (offset_text.rfind("0x", 0) == 0 || offset_text.rfind("0X", 0) == 0)
        offset_text = offset_text.substr(2);
      try {
        std::size_t used = 0;
        offset = std::stoul(offset_text, &used, 16);
        if (used != offset_text.size())
          throw bad("bad offset");
      } catch (const std::logic_error&) {
        throw bad("bad offset '" + offset_text + "'");
      }
    } else if (isHexByte(first)) {
      row.push_back(first); // a row of bytes continuing where the last ended
    } else {
      throw bad("expected 'OFFSET: HH HH ...' or 'HH HH ...'");
    }
    for (std::string word; words >> word;)
      row.push_back(word);
    for (const std::string& word : row) {
      if (!isHexByte(word))
        throw bad("bad byte '" + word + "'");
      if (offset >= 0x10000)
        throw bad("offset beyond any module memory");
      bytes[offset++] = static_cast<uint8_t>(std::stoul(word, nullptr, 16));
    }
    cursor = offset;
  }
  if (bytes.empty())
    throw std::invalid_argument("hex dump holds no bytes");
  std::vector<uint8_t> linear(bytes.rbegin()->first + 1, 0);
  for (const auto& [offset, value] : bytes)
    linear[offset] = value;
  // SFF-8472 has no page markers: its A0h upper half would sit where page 00h
  // of a paged memory does.
  if (pageMarkers && standardForIdentifier(linear[0]) == MemoryStandard::Sff8472)
    throw std::invalid_argument("hex dump: '# page' markers name upper pages of SFF-8636 and "
                                "CMIS memories, not SFF-8472");
  HeldHalves held;
  for (const auto& [offset, value] : bytes)
    held.insert(offset / kHalf * kHalf);
  if (const auto standard = standardForIdentifier(linear[0])) {
    for (const PageKey& key : named) {
      if (auto offset = linearOffset(*standard, key))
        held.insert(*offset);
    }
  }
  return imageFromLinear(linear, held, absent);
}

std::vector<uint8_t> toBinaryDump(const ModuleImage& image) {
  auto standard = image.standard();
  if (!standard)
    throw std::invalid_argument("image identifier names no supported module interface");
  std::vector<uint8_t> bytes;
  for (const auto& [key, page] : image.pages()) {
    auto offset = linearOffset(*standard, key);
    if (!offset)
      continue;
    if (bytes.size() < *offset + kHalf)
      bytes.resize(*offset + kHalf, 0);
    std::copy(page.begin(), page.end(), bytes.begin() + static_cast<std::ptrdiff_t>(*offset));
  }
  return bytes;
}

std::string toHexDump(const ModuleImage& image, std::string_view comment) {
  std::ostringstream out;
  std::istringstream comment_lines{std::string(comment)};
  for (std::string line; std::getline(comment_lines, line);)
    out << "# " << line << '\n';
  const auto standard = image.standard();
  const std::vector<uint8_t> bytes = toBinaryDump(image);
  for (const auto& [key, page] : image.pages()) {
    auto offset = linearOffset(*standard, key);
    if (!offset)
      continue;
    out << "# " << toString(key) << '\n';
    for (std::size_t row = 0; row < kHalf; row += 16) {
      bool zero = true;
      for (std::size_t i = 0; i < 16; ++i)
        zero &= page[row + i] == 0;
      if (zero)
        continue;
      char text[8];
      std::snprintf(text, sizeof text, "%04zx:", *offset + row);
      out << text;
      for (std::size_t i = 0; i < 16; ++i) {
        std::snprintf(text, sizeof text, " %02x", page[row + i]);
        out << text;
      }
      out << '\n';
    }
  }
  return out.str();
}

ModuleDefinition loadDump(const std::filesystem::path& path) {
  const bool binary = path.extension() == ".bin";
  std::string content;
  const std::string error = binary
                                ? readRegularFile(path, kMaxBinaryDumpBytes, "binary dump", content)
                                : readRegularFile(path, kMaxHexDumpBytes, "hex dump", content);
  if (!error.empty())
    throw std::invalid_argument("dump '" + path.string() + "': " + error);
  ModuleDefinition definition;
  definition.name = path.stem().string();
  definition.captured = true;
  try {
    if (binary)
      definition.image = imageFromBinaryDump(std::vector<uint8_t>(content.begin(), content.end()),
                                             &definition.absent_pages);
    else
      definition.image = imageFromHexDump(content, &definition.absent_pages);
  } catch (const std::invalid_argument& e) {
    throw std::invalid_argument("dump '" + path.string() + "': " + e.what());
  }
  if (definition.image.standard() == MemoryStandard::Sff8472 &&
      (getByte(definition.image, sff8472::kEthernetCompliance) & sff8472::kEthernet1000BaseT))
    definition.phy = PhyConfig{};
  return definition;
}

} // namespace haltcv::sim
