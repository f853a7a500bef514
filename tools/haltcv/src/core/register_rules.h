// Which registers of a module a person may write by hand (`haltcv write`,
// the module controls), as the three memory maps mark them: a table per map
// of the host controls, and beside them the read-only and reserved bytes
// named, so that a refusal says what the byte is. A byte none of the rows
// covers is refused too: what the maps this tool follows do not confirm as a
// host control stays alone. The page select (and the CMIS bank select) are
// the access library's to write, never the user's.
#ifndef HALTCV_TOOL_REGISTER_RULES_H
#define HALTCV_TOOL_REGISTER_RULES_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "haltcv/sff8024.h"

namespace haltcv::tool {

using MemoryStandard = sff8024::ManagementInterface;

/// Page of a lower-half byte in the rules.
inline constexpr int16_t kLowerHalf = -1;

/// Where a byte lies: device 0x50 (A0h) or 0x51 (SFF-8472 A2h), the upper
/// page for bytes 128-255 (ignored below), the CMIS bank.
struct MemoryPlace {
  uint8_t device = 0x50;
  uint8_t page = 0;
  uint8_t bank = 0;
};

enum class RegisterAccess : uint8_t {
  Control,  // a host control: the bits in `bits` may be written
  ReadOnly, // status, identity, advertisement, monitors, flags
  Reserved,
  Select,      // page or bank select: the access library selects them
  Unconfirmed, // known bytes the maps do not confirm as host controls
};

struct RegisterRule {
  MemoryStandard standard;
  uint8_t device;
  int16_t page; // kLowerHalf for bytes 0-127
  uint8_t first;
  uint8_t last;
  RegisterAccess access;
  uint8_t bits; // Control: the bits a host may write
  const char* name;
};

/// The rule covering one byte, or null when the maps confirm nothing of it.
const RegisterRule* findRegisterRule(MemoryStandard standard, const MemoryPlace& place,
                                     uint8_t offset);

/// "lower byte 26", "page 10h byte 130", "A2h byte 110", "A2h page 01h byte 130".
std::string byteText(MemoryStandard standard, const MemoryPlace& place, uint8_t offset);

/// "SFF-8472", "SFF-8636", "CMIS", or `none` for a module of no known map.
const char* standardName(MemoryStandard standard, const char* none = "module");

/// Why writing `values` from `offset` must not be done, or nothing when every
/// byte is a host control and no bit outside its controls changes from
/// `current` (what the module holds now, as long as `values`).
std::optional<std::string> writeRefusal(MemoryStandard standard, const MemoryPlace& place,
                                        uint8_t offset, const std::vector<uint8_t>& values,
                                        const std::vector<uint8_t>& current);

/// The whole table, for the documentation and tests.
const std::vector<RegisterRule>& registerRules();

} // namespace haltcv::tool

#endif // HALTCV_TOOL_REGISTER_RULES_H
