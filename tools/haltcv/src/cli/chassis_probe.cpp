/*
 * Prints three reports that compare a chassis description with the i2c buses and optoe EEPROMs
 * found below a root directory: each bus with its adapter and the cages cabled to it, each EEPROM
 * with the cages it serves, and the cages no usable bus reached. probeBuses supplies what was
 * found, and cagesOf flattens the chassis's cards into one list of cages with their interface
 * names. runChassisProbe walks both lists against that cage list and keeps, per cage, whether a
 * bus with a device node reached it. It returns 0 whatever was or was not found.
 */
#include "cli/chassis_probe.h"

#include <fmt/format.h>

#include "core/table.h"
#include "core/text.h"
#include "host/bus_probe.h"

namespace haltcv::tool {

namespace {

// The cage pointer points into the chassis description, so a NamedCage is only usable while that
// description lives.
struct NamedCage {
  std::string interface;
  const CageDescription* cage = nullptr;
};

// Cages come out card by card, in the order the description lists them, and the reports keep that
// order.
std::vector<NamedCage> cagesOf(const ChassisDescription& chassis) {
  std::vector<NamedCage> cages;
  for (const CardDescription& card : chassis.cards) {
    for (const CageDescription& cage : card.cages)
      cages.push_back({cageNames(chassis, card, cage).interface, &cage});
  }
  return cages;
}

// A module EEPROM answers at 0x50 of its cage's bus; behind a mux of the
// chassis file it is no client of that bus the kernel knows.
bool served(const CageDescription& cage, const FoundEeprom& eeprom) {
  // A cage behind a mux never matches. The bus is compared as text, so an EEPROM on bus 3 matches
  // only a cage whose bus is exactly "/dev/i2c-3".
  return !cage.mux && eeprom.address == 0x50 &&
         cage.bus == "/dev/i2c-" + std::to_string(eeprom.bus);
}

std::string listOrDash(const std::vector<std::string>& names) {
  return names.empty() ? std::string("-") : joined(names, ", ");
}

} // namespace

int runChassisProbe(const ChassisDescription& chassis, const std::string& root, bool colour) {
  const ProbeResult found = probeBuses(root);
  const std::vector<NamedCage> cages = cagesOf(chassis);
  // Indexed like cages; an entry becomes true only when a bus with a device node carries that
  // cage.
  std::vector<bool> reached(cages.size(), false);

  Table buses({{"Bus"}, {"Adapter"}, {"Cages"}});
  for (const FoundBus& bus : found.buses) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < cages.size(); ++i) {
      const CageDescription& cage = *cages[i].cage;
      if (cage.bus != bus.path)
        continue;
      // A bus listed without its /dev node sets false here, so its cages still show up in the last
      // report.
      reached[i] = bus.node;
      // For example, a cage behind mux address 0x70, channel 2, is listed as its interface name
      // followed by "(mux 0x70 channel 2)".
      names.push_back(cage.mux ? fmt::format("{} (mux 0x{:02x} channel {})", cages[i].interface,
                                             cage.mux->address, cage.mux->channel)
                               : cages[i].interface);
    }
    std::string adapter = bus.adapter.empty() ? "-" : bus.adapter;
    // Without a device node the adapter cell gets a hint to load i2c-dev, and it is drawn in the
    // warning tone.
    if (!bus.node)
      adapter += fmt::format(" (no {}: modprobe i2c-dev)", bus.path);
    buses.add({bus.path, Cell(adapter, bus.node ? Tone::Plain : Tone::Warning), listOrDash(names)});
  }
  fmt::print("i2c buses: {}\n", found.buses.size());
  // The count line is always printed; the table only when at least one bus was found.
  if (!found.buses.empty())
    fmt::print("\n{}", buses.render(colour));

  Table eeproms({{"EEPROM"}, {"Driver"}, {"Bus"}, {"Address"}, {"Cages"}});
  for (const FoundEeprom& eeprom : found.eeproms) {
    std::vector<std::string> names;
    for (const NamedCage& cage : cages) {
      if (served(*cage.cage, eeprom))
        names.push_back(cage.interface);
    }
    eeproms.add({eeprom.path, eeprom.driver, fmt::format("/dev/i2c-{}", eeprom.bus),
                 fmt::format("0x{:02x}", eeprom.address), listOrDash(names)});
  }
  fmt::print("\noptoe EEPROMs: {}\n", found.eeproms.size());
  if (!found.eeproms.empty())
    fmt::print("\n{}", eeproms.render(colour));

  std::vector<std::string> unreached;
  for (std::size_t i = 0; i < cages.size(); ++i) {
    // This covers both cages whose bus was not found at all and cages whose bus had no device
    // node.
    if (!reached[i])
      unreached.push_back(fmt::format("{} ({})", cages[i].interface, cages[i].cage->bus));
  }
  fmt::print("\nCages of {} on no i2c-dev bus found: {}\n", chassis.source,
             unreached.empty() ? std::string("none") : joined(unreached, ", "));
  return 0;
}

} // namespace haltcv::tool
