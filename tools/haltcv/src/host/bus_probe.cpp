/*
 * Scans a system tree for i2c buses and module EEPROM devices. Bus numbers come from i2c-N entries
 * in /dev and in /sys/bus/i2c/devices, merged in a map keyed by number, so each bus appears once
 * and in ascending order. EEPROMs are client directories named BUS-ADDR whose name is a module
 * EEPROM driver and which hold an eeprom file. Missing directories and unreadable files just give
 * fewer results.
 */
#include "host/bus_probe.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>

#include "core/text.h"
#include "haltcv/regular_file.h"

namespace haltcv::tool {

namespace {

namespace fs = std::filesystem;

// A sysfs name is one short line.
constexpr std::size_t kMaxNameBytes = 256;

// EEPROM drivers of module cages: optoe and its kin (optoe1 for QSFP,
// optoe2 for SFP, optoe3 for CMIS) and the older sff8436.
bool isModuleEeprom(std::string_view name) {
  // rfind at position 0 is a prefix test, so optoe1, optoe2, optoe3 and any other name starting
  // with optoe pass.
  return name.rfind("optoe", 0) == 0 || name == "sff8436";
}

// The first line of a small regular file, or nothing.
std::optional<std::string> nameIn(const fs::path& file) {
  std::string text;
  // Any error text from readRegularFile means no name. Only the text before the first newline is
  // kept, trimmed.
  if (!readRegularFile(file.string(), kMaxNameBytes, "sysfs name", text).empty())
    return std::nullopt;
  return std::string(trim(text.substr(0, text.find('\n'))));
}

// N of "i2c-N".
std::optional<unsigned> busNumber(const std::string& name) {
  if (name.rfind("i2c-", 0) != 0)
    return std::nullopt;
  const std::string digits = name.substr(4);
  // At most five digits keeps the value well inside what stoul returns, so it never throws for
  // range: i2c-99999 is accepted, i2c-123456 is not.
  if (digits.empty() || digits.size() > 5 ||
      digits.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return static_cast<unsigned>(std::stoul(digits));
}

std::vector<fs::path> entries(const fs::path& dir) {
  std::vector<fs::path> found;
  std::error_code error;
  // Errors end the loop quietly, so a missing directory gives an empty list rather than an
  // exception.
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error))
    found.push_back(it->path());
  return found;
}

} // namespace

std::string probeRoot() {
  const char* root = std::getenv("HALTCV_SYSTEM_ROOT");
  return root == nullptr ? std::string() : std::string(root);
}

ProbeResult probeBuses(const std::string& root) {
  const fs::path base = root.empty() ? fs::path("/") : fs::path(root);
  std::map<unsigned, FoundBus> buses;
  // Finding or creating the entry also fills its number and /dev path, so a bus seen only in sysfs
  // still gets both, with node left false.
  const auto bus = [&](unsigned number) -> FoundBus& {
    FoundBus& entry = buses[number];
    entry.number = number;
    entry.path = "/dev/i2c-" + std::to_string(number);
    return entry;
  };
  for (const fs::path& entry : entries(base / "dev")) {
    if (const auto number = busNumber(entry.filename().string()))
      bus(*number).node = true;
  }
  // An adapter sysfs knows, with or without its /dev node.
  for (const fs::path& entry : entries(base / "sys/bus/i2c/devices")) {
    if (const auto number = busNumber(entry.filename().string()))
      bus(*number);
  }
  for (auto& [number, found] : buses) {
    const std::string dir = "i2c-" + std::to_string(number);
    // The i2c-dev class directory is asked first, and the device directory only when it has no
    // readable name. A bus with neither keeps an empty adapter.
    auto name = nameIn(base / "sys/class/i2c-dev" / dir / "name");
    if (!name)
      name = nameIn(base / "sys/bus/i2c/devices" / dir / "name");
    found.adapter = name.value_or("");
  }

  ProbeResult result;
  for (auto& [number, found] : buses)
    result.buses.push_back(found);

  // Client devices are "BUS-ADDR" (3-0050).
  for (const fs::path& entry : entries(base / "sys/bus/i2c/devices")) {
    const std::string dir = entry.filename().string();
    const auto dash = dir.find('-');
    // dash + 5 requires exactly four characters after the dash, as in 3-0050; any other name in
    // the directory is skipped.
    if (dash == std::string::npos || dir.size() != dash + 5)
      continue;
    const std::string bus_digits = dir.substr(0, dash);
    if (bus_digits.empty() || bus_digits.find_first_not_of("0123456789") != std::string::npos)
      continue;
    const auto number = parseUnsigned(bus_digits);
    // The four characters are parsed as hex through a 0x prefix. Values above 0x7f are not 7-bit
    // i2c addresses and are skipped.
    const auto address = parseUnsigned("0x" + dir.substr(dash + 1));
    if (!number || !address || *address > 0x7f)
      continue;
    const auto name = nameIn(entry / "name");
    std::error_code error;
    if (!name || !isModuleEeprom(*name) || !fs::exists(entry / "eeprom", error))
      continue;
    // The path is built without the root, as the system names it, even when the scan ran under
    // another root.
    result.eeproms.push_back({"/sys/bus/i2c/devices/" + dir + "/eeprom", *name,
                              static_cast<unsigned>(*number), static_cast<uint8_t>(*address)});
  }
  std::sort(result.eeproms.begin(), result.eeproms.end(),
            [](const FoundEeprom& a, const FoundEeprom& b) {
              return a.bus != b.bus ? a.bus < b.bus : a.address < b.address;
            });
  return result;
}

} // namespace haltcv::tool
