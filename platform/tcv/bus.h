// The bus layer: every transaction of a module goes through here. It splits
// accesses at the 128-byte boundary (the lower half never wraps into the
// upper one, and some modules wrap 127 -> 0), writes the page select only for
// the upper half and only when the page changes, and counts transactions.
// Which page is selected is a fact of the module, not of one handle: the
// handles open on one path share it (PageSelection, held by path_state.h).
#ifndef HALTCV_TCV_BUS_H
#define HALTCV_TCV_BUS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "exports.h"

namespace haltcv::tcv {

/// The upper page selected (byte 127) at each device address of one bus, as
/// far as the handles on that bus know it: whatever one of them selects, or
/// leaves unknown, holds for all.
///
/// And which bus, if any, has the module to itself: while a CDB command runs
/// (cdb_client.h) the module may refuse every access, and the command's
/// payload pages must not be switched under it, so the other buses of the
/// path leave it alone until the holder lets go.
class PageSelection {
public:
  static constexpr int16_t kUnknown = -1;

  PageSelection() { forget(); }
  int16_t at(uint8_t device) const { return page_[device & 0x7F]; }
  void set(uint8_t device, int16_t page) { page_[device & 0x7F] = page; }
  /// Every device's page unknown: the module may have been replaced.
  void forget() { page_.fill(kUnknown); }

  /// False when another bus holds the module already.
  bool hold(const void* holder) {
    if (holder_ != nullptr && holder_ != holder)
      return false;
    holder_ = holder;
    return true;
  }
  void release(const void* holder) {
    if (holder_ == holder)
      holder_ = nullptr;
  }
  bool heldByOther(const void* bus) const { return holder_ != nullptr && holder_ != bus; }
  bool held() const { return holder_ != nullptr; }

private:
  std::array<int16_t, 128> page_;
  const void* holder_ = nullptr;
};

class Bus {
public:
  /// `pages` outlives the bus; every bus on the same path is given the same.
  Bus(std::string path, tcv_i2c_read_fn read, tcv_i2c_write_fn write, PageSelection& pages);

  /// On: the page select is written only when the page changes. Off: before
  /// every upper-half access (the plain behaviour, for comparison).
  void setTrackPage(bool track) { trackPage_ = track; }

  /// Reads `len` bytes from `offset` (offset + len <= 256). `page` is the
  /// upper page to see at 128..255, or kNoPage when none must be selected.
  /// 0 or a negative errno.
  int read(uint8_t device, int16_t page, uint8_t offset, uint8_t* buf, size_t len);
  int write(uint8_t device, int16_t page, uint8_t offset, const uint8_t* buf, size_t len);

  /// Selects an upper page (byte 127) unless it is known to be selected.
  int selectPage(uint8_t device, uint8_t page);
  /// Forgets the selected pages, for every bus on the path, e.g. when the
  /// module may have been replaced.
  void forgetPages() { pages_.forget(); }

  /// 16-bit register access to a PHY: register number, then MSB, LSB.
  int readRegister(uint8_t device, uint8_t reg, uint16_t& value);
  int writeRegister(uint8_t device, uint8_t reg, uint16_t value);

  /// Writes `len` bytes from `offset` of `page` in one transaction, running
  /// past byte 255 where the module pages on by itself (CDB auto paging).
  /// The page select is unknown afterwards.
  int writeOnward(uint8_t device, uint8_t page, uint8_t offset, const uint8_t* buf, size_t len);

  /// Takes the module for this bus alone (PageSelection::hold); false when
  /// another bus of the path has it. Until release(), every other bus of the
  /// path answers -EBUSY without a transaction.
  bool hold() { return pages_.hold(this); }
  void release() { pages_.release(this); }
  /// Whether a bus of the path (this one included) holds the module.
  bool held() const { return pages_.held(); }
  bool heldByOther() const { return pages_.heldByOther(this); }

  /// Transactions made so far, page selects included.
  uint64_t transactions() const { return transactions_; }

private:
  int access(bool write, uint8_t device, int16_t page, uint8_t offset, uint8_t* buf, size_t len);
  int transfer(bool write, uint8_t device, uint8_t offset, uint8_t* buf, size_t len);

  std::string path_;
  tcv_i2c_read_fn read_;
  tcv_i2c_write_fn write_;
  bool trackPage_ = true;
  PageSelection& pages_;
  uint64_t transactions_ = 0;
};

} // namespace haltcv::tcv

#endif // HALTCV_TCV_BUS_H
