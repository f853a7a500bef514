// A module on a fake I2C bus: page images per device address, a page select
// at byte 127 of paged devices, clear-on-read bytes, a clause-22 PHY, and a
// log of every transaction. The library's callbacks carry only a path, so
// each fake registers under its own path.
#ifndef HALTCV_TESTS_TCV_FAKE_BUS_H
#define HALTCV_TESTS_TCV_FAKE_BUS_H

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace tcvtest {

using Page = std::array<uint8_t, 128>;
constexpr int kLower = -1; // the lower half, in clear-on-read keys

struct Transaction {
  bool write;
  uint8_t device;
  uint8_t reg;
  uint32_t length;
  int selectedPage; // page selected when the transaction came (paged devices)
  std::vector<uint8_t> data;

  bool isPageSelect() const { return write && reg == 127 && length == 1; }
  bool crossesHalf() const { return reg < 128 && reg + length > 128; }
};

class FakeBus {
public:
  FakeBus();
  ~FakeBus();
  FakeBus(const FakeBus&) = delete;
  FakeBus& operator=(const FakeBus&) = delete;

  const char* path() const { return path_.c_str(); }

  /// Lower half (bytes 0..127) of a device; byte 127 selects the page when
  /// the device is paged.
  Page& lower(uint8_t device = 0x50) { return devices_[device].lower; }
  /// Upper page `page` (bytes 128..255 when selected).
  Page& upper(uint8_t page, uint8_t device = 0x50) { return devices_[device].pages[page]; }
  void setPaged(uint8_t device, bool paged) { devices_[device].paged = paged; }
  /// The byte reads back as 0 after a read covers it (latched flags).
  void clearOnRead(uint8_t device, int page, uint8_t offset) {
    clearOnRead_.insert({device, page, offset});
  }
  /// Byte `offset` (0..255) as the module would show it with `page` selected.
  uint8_t& at(uint8_t device, int page, uint8_t offset);
  /// A clear-on-read byte is set: what a module's IntL signals.
  bool latchedFlagSet();

  /// PHY registers; a write setting bit 15 of register 0 keeps it set for
  /// `resetBusyReads` reads of register 0.
  std::map<uint8_t, uint16_t> phy;
  int resetBusyReads = 0;

  /// Every transaction fails while set (no module answering).
  bool absent = false;
  /// The next n transactions fail.
  int failNext = 0;
  /// After n more transactions have been answered, one fails.
  void failAfter(size_t n) { answerBeforeFailing_ = static_cast<long>(n); }

  /// A write running past byte 255 goes on at byte 128 of the next page,
  /// which becomes the selected one (CDB auto paging); off: it wraps.
  bool autoPaging = false;

  /// Called after each write the module took, with the page selected when
  /// it came: a module that acts on writes (a CDB command) acts here.
  std::function<void(const Transaction&)> afterWrite;

  std::vector<Transaction> log;
  size_t count() const { return log.size(); }
  size_t writes() const;
  size_t pageSelects() const;
  void clearLog() { log.clear(); }

  static int read(const char* path, uint8_t dev, uint8_t reg, uint8_t* buf, uint32_t len);
  static int write(const char* path, uint8_t dev, uint8_t reg, uint8_t* buf, uint32_t len);

private:
  struct Device {
    Page lower{};
    std::map<uint8_t, Page> pages;
    bool paged = false;
  };
  int doRead(uint8_t dev, uint8_t reg, uint8_t* buf, uint32_t len);
  int doWrite(uint8_t dev, uint8_t reg, const uint8_t* buf, uint32_t len);
  int selected(uint8_t dev) { return devices_[dev].paged ? devices_[dev].lower[127] : 0; }
  bool fails();

  std::string path_;
  long answerBeforeFailing_ = -1;
  std::map<uint8_t, Device> devices_;
  std::set<std::tuple<uint8_t, int, uint8_t>> clearOnRead_;
};

} // namespace tcvtest

#endif // HALTCV_TESTS_TCV_FAKE_BUS_H
