// Simulated firmware files: versions, body checksums, the vendor header.
#include "firmware_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "prng.h"

namespace haltcv::sim {

namespace {

// Header layout: magic 0-3, layout 4, checksum method 5, version 6-9, body length 12-15, body
// checksum 16-19, part number 20-35.
constexpr char kMagic[4] = {'H', 'T', 'F', 'W'};
constexpr uint8_t kLayout = 1;
constexpr std::size_t kPartNumberAt = 20;
constexpr std::size_t kPartNumberBytes = 16;

// The reflected CRC-32 table of polynomial 0xEDB88320, built once by the static in
// firmwareChecksum.
std::array<uint32_t, 256> crcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k)
      c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

// Big-endian, as put32 writes.
uint32_t get32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

void put32(uint8_t* p, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

} // namespace

std::string_view toString(FirmwareChecksum method) {
  return method == FirmwareChecksum::Crc32 ? "crc32" : "sum32";
}

std::optional<FirmwareChecksum> parseFirmwareChecksum(std::string_view text) {
  if (text == "crc32")
    return FirmwareChecksum::Crc32;
  if (text == "sum32")
    return FirmwareChecksum::Sum32;
  return std::nullopt;
}

// Sum32 adds bytes modulo 2^32; CRC-32 starts from all ones and inverts the result, so an empty
// body gives 0 either way.
uint32_t firmwareChecksum(FirmwareChecksum method, const uint8_t* bytes, std::size_t length) {
  if (method == FirmwareChecksum::Sum32) {
    uint32_t sum = 0;
    for (std::size_t i = 0; i < length; ++i)
      sum += bytes[i];
    return sum;
  }
  static const std::array<uint32_t, 256> kTable = crcTable();
  uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < length; ++i)
    crc = kTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

std::string toString(const FirmwareVersion& version) {
  return std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
         std::to_string(version.build);
}

std::optional<FirmwareVersion> parseFirmwareVersion(std::string_view text) {
  std::array<unsigned long, 3> parts{};
  std::size_t count = 0;
  std::size_t at = 0;
  while (count < parts.size()) {
    std::size_t digits = 0;
    unsigned long value = 0;
    // Six digits at most: a seventh stops this loop and then fails the dot check.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 6) {
      value = value * 10 + static_cast<unsigned long>(text[at] - '0');
      ++at;
      ++digits;
    }
    if (digits == 0)
      return std::nullopt;
    parts[count++] = value;
    if (at == text.size())
      break;
    if (text[at] != '.')
      return std::nullopt;
    ++at;
  }
  if (at != text.size() || count < 2 || parts[0] > 255 || parts[1] > 255 || parts[2] > 65535)
    return std::nullopt;
  return FirmwareVersion{static_cast<uint8_t>(parts[0]), static_cast<uint8_t>(parts[1]),
                         static_cast<uint16_t>(parts[2])};
}

// Header bytes past the used fields stay zero; the body limit keeps the total within a 32-bit
// length.
std::vector<uint8_t> makeFirmwareFile(const FirmwareFileSpec& wanted, std::size_t header_bytes) {
  if (header_bytes < kFirmwareHeaderBytes)
    throw std::invalid_argument("a firmware header needs " + std::to_string(kFirmwareHeaderBytes) +
                                " bytes, not " + std::to_string(header_bytes));
  if (wanted.part_number.size() > kPartNumberBytes)
    throw std::invalid_argument("part number '" + wanted.part_number + "' is longer than 16");
  if (wanted.body_bytes > 0xFFFFFFFFu - header_bytes)
    throw std::invalid_argument("firmware body too long");
  std::vector<uint8_t> file(header_bytes + wanted.body_bytes, 0);
  uint8_t* header = file.data();
  std::memcpy(header, kMagic, sizeof kMagic);
  header[4] = kLayout;
  header[5] = static_cast<uint8_t>(wanted.checksum);
  header[6] = wanted.major;
  header[7] = wanted.minor;
  header[8] = static_cast<uint8_t>(wanted.build >> 8);
  header[9] = static_cast<uint8_t>(wanted.build);
  put32(header + 12, static_cast<uint32_t>(wanted.body_bytes));
  // Space-padded here, trimmed again by parseFirmwareHeader.
  std::fill_n(header + kPartNumberAt, kPartNumberBytes, ' ');
  std::memcpy(header + kPartNumberAt, wanted.part_number.data(), wanted.part_number.size());

  // The body: bytes of one version differ from another's, and every fourth
  // 2 KiB block is erased flash, as real images have unused stretches.
  uint8_t* body = file.data() + header_bytes;
  // Seeded from the version, so one version always gives the same body and another a different
  // one.
  SplitMix64 bytes(uint64_t{wanted.major} << 24 | uint64_t{wanted.minor} << 16 | wanted.build);
  for (std::size_t i = 0; i < wanted.body_bytes; ++i)
    body[i] = (i / 2048) % 4 == 3 ? 0xFF : static_cast<uint8_t>(bytes.next());
  // Covers the body only, never the header.
  uint32_t checksum = firmwareChecksum(wanted.checksum, body, wanted.body_bytes);
  // Flipping fixed bits makes the stored checksum differ from the body's.
  if (wanted.corrupt)
    checksum ^= 0x00A5005Au;
  put32(header + 16, checksum);
  return file;
}

// Refuses short input, a wrong magic or layout, and checksum methods other than the two known.
std::optional<FirmwareHeader> parseFirmwareHeader(const uint8_t* bytes, std::size_t length) {
  if (length < kFirmwareHeaderBytes || std::memcmp(bytes, kMagic, sizeof kMagic) != 0 ||
      bytes[4] != kLayout)
    return std::nullopt;
  FirmwareHeader header;
  if (bytes[5] != static_cast<uint8_t>(FirmwareChecksum::Crc32) &&
      bytes[5] != static_cast<uint8_t>(FirmwareChecksum::Sum32))
    return std::nullopt;
  header.checksum = static_cast<FirmwareChecksum>(bytes[5]);
  header.version = {bytes[6], bytes[7], static_cast<uint16_t>(bytes[8] << 8 | bytes[9])};
  header.body_bytes = get32(bytes + 12);
  header.body_checksum = get32(bytes + 16);
  header.part_number.assign(reinterpret_cast<const char*>(bytes + kPartNumberAt), kPartNumberBytes);
  // All spaces finds npos, and npos + 1 is 0, so the part number becomes empty.
  header.part_number.erase(header.part_number.find_last_not_of(' ') + 1);
  return header;
}

} // namespace haltcv::sim
