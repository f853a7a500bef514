/*
 * Reads one module's whole memory over the backend into a sim::ModuleImage and writes the text
 * header that describes it. Capturer reads the lower memory first to learn the standard. It then
 * repeatedly asks implementedPages which bank-0 pages exist and reads the next untried one,
 * writing page selects where needed and checking them by reading them back. It tracks, per device,
 * which upper page is in view and whether its select was written, so it can put page 00h back at
 * the end. Unreadable pages go to the missing list, usually with a note.
 */
#include "host/dump_capture.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <set>
#include <stdexcept>

#include <fmt/format.h>

namespace haltcv::tool {

namespace {

using sim::kDiagnosticsAddress;
using sim::kModuleAddress;
using sim::MemoryStandard;
using sim::PageBytes;
using sim::PageKey;

constexpr uint8_t kUpperStart = 128;
constexpr uint8_t kPageSelect = 127; // SFF-8636, CMIS lower memory; SFF-8472 A2h
constexpr uint8_t kBankSelect = 126; // CMIS lower memory

// Where each standard keeps the identity the header shows (SFF-8472 A0h,
// SFF-8636 and CMIS page 00h; offsets as the bus sees them).
struct IdentityFields {
  MemoryStandard standard;
  uint8_t vendor, part_number, serial; // 16 ASCII bytes each
};
// Each field is 16 bytes starting at these offsets on device kModuleAddress. For SFF-8636 and CMIS
// they lie in upper page 00h, at 128 and above.
constexpr IdentityFields kIdentityFields[] = {
    {MemoryStandard::Sff8472, 20, 40, 68},
    {MemoryStandard::Sff8636, 148, 168, 196},
    {MemoryStandard::Cmis, 129, 148, 166},
};

std::string asciiField(const sim::ModuleImage& image, uint8_t offset) {
  std::string text;
  for (uint8_t i = 0; i < 16; ++i) {
    const uint8_t c = image.get(sim::ByteAddress{kModuleAddress, 0, uint8_t(offset + i), 0});
    // Bytes outside printable ASCII become '.', and trailing spaces are dropped, so a field of
    // only spaces gives an empty string.
    text += c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '.';
  }
  const auto end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

std::string errorText(int result) {
  // -EPERM is worded as a refused write; other errors use strerror of the positive errno.
  return result == -EPERM ? std::string("write refused") : std::strerror(-result);
}

std::string keyList(const std::vector<PageKey>& keys) {
  std::string text;
  for (const PageKey& key : keys)
    text += (text.empty() ? "" : ", ") + sim::toString(key);
  return text;
}

// One capture: the reads and page selects on one module, and what came of them.
class Capturer {
public:
  Capturer(Backend& backend, const std::string& path) : backend_(backend), path_(path) {}

  Capture run() {
    // A failed first read throws, and so does an identifier with no known standard, so nothing
    // below runs on an unknown memory map.
    readLower(kModuleAddress, true);
    const auto standard = capture_.image.standard();
    if (!standard)
      throw std::runtime_error(fmt::format(
          "identifier 0x{:02x} names no memory map a dump can hold", capture_.image.identifier()));
    standard_ = *standard;
    // Done here rather than in readLower, because standard_ must be set before paged() and
    // inView() are consulted.
    in_view_[kModuleAddress] = inView(kModuleAddress);
    // Which pages exist depends on pages read so far (CMIS lists its optional
    // pages on page 01h): read the first one not yet tried until none is left.
    std::set<PageKey> tried{PageKey::lower()};
    bool banks_noted = false;
    for (;;) {
      // implementedPages is asked again after every read, since a page just read can list others.
      // tried allows one attempt per page, so the loop ends once every listed bank-0 page has been
      // tried.
      const std::vector<PageKey> pages = sim::implementedPages(capture_.image);
      const auto next = std::find_if(pages.begin(), pages.end(), [&](const PageKey& key) {
        return key.bank == 0 && tried.count(key) == 0;
      });
      // Pages of banks other than 0 are never read; the note about them is added once.
      if (!banks_noted && std::any_of(pages.begin(), pages.end(),
                                      [](const PageKey& key) { return key.bank != 0; })) {
        capture_.notes.push_back("banks other than 0: a dump holds bank 0 only");
        banks_noted = true;
      }
      if (next == pages.end())
        break;
      tried.insert(*next);
      if (next->upper)
        readUpper(*next);
      else
        readLower(next->device, false);
    }
    // restorePageZero writes the module's selects; showPageZero only edits the copy's select
    // bytes, so the image reads as page 00h whatever the module shows.
    restorePageZero();
    showPageZero();
    capture_.refused_write = !refused_.empty();
    if (capture_.refused_write) {
      capture_.notes.push_back(fmt::format(
          "{}: a page select is a write, and the bus refused it (on i2c-dev give --allow-write)",
          keyList(refused_)));
    }
    return std::move(capture_);
  }

private:
  bool paged(uint8_t device) const {
    const sim::ModuleImage& image = capture_.image;
    switch (standard_) {
    case MemoryStandard::Sff8472:
      // For SFF-8472 only A2h can page, and only when bit 4 of A0h byte 64 says so; A0h is never
      // paged.
      return device == kDiagnosticsAddress &&
             (image.get(sim::lowerByte(64)) & 0x10) != 0; // A2h paging implemented
    case MemoryStandard::Sff8636:
      return (image.get(sim::lowerByte(2)) & 0x04) == 0; // not flat memory
    case MemoryStandard::Cmis:
      return (image.get(sim::lowerByte(2)) & 0x80) == 0; // not flat memory
    }
    return false;
  }

  // The upper page in view, as the select bytes of the lower memory say.
  PageKey inView(uint8_t device) const {
    if (!paged(device))
      return PageKey::upperPage(0, device);
    const PageBytes* lower = capture_.image.find(PageKey::lower(device));
    // Byte 127 of the device's lower memory gives the page in view, and for CMIS byte 126 gives
    // the bank. For example, CMIS bytes 126 = 0 and 127 = 0x11 give bank 0, page 11h.
    const uint8_t bank = standard_ == MemoryStandard::Cmis ? (*lower)[kBankSelect] : 0;
    return sim::ByteAddress{device, (*lower)[kPageSelect], kUpperStart, bank}.key();
  }

  bool isInView(const PageKey& key) const {
    const auto it = in_view_.find(key.device);
    return it != in_view_.end() && it->second == key;
  }

  void missing(const PageKey& key, const std::string& why) {
    capture_.missing.push_back(key);
    if (!why.empty())
      capture_.notes.push_back(fmt::format("{}: {}", sim::toString(key), why));
  }

  void readLower(uint8_t device, bool first) {
    PageBytes bytes{};
    const int result = backend_.i2cRead(path_.c_str(), device, 0, bytes.data(), bytes.size());
    if (result < 0 && first)
      throw std::runtime_error(
          fmt::format("no module answers at {} ({})", path_, errorText(result)));
    if (result < 0)
      return missing(PageKey::lower(device), fmt::format("read failed ({})", errorText(result)));
    capture_.image.page(PageKey::lower(device)) = bytes;
    if (!first) // the first one tells the standard, which run() learns first
      in_view_[device] = inView(device);
  }

  void readUpper(const PageKey& key) {
    // An upper page is tried only when its lower memory was read, since the in-view tracking comes
    // from that lower memory.
    if (!capture_.image.has(PageKey::lower(key.device)))
      return missing(key, "its lower memory could not be read");
    // A page already in view is read without any select write, so a module reading flat, or one
    // already showing page 00h, needs no write for it.
    if (!isInView(key) && !select(key))
      return;
    PageBytes bytes{};
    const int result =
        backend_.i2cRead(path_.c_str(), key.device, kUpperStart, bytes.data(), bytes.size());
    if (result < 0)
      return missing(key, fmt::format("read failed ({})", errorText(result)));
    capture_.image.page(key) = bytes;
  }

  // A dump holds every page at its own place, so its select bytes say page
  // 00h, whatever page was in view when the lower memory was read.
  void showPageZero() {
    for (const uint8_t device : {kModuleAddress, kDiagnosticsAddress}) {
      if (!paged(device) || !capture_.image.has(PageKey::lower(device)))
        continue;
      PageBytes& lower = capture_.image.page(PageKey::lower(device));
      lower[kPageSelect] = 0;
      if (standard_ == MemoryStandard::Cmis)
        lower[kBankSelect] = 0;
    }
  }

  // Writes the page (and CMIS bank) select and checks that the module took it.
  bool select(const PageKey& key) {
    const bool cmis = standard_ == MemoryStandard::Cmis;
    // CMIS writes bank then page in one two-byte write at 126; the other standards write the
    // single page byte at 127.
    const uint8_t selects[2] = {key.bank, key.page};
    const uint8_t reg = cmis ? kBankSelect : kPageSelect;
    const uint32_t length = cmis ? 2 : 1;
    int result = 0;
    // After the first -EPERM no further write is tried. Each later page that needs a select is
    // listed as refused and missing without its own note, and the summary note in run() covers
    // them all.
    if (!refused_any_) {
      result =
          backend_.i2cWrite(path_.c_str(), key.device, reg, cmis ? selects : selects + 1, length);
      refused_any_ = result == -EPERM;
    }
    if (refused_any_) {
      refused_.push_back(key);
      capture_.missing.push_back(key);
      return false;
    }
    // The device counts as changed even when the write failed, so restorePageZero writes 00h to it
    // at the end unless it is known to show page 00h.
    changed_.insert(key.device);
    if (result < 0) {
      // After a failed select, the page in view is unknown, so the entry is erased. The next page
      // on this device then always writes a select.
      in_view_.erase(key.device);
      missing(key, fmt::format("page select failed ({})", errorText(result)));
      return false;
    }
    uint8_t taken[2] = {};
    result = backend_.i2cRead(path_.c_str(), key.device, reg, taken, length);
    if (result < 0) {
      in_view_.erase(key.device);
      missing(key, fmt::format("page select could not be read back ({})", errorText(result)));
      return false;
    }
    // The page read back is taken[length - 1]: taken[1] for CMIS, taken[0] otherwise. The bank is
    // taken[0] for CMIS and 0 otherwise.
    in_view_[key.device] = sim::ByteAddress{
        key.device, taken[length - 1], kUpperStart,
        cmis ? taken[0]
             : uint8_t{0}}.key();
    if (!isInView(key)) {
      missing(key, "the module did not select it");
      return false;
    }
    return true;
  }

  void restorePageZero() {
    for (const uint8_t device : changed_) {
      // A device known to show page 00h needs no write; a device whose page in view is unknown
      // gets one.
      if (isInView(PageKey::upperPage(0, device)))
        continue;
      const uint8_t zeros[2] = {0, 0};
      const bool cmis = standard_ == MemoryStandard::Cmis;
      const int result = backend_.i2cWrite(path_.c_str(), device, cmis ? kBankSelect : kPageSelect,
                                           zeros, cmis ? 2 : 1);
      // A failed restore is only noted, and the capture is still returned.
      if (result < 0)
        capture_.notes.push_back(fmt::format(
            "device 0x{:02x}: could not select page 00h again ({})", device, errorText(result)));
    }
  }

  Backend& backend_;
  // This refers to the caller's string; a Capturer lives only inside captureModule, whose argument
  // outlives it.
  const std::string& path_;
  Capture capture_;
  MemoryStandard standard_ = MemoryStandard::Sff8472;
  std::map<uint8_t, PageKey> in_view_; // per device; absent when unknown
  std::set<uint8_t> changed_;          // devices whose select the capture wrote
  bool refused_any_ = false;
  std::vector<PageKey> refused_;
};

} // namespace

Capture captureModule(Backend& backend, const std::string& i2c_path) {
  return Capturer(backend, i2c_path).run();
}

CaptureIdentity identityOf(const sim::ModuleImage& image) {
  const auto standard = image.standard();
  for (const IdentityFields& fields : kIdentityFields) {
    // An image whose standard is unknown matches no row and gets empty fields.
    if (standard == fields.standard)
      return {asciiField(image, fields.vendor), asciiField(image, fields.part_number),
              asciiField(image, fields.serial)};
  }
  return {};
}

std::string formatUtc(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm utc{};
  // gmtime_r leaves no shared static state. A four-digit year gives 23 characters, within the
  // 32-byte buffer.
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
  return text;
}

std::string dumpHeader(const std::vector<HeaderLine>& origin, const Capture& capture) {
  const CaptureIdentity identity = identityOf(capture.image);
  std::vector<HeaderLine> lines = origin;
  lines.push_back({"vendor", identity.vendor});
  lines.push_back({"part number", identity.part_number});
  lines.push_back({"serial", identity.serial});
  const auto standard = capture.image.standard();
  std::vector<PageKey> held;
  for (const auto& [key, bytes] : capture.image.pages())
    held.push_back(key);
  lines.push_back(
      {"memory", fmt::format("{}: {}", standard ? sim::toString(*standard) : "?", keyList(held))});
  if (!capture.missing.empty())
    lines.push_back({"not read", keyList(capture.missing)});
  // After the first line "haltcv dump", each line is "key: value", with the caller's origin lines
  // first, then one "note:" line per note.
  std::string text = "haltcv dump\n";
  for (const HeaderLine& line : lines)
    text += fmt::format("{}: {}\n", line.key, line.value);
  for (const std::string& note : capture.notes)
    text += fmt::format("note: {}\n", note);
  return text;
}

} // namespace haltcv::tool
