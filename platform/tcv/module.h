// One open module: its memory map, the static data read at tcv_init, and
// field access by name. Static fields are answered from the cache; live
// fields are read from the module at each call, a whole live block at a time,
// with the sibling values held for the next getters (see fetchLive). What
// belongs to the module rather than to this handle (the selected pages, the
// latched flags other handles read) is shared with every handle on the same
// path (path_state.h).
#ifndef HALTCV_TCV_MODULE_H
#define HALTCV_TCV_MODULE_H

#include <array>
#include <bitset>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bus.h"
#include "clock.h"
#include "haltcv/tcv/refusal.h"
#include "intl_source.h"
#include "memory_map.h"
#include "path_state.h"

namespace haltcv::tcv {

using Clock = std::chrono::steady_clock;

/// How long values read as a side effect stay available: the getters of one
/// HAL operation come back to back, so a few milliseconds serve a whole
/// diagnostics pass while the next pass always reads afresh.
constexpr std::chrono::milliseconds kSiblingWindow{5};

/// While a condition that persists keeps IntL asserted through flags the
/// library has no getter for, they are swept again at most this often.
constexpr std::chrono::seconds kSweepInterval{10};

/// Time, waiting and the cage's IntL: the process's time source (tcv_clock.h)
/// and IntL source (haltcv/tcv/intl.h) unless a test replaces them for one module.
struct Hooks {
  std::function<Clock::time_point()> now = [] {
    return Clock::time_point(std::chrono::nanoseconds(nowNs()));
  };
  std::function<void(std::chrono::milliseconds)> sleep = [](std::chrono::milliseconds d) {
    waitNs(std::chrono::nanoseconds(d).count());
  };
  /// 1: IntL asserted, 0: released, negative: not known. Empty: the
  /// installed source.
  std::function<int(const char* i2c_path)> intl;
};

struct VdmLayout; // vdm.cpp

class Module {
public:
  /// `economy` off: static data re-read on each getter, no coalescing, page
  /// select before every upper-page access.
  Module(std::string path, tcv_i2c_read_fn read, tcv_i2c_write_fn write, bool economy);
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  /// Reads the identifier, picks the map (SFF-8024 management interface of
  /// the identifier), reads the static data. 0, -EIO (no answer), -ENODEV
  /// (identifier not driven here) or -EAGAIN (the module says its data is not
  /// ready yet). What the handle held (latched flags read and not yet handed
  /// out) is dropped: a host opens again when the module may be another.
  int init(bool multiLane);
  bool isOpen() const { return map_ != nullptr; }
  /// The chosen map; only while open.
  const MemoryMap& map() const { return *map_; }
  Standard standard() const { return map_->standard(); }
  bool economy() const { return economy_; }
  bool multiLane() const { return multiLane_; }
  const std::string& path() const { return path_; }

  /// A CMIS module with upper pages: one that may have a CDB.
  bool pagedCmis() const { return isOpen() && standard() == Standard::Cmis && !flat(); }

  /// The map places the field and its page exists on this module.
  bool has(Field f) const;

  /// Bits (masked and shifted down), U16 or S16 (sign-extended) fields.
  /// 0 or a negative errno; `value` is set only on success.
  int number(Field f, int32_t& value);
  /// number() or `fallback` when the field cannot be had.
  int32_t numberOr(Field f, int32_t fallback);
  /// number() times the row's scale: metres, Mb/s, hundredths of nm.
  int64_t scaledOr(Field f, int64_t fallback);
  /// Text fields: trailing blanks and NULs dropped, other non-printable
  /// bytes shown as '?'.
  int text(Field f, std::string& value);
  int real(Field f, float& value);
  /// Bytes fields: copies the field's bytes; `size` must hold them.
  int bytes(Field f, uint8_t* out, size_t size);
  /// A latched Bytes field read as bytes() does, and left for this handle's
  /// next getter of it too: a view may show a flag without taking it from
  /// the one that reports it.
  int peekBytes(Field f, uint8_t* out, size_t size);
  /// A latched Bytes field, ORed over everything any handle on the path has
  /// read of it since the module came (the module read first): what a
  /// one-shot flag (SFF-8636 initialization complete) has said since then.
  int bytesSinceInsertion(Field f, uint8_t* out, size_t size);
  /// A monitor or threshold in its standard raw unit (1/256 degC, 100 uV,
  /// 2 uA, 0.1 uW), full range: CMIS bias times the advertised multiplier,
  /// SFF-8472 external calibration applied, nothing rounded or bounded.
  int measurementValue(Field f, double& value);
  /// The same as the 16-bit word the standard units allow, rounded to
  /// nearest. A value beyond the word (a bias above 131.07 mA, a calibrated
  /// value above the top) reads as the word's end, 0xFFFF (temperature: its
  /// signed ends), with success: the module's range is wider than the
  /// interface, which is recorded once per module and quantity (report.h),
  /// and measurementValue has the true value. Unsigned quantities below zero
  /// (calibration offsets around a dark reading) read 0. -ERANGE only for a
  /// value that is no number (calibration constants that make none).
  int measurement(Field f, uint16_t& value);
  /// Writes a field; one that covers part of a byte is read, changed, written.
  int store(Field f, int32_t value);

