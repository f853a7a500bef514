// Any bytes of a module (haltcv/tcv/memory.h): Module::readMemory and
// writeMemory, and their C entry points.
// exports.h first: the declarations it makes visible must come before any other.
#include "exports.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "haltcv/tcv/memory.h"
#include "module.h"
#include "tcv_handle.h"

namespace haltcv::tcv {
namespace {

constexpr unsigned kHalf = 128;
constexpr uint8_t kBankSelect = 126;
constexpr uint8_t kPageSelect = 127;

// SFF-8472 A0h byte 64 bit 4: A2h has upper pages (byte 127 selects them).
constexpr uint8_t kA0hOptions = 64;
constexpr uint8_t kA2hPaging = 0x10;

// CMIS lower byte 26 bit 3: software reset (self-clearing).
constexpr uint8_t kGlobalControls = 26;
constexpr uint8_t kSoftwareReset = 0x08;

// CMIS page 01h byte 142 bits 1-0: banks supported, 0 -> bank 0 only,
// 1 -> banks 0-1, 2 -> banks 0-3 (3 reserved).
constexpr uint8_t kSupportedPages = 142;
constexpr uint8_t kBanksMask = 0x03;

bool covers(uint8_t offset, size_t len, uint8_t byte) {
  return offset <= byte && byte < offset + len;
}

} // namespace

int16_t Module::memoryPage(uint8_t device, uint8_t page, int& rc) const {
  rc = 0;
  switch (standard()) {
  case Standard::Sff8472:
    if (device == kDeviceA2) {
      if (!pageExists(kDeviceA2, kNoPage)) {
        rc = -ENOTSUP;
        return kNoPage;
      }
      uint8_t options = 0;
      const bool paged =
          staticBytes(kNoPage, kA0hOptions, &options, 1) == 0 && (options & kA2hPaging) != 0;
      if (paged)
        return page;
    } else if (device != kDeviceA0) {
      rc = -ENOTSUP;
      return kNoPage;
    }
    // The upper half of A0h, and of an unpaged A2h, is one block.
    if (page != 0)
      rc = -ENOTSUP;
    return kNoPage;
  case Standard::Sff8636:
  case Standard::Cmis:
    if (device != kDeviceA0 || (flat() && page != 0))
      rc = -ENOTSUP;
    return flat() ? kNoPage : page;
  }
  rc = -ENOTSUP;
  return kNoPage;
}

int Module::memoryBanks() {
  if (standard() != Standard::Cmis || flat())
    return 1;
  uint8_t pages = 0;
  if (staticBytes(0x01, kSupportedPages, &pages, 1) != 0) {
    if (const int rc = bus_.read(kDeviceA0, 0x01, kSupportedPages, &pages, 1); rc != 0)
      return rc;
  }
  switch (pages & kBanksMask) {
  case 1:
    return 2;
  case 2:
    return 4;
  default:
    return 1;
  }
}

int Module::bankedAccess(bool write, uint8_t bank, uint8_t page, uint8_t offset, uint8_t* buf,
                         size_t len) {
  // The bank takes effect with the page select written after it: both in
  // one write, then the access at whatever is selected.
  uint8_t select[2] = {bank, page};
  int rc = bus_.write(kDeviceA0, kNoPage, kBankSelect, select, sizeof select);
  if (rc == 0)
    rc = write ? bus_.write(kDeviceA0, kNoPage, offset, buf, len)
               : bus_.read(kDeviceA0, kNoPage, offset, buf, len);
  // Every other access of the library is to bank 0.
  uint8_t back[2] = {0, page};
  const int restored = bus_.write(kDeviceA0, kNoPage, kBankSelect, back, sizeof back);
  // Written behind the bookkeeping of pages: the next access selects its own.
  bus_.forgetPages();
  return rc != 0 ? rc : restored;
}

void Module::keepLatchedRead(uint8_t device, int16_t page, uint8_t offset, const uint8_t* bytes,
                             size_t len) {
  for (size_t i = 0; i < kFieldCount; ++i) {
    const FieldDef* def = map_->find(static_cast<Field>(i));
    if (def == nullptr || def->kind != Kind::Latched || def->device != device ||
        def->offset < offset || def->offset + def->length > offset + len)
      continue;
    if (def->offset >= kHalf && def->page != page)
      continue;
    const uint8_t* fresh = bytes + (def->offset - offset);
    shareLatched(*def, fresh);
    // This handle's next getter of the field still sees what was read.
    Slot& own = slots_[i];
    for (size_t b = 0; b < def->length; ++b)
      own.bytes[b] = static_cast<uint8_t>((own.held ? own.bytes[b] : 0) | fresh[b]);
    own.readAt = hooks_.now();
    own.held = true;
  }
}

int Module::readMemory(uint8_t device, uint8_t bank, uint8_t page, uint8_t offset, uint8_t* out,
                       size_t len) {
  if (out == nullptr || len == 0 || offset + len > 2 * kHalf)
    return -EINVAL;
  int rc = 0;
  const int16_t busPage = memoryPage(device, page, rc);
  if (rc != 0)
    return rc;
  const bool upper = offset + len > kHalf;
  if (bank != 0 && upper) {
    const int banks = memoryBanks();
    if (banks < 0)
      return banks;
    if (bank >= banks)
      return -ENOTSUP;
    // The lower half needs no bank; the upper half is read at the bank.
    const size_t lower = offset < kHalf ? kHalf - offset : 0;
    if (lower > 0) {
      if ((rc = bus_.read(device, kNoPage, offset, out, lower)) != 0)
        return rc;
      keepLatchedRead(device, kNoPage, offset, out, lower);
    }
    return bankedAccess(false, bank, page, static_cast<uint8_t>(offset + lower), out + lower,
                        len - lower);
  }
  if ((rc = bus_.read(device, busPage, offset, out, len)) != 0)
    return rc;
  keepLatchedRead(device, upper ? static_cast<int16_t>(page) : kNoPage, offset, out, len);
  return 0;
}

int Module::writeMemory(uint8_t device, uint8_t bank, uint8_t page, uint8_t offset,
                        const uint8_t* in, size_t len) {
  if (in == nullptr || len == 0 || offset + len > 2 * kHalf)
    return -EINVAL;
  int rc = 0;
  const int16_t busPage = memoryPage(device, page, rc);
  if (rc != 0)
    return rc;
  // The page select (and the CMIS bank select) are the library's to write.
  const bool paged = busPage != kNoPage || (standard() != Standard::Sff8472 && !flat());
  if (paged && covers(offset, len, kPageSelect))
    return -EPERM;
  if (standard() == Standard::Cmis && covers(offset, len, kBankSelect))
    return -EPERM;
  const bool upper = offset + len > kHalf;
  if (bank != 0 && upper) {
    const int banks = memoryBanks();
    if (banks < 0)
      return banks;
    if (bank >= banks)
      return -ENOTSUP;
    const size_t lower = offset < kHalf ? kHalf - offset : 0;
    if (lower > 0 && (rc = bus_.write(device, kNoPage, offset, in, lower)) != 0)
      return rc;
    std::vector<uint8_t> copy(in + lower, in + len);
    rc = bankedAccess(true, bank, page, static_cast<uint8_t>(offset + lower), copy.data(),
                      copy.size());
  } else {
    rc = bus_.write(device, busPage, offset, in, len);
  }
  if (rc == 0 && standard() == Standard::Cmis && device == kDeviceA0 &&
      covers(offset, len, kGlobalControls) && (in[kGlobalControls - offset] & kSoftwareReset) != 0)
    forgetPagesAfterReset();
  return rc;
}

} // namespace haltcv::tcv

using haltcv::tcv::Module;
using haltcv::tcv::openModule;

extern "C" {

int tcv_ext_read_memory(tcv_t* tcv, const tcv_memory_place_t* place, uint8_t offset, uint8_t* buf,
                        size_t len) {
  Module* m = openModule(tcv);
  if (m == nullptr)
    return -ENODEV;
  if (place == nullptr)
    return -EINVAL;
  return m->readMemory(place->device, place->bank, place->page, offset, buf, len);
}

int tcv_ext_write_memory(tcv_t* tcv, const tcv_memory_place_t* place, uint8_t offset,
                         const uint8_t* buf, size_t len) {
  Module* m = openModule(tcv);
  if (m == nullptr)
    return -ENODEV;
  if (place == nullptr)
    return -EINVAL;
  return m->writeMemory(place->device, place->bank, place->page, offset, buf, len);
}

int tcv_ext_memory_banks(tcv_t* tcv) {
  Module* m = openModule(tcv);
  return m == nullptr ? -ENODEV : m->memoryBanks();
}

} // extern "C"
