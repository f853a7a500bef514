// Where the optoe driver puts each module byte in its eeprom file.
//
//   qsfp (one address, 0x50; SFF-8636 and CMIS modules)
//     file 0-127        lower memory
//     file 128 + P*128  upper page P, 128 bytes (page 00h upper at 128)
//   sfp (two addresses; SFF-8472 modules)
//     file 0-255        A0h (0x50), which has no pages
//     file 256-383      A2h (0x51) lower memory
//     file 384 + P*128  A2h upper page P (page 00h at 384, 01h at 512, ...)
//
// The page select byte (127 of the paged memory) is the driver's: it selects
// pages itself from the file offset, so the select the library writes is
// only remembered; since that changes nothing in the module, it is taken even
// when module writes are not allowed. CMIS banks are not laid out the same way by every version
// of the driver and are not offered: only bank 0 is reached.
#ifndef HALTCV_TOOL_OPTOE_LAYOUT_H
#define HALTCV_TOOL_OPTOE_LAYOUT_H

#include <sys/types.h>

#include <cstdint>
#include <optional>

#include "core/chassis_file.h"

namespace haltcv::tool {

constexpr uint8_t kOptoePageSelect = 127;
constexpr uint8_t kOptoeBankSelect = 126; // CMIS lower memory

/// The file offset of byte `reg` (0-255) of `device` with upper page `page`
/// in view; nothing for a device the layout does not hold (0x51 of a
/// one-address module).
std::optional<off_t> optoeOffset(EepromLayout layout, uint8_t device, uint8_t page, uint8_t reg);

/// Whether `device` has pages in the layout: its byte 127 then selects them.
bool optoePaged(EepromLayout layout, uint8_t device);

/// Whether byte `reg` of `device` is a select the driver owns: the page
/// select of a paged memory, and the bank select before it in the
/// one-address layout.
bool optoeSelectByte(EepromLayout layout, uint8_t device, uint8_t reg);

} // namespace haltcv::tool

#endif // HALTCV_TOOL_OPTOE_LAYOUT_H
