// CDB commands as the module sees them: the captured message, the outcome,
// and the table each command is one row of (generic commands in
// cdb_commands.cpp, firmware management in cdb_firmware.cpp).
#ifndef HALTCV_SIM_CDB_COMMAND_H
#define HALTCV_SIM_CDB_COMMAND_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "haltcv/cdb_codes.h"
#include "haltcv/sim/cdb.h"

namespace haltcv::sim {

namespace cdb_status = cmis::cdb_status;
namespace cdb_command = cmis::cdb_command;

inline constexpr unsigned kLplBytes = 120;

/// A command as the module captured it when triggered. LPL bytes past
/// LPLLength read as zero, as a module fills fields the host left out.
struct CdbCommand {
  unsigned instance = 1;
  uint16_t id = 0;
  uint16_t epl_length = 0;
  uint8_t lpl_length = 0;
  uint8_t check_code = 0;
  std::array<uint8_t, kLplBytes> lpl{};
  std::vector<uint8_t> epl;

  /// Byte at message offset `offset` (136-255).
  uint8_t at(unsigned offset) const { return lpl[offset - 136]; }
  uint16_t at16(unsigned offset) const {
    return static_cast<uint16_t>(at(offset) << 8 | at(offset + 1));
  }
  uint32_t at32(unsigned offset) const { return uint32_t{at16(offset)} << 16 | at16(offset + 2); }
};

/// The bitwise NOT of the byte sum of 9Fh:128-132 and the LPL.
uint8_t cdbCheckCode(const CdbCommand& command);

struct CdbOutcome {
  uint8_t status = cdb_status::kSuccess;
  std::vector<uint8_t> reply; // LPL reply from 136
};

/// A Run the module owes once the command is done: a reset after `delay`,
/// starting `bank` (0 A, 1 B).
struct RunRequest {
  unsigned bank = 0;
  Duration delay{};
};

/// The module's firmware: the flash banks (kept through resets) and the
/// download in progress (lost on a reset).
struct FirmwareState {
  FirmwareBanks banks;
  std::optional<unsigned> next_boot; // the bank a Run picked for the coming reset
  struct Download {
    unsigned instance = 1;
    unsigned bank = 0;
    uint32_t image_size = 0;
    FirmwareVersion version;
    uint32_t body_checksum = 0;
    std::vector<uint8_t> body;
  };
  std::optional<Download> download;

  std::optional<unsigned> runningBank() const;
  /// At every reset: the download is gone; the bank a Run picked, else the
  /// committed one, else any valid one starts.
  void boot();
};

/// What a command may use and change.
struct CdbContext {
  const CdbDefinition& definition;
  FirmwareState& firmware;
  const std::string& part_number; // the module's vendor PN, blanks trimmed
  /// 0000h's password byte: 00h none accepted since the last reset, 01h the
  /// host password (set by 0001h).
  uint8_t& password;
  std::optional<RunRequest> run; // set by 0109h
};

struct CdbCommandRule {
  uint16_t id;
  bool (*supported)(const CdbDefinition&);
  /// Checks the parameters and whether the command may run now, and starts
  /// it: 0, or the failure status.
  uint8_t (*begin)(CdbContext&, const CdbCommand&);
  /// Time from the trigger to the result when the command runs.
  Duration (*duration)(const CdbDefinition&, const CdbCommand&);
  /// Effects and reply, when the time is up.
  CdbOutcome (*finish)(CdbContext&, const CdbCommand&);
};

/// Time of the commands the standard gives no duration for (status and
/// feature queries, firmware info, abort, the reply of Run).
inline constexpr Duration kQuickCommand = std::chrono::milliseconds(5);
/// Commit: one write of the boot record.
inline constexpr Duration kCommitTime = std::chrono::milliseconds(10);

const std::vector<CdbCommandRule>& genericCommands();
const std::vector<CdbCommandRule>& firmwareCommands();
/// The row of a command the module supports; null for the others.
const CdbCommandRule* findCommand(const CdbDefinition& definition, uint16_t id);
/// Longest time any supported command takes (0040h MaxCompletionTime);
/// 0000h's ResponseDelay is the host's own.
Duration maxCompletionTime(const CdbDefinition& definition);

/// Bytes the EPL holds; the longest READ/WRITE in page 9Fh and in the EPL pages.
unsigned eplBytes(const CdbDefinition& definition);
unsigned cdbPageWriteLimit(const CdbDefinition& definition);
unsigned eplWriteLimit(const CdbDefinition& definition);

} // namespace haltcv::sim

#endif // HALTCV_SIM_CDB_COMMAND_H
