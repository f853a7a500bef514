/*
 * Bus funnels every module access through transfer, which answers -EBUSY while another bus of the
 * path holds the shared PageSelection, counts the transaction, and calls the read or write
 * callback. access splits a request at byte 128 and byte 256 and selects the upper page before
 * each upper-half chunk. selectPage skips the select write when tracking is on and the shared
 * record already shows that page. A failed transfer marks the device's page unknown, so the next
 * upper access writes the select again.
 */
#include "bus.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "memory_map.h"

namespace haltcv::tcv {
namespace {

constexpr unsigned kHalf = 128;
constexpr uint8_t kPageSelect = 127;

} // namespace

Bus::Bus(std::string path, tcv_i2c_read_fn read, tcv_i2c_write_fn write, PageSelection& pages)
    : path_(std::move(path)), read_(read), write_(write), pages_(pages) {}

// Returns 0, -EBUSY, -ENODATA or -EIO; any other negative callback code becomes -EIO. The counter
// grows for failed transfers too, but not for an -EBUSY refusal.
int Bus::transfer(bool write, uint8_t device, uint8_t offset, uint8_t* buf, size_t len) {
  if (pages_.heldByOther(this))
    return -EBUSY;
  ++transactions_;
  const auto n = static_cast<uint32_t>(len);
  const int rc = write ? write_(path_.c_str(), device, offset, buf, n)
                       : read_(path_.c_str(), device, offset, buf, n);
  if (rc < 0) {
    // A failed transfer may or may not have reached the page register.
    pages_.set(device, PageSelection::kUnknown);
    // A memory with nothing at the bytes (a replayed file that lacks their
    // page) says so; every other failure is the bus's.
    return rc == -ENODATA ? -ENODATA : -EIO;
  }
  return 0;
}

int Bus::selectPage(uint8_t device, uint8_t page) {
  // kUnknown (-1) never equals a uint8_t page, so an unknown selection always leads to a write.
  if (trackPage_ && pages_.at(device) == page)
    return 0;
  uint8_t value = page;
  // The select goes through transfer, so it counts as a transaction and is refused with -EBUSY
  // while another bus holds the module.
  const int rc = transfer(true, device, kPageSelect, &value, 1);
  if (rc == 0)
    pages_.set(device, page);
  return rc;
}

int Bus::access(bool write, uint8_t device, int16_t page, uint8_t offset, uint8_t* buf,
                size_t len) {
  // For example, offset 200 with len 60 reaches 260 and is refused before any transfer.
  if (offset + len > 2 * kHalf)
    return -EINVAL;
  size_t done = 0;
  while (done < len) {
    const unsigned at = offset + static_cast<unsigned>(done);
    // Example: offset 120, len 20 gives a lower chunk of 8 bytes (120..127), then at 128 a chunk
    // of 12 bytes, capped at 256 - 128 = 128.
    const size_t chunk = std::min(len - done, size_t{(at < kHalf ? kHalf : 2 * kHalf) - at});
    // With kNoPage no select is written, and the upper bytes come from whichever page the module
    // has selected.
    if (at >= kHalf && page != kNoPage) {
      if (const int rc = selectPage(device, static_cast<uint8_t>(page)); rc != 0)
        return rc;
    }
    if (const int rc = transfer(write, device, static_cast<uint8_t>(at), buf + done, chunk);
        rc != 0)
      return rc;
    done += chunk;
  }
  return 0;
}

int Bus::read(uint8_t device, int16_t page, uint8_t offset, uint8_t* buf, size_t len) {
  return access(false, device, page, offset, buf, len);
}

int Bus::write(uint8_t device, int16_t page, uint8_t offset, const uint8_t* buf, size_t len) {
  // The callback takes a mutable buffer.
  std::vector<uint8_t> copy(buf, buf + len);
  return access(true, device, page, offset, copy.data(), len);
}

int Bus::writeOnward(uint8_t device, uint8_t page, uint8_t offset, const uint8_t* buf, size_t len) {
  // Only upper-half offsets are taken, since a page select has no effect below byte 128.
  if (offset < kHalf)
    return -EINVAL;
  if (const int rc = selectPage(device, page); rc != 0)
    return rc;
  std::vector<uint8_t> copy(buf, buf + len);
  // One transaction of all len bytes with no split at byte 256; the module's own paging carries
  // the write into the following page.
  const int rc = transfer(true, device, offset, copy.data(), len);
  // The module moved its page select past the page's end.
  if (offset + len > 2 * kHalf)
    pages_.set(device, PageSelection::kUnknown);
  return rc;
}

int Bus::readRegister(uint8_t device, uint8_t reg, uint16_t& value) {
  uint8_t bytes[2] = {};
  if (const int rc = transfer(false, device, reg, bytes, 2); rc != 0)
    return rc;
  // Big-endian: bytes {0x12, 0x34} give 0x1234.
  value = static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
  return 0;
}

int Bus::writeRegister(uint8_t device, uint8_t reg, uint16_t value) {
  // MSB goes first, matching the order readRegister decodes.
  uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value & 0xFF)};
  return transfer(true, device, reg, bytes, 2);
}

} // namespace haltcv::tcv
