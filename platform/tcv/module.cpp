#include "module.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "calibration.h"
#include "haltcv/sff8024.h"
#include "report.h"

namespace haltcv::tcv {
namespace {

// CMIS lower byte 26 (module global controls).
constexpr int32_t kLowPwrAllowRequestHw = 0x40;
constexpr int32_t kLowPwrRequestSw = 0x10;
constexpr int32_t kSoftwareReset = 0x08; // self-clearing; never written back as read

size_t indexOf(Field f) {
  return static_cast<size_t>(f);
}

unsigned shiftOf(uint8_t mask) {
  unsigned shift = 0;
  while (mask != 0 && (mask & 1U) == 0) {
    mask = static_cast<uint8_t>(mask >> 1);
    ++shift;
  }
  return shift;
}

int32_t decodeNumber(const FieldDef& def, const uint8_t* bytes) {
  switch (def.decode) {
  case Decode::Bits:
    return (bytes[0] & def.mask) >> shiftOf(def.mask);
  case Decode::U16:
    return bytes[0] << 8 | bytes[1];
  case Decode::S16:
    return static_cast<int16_t>(static_cast<uint16_t>(bytes[0] << 8 | bytes[1]));
  default:
    return 0;
  }
}

/// The memory map of an SFF-8024 management interface; null for None.
const MemoryMap* mapFor(sff8024::ManagementInterface management) {
  switch (management) {
  case sff8024::ManagementInterface::Sff8472:
    return &sff8472Map();
  case sff8024::ManagementInterface::Sff8636:
    return &sff8636Map();
  case sff8024::ManagementInterface::Cmis:
    return &cmisMap();
  case sff8024::ManagementInterface::None:
    break;
  }
  return nullptr;
}

bool isNumeric(Decode d) {
  return d == Decode::Bits || d == Decode::U16 || d == Decode::S16;
}

} // namespace

Module::Module(std::string path, tcv_i2c_read_fn read, tcv_i2c_write_fn write, bool economy)
    : path_(path), shared_(PathState::attach(path_)),
      bus_(std::move(path), read, write, shared_->pages()), economy_(economy) {
  bus_.setTrackPage(economy);
}

Module::~Module() {
  shared_->leave(reader_);
}

void Module::close() {
  shared_->leave(reader_);
  map_ = nullptr;
  images_.clear();
  slots_.fill(Slot{});
  settled_ = false;
  pageKnown_.reset();
  numberKnown_.reset();
  swept_ = false;
  vdmLayout_.reset();
  asserted_ = false;
}

// ---- static data -----------------------------------------------------------

int Module::init(bool multiLane) {
  close();
  // A re-init may face another module, on whatever page the last one was
  // left; so does every other handle on the path.
  bus_.forgetPages();
  multiLane_ = multiLane;

  // Bytes 0..2 mean identifier and status on every map and none is
  // clear-on-read (SFF-8636 byte 3 is).
  uint8_t head[3];
  // Another handle's CDB command holds the module: not now, rather than no answer.
  if (const int rc = bus_.read(kDeviceA0, kNoPage, 0, head, sizeof head); rc != 0)
    return rc == -EBUSY ? -EBUSY : -EIO;
  map_ = mapFor(sff8024::managementOf(head[0]));
  if (map_ == nullptr) {
    TCV_REPORT(Report::Refusal,
               "tcv %s: identifier 0x%02X (%s) has no memory map this library reads", path_.c_str(),
               head[0], sff8024::identifierName(head[0]).c_str());
    return -ENODEV;
  }
  Image& lower = imageFor(kDeviceA0, kNoPage);
  std::copy(head, head + sizeof head, lower.bytes.begin());
  for (size_t i = 0; i < sizeof head; ++i)
    lower.valid.set(i);

  if (const int rc = readStaticData(); rc != 0) {
    close();
    return rc;
  }
  verifyChecksums();
  if (const int rc = leaveLowPowerToHardware(); rc != 0) {
    close();
    return rc;
  }
  shared_->join(reader_, identity());
  // Park on the page the live getters read; failing here costs nothing.
  if (map_->idlePage() != kNoPage && pageExists(kDeviceA0, map_->idlePage()))
    bus_.selectPage(kDeviceA0, static_cast<uint8_t>(map_->idlePage()));
  settled_ = true;
  return 0;
}

std::string Module::identity() const {
  constexpr Field kIdentity[] = {Field::Identifier, Field::VendorName, Field::VendorPartNumber,
                                 Field::VendorSerialNumber};
  std::string identity = map_->name();
  for (const Field f : kIdentity) {
    const FieldDef* def = map_->find(f);
    uint8_t bytes[32] = {}; // the longest is a 16-byte text
    identity += '|';
    if (def != nullptr && def->length <= sizeof bytes && cached(*def, bytes))
      identity.append(reinterpret_cast<const char*>(bytes), def->length);
  }
  return identity;
}

int Module::readStaticData() {
  // Data_Not_Ready (SFF-8636) and Data_Ready_Bar (SFF-8472): nothing read so
  // far can be trusted, so stop as soon as the flag is seen.
  const FieldDef* notReady = map_->find(Field::DataNotReady);
  const auto ready = [&] {
    uint8_t flag = 0;
    return notReady == nullptr || !cached(*notReady, &flag) || decodeNumber(*notReady, &flag) == 0;
  };
  if (!ready())
    return -EAGAIN;
  for (const Range& r : map_->staticRegions()) {
    if (!pageExists(r.device, r.page))
      continue;
    Image& image = imageFor(r.device, r.page);
    bool known = true;
    for (unsigned i = r.offset; i < r.offset + r.length; ++i)
      known = known && image.valid.test(i);
    if (known)
      continue;
    const int rc =
        bus_.read(r.device, busPage(r.page), r.offset, image.bytes.data() + r.offset, r.length);
    // Bytes the memory has no data for stay unknown: their getters answer
    // -ENODATA, the rest of the module is still of use.
    if (rc == -ENODATA)
      continue;
    if (rc != 0)
      return -EIO;
    for (unsigned i = r.offset; i < r.offset + r.length; ++i)
      image.valid.set(i);
    if (!ready())
      return -EAGAIN;
  }
  return 0;
}

void Module::verifyChecksums() {
  std::string mismatches;
  for (const ChecksumDef& c : map_->checksums()) {
    const Image* image = findImage(c.device, c.page);
    if (image == nullptr || !image->valid.test(c.at))
      continue;
    uint8_t sum = 0;
    for (unsigned i = c.first; i <= c.last; ++i)
      sum = static_cast<uint8_t>(sum + image->bytes[i]);
    if (sum == image->bytes[c.at])
      continue;
    char text[96];
    std::snprintf(text, sizeof text, "%s%s (stored 0x%02X, computed 0x%02X)",
                  mismatches.empty() ? "" : ", ", c.name, image->bytes[c.at], sum);
    mismatches += text;
  }
  // Once per handle: a module with a bad EEPROM stays bad, and the HAL polls.
  if (mismatches.empty() || checksumReported_)
    return;
  checksumReported_ = true;
  TCV_REPORT(Report::ChecksumMismatch, "tcv %s: %s checksum mismatch: %s; module kept in use",
             path_.c_str(), map_->name(), mismatches.c_str());
}

// CMIS: low power = LowPwrRequestSW or (LowPwrAllowRequestHW and LPMode).
// With the first clear and the second set, the cage's LPMode signal decides.
int Module::leaveLowPowerToHardware() {
  if (!has(Field::ModuleGlobalControls))
    return 0;
  const int32_t controls = cachedNumber(Field::ModuleGlobalControls);
  const int32_t wanted = (controls | kLowPwrAllowRequestHw) & ~(kLowPwrRequestSw | kSoftwareReset);
  if (wanted == controls)
    return 0;
  return store(Field::ModuleGlobalControls, wanted) == 0 ? 0 : -EIO;
}

bool Module::flat() const {
  return cachedNumber(Field::FlatMemory) != 0;
}

bool Module::pageExists(uint8_t device, int16_t page) const {
  switch (map_->presenceOf(device, page)) {
  case Presence::Always:
    return true;
  case Presence::Diagnostics:
    // A module that needs the address-change sequence does not show A2h at
    // 0x51 the ordinary way; like Linux, do not read it there.
    return cachedNumber(Field::DiagnosticsImplemented) != 0 &&
           cachedNumber(Field::AddressChangeRequired) == 0;
  case Presence::Paged:
    return !flat();
  case Presence::Tunable:
    return !flat() && cachedNumber(Field::TransmitterIsTunable) != 0;
  }
  return false;
}

// Flat memory has no page register: its one upper page is always there.
int16_t Module::busPage(int16_t page) const {
  return flat() ? kNoPage : page;
}

Module::Image& Module::imageFor(uint8_t device, int16_t page) {
  for (Image& image : images_)
    if (image.device == device && image.page == page)
      return image;
  images_.push_back(Image{device, page, {}, {}});
  return images_.back();
}

int Module::staticBytes(int16_t page, uint8_t offset, uint8_t* out, size_t len) const {
  const Image* image = findImage(kDeviceA0, offset < 128 ? kNoPage : page);
  if (image == nullptr || offset + len > image->bytes.size())
    return -ENODATA;
  for (size_t i = 0; i < len; ++i) {
    if (!image->valid.test(offset + i))
      return -ENODATA;
    out[i] = image->bytes[offset + i];
  }
  return 0;
}

const Module::Image* Module::findImage(uint8_t device, int16_t page) const {
  for (const Image& image : images_)
    if (image.device == device && image.page == page)
      return &image;
  return nullptr;
}

bool Module::cached(const FieldDef& def, uint8_t* out) const {
  const Image* image = findImage(def.device, def.page);
  if (image == nullptr)
    return false;
  for (unsigned i = def.offset; i < def.offset + def.length; ++i)
    if (!image->valid.test(i))
      return false;
  std::memcpy(out, image->bytes.data() + def.offset, def.length);
  return true;
}

int32_t Module::cachedNumber(Field f) const {
  const FieldDef* def = map_->find(f);
  uint8_t bytes[4] = {};
  if (def == nullptr || !isNumeric(def->decode) || !cached(*def, bytes))
    return 0;
  return decodeNumber(*def, bytes);
}

// ---- field access ------------------------------------------------------------

bool Module::fieldPageExists(const FieldDef& def) const {
  if (!settled_)
    return pageExists(def.device, def.page);
  const size_t i = indexOf(def.field);
  if (!pageKnown_.test(i)) {
    pagePresent_.set(i, pageExists(def.device, def.page));
    pageKnown_.set(i);
  }
  return pagePresent_.test(i);
}

bool Module::has(Field f) const {
  if (map_ == nullptr)
    return false;
  const FieldDef* def = map_->find(f);
  return def != nullptr && fieldPageExists(*def);
}

int Module::fetch(const FieldDef& def, uint8_t* out) {
  if (!fieldPageExists(def))
    return -ENOTSUP;
  if (def.kind != Kind::Static) {
    const int rc = fetchLive(def, out);
    // Latched flags other handles on the path read since this one last looked.
    if (rc == 0 && def.kind == Kind::Latched)
      reader_.inbox.takeInto(def.field, out, def.length);
    if (rc == 0 && def.kind == Kind::Live)
      watchLive(def, out);
    return rc;
  }
  if (economy_)
    return cached(def, out) ? 0 : -ENODATA;
  return bus_.read(def.device, busPage(def.page), def.offset, out, def.length);
}

// A getter reads the whole block its siblings need and leaves their values
// in slots. A sibling getter takes its slot once, and only within
// kSiblingWindow; later it reads afresh. Latched bytes are the exception to
// "later": a module clears them when read, so a latched slot is kept until its
// getter comes, and merged into whatever that getter reads next.
//
// Latched flags are also gated by the cage's IntL where the host knows it: a
// module asserts IntL while any latched flag is set and unread, so with IntL
// released nothing has latched since the flags were last read, and the
// getter's answer is its slot (or no flag) without a transaction. A failed
// read leaves the slots as they were: the flag stays latched in the module,
// IntL stays asserted, and the next getter reads it.
//
// Other handles on the same path read the same module, and a read by any of
// them clears its latched bytes. So whatever latched bytes a handle reads, by
// a getter or a sweep, go to every other handle's inbox too, and fetch() adds
// the inbox to a latched getter's answer: with IntL released because another
// handle took the flags, this handle still hears of them, still without a
// transaction.
int Module::fetchLive(const FieldDef& def, uint8_t* out) {
  const Range* block = economy_ ? map_->blockOf(def.field) : nullptr;
  if (block == nullptr) {
    const int rc = bus_.read(def.device, busPage(def.page), def.offset, out, def.length);
    if (rc != 0 || def.kind != Kind::Latched)
      return rc;
    shareLatched(def, out);
    // What a sweep read of the field since waits in its slot.
    Slot& own = slots_[indexOf(def.field)];
    for (size_t i = 0; own.held && i < def.length; ++i)
      out[i] = static_cast<uint8_t>(out[i] | own.bytes[i]);
    own.held = false;
    return 0;
  }
  if (def.kind != Kind::Latched || map_->interruptFlags().size == 0)
    return fetchBlock(def, *block, out);

  const int intl = intlNow();
  if (intl < 0)
    return fetchBlock(def, *block, out);
  if (intl == 0) {
    swept_ = false;
    asserted_ = false;
    Slot& own = slots_[indexOf(def.field)];
    if (own.held)
      std::memcpy(out, own.bytes.data(), def.length);
    else
      std::memset(out, 0, def.length);
    own.held = false;
    return 0;
  }
  // Asserted. Flags in the getter's own block explain it; when that block
  // reads clear, the cause lies in flags no getter reads. A condition of the
  // block that lasts (a dark fibre) would hide the others for good (a module
  // that reset itself, its alarms): once it has lasted a sweep interval, they
  // are swept too.
  const Clock::time_point now = hooks_.now();
  if (!asserted_) {
    asserted_ = true;
    assertedSince_ = now;
  }
  bool flagged = true;
  if (const int rc = fetchBlock(def, *block, out, &flagged); rc != 0)
    return rc;
  if (!flagged || now - assertedSince_ >= kSweepInterval)
    sweepInterruptFlags();
  return 0;
}

int Module::fetchBlock(const FieldDef& def, const Range& block, uint8_t* out, bool* flagged) {
  Slot& own = slots_[indexOf(def.field)];
  if (own.held && hooks_.now() - own.readAt <= kSiblingWindow) {
    std::memcpy(out, own.bytes.data(), def.length);
    own.held = false;
    return 0;
  }
  uint8_t bytes[128];
  if (const int rc =
          bus_.read(block.device, busPage(block.page), block.offset, bytes, block.length);
      rc != 0)
    return rc;
  const Clock::time_point readAt = hooks_.now();
  for (Field f : map_->fieldsIn(block)) {
    const FieldDef& sibling = *map_->find(f);
    Slot& slot = slots_[indexOf(f)];
    const uint8_t* fresh = bytes + (sibling.offset - block.offset);
    if (sibling.kind == Kind::Latched)
      shareLatched(sibling, fresh);
    const bool merge = sibling.kind == Kind::Latched && slot.held;
    for (size_t i = 0; i < sibling.length; ++i)
      slot.bytes[i] = static_cast<uint8_t>(merge ? (slot.bytes[i] | fresh[i]) : fresh[i]);
    slot.readAt = readAt;
    slot.held = true;
  }
  if (flagged != nullptr) {
    *flagged = false;
    for (unsigned i = 0; i < block.length; ++i)
      *flagged = *flagged || (bytes[i] != 0 &&
                              map_->isInterruptFlag(block.device, block.page, block.offset + i));
  }
  std::memcpy(out, own.bytes.data(), def.length);
  own.held = false;
  return 0;
}

void Module::shareLatched(const FieldDef& def, const uint8_t* bytes) {
  shared_->latchedRead(reader_, def.field, bytes, def.length);
  ResetWatch* watch = shared_->resetWatch(reader_);
  if (watch == nullptr || !watch->latchedRead(def.field, bytes, def.length))
    return;
  // The module state changed: where it stands now tells a reset from a step
  // of its own. A sweep read it with the flag; otherwise this is the only
  // read the watch ever adds, and only on that flag.
  const FieldDef* state = map_->find(Field::ModuleState);
  uint8_t byte = 0;
  if (stateWithFlags_ != nullptr) {
    byte = *stateWithFlags_;
    stateWithFlags_ = nullptr;
  } else if (state == nullptr ||
             bus_.read(state->device, busPage(state->page), state->offset, &byte, 1) != 0) {
    return;
  }
  if (watch->stateAfterChangeFlag(decodeNumber(*state, &byte)))
    forgetPagesAfterReset();
}

// A reset set the module's page select back to 00h, whatever the path
// believes: the next upper-page access selects its page again.
void Module::forgetPagesAfterReset() {
  bus_.forgetPages();
}

void Module::watchLive(const FieldDef& def, const uint8_t* bytes) {
  if (def.field != Field::ModuleState && def.field != Field::DataNotReady)
    return;
  if (ResetWatch* watch = shared_->resetWatch(reader_);
      watch != nullptr && watch->liveRead(def.field, decodeNumber(def, bytes)))
    forgetPagesAfterReset();
}

int Module::intlNow() {
  return hooks_.intl ? hooks_.intl(path_.c_str()) : intl_.read(path_.c_str());
}

// Leaving flags set would keep IntL asserted for good, so every one behind it
// is read. Those some getter reads wait in this handle's slots and in the
// other handles' inboxes (path_state.h); those no getter reads are dropped.
void Module::sweepInterruptFlags() {
  const Clock::time_point now = hooks_.now();
  if (swept_ && now - sweptAt_ < kSweepInterval)
    return;
  swept_ = true;
  sweptAt_ = now;
  for (const Range& r : map_->interruptFlags()) {
    if (!pageExists(r.device, r.page))
      continue;
    uint8_t bytes[128];
    if (bus_.read(r.device, busPage(r.page), r.offset, bytes, r.length) != 0) {
      swept_ = false; // the next getter on an asserted IntL tries again
      return;
    }
    // The module's own status read with the flags (SFF-8636 Data_Not_Ready,
    // which asserts IntL too; the CMIS module state, which the state-change
    // flag makes worth knowing) goes to the watch of resets.
    const FieldDef* notReady = fieldWithin(Field::DataNotReady, r);
    if (notReady != nullptr)
      watchLive(*notReady, bytes + (notReady->offset - r.offset));
    const FieldDef* state = fieldWithin(Field::ModuleState, r);
    stateWithFlags_ = state != nullptr ? bytes + (state->offset - r.offset) : nullptr;
    for (Field f : map_->latchedIn(r)) {
      const FieldDef& def = *map_->find(f);
      Slot& slot = slots_[indexOf(f)];
      const uint8_t* fresh = bytes + (def.offset - r.offset);
      shareLatched(def, fresh);
      for (size_t i = 0; i < def.length; ++i)
        slot.bytes[i] = static_cast<uint8_t>(slot.held ? (slot.bytes[i] | fresh[i]) : fresh[i]);
      slot.readAt = now;
      slot.held = true;
    }
    if (stateWithFlags_ != nullptr)
      watchLive(*state, stateWithFlags_); // no state-change flag took it
    stateWithFlags_ = nullptr;
  }
}

const FieldDef* Module::fieldWithin(Field f, const Range& r) const {
  const FieldDef* def = map_->find(f);
  return def != nullptr && def->device == r.device && def->page == r.page &&
                 def->offset >= r.offset && def->offset + def->length <= r.offset + r.length
             ? def
             : nullptr;
}

int Module::number(Field f, int32_t& value) {
  // A static number decoded once is kept until the module is closed; the HAL
  // asks for some at every poll.
  const size_t i = indexOf(f);
  if (numberKnown_.test(i)) {
    value = staticNumbers_[i];
    return 0;
  }
  const FieldDef* def = map_ != nullptr ? map_->find(f) : nullptr;
  if (def == nullptr || !isNumeric(def->decode))
    return -ENOTSUP;
  // Without economy a static field is read from the module each time.
  const bool memo = settled_ && economy_ && def->kind == Kind::Static;
  uint8_t bytes[4] = {};
  if (const int rc = fetch(*def, bytes); rc != 0)
    return rc;
  value = decodeNumber(*def, bytes);
  if (memo) {
    staticNumbers_[i] = value;
    numberKnown_.set(i);
  }
  return 0;
}

int32_t Module::numberOr(Field f, int32_t fallback) {
  int32_t value = 0;
  return number(f, value) == 0 ? value : fallback;
}

int64_t Module::scaledOr(Field f, int64_t fallback) {
  int32_t value = 0;
  if (number(f, value) != 0)
    return fallback;
  return static_cast<int64_t>(value) * map_->find(f)->scale;
}

int Module::text(Field f, std::string& value) {
  const FieldDef* def = map_ != nullptr ? map_->find(f) : nullptr;
  if (def == nullptr || def->decode != Decode::Text)
    return -ENOTSUP;
  uint8_t bytes[32] = {};
  if (const int rc = fetch(*def, bytes); rc != 0)
    return rc;
  size_t length = def->length;
  // Blank padded by the standards; some modules pad with NULs instead, and
  // bytes never written read FFh.
  while (length > 0 &&
         (bytes[length - 1] == ' ' || bytes[length - 1] == '\0' || bytes[length - 1] == 0xFF))
    --length;
  std::string result(length, '?');
  for (size_t i = 0; i < length; ++i)
    if (bytes[i] >= 0x20 && bytes[i] <= 0x7E)
      result[i] = static_cast<char>(bytes[i]);
  value = std::move(result);
  return 0;
}

int Module::real(Field f, float& value) {
  const FieldDef* def = map_ != nullptr ? map_->find(f) : nullptr;
  if (def == nullptr || def->decode != Decode::F32)
    return -ENOTSUP;
  uint8_t bytes[4] = {};
  if (const int rc = fetch(*def, bytes); rc != 0)
    return rc;
  const uint32_t bits =
      static_cast<uint32_t>(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
  static_assert(sizeof(float) == sizeof(uint32_t), "IEEE-754 single precision");
  std::memcpy(&value, &bits, sizeof value);
  return 0;
}

int Module::bytes(Field f, uint8_t* out, size_t size) {
  const FieldDef* def = map_ != nullptr ? map_->find(f) : nullptr;
  if (def == nullptr || def->decode != Decode::Bytes)
    return -ENOTSUP;
  if (out == nullptr || size < def->length)
    return -EINVAL;
  return fetch(*def, out);
}

int Module::peekBytes(Field f, uint8_t* out, size_t size) {
  if (const int rc = bytes(f, out, size); rc != 0)
    return rc;
  const FieldDef& def = *map_->find(f);
  if (def.kind != Kind::Latched)
    return 0;
  // Back in the slot, as if just read with a sibling.
  Slot& own = slots_[indexOf(f)];
  for (size_t i = 0; i < def.length; ++i)
    own.bytes[i] = static_cast<uint8_t>(own.held ? (own.bytes[i] | out[i]) : out[i]);
  own.readAt = hooks_.now();
  own.held = true;
  return 0;
}

int Module::bytesSinceInsertion(Field f, uint8_t* out, size_t size) {
  if (const int rc = peekBytes(f, out, size); rc != 0)
    return rc;
  shared_->seenSinceInsertion(f, out, map_->find(f)->length);
  return 0;
}

int Module::measurementValue(Field f, double& value) {
  const FieldDef* def = map_ != nullptr ? map_->find(f) : nullptr;
  if (def == nullptr || def->quantity == Quantity::None)
    return -ENOTSUP;
  int32_t number = 0;
  if (const int rc = this->number(f, number); rc != 0)
    return rc;
  const auto word = static_cast<uint16_t>(number);
  double result = def->quantity == Quantity::Temperature ? static_cast<int16_t>(word) : word;
  if (numberOr(Field::ExternallyCalibrated, 0) != 0) {
    if (const int rc = calibrate(def->quantity, word, result); rc != 0)
      return rc;
  }
  if (def->quantity == Quantity::TxBias && has(Field::BiasMultiplier)) {
    // Codes 0, 1, 2 multiply by 1, 2, 4; code 3 is reserved and read as 1.
    const int32_t code = numberOr(Field::BiasMultiplier, 0);
    result *= code < 3 ? 1 << code : 1;
  }
  value = result;
  return 0;
}

namespace {

/// How a quantity is named, in engineering units, in the record of a value
/// beyond the word.
struct QuantityUnit {
  Quantity quantity;
  const char* name;
  const char* unit;
  double perStep;
};

constexpr QuantityUnit kQuantityUnits[] = {
    {Quantity::Temperature, "temperature", "degC", 1.0 / 256.0},
    {Quantity::Vcc, "Vcc", "V", 0.0001},
    {Quantity::TxBias, "TX bias", "mA", 0.002},
    {Quantity::TxPower, "TX power", "mW", 0.0001},
    {Quantity::RxPower, "RX power", "mW", 0.0001},
};

const QuantityUnit& unitOf(Quantity q) {
  for (const QuantityUnit& row : kQuantityUnits)
    if (row.quantity == q)
      return row;
  return kQuantityUnits[0];
}

} // namespace

int Module::measurement(Field f, uint16_t& value) {
  double full = 0.0;
  if (const int rc = measurementValue(f, full); rc != 0)
    return rc;
  const FieldDef* def = map_->find(f);
  const bool isSigned = def->quantity == Quantity::Temperature;
  if (const std::optional<uint16_t> word = toWord(full, isSigned)) {
    value = *word;
    return 0;
  }
  if (!std::isfinite(full))
    return -ERANGE;
  // Beyond the word, the word answers its end, as a converter at full scale
  // does: a module whose range is wider than the interface (a coherent
  // module's bias at the x4 multiplier reaches 524.28 mA) keeps a valid
  // record. The tcv_ext_read_* calls carry the true value.
  const double highest = isSigned ? INT16_MAX : UINT16_MAX;
  const double lowest = isSigned ? INT16_MIN : 0;
  const double end = full > highest ? highest : lowest;
  value = isSigned ? static_cast<uint16_t>(static_cast<int16_t>(end)) : static_cast<uint16_t>(end);
  if (shared_->firstBeyondWord(reader_, static_cast<uint8_t>(def->quantity))) {
    const QuantityUnit& unit = unitOf(def->quantity);
    TCV_REPORT(Report::BeyondWord,
               "tcv %s: %s range exceeds the interface: %.2f %s lies beyond the 16-bit word "
               "(%.2f..%.2f %s), answered as 0x%04X; tcv_ext_read_monitor and "
               "tcv_ext_read_threshold give the true value",
               path_.c_str(), unit.name, full * unit.perStep, unit.unit, lowest * unit.perStep,
               highest * unit.perStep, unit.unit, value);
  }
  return 0;
}

int Module::calibrate(Quantity q, uint16_t word, double& value) {
  if (q == Quantity::RxPower) {
    std::array<float, 5> coefficients{};
    constexpr Field kCoefficients[] = {Field::RxPowerCoefficient0, Field::RxPowerCoefficient1,
                                       Field::RxPowerCoefficient2, Field::RxPowerCoefficient3,
                                       Field::RxPowerCoefficient4};
    for (size_t i = 0; i < coefficients.size(); ++i)
      if (const int rc = real(kCoefficients[i], coefficients[i]); rc != 0)
        return rc;
    const std::optional<double> calibrated = calibrateRxPower(word, coefficients);
    if (!calibrated)
      return -ERANGE;
    value = *calibrated;
    return 0;
  }
  struct Constants {
    Quantity quantity;
    Field slope;
    Field offset;
  };
  constexpr Constants kConstants[] = {
      {Quantity::Temperature, Field::TemperatureSlope, Field::TemperatureOffset},
      {Quantity::Vcc, Field::VccSlope, Field::VccOffset},
      {Quantity::TxBias, Field::BiasSlope, Field::BiasOffset},
      {Quantity::TxPower, Field::TxPowerSlope, Field::TxPowerOffset},
  };
  for (const Constants& c : kConstants) {
    if (c.quantity != q)
      continue;
    int32_t slope = 0;
    int32_t offset = 0;
    if (const int rc = number(c.slope, slope); rc != 0)
      return rc;
    if (const int rc = number(c.offset, offset); rc != 0)
      return rc;
    const LinearCalibration linear{static_cast<uint16_t>(slope), static_cast<int16_t>(offset)};
    value = q == Quantity::Temperature ? calibrateTemperature(word, linear)
                                       : calibrateUnsigned(word, linear);
    return 0;
  }
  return -ENOTSUP;
}

int Module::store(Field f, int32_t value) {
  const FieldDef* def = map_ != nullptr ? map_->find(f) : nullptr;
  if (def == nullptr || !isNumeric(def->decode) || def->kind == Kind::Static)
    return -ENOTSUP;
  if (!pageExists(def->device, def->page))
    return -ENOTSUP;
  uint8_t bytes[2] = {};
  if (def->decode == Decode::Bits) {
    uint8_t current = 0;
    if (def->mask != 0xFF) {
      if (const int rc = bus_.read(def->device, busPage(def->page), def->offset, &current, 1);
          rc != 0)
        return rc;
    }
    const auto shifted = static_cast<uint8_t>(static_cast<uint32_t>(value) << shiftOf(def->mask));
    bytes[0] = static_cast<uint8_t>((current & ~def->mask) | (shifted & def->mask));
  } else {
    const auto word = static_cast<uint16_t>(value);
    bytes[0] = static_cast<uint8_t>(word >> 8);
    bytes[1] = static_cast<uint8_t>(word & 0xFF);
  }
  return bus_.write(def->device, busPage(def->page), def->offset, bytes, def->length);
}

} // namespace haltcv::tcv
