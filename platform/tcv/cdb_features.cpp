/*
 * Decodes the raw bytes a module gives about its CDB into the exported structs: the four
 * advertisement bytes, and the replies of the feature and firmware-info commands, each read from
 * byte 136. Each reply decoder first copies the reply into a zero-filled array of fixed size
 * through padded, so a null or short reply gives zero fields instead of reading past its end.
 * Numbers of two bytes are big-endian through u16. The advertisement and the feature reply both
 * turn their length code into byte counts through eplAccessBytes and lplAccessBytes.
 */
#include "cdb_features.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "cdb_command.h"

namespace haltcv::tcv::cdb {
namespace {

// CdbMaxPagesEPL (01h:163 bits 3-0) -> pages from A0h; codes 8-15 are not
// defined and offer none.
constexpr std::array<uint8_t, 8> kEplPagesOfCode = {0, 1, 2, 3, 4, 8, 12, 16};

constexpr uint32_t kTcdbbStepMs = 160;     // extended hold-off unit (166.7 = 1)
constexpr uint32_t kTcdbbShortBaseMs = 80; // short hold-off: 80 - X ms (166.7 = 0)

// Replies are read up to what this library knows; what the module left out is zero.
template <size_t N> std::array<uint8_t, N> padded(const uint8_t* reply, size_t length) {
  // Value-initialised, so bytes past length stay zero; at most N bytes are copied, so a longer
  // reply is cut at N.
  std::array<uint8_t, N> bytes{};
  if (reply != nullptr)
    std::memcpy(bytes.data(), reply, std::min(length, N));
  return bytes;
}

uint16_t u16(const uint8_t* bytes) {
  // Big-endian: bytes 01h, 2Ch give 300.
  return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

tcv_fw_version_t version(const uint8_t* bytes, bool present) {
  tcv_fw_version_t v{};
  v.present = present;
  if (!present)
    return v;
  v.major = bytes[0];
  v.minor = bytes[1];
  v.build = u16(bytes + 2);
  // Vendor text: NULs and trailing blanks end it.
  size_t n = 0;
  // At most 32 text bytes from offset 4, ending at the first NUL; trailing blanks are then
  // dropped, so "v1.2  " keeps 4 characters.
  while (n < 32 && bytes[4 + n] != 0)
    ++n;
  while (n > 0 && bytes[4 + n - 1] == ' ')
    --n;
  for (size_t i = 0; i < n; ++i) {
    const char c = static_cast<char>(bytes[4 + i]);
    // Each byte outside printable ASCII becomes '?', whether char is signed or not.
    v.extra[i] = c >= 0x20 && c < 0x7F ? c : '?';
  }
  return v;
}

} // namespace

uint16_t eplAccessBytes(uint8_t code) {
  // Counts 8-byte units from 8: code 0 gives 8 and code 15 gives 128. Larger codes are capped at
  // kMaxExtendedPayload.
  return static_cast<uint16_t>(std::min<unsigned>(8u * (1u + code), kMaxExtendedPayload));
}

uint8_t lplAccessBytes(uint8_t code) {
  // The code is clamped to 15 first, so the result is at most 128 and fits uint8_t.
  return static_cast<uint8_t>(8u * (1u + std::min<unsigned>(code, 15u)));
}

tcv_cdb_advertisement_t decodeAdvertisement(const uint8_t bytes[4]) {
  tcv_cdb_advertisement_t a{};
  const uint8_t instances = bytes[0] >> 6;
  a.instances = instances == 3 ? 0 : instances; // 11b is reserved: no CDB to trust
  a.background = (bytes[0] & 0x20) != 0;
  a.auto_paging = (bytes[0] & 0x10) != 0;
  const uint8_t pagesCode = bytes[0] & 0x0F;
  // Codes 8-15 fall outside the table and give 0 pages.
  a.epl_pages = pagesCode < kEplPagesOfCode.size() ? kEplPagesOfCode[pagesCode] : 0;
  a.epl_access_bytes = eplAccessBytes(bytes[1]);
  a.lpl_access_bytes = lplAccessBytes(bytes[1]);
  a.trigger_method = bytes[2] >> 7;
  // Bit 7 of byte 166 selects the extended hold-off: bits 4-0 of byte 165 in 160 ms steps, with 0
  // read as one step (code 3 gives 480 ms). Otherwise it is 80 ms less the low 7 bits, floored at
  // 0 (20 gives 60 ms, 100 gives 0).
  if ((bytes[3] & 0x80) != 0)
    a.max_busy_ms = std::max<uint32_t>(1, bytes[2] & 0x1F) * kTcdbbStepMs;
  else
    a.max_busy_ms = kTcdbbShortBaseMs - std::min<uint32_t>(kTcdbbShortBaseMs, bytes[3] & 0x7F);
  return a;
}

tcv_fw_features_t decodeFirmwareFeatures(const uint8_t* reply, size_t length) {
  const auto b = padded<18>(reply, length); // bytes 136..153
  tcv_fw_features_t f{};
  f.readback = (b[1] & 0x80) != 0;
  // Bit 3 of byte 137 scales every time field below by ten, so a raw 01F4h reads as 5000 ms rather
  // than 500.
  const uint32_t multiplier = (b[1] & 0x08) != 0 ? 10 : 1;
  f.skip_erased = (b[1] & 0x04) != 0;
  f.copy_supported = (b[1] & 0x02) != 0;
  f.abort_supported = (b[1] & 0x01) != 0;
  f.header_bytes = b[2];
  f.erased_byte = b[3];
  f.epl_access_bytes = eplAccessBytes(b[4]);
  f.lpl_access_bytes = lplAccessBytes(b[4]);
  f.write_lpl = (b[5] & 0x01) != 0;
  f.write_epl = (b[5] & 0x10) != 0;
  f.hitless_restart = b[7] != 0;
  f.start_ms = u16(&b[8]) * multiplier;
  f.abort_ms = u16(&b[10]) * multiplier;
  f.write_ms = u16(&b[12]) * multiplier;
  f.complete_ms = u16(&b[14]) * multiplier;
  f.copy_ms = u16(&b[16]) * multiplier;
  return f;
}

uint32_t decodeMaxCompletionTime(const uint8_t* reply, size_t length) {
  const auto b = padded<36>(reply, length); // bytes 136..171
  // Bytes 170-171 of the reply; a reply shorter than 36 bytes gives 0.
  return u16(&b[34]);
}

tcv_fw_info_t decodeFirmwareInfo(const uint8_t* reply, size_t length) {
  const auto b = padded<110>(reply, length); // bytes 136..245
  tcv_fw_info_t info{};
  info.firmware_status = b[0];
  for (unsigned bank = 0; bank < 2; ++bank) {
    // The low nibble of byte 136 describes bank 0 and the high nibble bank 1. Bit 2 set means
    // invalid, so valid is its inverse. Each bank's version block is 36 bytes at offset 2 + 36 *
    // bank, present when bit bank of byte 137 is set.
    const uint8_t nibble = static_cast<uint8_t>(b[0] >> (4 * bank)) & 0x0F;
    info.bank[bank].running = (nibble & 0x01) != 0;
    info.bank[bank].committed = (nibble & 0x02) != 0;
    info.bank[bank].valid = (nibble & 0x04) == 0;
    info.bank[bank].version = version(&b[2 + 36 * bank], (b[1] & (1u << bank)) != 0);
  }
  info.factory = version(&b[74], (b[1] & 0x04) != 0);
  return info;
}

} // namespace haltcv::tcv::cdb
