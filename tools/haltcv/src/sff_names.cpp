/*
 * Turns numeric SFF transceiver codes into the names shown to the user. Identifier and connector
 * codes are looked up in fixed maps, and a code not in them is shown in hex. The Ethernet and 10G
 * compliance structs become the list of names of the bits that are set.
 */
#include "sff_names.h"

#include <map>

#include <fmt/format.h>

namespace haltcv::tool {

namespace {

// An unknown code is shown as hex with at least two digits: 0x42 gives "0x42", 5 gives "0x05".
std::string lookUp(const std::map<int32_t, const char*>& names, int32_t code) {
  const auto it = names.find(code);
  return it != names.end() ? it->second : fmt::format("0x{:02x}", code);
}

} // namespace

std::string identifierName(int32_t code) {
  // Built once, on the first call; the connector table below works the same way.
  static const std::map<int32_t, const char*> names = {
      {0x00, "unknown"}, {0x01, "GBIC"},         {0x02, "soldered"}, {0x03, "SFP/SFP+"},
      {0x0c, "QSFP"},    {0x0d, "QSFP+"},        {0x0e, "CXP"},      {0x11, "QSFP28"},
      {0x12, "CXP2"},    {0x18, "QSFP-DD"},      {0x19, "OSFP"},     {0x1a, "SFP-DD"},
      {0x1b, "DSFP"},    {0x1e, "QSFP+ (CMIS)"},
  };
  return lookUp(names, code);
}

std::string connectorName(int32_t code) {
  static const std::map<int32_t, const char*> names = {
      {0x00, "unspecified"},     {0x01, "SC"},       {0x07, "LC"},
      {0x0b, "optical pigtail"}, {0x0c, "MPO 1x12"}, {0x0d, "MPO 2x16"},
      {0x21, "copper pigtail"},  {0x22, "RJ45"},     {0x23, "no separable connector"},
      {0x24, "MXC 2x16"},        {0x25, "CS"},       {0x26, "SN"},
      {0x27, "MPO 2x12"},        {0x28, "MPO 1x16"},
  };
  return lookUp(names, code);
}

// Names come in the table's order; with no bit set the list is empty.
std::vector<std::string> ethernetCompliance(const Eth_compliance_t& codes) {
  const std::pair<bool, const char*> bits[] = {
      {codes.base1000Sx, "1000BASE-SX"}, {codes.base1000Lx, "1000BASE-LX"},
      {codes.base1000Cx, "1000BASE-CX"}, {codes.base1000T, "1000BASE-T"},
      {codes.base100Lx, "100BASE-LX"},   {codes.base100Fx, "100BASE-FX"},
      {codes.baseBx10, "BASE-BX10"},     {codes.basePx, "BASE-PX"},
  };
  std::vector<std::string> names;
  for (const auto& [set, name] : bits) {
    if (set)
      names.emplace_back(name);
  }
  return names;
}

// The same as ethernetCompliance, over the 10G and InfiniBand bits.
std::vector<std::string> tenGigCompliance(const Eth_10g_compliance_t& codes) {
  const std::pair<bool, const char*> bits[] = {
      {codes.base10gSr, "10GBASE-SR"},
      {codes.base10gLr, "10GBASE-LR"},
      {codes.base10gLrm, "10GBASE-LRM"},
      {codes.base10gEr, "10GBASE-ER"},
      {codes.ib1xSx, "1X SX"},
      {codes.ib1xLx, "1X LX"},
      {codes.ib1xCopperActive, "1X copper active"},
      {codes.ib1xCopperPassive, "1X copper passive"},
  };
  std::vector<std::string> names;
  for (const auto& [set, name] : bits) {
    if (set)
      names.emplace_back(name);
  }
  return names;
}

} // namespace haltcv::tool
