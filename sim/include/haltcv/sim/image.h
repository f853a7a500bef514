// A module's memory as a set of 128-byte page images.
//
// Every device address (0x50, 0x51) has a lower half, bytes 0-127, always in
// view, and upper pages that appear at bytes 128-255 when selected. Memories
// without paging (SFF-8472 A0h, an unpaged A2h) keep their bytes 128-255 in
// upper page 00h. Banks apply to CMIS pages 10h and above only.
#ifndef HALTCV_SIM_IMAGE_H
#define HALTCV_SIM_IMAGE_H

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "haltcv/sim/types.h"

namespace haltcv::sim {

using PageBytes = std::array<uint8_t, 128>;

/// One 128-byte half of a device's address space.
struct PageKey {
  uint8_t device = kModuleAddress;
  bool upper = false;
  uint8_t page = 0; // upper pages only
  uint8_t bank = 0; // banked (CMIS 10h and above) upper pages only

  static PageKey lower(uint8_t device = kModuleAddress) { return {device, false, 0, 0}; }
  static PageKey upperPage(uint8_t page, uint8_t device = kModuleAddress, uint8_t bank = 0) {
    return {device, true, page, bank};
  }
  bool operator<(const PageKey& other) const;
  bool operator==(const PageKey& other) const;
  bool operator!=(const PageKey& other) const { return !(*this == other); }
};

/// "0x50 lower", "0x50 page 11h bank 1", ...
std::string toString(const PageKey& key);

/// One byte: a device, the upper page in view (ignored below byte 128) and the
/// offset 0-255 as the bus sees it.
struct ByteAddress {
  uint8_t device = kModuleAddress;
  uint8_t page = 0;
  uint8_t offset = 0;
  uint8_t bank = 0;

  PageKey key() const;
};

/// Lower memory byte of the module address.
inline ByteAddress lowerByte(uint8_t offset) {
  return {kModuleAddress, 0, offset, 0};
}
/// Byte 128-255 of an upper page of the module address.
inline ByteAddress pageByte(uint8_t page, uint8_t offset, uint8_t bank = 0) {
  return {kModuleAddress, page, offset, bank};
}

class ModuleImage {
public:
  bool has(const PageKey& key) const { return pages_.count(key) != 0; }
  /// The page, created zero-filled when missing.
  PageBytes& page(const PageKey& key) { return pages_[key]; }
  const PageBytes* find(const PageKey& key) const;
  void erase(const PageKey& key) { pages_.erase(key); }

  /// 0 for bytes of pages the image lacks.
  uint8_t get(const ByteAddress& at) const;
  /// Creates the page when missing.
  void set(const ByteAddress& at, uint8_t value);
  /// Big-endian 16-bit value at `at` and the next byte.
  uint16_t get16(const ByteAddress& at) const;
  void set16(const ByteAddress& at, uint16_t value);

  const std::map<PageKey, PageBytes>& pages() const { return pages_; }

  /// Identifier byte (0x50 byte 0).
  uint8_t identifier() const { return get(lowerByte(0)); }
  /// The interface the identifier implies.
  std::optional<MemoryStandard> standard() const { return standardForIdentifier(identifier()); }

  bool operator==(const ModuleImage& other) const { return pages_ == other.pages_; }
  bool operator!=(const ModuleImage& other) const { return !(*this == other); }

private:
  std::map<PageKey, PageBytes> pages_;
};

/// The pages a module with this memory implements, derived from what the
/// memory advertises (identifier, flat-memory bits, option and
/// supported-page bytes), in PageKey order.
std::vector<PageKey> implementedPages(const ModuleImage& image);

/// The image cut down to its implemented pages, with missing ones zero-filled.
/// Throws std::invalid_argument when the identifier names no supported interface.
ModuleImage normalized(const ModuleImage& image);

/// The checksums the standards define.
///   SFF-8472: Base = A0h 63, Extended = A0h 95, Diagnostics = A2h 95
///   SFF-8636: Base = page 00h 191, Extended = page 00h 223
///   CMIS:     Base = page 00h 222, Advertising = page 01h 255
enum class Checksum { Base, Extended, Diagnostics, Advertising };

std::string_view toString(Checksum checksum);
/// Checksums this image has (present pages only).
std::vector<Checksum> checksumsOf(const ModuleImage& image);
/// Stored and computed value; empty when the image has no such checksum.
struct ChecksumState {
  uint8_t stored = 0;
  uint8_t computed = 0;
  bool valid() const { return stored == computed; }
};
std::optional<ChecksumState> checksumState(const ModuleImage& image, Checksum checksum);
/// Recomputes every checksum the image has.
void updateChecksums(ModuleImage& image);

} // namespace haltcv::sim

#endif // HALTCV_SIM_IMAGE_H
