// The vendor header of the simulated firmware files (layout in
// haltcv/sim/firmware.h), as the module reads it at Start.
#ifndef HALTCV_SIM_FIRMWARE_FILE_H
#define HALTCV_SIM_FIRMWARE_FILE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "haltcv/sim/firmware.h"

namespace haltcv::sim {

inline constexpr std::size_t kFirmwareHeaderBytes = 36;

struct FirmwareHeader {
  FirmwareChecksum checksum = FirmwareChecksum::Crc32;
  FirmwareVersion version;
  uint32_t body_bytes = 0;
  uint32_t body_checksum = 0;
  std::string part_number; // trailing blanks removed
};

/// The header at the start of `bytes`; empty when the magic, the layout or the
/// checksum method is not one this format knows.
std::optional<FirmwareHeader> parseFirmwareHeader(const uint8_t* bytes, std::size_t length);

} // namespace haltcv::sim

#endif // HALTCV_SIM_FIRMWARE_FILE_H