  /// Any bytes of the module as they are (haltcv/tcv/memory.h, memory_access.cpp):
  /// the page and bank selected as the path's bookkeeping needs, latched
  /// flags a read takes shared like the library's own reads of them.
  int readMemory(uint8_t device, uint8_t bank, uint8_t page, uint8_t offset, uint8_t* out,
                 size_t len);
  int writeMemory(uint8_t device, uint8_t bank, uint8_t page, uint8_t offset, const uint8_t* in,
                  size_t len);
  /// Banks the module advertises: 1, 2 or 4.
  int memoryBanks();

  Bus& bus() { return bus_; }
  Hooks& hooks() { return hooks_; }

  /// Bytes of the static data init read, without bus traffic; -ENODATA when
  /// init did not read them all.
  int staticBytes(int16_t page, uint8_t offset, uint8_t* out, size_t len) const;
  /// What the VDM calls (vdm.cpp) learnt of this module once; init drops it.
  std::shared_ptr<VdmLayout>& vdmLayout() { return vdmLayout_; }

  /// The last request of this handle that was refused (refusals.h); kept
  /// across init and close.
  const tcv_refusal_t& lastRefusal() const { return lastRefusal_; }
  void setLastRefusal(const tcv_refusal_t& refusal) { lastRefusal_ = refusal; }

private:
  struct Image {
    uint8_t device;
    int16_t page;
    std::array<uint8_t, 256> bytes{};
    std::bitset<256> valid;
  };
  /// A live field's bytes read as part of its block, waiting for its getter.
  /// Latched (clear-on-read) bytes accumulate until a getter takes them.
  /// Room for the longest live or latched field (kLatchedFieldBytes).
  struct Slot {
    std::array<uint8_t, kLatchedFieldBytes> bytes{};
    Clock::time_point readAt{};
    bool held = false;
  };

  void close();
  /// What tells this module from another on the same path.
  std::string identity() const;
  /// Latched bytes just read from the module, for the other handles on the
  /// path and for the watch of resets (reset_watch.h).
  void shareLatched(const FieldDef& def, const uint8_t* bytes);
  /// A live field just read, for the watch of resets.
  void watchLive(const FieldDef& def, const uint8_t* bytes);
  void forgetPagesAfterReset();
  /// The bus page of an access to `page` at `device`; -ENOTSUP in `rc` when
  /// the module has no such page.
  int16_t memoryPage(uint8_t device, uint8_t page, int& rc) const;
  /// A memory access at a bank other than 0: the bank and page selected in
  /// one write, the access, then bank 0 selected again.
  int bankedAccess(bool write, uint8_t bank, uint8_t page, uint8_t offset, uint8_t* buf,
                   size_t len);
  /// Latched fields lying wholly in bytes just read from bank 0: shared and
  /// kept for this handle's getters, as a read of the field would.
  void keepLatchedRead(uint8_t device, int16_t page, uint8_t offset, const uint8_t* bytes,
                       size_t len);
  /// The field, where it lies wholly within `r`; else null.
  const FieldDef* fieldWithin(Field f, const Range& r) const;
  bool pageExists(uint8_t device, int16_t page) const;
  /// pageExists for the field's page; once settled, looked up once per field.
  bool fieldPageExists(const FieldDef& def) const;
  bool flat() const;
  int16_t busPage(int16_t page) const;
  Image& imageFor(uint8_t device, int16_t page);
  const Image* findImage(uint8_t device, int16_t page) const;
  bool cached(const FieldDef& def, uint8_t* out) const;
  int32_t cachedNumber(Field f) const;
  int fetch(const FieldDef& def, uint8_t* out);
  int fetchLive(const FieldDef& def, uint8_t* out);
  /// The field from its slot, or its block read afresh with the siblings left
  /// in theirs. `flagged` (when given) tells whether a read found a flag set.
  int fetchBlock(const FieldDef& def, const Range& block, uint8_t* out, bool* flagged = nullptr);
  /// Reads every latched flag behind IntL, once per assertion and then at
  /// most every kSweepInterval; the flags with getters wait in their slots.
  void sweepInterruptFlags();
  /// The cage's IntL, as Hooks::intl tells it.
  int intlNow();
  int readStaticData();
  void verifyChecksums();
  int leaveLowPowerToHardware();
  int calibrate(Quantity q, uint16_t word, double& value);

  std::string path_;
  std::shared_ptr<PathState> shared_; // before bus_, which uses its pages
  FlagReader reader_;
  Bus bus_;
  bool economy_;
  bool multiLane_ = false;
  bool checksumReported_ = false;
  const MemoryMap* map_ = nullptr;
  std::vector<Image> images_;
  std::array<Slot, kFieldCount> slots_{};
  // Once init has read every static region, what depends on them alone
  // stays as it is until close(): whether a field's page exists, and the
  // number of a static field. The getters of a poll find them here.
  bool settled_ = false;
  mutable std::bitset<kFieldCount> pageKnown_, pagePresent_;
  std::bitset<kFieldCount> numberKnown_;
  std::array<int32_t, kFieldCount> staticNumbers_{};
  bool swept_ = false; // the flags were swept since IntL was last seen released
  Clock::time_point sweptAt_{};
  const uint8_t* stateWithFlags_ = nullptr; // the module state a sweep read with the flags
  bool asserted_ = false;                   // IntL seen asserted since it was last seen released
  Clock::time_point assertedSince_{};
  Hooks hooks_;
  IntlLine intl_; // the cage's IntL at the installed source, unless hooks_ has one
  tcv_refusal_t lastRefusal_{};
  std::shared_ptr<VdmLayout> vdmLayout_;
};

} // namespace haltcv::tcv

#endif // HALTCV_TCV_MODULE_H
