// The command data block (CDB) as bytes: a command's page 9Fh header with its
// check code, the reply's place, and the meaning of a CdbStatus byte. No bus
// here; cdb_client.h sends what this encodes.
#ifndef HALTCV_TCV_CDB_COMMAND_H
#define HALTCV_TCV_CDB_COMMAND_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "haltcv/cdb_codes.h"

namespace haltcv::tcv::cdb {

constexpr uint8_t kPage = 0x9F;         // the CDB message page, instance 1 (bank 0)
constexpr uint8_t kFirstEplPage = 0xA0; // extended payload pages A0h..AFh
constexpr uint8_t kCommandByte = 128;   // CMDID, 128-129
constexpr uint8_t kRestOfHeader = 130;  // EPLLength 130-131, LPLLength 132, CdbChkCode 133
constexpr uint8_t kReplyLength = 134;   // RPLLength
constexpr uint8_t kPayload = 136;       // local payload, 136-255
constexpr size_t kMaxLocalPayload = 120;
constexpr size_t kMaxExtendedPayload = 2048;
constexpr size_t kEplPageBytes = 128;
constexpr uint8_t kStatusByte = 37; // CdbStatus of instance 1, lower memory

using namespace haltcv::cmis::cdb_command; // Command and its IDs

struct Request {
  uint16_t command = 0;
  uint16_t eplLength = 0;   // bytes the command carries in the EPL pages
  std::vector<uint8_t> lpl; // local payload, at most kMaxLocalPayload bytes
};

/// CdbChkCode: the complement of the 8-bit sum of bytes 128..(135 + LPL)
/// with 133..135 left out. `head` is bytes 128..132.
uint8_t checkCode(const uint8_t head[5], const uint8_t* lpl, size_t lplLength);

/// Page 9Fh bytes 128..(135 + LPL) of a request: the header with its check
/// code, 134-135 zero, then the local payload.
std::vector<uint8_t> encode(const Request& request);

/// A CdbStatus byte: bit 7 busy, bit 6 failed (when not busy), bits 5-0 the result.
struct Status {
  uint8_t byte = 0;
  bool busy() const { return (byte & 0x80) != 0; }
  bool failed() const { return !busy() && (byte & 0x40) != 0; }
  /// Only 01h: hosts and modules alike take 03h (aborted) for no success.
  bool succeeded() const { return byte == 0x01; }
};

/// Words for a status byte ("invalid load checksum"); never null.
const char* statusName(uint8_t status);
/// Short name of a command ("Complete"); "command" for one not named here.
const char* commandName(uint16_t command);

} // namespace haltcv::tcv::cdb

#endif // HALTCV_TCV_CDB_COMMAND_H
