// CMIS command data block (CDB) codes: the command IDs the host and the
// module exchange for firmware management, and the CdbStatus values
// (lower memory 37/38) with their names.
//
// This is the only place these codes are written down: the access library
// sends and names them, the simulator answers with them.
#ifndef HALTCV_CDB_CODES_H
#define HALTCV_CDB_CODES_H

#include <cstdint>

namespace haltcv::cmis::cdb_command {

enum Command : uint16_t {
  kQueryStatus = 0x0000,
  kEnterPassword = 0x0001,
  kAbortProcessing = 0x0004,
  kModuleFeatures = 0x0040,
  kFirmwareFeatures = 0x0041,
  kFirmwareInfo = 0x0100,
  kStartDownload = 0x0101,
  kAbortDownload = 0x0102,
  kWriteBlockLpl = 0x0103,
  kWriteBlockEpl = 0x0104,
  kCompleteDownload = 0x0107,
  kCopyImage = 0x0108,
  kRunImage = 0x0109,
  kCommitImage = 0x010A,
};

struct CommandName {
  uint16_t command;
  const char* name;
};

inline constexpr CommandName kCommandNames[] = {
    {kQueryStatus, "Query status"},
    {kEnterPassword, "Enter password"},
    {kAbortProcessing, "Abort processing"},
    {kModuleFeatures, "Module features"},
    {kFirmwareFeatures, "Firmware features"},
    {kFirmwareInfo, "Firmware info"},
    {kStartDownload, "Start"},
    {kAbortDownload, "Abort"},
    {kWriteBlockLpl, "Write LPL"},
    {kWriteBlockEpl, "Write EPL"},
    {kCompleteDownload, "Complete"},
    {kCopyImage, "Copy"},
    {kRunImage, "Run"},
    {kCommitImage, "Commit"},
};

/// The command's name, or "command" for one without a row.
constexpr const char* commandName(uint16_t command) {
  for (const CommandName& row : kCommandNames)
    if (row.command == command)
      return row.name;
  return "command";
}

} // namespace haltcv::cmis::cdb_command

namespace haltcv::cmis::cdb_status {

// Bit 7 busy; bit 6 failed (when not busy); bits 5-0 the result.
inline constexpr uint8_t kIdle = 0x00;
inline constexpr uint8_t kSuccess = 0x01;
inline constexpr uint8_t kAborted = 0x03; // the previous command was aborted by 0004h
inline constexpr uint8_t kCapturing = 0x81;
inline constexpr uint8_t kChecking = 0x82;
inline constexpr uint8_t kExecuting = 0x83;
inline constexpr uint8_t kFailed = 0x40;
inline constexpr uint8_t kUnknownCommand = 0x41;
inline constexpr uint8_t kBadParameter = 0x42;
inline constexpr uint8_t kPreviousNotAborted = 0x43;
inline constexpr uint8_t kCheckingTimedOut = 0x44;
inline constexpr uint8_t kBadCheckCode = 0x45;
inline constexpr uint8_t kPasswordRefused = 0x46;
inline constexpr uint8_t kNotNow = 0x47;
// Firmware-management rejections (60h-69h) are those of the newer revision,
// which the older ones leave "command specific".
inline constexpr uint8_t kRejected = 0x60;
inline constexpr uint8_t kBadLoadFormat = 0x61;
inline constexpr uint8_t kBadLoadChecksum = 0x62;
inline constexpr uint8_t kBadLoadAuthentication = 0x63;
inline constexpr uint8_t kWrongLoadTarget = 0x64;
inline constexpr uint8_t kBadLoad = 0x65;
inline constexpr uint8_t kNoHitlessActivation = 0x66;
inline constexpr uint8_t kNoConfigurationPreservation = 0x67;
inline constexpr uint8_t kExecutionFailed = 0x68;
inline constexpr uint8_t kNoResources = 0x69;

struct StatusName {
  uint8_t status;
  const char* name;
};

inline constexpr StatusName kStatusNames[] = {
    {kIdle, "idle"},
    {kSuccess, "success"},
    {kAborted, "aborted"},
    {kCapturing, "busy: capturing"},
    {kChecking, "busy: checking"},
    {kExecuting, "busy: executing"},
    {kFailed, "failed"},
    {kUnknownCommand, "command not supported"},
    {kBadParameter, "parameter not supported"},
    {kPreviousNotAborted, "previous command not aborted"},
    {kCheckingTimedOut, "checking timed out"},
    {kBadCheckCode, "check code error"},
    {kPasswordRefused, "password not accepted"},
    {kNotNow, "not compatible with the current state"},
    {kRejected, "rejected"},
    {kBadLoadFormat, "invalid load format"},
    {kBadLoadChecksum, "invalid load checksum"},
    {kBadLoadAuthentication, "invalid load authentication"},
    {kWrongLoadTarget, "load not for this hardware"},
    {kBadLoad, "invalid load"},
    {kNoHitlessActivation, "hitless activation not available"},
    {kNoConfigurationPreservation, "configuration preservation not available"},
    {kExecutionFailed, "execution failed"},
    {kNoResources, "insufficient resources"},
};

/// The status's name; values without a row are named by their range.
constexpr const char* statusName(uint8_t status) {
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

} // namespace haltcv::cmis::cdb_status

#endif // HALTCV_CDB_CODES_H
