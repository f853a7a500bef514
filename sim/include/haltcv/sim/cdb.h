// What a simulated CMIS module offers through CDB (command data block,
// page 9Fh and the extended payload pages A0h-AFh): the profile's `cdb`
// section. See sim/profiles/README.md for the keys and the module's
// behaviour where the standard leaves a choice.
#ifndef HALTCV_SIM_CDB_H
#define HALTCV_SIM_CDB_H

#include <chrono>
#include <cstdint>

#include "haltcv/sim/firmware.h"
#include "haltcv/sim/types.h"

namespace haltcv::sim {

/// Firmware write commands the module takes (0041h byte 141).
enum class CdbWriteMechanism : uint8_t { Lpl = 0x01, Epl = 0x10, Both = 0x11 };

struct CdbDefinition {
  unsigned instances = 1;      // 1 or 2
  bool background = true;      // commands run while the registers stay accessible
  bool auto_paging = true;     // EPL accesses run on across page ends
  uint8_t epl_pages = 7;       // CdbMaxPagesEPL code 0-7
  uint8_t rw_length_ext = 255; // longest READ/WRITE in pages 9Fh-AFh: 8 x (1 + this)
  uint8_t trigger_method = 1;  // 0: CMDID write only; 1: any write covering 9Fh:129
  Duration max_busy = std::chrono::milliseconds(40); // foreground hold-off advertised
  CdbWriteMechanism write_mechanism = CdbWriteMechanism::Both;
  uint8_t header_bytes = 64; // StartCmdPayloadSize
  uint8_t erased_byte = 0xFF;
  bool abort_supported = true; // 0102h
  struct Durations {
    Duration start = std::chrono::seconds(2);
    Duration abort = std::chrono::milliseconds(50);
    Duration write = std::chrono::milliseconds(20);
    Duration complete = std::chrono::seconds(3);
    Duration copy = std::chrono::seconds(5); // zero: no 0108h
  } durations;
  Duration mgmt_init = std::chrono::milliseconds(1500); // reset on Run -> ModuleLowPwr
  FirmwareChecksum checksum = FirmwareChecksum::Crc32;
  FirmwareBanks banks; // the flash at insertion
};

/// EPL pages (from A0h) of CdbMaxPagesEPL `code`; 0 for the undefined codes 8-15.
unsigned eplPageCount(uint8_t code);

} // namespace haltcv::sim

#endif // HALTCV_SIM_CDB_H
