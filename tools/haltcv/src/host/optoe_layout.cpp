/*
 * Maps a module byte, given by device address, selected page and register, to its offset in an
 * optoe eeprom file. startOf() gives where each device's lower and upper halves begin,
 * optoePaged() says which device has pages in a layout, and optoeOffset() combines the two.
 */
#include "host/optoe_layout.h"

namespace haltcv::tool {

namespace {
constexpr uint8_t kModuleAddress = 0x50;
constexpr uint8_t kDiagnosticsAddress = 0x51;
constexpr off_t kHalf = 128;

// Where a device's lower memory and its upper page 00h begin in the file.
struct DeviceStart {
  off_t lower;
  off_t upper;
};

std::optional<DeviceStart> startOf(EepromLayout layout, uint8_t device) {
  if (device == kModuleAddress)
    return DeviceStart{0, kHalf};
  if (device == kDiagnosticsAddress && layout == EepromLayout::Sfp)
    return DeviceStart{2 * kHalf, 3 * kHalf};
  return std::nullopt;
}
} // namespace

bool optoePaged(EepromLayout layout, uint8_t device) {
  // In qsfp only 0x50 is paged; in sfp only 0x51 is, because A0h has no pages.
  return layout == EepromLayout::Qsfp ? device == kModuleAddress : device == kDiagnosticsAddress;
}

bool optoeSelectByte(EepromLayout layout, uint8_t device, uint8_t reg) {
  if (!optoePaged(layout, device))
    return false;
  return reg == kOptoePageSelect || (layout == EepromLayout::Qsfp && reg == kOptoeBankSelect);
}

std::optional<off_t> optoeOffset(EepromLayout layout, uint8_t device, uint8_t page, uint8_t reg) {
  const auto start = startOf(layout, device);
  if (!start)
    return std::nullopt;
  if (reg < kHalf)
    return start->lower + reg;
  const off_t in_page = reg - kHalf;
  if (!optoePaged(layout, device))
    return start->upper + in_page; // A0h bytes 128-255
  // A qsfp read of page 3, byte 130 lands at 128 + 3·128 + 2 = 514; an sfp read of 0x51 page 1,
  // byte 200 lands at 384 + 128 + 72 = 584.
  return start->upper + page * kHalf + in_page;
}

} // namespace haltcv::tool
