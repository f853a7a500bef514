/*
 * Imitates an I2C module for the library's read and write callbacks. Each fake registers itself
 * under a unique path in a static map, because the static read and write entry points get only a
 * path. Each transaction is logged first, then run through the injected failures, then served.
 * Transactions on the PHY address go to a register map; all others go to page images through at(),
 * with clear-on-read bytes zeroed after a read. Writes may run on into the next page when
 * autoPaging is set, and afterWrite sees each write the fake took.
 */
#include "fake_bus.h"

#include <algorithm>

namespace tcvtest {
namespace {

// Transactions on this address go to the phy register map, not to page images.
constexpr uint8_t kPhy = 0x56;

// A function-local static exists before the first fake registers and outlives every fake.
std::map<std::string, FakeBus*>& registry() {
  static std::map<std::string, FakeBus*> buses;
  return buses;
}

// An unknown path yields null, and read and write then fail with -1 without logging.
FakeBus* find(const char* path) {
  const auto it = registry().find(path);
  return it == registry().end() ? nullptr : it->second;
}

} // namespace

// The counter makes each path unique for the whole run, so a new fake never takes over an old
// one's path. Copying is deleted, so the registered pointer stays valid until the destructor
// erases it.
FakeBus::FakeBus() {
  static int next = 0;
  path_ = "/dev/i2c-fake-" + std::to_string(next++);
  registry()[path_] = this;
}

FakeBus::~FakeBus() {
  registry().erase(path_);
}

// std::map::operator[] creates the device and the page zero-filled on first use. An unpaged device
// always shows page 0 in its upper half.
uint8_t& FakeBus::at(uint8_t device, int page, uint8_t offset) {
  Device& d = devices_[device];
  if (offset < 128)
    return d.lower[offset];
  return d.pages[static_cast<uint8_t>(d.paged ? page : 0)][offset - 128];
}

// A lower-half key carries kLower as its page, but its offset is below 128, so the page is never
// used as an index.
bool FakeBus::latchedFlagSet() {
  for (const auto& [device, page, offset] : clearOnRead_) {
    Device& d = devices_[device];
    const uint8_t value =
        offset < 128 ? d.lower[offset] : d.pages[static_cast<uint8_t>(page)][offset - 128];
    if (value != 0)
      return true;
  }
  return false;
}

size_t FakeBus::writes() const {
  return static_cast<size_t>(
      std::count_if(log.begin(), log.end(), [](const Transaction& t) { return t.write; }));
}

size_t FakeBus::pageSelects() const {
  return static_cast<size_t>(
      std::count_if(log.begin(), log.end(), [](const Transaction& t) { return t.isPageSelect(); }));
}

// Checked in order: absent, then the failNext count, then the failAfter countdown (-1 when off).
// With failAfter(2), two transactions are answered (2 to 1, 1 to 0), the third fails, and the
// countdown is off again.
bool FakeBus::fails() {
  if (absent)
    return true;
  if (failNext > 0) {
    --failNext;
    return true;
  }
  if (answerBeforeFailing_ == 0) {
    answerBeforeFailing_ = -1;
    return true;
  }
  if (answerBeforeFailing_ > 0)
    --answerBeforeFailing_;
  return false;
}

// The page is taken before logging, so the log shows the page that was selected when the read
// came.
int FakeBus::doRead(uint8_t dev, uint8_t reg, uint8_t* buf, uint32_t len) {
  const int page = selected(dev);
  log.push_back({false, dev, reg, len, page, {}});
  if (fails())
    return -1;
  // A PHY read always fills two bytes, high byte first, whatever len asks. Bit 15 of register 0
  // stays set for resetBusyReads reads. With 2, the first two reads see it set, and the third
  // clears it (0 <= 0) and returns the cleared value.
  if (dev == kPhy) {
    uint16_t value = phy[reg];
    if (reg == 0 && (value & 0x8000) != 0 && resetBusyReads-- <= 0)
      value = phy[reg] = static_cast<uint16_t>(value & 0x7FFF);
    buf[0] = static_cast<uint8_t>(value >> 8);
    buf[1] = static_cast<uint8_t>(value & 0xFF);
    log.back().data.assign(buf, buf + 2);
    return 0;
  }
  for (uint32_t i = 0; i < len; ++i) {
    // The offset is cut to a byte, so a read running past 255 goes on at byte 0.
    const auto offset = static_cast<uint8_t>(reg + i);
    buf[i] = at(dev, page, offset);
  }
  // Clearing waits until every byte is copied, so the read returns the latched values and only
  // later reads see zero.
  for (uint32_t i = 0; i < len; ++i) {
    const auto offset = static_cast<uint8_t>(reg + i);
    if (clearOnRead_.count({dev, offset < 128 ? kLower : page, offset}) != 0)
      at(dev, page, offset) = 0;
  }
  log.back().data.assign(buf, buf + len);
  return 0;
}

int FakeBus::doWrite(uint8_t dev, uint8_t reg, const uint8_t* buf, uint32_t len) {
  // Logged with its data before the failure check, so failed writes appear in the log too.
  log.push_back({true, dev, reg, len, selected(dev), std::vector<uint8_t>(buf, buf + len)});
  if (fails())
    return -1;
  if (dev == kPhy) {
    if (len == 2)
      phy[reg] = static_cast<uint16_t>(buf[0] << 8 | buf[1]);
    return 0;
  }
  int page = selected(dev);
  unsigned at_byte = reg;
  for (uint32_t i = 0; i < len; ++i, ++at_byte) {
    // Auto paging only continues writes that began in the upper half of a paged device.
    // Incrementing byte 127 both moves to the next page and leaves it selected. Otherwise the byte
    // cast turns 256 into 0, so the write wraps into the lower half.
    if (at_byte == 256 && autoPaging && reg >= 128 && devices_[dev].paged) {
      at_byte = 128;
      page = ++devices_[dev].lower[127];
    }
    at(dev, page, static_cast<uint8_t>(at_byte)) = buf[i];
  }
  // Only writes the fake took reach afterWrite; a failed write has already returned -1.
  if (afterWrite)
    afterWrite(log.back());
  return 0;
}

int FakeBus::read(const char* path, uint8_t dev, uint8_t reg, uint8_t* buf, uint32_t len) {
  FakeBus* bus = find(path);
  return bus == nullptr ? -1 : bus->doRead(dev, reg, buf, len);
}

int FakeBus::write(const char* path, uint8_t dev, uint8_t reg, uint8_t* buf, uint32_t len) {
  FakeBus* bus = find(path);
  return bus == nullptr ? -1 : bus->doWrite(dev, reg, buf, len);
}

} // namespace tcvtest
