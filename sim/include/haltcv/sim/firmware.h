// Firmware of the simulated CMIS modules: the two banks of a module's flash
// and the files its CDB firmware download accepts.
//
// A firmware file is the vendor header followed by the body:
//   0-3    magic "HTFW"
//   4      header layout, 1
//   5      body checksum method (FirmwareChecksum, 1 = crc32, 2 = sum32)
//   6, 7   version major, minor
//   8-9    version build (big-endian, as every number here)
//   10-11  reserved, 0
//   12-15  body length in bytes
//   16-19  body checksum
//   20-35  part number the file is built for, ASCII, space padded
//   36-    zero up to the header's length (the profile's cdb.header_bytes)
// The module checks the header at Start (a wrong magic, layout, checksum
// method or length: load format invalid; another part number: not for this
// hardware) and the body's checksum at Complete.
#ifndef HALTCV_SIM_FIRMWARE_H
#define HALTCV_SIM_FIRMWARE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace haltcv::sim {

/// How a module verifies a downloaded body.
enum class FirmwareChecksum : uint8_t {
  Crc32 = 1, // CRC-32 (IEEE 802.3, reflected, as zlib)
  Sum32 = 2, // byte sum modulo 2^32
};

std::string_view toString(FirmwareChecksum method);
/// "crc32" or "sum32".
std::optional<FirmwareChecksum> parseFirmwareChecksum(std::string_view text);
uint32_t firmwareChecksum(FirmwareChecksum method, const uint8_t* bytes, std::size_t length);

struct FirmwareVersion {
  uint8_t major = 0;
  uint8_t minor = 0;
  uint16_t build = 0;
  bool operator==(const FirmwareVersion& other) const {
    return major == other.major && minor == other.minor && build == other.build;
  }
  bool operator!=(const FirmwareVersion& other) const { return !(*this == other); }
};

/// "1.4.12".
std::string toString(const FirmwareVersion& version);
/// "1.4.12" or "1.4" (build 0); empty for anything else.
std::optional<FirmwareVersion> parseFirmwareVersion(std::string_view text);

/// One bank of a module's flash. A bank being downloaded, or whose download
/// failed or was cut off, is not valid.
struct FirmwareBank {
  FirmwareVersion version;
  bool valid = true;
  bool running = false;
  bool committed = false;
};

/// Banks A and B.
using FirmwareBanks = std::array<FirmwareBank, 2>;

struct FirmwareFileSpec {
  std::string part_number; // must match the module's vendor PN (else 64h, not for this hardware)
  uint8_t major = 1, minor = 0;
  uint16_t build = 0;
  std::size_t body_bytes = 64 * 1024;
  bool corrupt = false; // checksum that fails at Complete
  FirmwareChecksum checksum = FirmwareChecksum::Crc32;
};

/// A firmware file the simulated modules accept: header_bytes of vendor header (magic,
/// part number, version) then the body, verified with the profile's checksum.
/// std::invalid_argument when header_bytes cannot hold the header (36 bytes).
std::vector<uint8_t> makeFirmwareFile(const FirmwareFileSpec& wanted,
                                      std::size_t header_bytes = 64);

} // namespace haltcv::sim

#endif // HALTCV_SIM_FIRMWARE_H
