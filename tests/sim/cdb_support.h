// A test's side of CDB: messages written the way hosts write them, and
// waiting for the result on the module's clock.
#ifndef HALTCV_SIM_TESTS_CDB_SUPPORT_H
#define HALTCV_SIM_TESTS_CDB_SUPPORT_H

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim_support.h"

namespace simtest {

/// A shipped profile, or one of tests/data/profiles.
std::unique_ptr<Module> makeCdbModule(const std::string& name);
/// The profile file of makeCdbModule's module.
std::filesystem::path cdbProfilePath(const std::string& name);

struct CdbMessage {
  CdbMessage(uint16_t command_id, std::vector<uint8_t> payload = {}, uint16_t epl = 0)
      : id(command_id), lpl(std::move(payload)), epl_length(epl) {}

  uint16_t id = 0;
  std::vector<uint8_t> lpl;
  uint16_t epl_length = 0;
  std::optional<uint8_t> lpl_length; // the size of `lpl` when empty
  std::optional<uint8_t> check_code; // the right one when empty
};

/// The bitwise NOT of the byte sum of 128-132 and the LPL.
uint8_t checkCode(const CdbMessage& message);
/// Writes 130 on in one write, then the CMDID in a 2-byte write, at page 9Fh
/// of `bank`; the test fails if the module refuses either.
void sendCdb(Module& module, const CdbMessage& message, uint8_t bank = 0);
/// Advances the clock in 1 ms steps until CdbStatus (00h:37 + instance - 1)
/// reads idle and returns it; reads the module refuses count as busy. The
/// test fails after `limit`.
uint8_t waitCdb(Module& module, Duration limit = std::chrono::seconds(10), unsigned instance = 1);
/// sendCdb, then waitCdb.
uint8_t runCdb(Module& module, const CdbMessage& message);
/// RPLLength bytes from 9Fh:136 (page 9Fh stays selected).
std::vector<uint8_t> cdbReply(Module& module);

// Messages of the firmware commands.
CdbMessage startDownload(const std::vector<uint8_t>& file, std::size_t header_bytes);
CdbMessage writeBlockLpl(uint32_t address, const uint8_t* bytes, std::size_t length);
CdbMessage runImage(uint8_t mode, uint16_t delay_ms);
/// 0100h's FirmwareStatus byte.
uint8_t firmwareStatus(Module& module);

/// Downloads the body of `file` in LPL blocks of `block` bytes (0103h),
/// after a successful Start; the status of the first failing block, else 01h.
uint8_t writeBodyLpl(Module& module, const std::vector<uint8_t>& file, std::size_t header_bytes,
                     std::size_t block = 116);
/// The same in EPL blocks of up to 2048 bytes (0104h), each filled with
/// explicit page selects and 128-byte writes.
uint8_t writeBodyEpl(Module& module, const std::vector<uint8_t>& file, std::size_t header_bytes);

} // namespace simtest

#endif // HALTCV_SIM_TESTS_CDB_SUPPORT_H
