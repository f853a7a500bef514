// Any bytes of a module, for tools that show or change them as they are: a
// hex dump of a page, a register written by hand. They go through the
// handle, so the library's bookkeeping of the module stays right:
//   - the upper page (byte 127) and, on CMIS, the bank (byte 126) are
//     selected by the library, which knows what every handle on the path has
//     selected; a bank other than 0 is selected for the one access and bank 0
//     is selected again after it (the library's own reads are all of bank 0);
//   - latched (clear-on-read) flags a read takes from the module reach the
//     other handles on the path, as the library's own reads of them do;
//   - a CMIS software reset (lower byte 26 bit 3) sets the module's page
//     select back to 00h: the path forgets which page is selected.
// What the bytes mean, and whether a register may be written at all, is the
// caller's to know: the library refuses only what would break its own
// bookkeeping (writing the page or bank select).
//
// Offsets 0..127 are the lower half (the page and bank are then ignored);
// 128..255 the upper half at the page (and bank) given. An access may span
// both halves: it is split at 128.
//
// Return values: 0 or a negative errno. -ENODEV null or closed handle;
// -EINVAL null pointer, length 0 or past byte 255; -ENOTSUP the module has no
// such device address, page or bank (A2h only on SFF-8472 modules with
// diagnostics at 0x51; upper pages other than 00h only on paged memory; banks
// only on CMIS modules that advertise them in page 01h byte 142 bits 1-0);
// -EPERM a write covering the page or bank select; -EIO the bus did not
// answer; -EBUSY another handle holds the module (a CDB command runs).
#ifndef HALTCV_TCV_MEMORY_H
#define HALTCV_TCV_MEMORY_H

#include <cstddef>
#include <cstdint>

#include "hal_tcv_platform.h"

extern "C" {

/// Where an access goes: 0x50 (A0h, the only address of SFF-8636 and CMIS)
/// or 0x51 (SFF-8472 A2h), the upper page, and the CMIS bank.
typedef struct tcv_memory_place {
  uint8_t device;
  uint8_t page;
  uint8_t bank;
} tcv_memory_place_t;

int tcv_ext_read_memory(tcv_t* tcv, const tcv_memory_place_t* place, uint8_t offset, uint8_t* buf,
                        size_t len);
int tcv_ext_write_memory(tcv_t* tcv, const tcv_memory_place_t* place, uint8_t offset,
                         const uint8_t* buf, size_t len);

/// Banks the module advertises (1, 2 or 4; 1 for a module without banks),
/// or a negative errno as above.
int tcv_ext_memory_banks(tcv_t* tcv);

} // extern "C"

#endif // HALTCV_TCV_MEMORY_H
