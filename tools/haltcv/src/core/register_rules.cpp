/*
 * Decides which module bytes the page tools may write. For each standard, device, page and byte
 * range, kRules marks the bytes read-only, reserved, a page or bank select, unconfirmed, or a host
 * control with a mask of writable bits. findRegisterRule returns the first row matching a byte,
 * and byteText names that byte. writeRefusal walks the bytes of a write through both and returns
 * the first reason to refuse, or nothing.
 */
#include "core/register_rules.h"

#include <fmt/format.h>

namespace haltcv::tool {

namespace {

using A = RegisterAccess;
using S = MemoryStandard;

// SFF-8472's two device addresses; the SFF-8636 and CMIS rows use only 0x50.
constexpr uint8_t kA0 = 0x50;
constexpr uint8_t kA2 = 0x51;
// The page value that rows use for bytes 0-127, where the selected page does not matter.
constexpr int16_t kLow = kLowerHalf;

// First match wins. Sources: the module memory maps and standard facts the
// access library follows; a byte they do not name as a host control has no
// Control row.
const std::vector<RegisterRule> kRules = {
    // SFF-8472: A0h is the module's identity; A2h holds the controls.
    {S::Sff8472, kA0, kLow, 0, 95, A::ReadOnly, 0, "serial ID data"},
    {S::Sff8472, kA2, kLow, 0, 39, A::Unconfirmed, 0, "alarm and warning thresholds"},
    {S::Sff8472, kA2, kLow, 56, 91, A::Unconfirmed, 0, "external calibration constants"},
    {S::Sff8472, kA2, kLow, 95, 105, A::ReadOnly, 0, "checksum and monitors"},
    {S::Sff8472, kA2, kLow, 110, 110, A::Control, 0x48,
     "status/control: bit 6 soft TX_DISABLE, bit 3 soft RS(0)"},
    {S::Sff8472, kA2, kLow, 111, 111, A::Reserved, 0, "reserved"},
    {S::Sff8472, kA2, kLow, 112, 113, A::ReadOnly, 0, "alarm flags"},
    {S::Sff8472, kA2, kLow, 114, 115, A::Control, 0xFF,
     "TX input equalisation and RX output emphasis controls"},
    {S::Sff8472, kA2, kLow, 116, 117, A::ReadOnly, 0, "warning flags"},
    {S::Sff8472, kA2, kLow, 118, 118, A::Control, 0x09,
     "extended control: bit 3 soft RS(1), bit 0 power-level select"},
    {S::Sff8472, kA2, kLow, 127, 127, A::Select, 0, "page select"},

    // SFF-8636: lower page, then upper pages 00h and 03h.
    {S::Sff8636, kA0, kLow, 0, 2, A::ReadOnly, 0, "identifier, revision and status"},
    {S::Sff8636, kA0, kLow, 3, 21, A::ReadOnly, 0, "latched flags"},
    {S::Sff8636, kA0, kLow, 22, 33, A::ReadOnly, 0, "module monitors"},
    {S::Sff8636, kA0, kLow, 34, 57, A::ReadOnly, 0, "lane monitors"},
    {S::Sff8636, kA0, kLow, 86, 86, A::Control, 0x0F, "TX disable, bits 3-0 lanes 4-1"},
    {S::Sff8636, kA0, kLow, 93, 93, A::Control, 0x0F,
     "power control: bit 0 power override, bit 1 power set low, bits 2-3 power classes"},
    {S::Sff8636, kA0, kLow, 100, 104, A::Control, 0xFF, "interrupt masks"},
    {S::Sff8636, kA0, kLow, 127, 127, A::Select, 0, "page select"},
    {S::Sff8636, kA0, 0x00, 128, 223, A::ReadOnly, 0, "identity and advertisement"},
    {S::Sff8636, kA0, 0x03, 128, 199, A::Unconfirmed, 0, "alarm and warning thresholds"},
    {S::Sff8636, kA0, 0x03, 242, 251, A::Control, 0xFF, "lane monitor masks"},

    // CMIS: lower memory, then pages 00h-04h and the banked pages 10h-12h.
    {S::Cmis, kA0, kLow, 0, 2, A::ReadOnly, 0, "identifier, revision and memory model"},
    {S::Cmis, kA0, kLow, 3, 3, A::ReadOnly, 0, "module state"},
    {S::Cmis, kA0, kLow, 4, 7, A::ReadOnly, 0, "flag summary"},
    {S::Cmis, kA0, kLow, 8, 13, A::ReadOnly, 0, "module flags"},
    {S::Cmis, kA0, kLow, 14, 25, A::ReadOnly, 0, "module monitors"},
    {S::Cmis, kA0, kLow, 26, 26, A::Control, 0xF8,
     "module global controls: bit 7 BankBroadcastEnable, 6 LowPwrAllowRequestHW, "
     "5 SquelchMethodSelect, 4 LowPwrRequestSW, 3 SoftwareReset"},
    {S::Cmis, kA0, kLow, 31, 31, A::Control, 0xCF, "module flag masks"},
    {S::Cmis, kA0, kLow, 32, 34, A::Control, 0xFF, "module monitor masks"},
    {S::Cmis, kA0, kLow, 35, 35, A::Reserved, 0, "reserved for masks"},
    {S::Cmis, kA0, kLow, 36, 36, A::Control, 0xFF, "custom masks"},
    {S::Cmis, kA0, kLow, 39, 41, A::ReadOnly, 0, "firmware revision and fault cause"},
    {S::Cmis, kA0, kLow, 85, 117, A::ReadOnly, 0, "media type and application descriptors"},
    {S::Cmis, kA0, kLow, 126, 126, A::Select, 0, "bank select"},
    {S::Cmis, kA0, kLow, 127, 127, A::Select, 0, "page select"},
    {S::Cmis, kA0, 0x00, 128, 255, A::ReadOnly, 0, "identity"},
    {S::Cmis, kA0, 0x01, 128, 255, A::ReadOnly, 0, "advertisement"},
    {S::Cmis, kA0, 0x02, 128, 255, A::Unconfirmed, 0, "alarm and warning thresholds"},
    {S::Cmis, kA0, 0x04, 128, 255, A::ReadOnly, 0, "laser capabilities"},
    {S::Cmis, kA0, 0x10, 128, 128, A::Control, 0xFF, "DPDeinit, a bit per lane"},
    {S::Cmis, kA0, 0x10, 130, 130, A::Control, 0xFF, "OutputDisableTx, a bit per lane"},
    {S::Cmis, kA0, 0x10, 143, 143, A::Control, 0xFF, "ApplyDPInit, staged set 0"},
    {S::Cmis, kA0, 0x10, 145, 152, A::Control, 0xFF, "DPConfig of lanes 1-8"},
    {S::Cmis, kA0, 0x10, 213, 232, A::Control, 0xFF, "lane flag masks"},
    {S::Cmis, kA0, 0x11, 128, 255, A::ReadOnly, 0, "data-path status, lane flags and monitors"},
    {S::Cmis, kA0, 0x12, 128, 135, A::Control, 0xF3, "grid spacing and fine tuning enable"},
    {S::Cmis, kA0, 0x12, 136, 167, A::Control, 0xFF, "channel numbers and fine tuning offsets"},
    {S::Cmis, kA0, 0x12, 168, 199, A::ReadOnly, 0, "current laser frequencies"},
    {S::Cmis, kA0, 0x12, 200, 215, A::Control, 0xFF, "target output powers"},
    {S::Cmis, kA0, 0x12, 222, 238, A::ReadOnly, 0, "tuning status and latched tuning flags"},
    {S::Cmis, kA0, 0x12, 239, 246, A::Control, 0xFF, "tuning flag masks"},
    {S::Cmis, kA0, 0x12, 247, 255, A::Reserved, 0, "reserved"},
};

// Lists set bits from 7 down to 0, comma-separated: 0x48 gives "6, 3".
std::string bitsText(uint8_t bits) {
  std::string text;
  for (int bit = 7; bit >= 0; --bit)
    if ((bits >> bit) & 1)
      text += fmt::format("{}{}", text.empty() ? "" : ", ", bit);
  return text;
}

} // namespace

const char* standardName(MemoryStandard standard, const char* none) {
  switch (standard) {
  case S::Sff8472:
    return "SFF-8472";
  case S::Sff8636:
    return "SFF-8636";
  case S::Cmis:
    return "CMIS";
  case S::None:
    break;
  }
  // None breaks out of the switch and returns the caller's `none` text.
  return none;
}

const std::vector<RegisterRule>& registerRules() {
  return kRules;
}

const RegisterRule* findRegisterRule(MemoryStandard standard, const MemoryPlace& place,
                                     uint8_t offset) {
  // Bytes below 128 match the lower-half rows whatever page is selected. The bank takes no part in
  // the match, so a row for page 10h covers every bank. With no matching row, nullptr makes
  // writeRefusal refuse the byte.
  const int16_t page = offset < 128 ? kLowerHalf : place.page;
  for (const RegisterRule& rule : kRules)
    if (rule.standard == standard && rule.device == place.device && rule.page == page &&
        rule.first <= offset && offset <= rule.last)
      return &rule;
  return nullptr;
}

std::string byteText(MemoryStandard standard, const MemoryPlace& place, uint8_t offset) {
  std::string where;
  // SFF-8472 bytes are named by device address; the other standards use "lower" or bank and page,
  // leaving bank 0 out. Examples are "SFF-8472 A2h byte 110" and "CMIS bank 1 page 10h byte 130".
  if (standard == S::Sff8472) {
    where = place.device == kA2 ? "A2h " : "A0h ";
    if (offset >= 128 && place.page != 0)
      where += fmt::format("page {:02X}h ", place.page);
  } else if (offset < 128) {
    where = "lower ";
  } else {
    if (place.bank != 0)
      where = fmt::format("bank {} ", place.bank);
    where += fmt::format("page {:02X}h ", place.page);
  }
  return fmt::format("{} {}byte {}", standardName(standard), where, offset);
}

std::optional<std::string> writeRefusal(MemoryStandard standard, const MemoryPlace& place,
                                        uint8_t offset, const std::vector<uint8_t>& values,
                                        const std::vector<uint8_t>& current) {
  // Checks each byte in turn and stops at the first refusal; an empty `values` is always accepted.
  for (std::size_t i = 0; i < values.size(); ++i) {
    const auto at = static_cast<uint8_t>(offset + i);
    const std::string where = byteText(standard, place, at);
    const RegisterRule* rule = findRegisterRule(standard, place, at);
    if (rule == nullptr)
      return fmt::format("{} is no host control the memory maps haltcv follows confirm; it is "
                         "left alone",
                         where);
    // Every access kind other than Control refuses the byte outright, with a reason that fits its
    // kind.
    switch (rule->access) {
    case A::ReadOnly:
      return fmt::format("{} ({}) is read-only", where, rule->name);
    case A::Reserved:
      return fmt::format("{} is reserved", where);
    case A::Select:
      return fmt::format("{} is the {}: the access library selects it itself (give --page and "
                         "--bank)",
                         where, rule->name);
    case A::Unconfirmed:
      return fmt::format("{} ({}) is not confirmed writable by the memory maps haltcv follows; "
                         "it is left alone",
                         where, rule->name);
    case A::Control:
      break;
    }
    // Within a Control byte, only bits in the rule's mask may change; the others must be written
    // back as the byte holds them. Where `current` is shorter than `values`, the missing bytes
    // count as 0.
    const uint8_t fixed = static_cast<uint8_t>(~rule->bits);
    const uint8_t now = i < current.size() ? current[i] : 0;
    // Take SFF-8472 A2h byte 110 (mask 0x48) holding 0x02. Writing 0x42 flips only bit 6 and
    // passes. Writing 0x43 also flips bit 0: 0x41 & 0xB7 = 0x01, so the write is refused on bit 0.
    const uint8_t changed = static_cast<uint8_t>((values[i] ^ now) & fixed);
    if (changed != 0) {
      const std::string bits = bitsText(changed);
      // bitsText puts no comma between a single bit, so the message uses singular wording.
      const bool one = bits.find(',') == std::string::npos;
      return fmt::format("{} ({}): bit{} {} {} no host control; leave {} as the byte holds "
                         "{} (0x{:02x})",
                         where, rule->name, one ? "" : "s", bits, one ? "is" : "are",
                         one ? "it" : "them", one ? "it" : "them", now);
    }
  }
  return std::nullopt;
}

} // namespace haltcv::tool
