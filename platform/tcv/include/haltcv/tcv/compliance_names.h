// Names of the compliance bits that SFF-8472 and SFF-8636 define themselves
// (the SFF-8024 codes are in haltcv/sff8024.h): one table per byte, so the
// access library's compliance names and a program that shows the HAL's
// compliance flags read the same words.
#ifndef HALTCV_TCV_COMPLIANCE_NAMES_H
#define HALTCV_TCV_COMPLIANCE_NAMES_H

#include <cstdint>
#include <string>
#include <vector>

namespace haltcv::tcv {

struct ComplianceBit {
  uint8_t mask;
  const char* name;
};

/// SFF-8472 A0h byte 3: 10G Ethernet (bits 7-4) and InfiniBand (bits 3-0).
inline constexpr ComplianceBit kSff8472TenGigBits[] = {
    {0x80, "10GBASE-ER"},
    {0x40, "10GBASE-LRM"},
    {0x20, "10GBASE-LR"},
    {0x10, "10GBASE-SR"},
    {0x08, "InfiniBand 1X SX"},
    {0x04, "InfiniBand 1X LX"},
    {0x02, "InfiniBand 1X copper active"},
    {0x01, "InfiniBand 1X copper passive"},
};

/// SFF-8636 page 00h byte 131: 10G and 40G Ethernet (bit 7 points to the
/// extended compliance code and has no name of its own).
inline constexpr ComplianceBit kSff8636EthernetBits[] = {
    {0x40, "10GBASE-LRM"},
    {0x20, "10GBASE-LR"},
    {0x10, "10GBASE-SR"},
    {0x08, "40GBASE-CR4"},
    {0x04, "40GBASE-SR4"},
    {0x02, "40GBASE-LR4"},
    {0x01, "40G active cable (XLPPI)"},
};

/// SFF-8472 A0h byte 6 and SFF-8636 page 00h byte 134 (bits 3-0 there).
inline constexpr ComplianceBit kGigabitEthernetBits[] = {
    {0x01, "1000BASE-SX"}, {0x02, "1000BASE-LX"}, {0x04, "1000BASE-CX"}, {0x08, "1000BASE-T"},
    {0x10, "100BASE-LX"},  {0x20, "100BASE-FX"},  {0x40, "BASE-BX10"},   {0x80, "BASE-PX"},
};

/// SFF-8472 A0h byte 8 bits 3-2: SFP+ cable technology.
inline constexpr ComplianceBit kSfpCableBits[] = {
    {0x08, "SFP+ active cable"},
    {0x04, "SFP+ passive cable"},
};

/// The names of the bits set in `byte`, in table order.
template <std::size_t N>
std::vector<const char*> complianceNames(const ComplianceBit (&table)[N], uint8_t byte) {
  std::vector<const char*> names;
  for (const ComplianceBit& bit : table)
    if ((byte & bit.mask) != 0)
      names.push_back(bit.name);
  return names;
}

} // namespace haltcv::tcv

#endif // HALTCV_TCV_COMPLIANCE_NAMES_H
