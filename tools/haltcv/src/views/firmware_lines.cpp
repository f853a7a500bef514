/*
 * Builds the JSON lines the firmware actions print: one progress line per download step and one
 * result line per action. firmwareLineKeys describes each key these lines use. resultLine reports
 * either the failure, with the CDB command and status when one was sent, or on success the
 * firmware status and both banks, using banksJson as the firmware view does.
 */
#include "views/firmware_lines.h"

#include <cmath>

#include "core/firmware_text.h"
#include "core/json_text.h"

namespace haltcv::tool {

using ojson = nlohmann::ordered_json;

const std::vector<KeyMeaning>& firmwareLineKeys() {
  // Built once on first call and returned by reference for the rest of the run.
  static const std::vector<KeyMeaning> keys = {
      {"schema_version", "the version of the shape of the tool's JSON (see JSON documents)"},
      {"interface", "the interface, as the library names it"},
      {"action", "download, run, commit or abort"},
      {"done_bytes", "progress lines: bytes of the file the module has taken, header included"},
      {"total_bytes", "progress lines: the file's size"},
      {"result", "the result line: ok or failed"},
      {"seconds", "how long the action took, on the clock the session runs on"},
      {"error", "failed: what went wrong, in words (\"Complete failed: 62h invalid load "
                "checksum\")"},
      {"command", "failed: the CDB command that failed, by name (Start, Write EPL, Complete, "
                  "...); null when none was sent"},
      {"command_id", "failed: its number"},
      {"status", "failed: the module's CdbStatus byte after it (0 when none was read)"},
      {"status_name", "failed: that status in words"},
      {"firmware_status", "ok: the FirmwareStatus byte after the action"},
      {"banks", "ok: banks A and B after the action, as in the firmware view (bank, running, "
                "committed, valid, version)"},
  };
  return keys;
}

ojson progressLine(const std::string& interface, std::size_t done, std::size_t total) {
  return jsonDocument({{"interface", interface},
                       {"action", "download"},
                       {"done_bytes", done},
                       {"total_bytes", total}});
}

ojson banksJson(const tcv_fw_info_t& info) {
  ojson banks = ojson::array();
  const char* names[] = {"A", "B"};
  // Always exactly two banks, A then B. A bank without a version gets null.
  for (unsigned i = 0; i < 2; ++i) {
    const tcv_fw_bank_t& b = info.bank[i];
    banks.push_back({{"bank", names[i]},
                     {"running", b.running},
                     {"committed", b.committed},
                     {"valid", b.valid},
                     {"version", b.version.present ? ojson(versionText(b.version)) : ojson()}});
  }
  return banks;
}

ojson resultLine(const std::string& interface, const char* action, int error,
                 const tcv_cdb_outcome_t& outcome, double seconds, const tcv_fw_info_t* info) {
  // Seconds are rounded to milliseconds, so 1.23456 gives 1.235.
  ojson line = jsonDocument({{"interface", interface},
                             {"action", action},
                             {"result", error == 0 ? "ok" : "failed"},
                             {"seconds", std::round(seconds * 1000) / 1000}});
  if (error != 0) {
    // A zero command and a zero status together are taken to mean that no command was sent, so
    // command and command_id become null. Status and its name are written in either case.
    const bool sent = outcome.command != 0 || outcome.status != 0;
    line["error"] = firmwareErrorText(error, outcome);
    line["command"] = sent ? ojson(tcv_ext_cdb_command_name(outcome.command)) : ojson();
    line["command_id"] = sent ? ojson(outcome.command) : ojson();
    line["status"] = outcome.status;
    line["status_name"] = tcv_ext_cdb_status_name(outcome.status);
    return line;
  }
  // A success without info gets no firmware status or banks.
  if (info != nullptr) {
    line["firmware_status"] = info->firmware_status;
    line["banks"] = banksJson(*info);
  }
  return line;
}

} // namespace haltcv::tool
