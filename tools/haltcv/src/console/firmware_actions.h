// Firmware management of one port, as the console's `firmware` command and
// the command line's `haltcv firmware` run it: show the banks (the firmware
// view), download a file to the inactive bank, run it, commit it, or end a
// download left unfinished. Progress goes out as a bar on a terminal or as
// one JSON object per line, and each action ends with its result.
#ifndef HALTCV_TOOL_FIRMWARE_ACTIONS_H
#define HALTCV_TOOL_FIRMWARE_ACTIONS_H

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "haltcv/tcv/cdb.h"
#include "session/session.h"

namespace haltcv::tool {

struct FirmwareAction {
  enum class Kind { Show, Download, Run, Commit, Abort };
  Kind kind = Kind::Show;
  std::string file; // Download
  tcv_fw_mechanism_t mechanism = TCV_FW_WRITE_AUTO;
  uint16_t delay_ms = 100; // Run: between the module's reply and its reset
};

/// "show", "download", "run", "commit", "abort".
const std::vector<std::string>& firmwareActionNames();
std::optional<FirmwareAction::Kind> firmwareActionKind(const std::string& word);
const char* firmwareActionName(FirmwareAction::Kind kind);

struct FirmwareOutput {
  std::FILE* out = stdout;
  enum class Style {
    Text,        // the result in a line (the console)
    ProgressBar, // a bar redrawn as the download goes, then the result (a terminal)
    JsonLines,   // a JSON object per progress step, then the result's
  } style = Style::Text;
  bool json = false; // show: the view as JSON
  bool colour = false;
};

/// Runs `action` on the port. CommandError with what went wrong in words
/// ("ten-gigabit-ethernet 1/3/11: Complete failed: 62h invalid load
/// checksum"), after the JSON result line when JSON lines are asked for.
void runFirmwareAction(Session& session, PortState& port, const FirmwareAction& action,
                       const FirmwareOutput& output);

/// What the action will do, for a confirmation prompt ("download fw.bin
/// (65600 bytes) to the inactive bank of ten-gigabit-ethernet 1/3/11").
std::string firmwareActionSummary(const PortState& port, const FirmwareAction& action);

} // namespace haltcv::tool

#endif // HALTCV_TOOL_FIRMWARE_ACTIONS_H
