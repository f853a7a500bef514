/*
 * Turns access-library firmware results into text. versionText prints a version, or a dash when
 * none was given. firmwareErrorText maps a negative errno and the CDB outcome to a sentence,
 * naming the command whenever one was sent.
 */
#include "core/firmware_text.h"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace haltcv::tool {

std::string versionText(const tcv_fw_version_t& version) {
  if (!version.present)
    return "-";
  return fmt::format("{}.{}.{}", version.major, version.minor, version.build);
}

std::string firmwareErrorText(int error, const tcv_cdb_outcome_t& outcome) {
  // A zero command with a zero status means no command reached the module, so no name is looked up
  // and the prefix stays empty.
  const bool sent = outcome.command != 0 || outcome.status != 0;
  const std::string command = sent ? tcv_ext_cdb_command_name(outcome.command) : "";
  const std::string prefix = command.empty() ? "" : command + ": ";
  switch (error) {
  case -EREMOTEIO:
    return fmt::format("{} failed: {:02X}h {}", command, outcome.status,
                       tcv_ext_cdb_status_name(outcome.status));
  case -ETIMEDOUT:
    return prefix + "still busy when the time the module advertises had passed";
  case -EIO:
    return prefix + "the module stopped answering";
  case -EBUSY:
    return outcome.status != 0
               ? fmt::format("the module is busy with another command "
                             "({:02X}h {}): {} not sent",
                             outcome.status, tcv_ext_cdb_status_name(outcome.status), command)
               : "another command is running on the module";
  case -ENOTSUP:
    return prefix + "the module does not offer it (no CDB firmware management, or not this "
                    "way of writing)";
  case -ENODEV:
    return "no open module";
  default:
    // Any other error falls back to the C library's message for the positive errno: -EINVAL gives
    // strerror(EINVAL).
    return prefix + std::strerror(-error);
  }
}

} // namespace haltcv::tool
