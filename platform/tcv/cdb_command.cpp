#include "cdb_command.h"

#include <algorithm>

namespace haltcv::tcv::cdb {
namespace {

struct StatusName {
  uint8_t status;
  const char* name;
};

// CdbStatus values with a meaning of their own; the firmware-management
// rejections (60h-69h) are those of the newer revision, which the older
// ones leave "command specific".
constexpr StatusName kStatusNames[] = {
    {0x00, "idle"},
    {0x01, "success"},
    {0x03, "aborted"},
    {0x81, "busy: capturing"},
    {0x82, "busy: checking"},
    {0x83, "busy: executing"},
    {0x40, "failed"},
    {0x41, "command not supported"},
    {0x42, "parameter not supported"},
    {0x43, "previous command not aborted"},
    {0x44, "checking timed out"},
    {0x45, "check code error"},
    {0x46, "password not accepted"},
    {0x47, "not compatible with the current state"},
    {0x60, "rejected"},
    {0x61, "invalid load format"},
    {0x62, "invalid load checksum"},
    {0x63, "invalid load authentication"},
    {0x64, "load not for this hardware"},
    {0x65, "invalid load"},
    {0x66, "hitless activation not available"},
    {0x67, "configuration preservation not available"},
    {0x68, "execution failed"},
    {0x69, "insufficient resources"},
};

struct CommandName {
  uint16_t command;
  const char* name;
};

constexpr CommandName kCommandNames[] = {
    {kQueryStatus, "Query status"},
    {kAbortProcessing, "Abort processing"},
    {kModuleFeatures, "Module features"},
    {kFirmwareFeatures, "Firmware features"},
    {kFirmwareInfo, "Firmware info"},
    {kStartDownload, "Start"},
    {kAbortDownload, "Abort"},
    {kWriteBlockLpl, "Write LPL"},
    {kWriteBlockEpl, "Write EPL"},
    {kCompleteDownload, "Complete"},
    {kRunImage, "Run"},
    {kCommitImage, "Commit"},
};

} // namespace

uint8_t checkCode(const uint8_t head[5], const uint8_t* lpl, size_t lplLength) {
  unsigned sum = 0;
  for (size_t i = 0; i < 5; ++i)
    sum += head[i];
  for (size_t i = 0; i < lplLength; ++i)
    sum += lpl[i];
  return static_cast<uint8_t>(~sum);
}

std::vector<uint8_t> encode(const Request& request) {
  const size_t lpl = std::min(request.lpl.size(), kMaxLocalPayload);
  std::vector<uint8_t> bytes(8 + lpl, 0);
  bytes[0] = static_cast<uint8_t>(request.command >> 8);
  bytes[1] = static_cast<uint8_t>(request.command);
  bytes[2] = static_cast<uint8_t>(request.eplLength >> 8);
  bytes[3] = static_cast<uint8_t>(request.eplLength);
  bytes[4] = static_cast<uint8_t>(lpl);
  std::copy_n(request.lpl.begin(), lpl, bytes.begin() + 8);
  bytes[5] = checkCode(bytes.data(), bytes.data() + 8, lpl);
  return bytes;
}

const char* statusName(uint8_t status) {
  for (const StatusName& row : kStatusNames)
    if (row.status == status)
      return row.name;
  if ((status & 0x80) != 0)
    return "busy";
  if ((status & 0xF0) == 0x70)
    return "failed (vendor code)";
  if ((status & 0xF0) == 0x30)
    return "vendor code";
  return "reserved";
}

const char* commandName(uint16_t command) {
  for (const CommandName& row : kCommandNames)
    if (row.command == command)
      return row.name;
  return "command";
}

} // namespace haltcv::tcv::cdb
