/*
 * Encodes a CDB request as the page 9Fh header (command, EPL length, LPL length, check code, two
 * zero bytes) followed by the local payload. Status and command names come from the shared cmis
 * tables.
 */
#include "cdb_command.h"

#include <algorithm>

namespace haltcv::tcv::cdb {

uint8_t checkCode(const uint8_t head[5], const uint8_t* lpl, size_t lplLength) {
  // The sum is kept in unsigned and cut to 8 bits only after the complement.
  unsigned sum = 0;
  for (size_t i = 0; i < 5; ++i)
    sum += head[i];
  for (size_t i = 0; i < lplLength; ++i)
    sum += lpl[i];
  return static_cast<uint8_t>(~sum);
}

std::vector<uint8_t> encode(const Request& request) {
  // A local payload over 120 bytes is cut to 120.
  const size_t lpl = std::min(request.lpl.size(), kMaxLocalPayload);
  std::vector<uint8_t> bytes(8 + lpl, 0);
  bytes[0] = static_cast<uint8_t>(request.command >> 8);
  bytes[1] = static_cast<uint8_t>(request.command);
  bytes[2] = static_cast<uint8_t>(request.eplLength >> 8);
  bytes[3] = static_cast<uint8_t>(request.eplLength);
  bytes[4] = static_cast<uint8_t>(lpl);
  std::copy_n(request.lpl.begin(), lpl, bytes.begin() + 8);
  // Computed after the payload is copied and while bytes 5..7 are still zero; only bytes 0..4 and
  // the payload enter the sum.
  bytes[5] = checkCode(bytes.data(), bytes.data() + 8, lpl);
  return bytes;
}

const char* statusName(uint8_t status) {
  return cmis::cdb_status::statusName(status);
}

const char* commandName(uint16_t command) {
  return cmis::cdb_command::commandName(command);
}

} // namespace haltcv::tcv::cdb
