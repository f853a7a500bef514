// What a board offers for reaching its modules, as the kernel shows it: the
// i2c buses (/dev/i2c-N and their adapters' names) and the optoe EEPROM
// devices bound on them. `haltcv chassis --probe` lists them beside the cages
// of a chassis file, for writing that file from the board's cabling.
//
// The scan reads /dev and /sys below a root ("" on a running system), so a
// test can build a tree of its own; paths are reported as the system names
// them, without the root.
#ifndef HALTCV_TOOL_BUS_PROBE_H
#define HALTCV_TOOL_BUS_PROBE_H

#include <cstdint>
#include <string>
#include <vector>

namespace haltcv::tool {

struct FoundBus {
  unsigned number = 0;
  std::string path;    // "/dev/i2c-3"
  bool node = false;   // /dev/i2c-N exists (else the adapter is there without i2c-dev)
  std::string adapter; // the adapter's name, or empty when sysfs has none
};

struct FoundEeprom {
  std::string path;   // "/sys/bus/i2c/devices/3-0050/eeprom"
  std::string driver; // the device's name: optoe1, optoe2, optoe3, ...
  unsigned bus = 0;
  uint8_t address = 0;
};

struct ProbeResult {
  std::vector<FoundBus> buses;      // by bus number
  std::vector<FoundEeprom> eeproms; // by bus, then address
};

/// Scans /dev and /sys below `root`.
ProbeResult probeBuses(const std::string& root);

/// The root to scan: the environment's HALTCV_SYSTEM_ROOT (for tests), else "".
std::string probeRoot();

} // namespace haltcv::tool

#endif // HALTCV_TOOL_BUS_PROBE_H
