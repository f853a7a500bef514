// Firmware management in words: a version as "1.4.12", and why an operation
// failed, naming the command and the module's status ("Complete failed: 62h
// invalid load checksum").
#ifndef HALTCV_TOOL_FIRMWARE_TEXT_H
#define HALTCV_TOOL_FIRMWARE_TEXT_H

#include <string>

#include "haltcv/tcv/cdb.h"

namespace haltcv::tool {

/// "1.4.12"; "-" when the module gave no version.
std::string versionText(const tcv_fw_version_t& version);

/// Why an access-library firmware call returned `error` (negative errno):
/// "Complete failed: 62h invalid load checksum", "Write EPL: the module
/// stopped answering", "Commit: still busy when the module's advertised
/// time had passed".
std::string firmwareErrorText(int error, const tcv_cdb_outcome_t& outcome);

} // namespace haltcv::tool

#endif // HALTCV_TOOL_FIRMWARE_TEXT_H
