/*
 * Converts standards, module and data-path states and checksum kinds to and from their text names,
 * and models a module's memory as 128-byte pages keyed by device, half, page and bank.
 * ByteAddress::key maps a byte to its page, and the ModuleImage accessors read and write single
 * bytes and big-endian pairs through that key. implementedPages reads a module's advertisement
 * bytes to decide which pages it has, and normalized builds an image holding exactly those pages.
 * A per-standard table of checksum rules drives checksumsOf, checksumState, updateChecksums and
 * checksumByte. A rule applies only when the page holding its first summed byte is present.
 */
#include "haltcv/sim/image.h"

#include <algorithm>
#include <stdexcept>
#include <tuple>

#include "cmis_map.h"
#include "haltcv/cmis_codes.h"
#include "haltcv/sff8024.h"
#include "image_internal.h"
#include "sff8472_map.h"
#include "sff8636_map.h"

namespace haltcv::sim {

// An enumerator value outside the three listed falls through to "?".
std::string_view toString(MemoryStandard standard) {
  switch (standard) {
  case MemoryStandard::Sff8472:
    return "sff8472";
  case MemoryStandard::Sff8636:
    return "sff8636";
  case MemoryStandard::Cmis:
    return "cmis";
  }
  return "?";
}

// Inverse of toString, by exact case-sensitive match: "cmis" gives Cmis, while "CMIS" gives empty.
std::optional<MemoryStandard> parseStandard(std::string_view text) {
  for (auto standard : {MemoryStandard::Sff8472, MemoryStandard::Sff8636, MemoryStandard::Cmis})
    if (toString(standard) == text)
      return standard;
  return std::nullopt;
}

// The SFF-8024 table decides, so the simulator offers exactly the modules the
// access library reads.
std::optional<MemoryStandard> standardForIdentifier(uint8_t identifier) {
  // An identifier the table maps to None gives empty, and createModule and requireStandard then
  // refuse the image.
  switch (sff8024::managementOf(identifier)) {
  case sff8024::ManagementInterface::Sff8472:
    return MemoryStandard::Sff8472;
  case sff8024::ManagementInterface::Sff8636:
    return MemoryStandard::Sff8636;
  case sff8024::ManagementInterface::Cmis:
    return MemoryStandard::Cmis;
  case sff8024::ManagementInterface::None:
    break;
  }
  return std::nullopt;
}

// The simulator's states are CMIS's codes, named from the shared table.
namespace {
namespace module_code = haltcv::cmis::module_state;
namespace data_path_code = haltcv::cmis::data_path_state;
// The overloads return the enumerator's underlying value; the static_asserts below pin each
// enumerator to its shared CMIS code, so a reordered enum fails to compile.
constexpr uint8_t codeOf(ModuleState state) {
  return static_cast<uint8_t>(state);
}
constexpr uint8_t codeOf(DataPathState state) {
  return static_cast<uint8_t>(state);
}
} // namespace
static_assert(codeOf(ModuleState::LowPwr) == module_code::kLowPwr &&
              codeOf(ModuleState::PwrUp) == module_code::kPwrUp &&
              codeOf(ModuleState::Ready) == module_code::kReady &&
              codeOf(ModuleState::PwrDn) == module_code::kPwrDn &&
              codeOf(ModuleState::Fault) == module_code::kFault);
static_assert(codeOf(DataPathState::Deactivated) == data_path_code::kDeactivated &&
              codeOf(DataPathState::Init) == data_path_code::kInit &&
              codeOf(DataPathState::Deinit) == data_path_code::kDeinit &&
              codeOf(DataPathState::Activated) == data_path_code::kActivated &&
              codeOf(DataPathState::TxTurnOn) == data_path_code::kTxTurnOn &&
              codeOf(DataPathState::TxTurnOff) == data_path_code::kTxTurnOff &&
              codeOf(DataPathState::Initialized) == data_path_code::kInitialized);

// The shared table returns nullptr for a code it has no name for, and that becomes "?".
std::string_view toString(ModuleState state) {
  const char* name = haltcv::cmis::moduleStateName(codeOf(state));
  return name != nullptr ? name : "?";
}

std::string_view toString(DataPathState state) {
  const char* name = haltcv::cmis::dataPathStateName(codeOf(state));
  return name != nullptr ? name : "?";
}

// ---- pages ----------------------------------------------------------------

bool PageKey::operator<(const PageKey& other) const {
  // Orders by device, then lower before upper (false sorts first), then page, then bank, so sorted
  // keys group each device's pages with its lower page first.
  return std::tie(device, upper, page, bank) <
         std::tie(other.device, other.upper, other.page, other.bank);
}

bool PageKey::operator==(const PageKey& other) const {
  return device == other.device && upper == other.upper && page == other.page && bank == other.bank;
}

// Two hex digits per byte: device 0x50, upper page 0x11, bank 2 gives "0x50 page 11h bank 2". A
// lower page gives "0x50 lower", and bank 0 is left out.
std::string toString(const PageKey& key) {
  static const char* digits = "0123456789ABCDEF";
  std::string text = "0x";
  text += digits[key.device >> 4];
  text += digits[key.device & 0xF];
  if (!key.upper)
    return text + " lower";
  text += " page ";
  text += digits[key.page >> 4];
  text += digits[key.page & 0xF];
  text += 'h';
  if (key.bank != 0)
    text += " bank " + std::to_string(key.bank);
  return text;
}

// Offsets 0..127 ignore page and bank. Offset 200 on page 11h bank 3 keys upper 11h bank 3, but
// the same bytes on page 02h key upper 02h bank 0.
PageKey ByteAddress::key() const {
  if (offset < 128)
    return PageKey::lower(device);
  // Banks apply to CMIS pages 10h and up; below that one page serves all banks.
  return PageKey::upperPage(page, device, page >= 0x10 ? bank : 0);
}

const PageBytes* ModuleImage::find(const PageKey& key) const {
  auto it = pages_.find(key);
  return it == pages_.end() ? nullptr : &it->second;
}

// A page the image lacks reads as 0. Only the low seven bits index the page, so offset 130 reads
// index 2 of the upper page.
uint8_t ModuleImage::get(const ByteAddress& at) const {
  const PageBytes* bytes = find(at.key());
  return bytes ? (*bytes)[at.offset & 0x7F] : 0;
}

// Indexing pages_ by key adds the page when it is missing, so a write can create a page that get
// would otherwise read as zero.
void ModuleImage::set(const ByteAddress& at, uint8_t value) {
  pages_[at.key()][at.offset & 0x7F] = value;
}

// The first byte is the high byte. The second byte is resolved by its own key, so a pair starting
// at offset 127 takes its low byte from the upper page.
uint16_t ModuleImage::get16(const ByteAddress& at) const {
  ByteAddress next = at;
  ++next.offset;
  return static_cast<uint16_t>(get(at) << 8 | get(next));
}

void ModuleImage::set16(const ByteAddress& at, uint16_t value) {
  ByteAddress next = at;
  ++next.offset;
  set(at, static_cast<uint8_t>(value >> 8));
  set(next, static_cast<uint8_t>(value));
}

namespace {

// Throws invalid_argument when the identifier names no standard, so implementedPages and
// normalized never guess a layout.
MemoryStandard requireStandard(const ModuleImage& image) {
  auto standard = image.standard();
  if (!standard)
    throw std::invalid_argument("identifier " + std::to_string(image.identifier()) +
                                " names no supported module interface");
  return *standard;
}

// The masked field indexes kBanks, so it must be 0..3; a value of 3 gives 8 banks.
unsigned cmisBankCount(const ModuleImage& image) {
  static constexpr unsigned kBanks[] = {1, 2, 4, 8};
  return kBanks[getByte(image, cmis::kSupportedPages) & cmis::kBanksMask];
}

/// VDM groups: what page 2Fh says, or, for a dump without that page, the
/// descriptor pages the image holds that describe something and are not page
/// 00h served in place of a page the module lacks (which is how a capture
/// stores such a page).
unsigned vdmGroups(const ModuleImage& image) {
  // Without page 2Fh there is one group; with it, the low two bits plus one give 1..4. Descriptor
  // pages are then counted from the first one up, stopping at the first page that is missing, all
  // zero or equal to upper page 00h, with at most four counted. If 2Fh says one group but two
  // distinct descriptor pages are held, the result is 2.
  unsigned groups = 1;
  if (image.has(PageKey::upperPage(cmis::kVdmControlPage)))
    groups = (getByte(image, cmis::kVdmSupport) & 0x03) + 1;
  const PageBytes* upper00 = image.find(PageKey::upperPage(0x00));
  unsigned held = 0;
  while (held < 4) {
    const PageBytes* descriptors =
        image.find(PageKey::upperPage(static_cast<uint8_t>(cmis::kVdmDescriptorPage + held)));
    if (descriptors == nullptr || *descriptors == PageBytes{} ||
        (upper00 != nullptr && *descriptors == *upper00))
      break;
    ++held;
  }
  return std::max(groups, held);
}

} // namespace

std::vector<PageKey> implementedPages(const ModuleImage& image) {
  // Every standard has the lower page and upper page 00h of the default device; the branches below
  // only add pages.
  std::vector<PageKey> keys{PageKey::lower(), PageKey::upperPage(0)};
  switch (requireStandard(image)) {
  case MemoryStandard::Sff8472:
    // SFF-8472 pages at the diagnostics address exist only when the diagnostics bit is set, and
    // pages 1 and 2 there only with the paging option.
    if (getByte(image, sff8472::kDiagnosticType) & sff8472::kDiagImplemented) {
      keys.push_back(PageKey::lower(kDiagnosticsAddress));
      keys.push_back(PageKey::upperPage(0, kDiagnosticsAddress));
      if (getByte(image, sff8472::kOptionsHigh) & sff8472::kOptionA2Paging) {
        keys.push_back(PageKey::upperPage(1, kDiagnosticsAddress));
        keys.push_back(PageKey::upperPage(2, kDiagnosticsAddress));
      }
    }
    break;
  case MemoryStandard::Sff8636: {
    // A flat-memory SFF-8636 module keeps only the two starting pages. Otherwise page 03h is
    // always added, and 01h and 02h only by their option bits.
    if (getByte(image, sff8636::kStatus) & sff8636::kStatusFlatMemory)
      break;
    uint8_t options = getByte(image, sff8636::kOptionsPages);
    if (options & sff8636::kOptionPage01)
      keys.push_back(PageKey::upperPage(1));
    if (options & sff8636::kOptionPage02)
      keys.push_back(PageKey::upperPage(2));
    keys.push_back(PageKey::upperPage(3));
    break;
  }
  case MemoryStandard::Cmis: {
    // A flat CMIS module keeps only the two starting pages. Otherwise 01h and 02h are always
    // added, and a tunable transmitter adds 04h and banked 12h.
    if (getByte(image, cmis::kCharacteristics) & cmis::kFlatMemory)
      break;
    uint8_t supported = getByte(image, cmis::kSupportedPages);
    bool tunable = getByte(image, cmis::kTxControlsSupported) & cmis::kTransmitterIsTunable;
    keys.push_back(PageKey::upperPage(0x01));
    keys.push_back(PageKey::upperPage(0x02));
    if (supported & cmis::kSupportsPage03)
      keys.push_back(PageKey::upperPage(0x03));
    if (tunable)
      keys.push_back(PageKey::upperPage(0x04));
    if (supported & cmis::kSupportsPage05)
      keys.push_back(PageKey::upperPage(0x05));
    std::vector<uint8_t> banked{0x10, 0x11};
    if (tunable)
      banked.push_back(0x12);
    if (supported & cmis::kSupportsPages13To14) {
      banked.push_back(0x13);
      banked.push_back(0x14);
    }
    // Each banked page is repeated once per bank, so 3 banked pages with 4 banks add 12 keys.
    for (unsigned bank = 0; bank < cmisBankCount(image); ++bank)
      for (uint8_t page : banked)
        keys.push_back(PageKey::upperPage(page, kModuleAddress, static_cast<uint8_t>(bank)));
    // Each VDM group g adds the descriptor, sample and threshold pages at their first page plus g;
    // the flag, mask and control pages are added once.
    if (supported & cmis::kSupportsVdm) {
      const unsigned groups = vdmGroups(image);
      for (unsigned g = 0; g < groups; ++g)
        for (uint8_t first :
             {cmis::kVdmDescriptorPage, cmis::kVdmSamplePage, cmis::kVdmThresholdPage})
          keys.push_back(PageKey::upperPage(static_cast<uint8_t>(first + g)));
      for (uint8_t page : {cmis::kVdmFlagPage, cmis::kVdmMaskPage, cmis::kVdmControlPage})
        keys.push_back(PageKey::upperPage(page));
    }
    break;
  }
  }
  // Sorting gives a stable order by PageKey regardless of the order keys were pushed.
  std::sort(keys.begin(), keys.end());
  return keys;
}

// Implemented pages missing from the source come out zero-filled, and source pages outside that
// list are dropped. Throws like implementedPages for an unknown identifier.
ModuleImage normalized(const ModuleImage& image) {
  ModuleImage result;
  for (const PageKey& key : implementedPages(image)) {
    const PageBytes* bytes = image.find(key);
    result.page(key) = bytes ? *bytes : PageBytes{};
  }
  return result;
}

// ---- checksums --------------------------------------------------------------

namespace {

// Sums count consecutive bytes starting at first and stores the low byte of the sum at stored.
struct ChecksumRule {
  Checksum which;
  ByteAddress first;
  unsigned count;
  ByteAddress stored;
};

std::vector<ChecksumRule> checksumRules(MemoryStandard standard) {
  switch (standard) {
  case MemoryStandard::Sff8472:
    return {
        {Checksum::Base, sff8472::kIdentifier.at(), 63, sff8472::kCcBase.at()},
        {Checksum::Extended, sff8472::kOptions.at(), 31, sff8472::kCcExt.at()},
        {Checksum::Diagnostics, sff8472::kThresholdsTemperature.at(), 95, sff8472::kCcDmi.at()}};
  case MemoryStandard::Sff8636:
    return {{Checksum::Base, sff8636::kIdentifierCopy.at(), 63, sff8636::kCcBase.at()},
            {Checksum::Extended, sff8636::kExtendedCompliance.at(), 31, sff8636::kCcExt.at()}};
  case MemoryStandard::Cmis:
    return {{Checksum::Base, cmis::kIdentifierCopy.at(), 94, cmis::kPage00Checksum.at()},
            {Checksum::Advertising, pageByte(0x01, cmis::kPage01ChecksumFirst), 125,
             cmis::kPage01Checksum.at()}};
  }
  // Reached only for a value outside the enumerators; no rules then.
  return {};
}

// A rule counts only if the page holding its first byte is present, so an image without page 01h
// has no Advertising checksum.
std::optional<ChecksumRule> ruleFor(const ModuleImage& image, Checksum checksum) {
  auto standard = image.standard();
  if (!standard)
    return std::nullopt;
  for (const ChecksumRule& rule : checksumRules(*standard))
    if (rule.which == checksum && image.has(rule.first.key()))
      return rule;
  return std::nullopt;
}

// Bytes of absent pages add 0. The total keeps its low eight bits: a sum of 0x1F3 gives 0xF3.
uint8_t sumOf(const ModuleImage& image, const ChecksumRule& rule) {
  unsigned sum = 0;
  ByteAddress at = rule.first;
  for (unsigned i = 0; i < rule.count; ++i, ++at.offset)
    sum += image.get(at);
  return static_cast<uint8_t>(sum);
}

} // namespace

std::string_view toString(Checksum checksum) {
  switch (checksum) {
  case Checksum::Base:
    return "base";
  case Checksum::Extended:
    return "extended";
  case Checksum::Diagnostics:
    return "diagnostics";
  case Checksum::Advertising:
    return "advertising";
  }
  return "?";
}

// Listed in the fixed order Base, Extended, Diagnostics, Advertising, only for rules that apply to
// this image.
std::vector<Checksum> checksumsOf(const ModuleImage& image) {
  std::vector<Checksum> result;
  for (auto which :
       {Checksum::Base, Checksum::Extended, Checksum::Diagnostics, Checksum::Advertising})
    if (ruleFor(image, which))
      result.push_back(which);
  return result;
}

std::optional<ChecksumState> checksumState(const ModuleImage& image, Checksum checksum) {
  auto rule = ruleFor(image, checksum);
  if (!rule)
    return std::nullopt;
  // Pairs the stored byte with the freshly computed sum; the two differ when the stored value is
  // wrong.
  return ChecksumState{image.get(rule->stored), sumOf(image, *rule)};
}

// Writes each applicable computed sum into its stored byte, in the order checksumsOf gives.
void updateChecksums(ModuleImage& image) {
  for (Checksum which : checksumsOf(image)) {
    auto rule = ruleFor(image, which);
    image.set(rule->stored, sumOf(image, *rule));
  }
}

} // namespace haltcv::sim

namespace haltcv::sim {

// corruptChecksum uses this address to damage the stored byte.
std::optional<ByteAddress> checksumByte(const ModuleImage& image, Checksum checksum) {
  auto rule = ruleFor(image, checksum);
  return rule ? std::optional<ByteAddress>(rule->stored) : std::nullopt;
}

} // namespace haltcv::sim
