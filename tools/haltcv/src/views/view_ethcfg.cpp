// The `ethcfg` view's columns (see view_registry.h and view_parts.h).
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/ethernet_configurations.h"
#include "core/monitor_names.h"
#include "haltcv/cmis_codes.h"
#include "haltcv/sff8024.h"
#include "haltcv/tcv/compliance_names.h"
#include "views/view_parts.h"

namespace haltcv::tool::view_parts {

namespace {
// Names of the flags of the library's records, in the access library's words.
std::vector<std::string> ethernetCompliance(const Eth_compliance_t& c) {
  // Position n carries bit n of the SFF-8472 byte 6 layout.
  const bool flags[] = {c.base1000Sx, c.base1000Lx, c.base1000Cx, c.base1000T,
                        c.base100Lx,  c.base100Fx,  c.baseBx10,   c.basePx};
  // Packs the record's booleans into one byte, flag n into bit n, so complianceNames can decode it
  // as the SFF-8472 byte 6 layout. For example, base1000Sx and base1000Lx give 0x03.
  uint8_t byte = 0;
  for (unsigned bit = 0; bit < 8; ++bit)
    byte = static_cast<uint8_t>(byte | (flags[bit] ? 1U << bit : 0U));
  // The names come back as C strings and are copied into std::string for the list value.
  const std::vector<const char*> names = tcv::complianceNames(tcv::kGigabitEthernetBits, byte);
  return {names.begin(), names.end()};
}

// Each record flag is placed at its bit of the SFF-8472 byte 3 layout. For example, base10gSr
// alone gives 0x10 and ib1xSx alone gives 0x08.
std::vector<std::string> tenGigCompliance(const Eth_10g_compliance_t& c) {
  // The record's order: bits 3..0, then 7..4 of the SFF-8472 byte 3 layout.
  const uint8_t byte = static_cast<uint8_t>(
      (c.ib1xSx ? 0x08 : 0) | (c.ib1xLx ? 0x04 : 0) | (c.ib1xCopperActive ? 0x02 : 0) |
      (c.ib1xCopperPassive ? 0x01 : 0) | (c.base10gEr ? 0x80 : 0) | (c.base10gLrm ? 0x40 : 0) |
      (c.base10gLr ? 0x20 : 0) | (c.base10gSr ? 0x10 : 0));
  const std::vector<const char*> names = tcv::complianceNames(tcv::kSff8472TenGigBits, byte);
  return {names.begin(), names.end()};
}

ojson configurationNumbers(Row& r) {
  const Eth_available_cfg_t& cfg = r.port.availableConfigurations();
  ojson numbers = ojson::array();
  // Checks positions 0 through 30 and collects the set ones in ascending order, which is also the
  // order of the names column.
  for (int i = 0; i < 31; ++i) {
    if (cfg.available[i])
      numbers.push_back(i);
  }
  return numbers;
}

// "6: 10GBASE-R; 11 12 13: any module; 15: ...": the numbers of one name
// together, in the order the names first come.
std::string configurationsText(const ojson& numbers) {
  // A vector rather than a map keeps the groups in the order their names first appear, instead of
  // sorting them by name.
  std::vector<std::pair<std::string_view, std::string>> groups;
  for (const auto& number : numbers) {
    const std::string_view name = ethernetConfigurationName(number.get<int>());
    auto group =
        std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == name; });
    if (group == groups.end())
      group = groups.insert(groups.end(), {name, ""});
    // Numbers sharing a name are joined by spaces. For example, 11, 12 and 13 all named "any
    // module" become "11 12 13: any module".
    group->second += fmt::format("{}{}", group->second.empty() ? "" : " ", number.get<int>());
  }
  std::string text;
  for (const auto& [name, list] : groups)
    text += fmt::format("{}{}: {}", text.empty() ? "" : "; ", list, name);
  // No configuration offered shows "-".
  return text.empty() ? "-" : text;
}

ViewDef ethcfg() {
  ViewDef v;
  v.name = "ethcfg";
  v.summary = "compliance codes by name and the Ethernet configurations the library offers";
  v.needs = Needs::Module;
  v.columns =
      with(head({}),
           {
               C("Ethernet", "ethernet_compliance",
                 "the library's gigabit Ethernet flags, named (SFF-8472 A0h 6 / SFF-8636 134)",
                 [](Row& r) { return list(ethernetCompliance(r.port.info.complianceEth)); }),
               C("10G Ethernet", "ten_gigabit_compliance",
                 "the library's 10G Ethernet and InfiniBand flags, named (SFF-8472 A0h 3 layout)",
                 [](Row& r) { return list(tenGigCompliance(r.port.info.compliance10g)); }),
               C("", "extended_compliance_code",
                 "the library's SFF-8024 extended compliance code (0: none)",
                 [](Row& r) { return integer(r.port.info.extendedCompliance); }),
               C("", "extended_compliance", "that code named by SFF-8024 table 4-4; null for 0",
                 [](Row& r) {
                   // Code 0 means no extended compliance, so the JSON gets null instead of a
                   // looked-up name.
                   const auto code = static_cast<uint8_t>(r.port.info.extendedCompliance);
                   if (code == 0)
                     return jsonValue(nullptr);
                   return text(sff8024::extendedComplianceName(code));
                 }),
               C("Compliance", "compliance", "every compliance name, as in the inventory",
                 complianceValue),
               C("", "available_configurations",
                 "the positions set in the library's Eth_available_cfg_t, by number",
                 [](Row& r) { return jsonValue(configurationNumbers(r)); }),
               C("Configurations", "available_configuration_names",
                 "those positions by name, in the same order: what the library offers each "
                 "for (1000BASE-T or -X, 10GBASE-R, any module, ...); the table puts the "
                 "numbers before the name they share",
                 [](Row& r) {
                   std::vector<std::string> names;
                   for (const auto& number : configurationNumbers(r))
                     names.emplace_back(ethernetConfigurationName(number.get<int>()));
                   // JSON gets one name per number, in number order. The table gets the grouped
                   // text built from the same numbers.
                   Value v = list(names);
                   v.shown = Cell(configurationsText(configurationNumbers(r)));
                   return v;
                 }),
           });
  return v;
}

} // namespace

ViewDef ethcfgView() {
  return ethcfg();
}

} // namespace haltcv::tool::view_parts
