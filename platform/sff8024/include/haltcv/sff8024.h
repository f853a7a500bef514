// SFF-8024 code tables: module identifiers, connectors, extended compliance
// codes and the interface codes of CMIS application descriptors, each code
// with the name a reader is shown and what the code implies (the memory map a
// module speaks, the medium a connector or a code names).
//
// This is the only place these codes are written down. The access library
// decides with it (which memory map, which medium), the simulator accepts the
// identifiers it lists, and the tool, the benchmarks and the tests take their
// names from it, so a name shown cannot drift from the decoding.
//
// Codes a table leaves out have no name here (the look-ups return null and
// codeName() shows the number): a code is listed only when its SFF-8024
// meaning is settled for this project.
#ifndef HALTCV_SFF8024_H
#define HALTCV_SFF8024_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace haltcv::sff8024 {

/// The management memory map a module with this identifier speaks.
enum class ManagementInterface : uint8_t { None, Sff8472, Sff8636, Cmis };

/// What a connector or a compliance code says about the medium.
enum class Medium : uint8_t {
  Unknown,      // the code does not say
  Optical,      // fibre
  Copper,       // electrical
  NonSeparable, // no separable connector: a cable assembly, copper or optical
};

struct Identifier {
  uint8_t code;
  const char* name;
  ManagementInterface management;
  uint8_t lanes; // electrical lanes of the form factor, where a map serves it
};

struct Connector {
  uint8_t code;
  const char* name;
  Medium medium;
};

struct ExtendedCompliance {
  uint8_t code;
  const char* name;
  Medium medium;
};

/// A host or media interface code of a CMIS application descriptor.
struct InterfaceCode {
  uint8_t code;
  const char* name;
};

/// Identifier codes (byte 0 of every memory map).
namespace identifier {
inline constexpr uint8_t kUnknown = 0x00;
inline constexpr uint8_t kSfp = 0x03;
inline constexpr uint8_t kQsfp28 = 0x11;
inline constexpr uint8_t kQsfpDd = 0x18; // the code the HAL's DWDM path keys on
} // namespace identifier

namespace connector {
inline constexpr uint8_t kUnknown = 0x00;
inline constexpr uint8_t kCopperPigtail = 0x21;
inline constexpr uint8_t kRj45 = 0x22;
inline constexpr uint8_t kNoSeparableConnector = 0x23;
} // namespace connector

using MI = ManagementInterface;

inline constexpr Identifier kIdentifiers[] = {
    {0x00, "unknown", MI::None, 0},
    {0x01, "GBIC", MI::None, 0},
    {0x02, "soldered module", MI::Sff8472, 1},
    {0x03, "SFP/SFP+/SFP28", MI::Sff8472, 1},
    {0x04, "300 pin XBI", MI::None, 0},
    {0x05, "XENPAK", MI::None, 0},
    {0x06, "XFP", MI::None, 0},
    {0x07, "XFF", MI::None, 0},
    {0x08, "XFP-E", MI::None, 0},
    {0x09, "XPAK", MI::None, 0},
    {0x0A, "X2", MI::None, 0},
    // SFF-8024 marks 0x0B as "not using SFF-8472"; the DWDM SFPs met so far
    // keep the SFF-8472 layout, so the access library reads them with it.
    {0x0B, "DWDM-SFP/SFP+", MI::Sff8472, 1},
    {0x0C, "QSFP", MI::Sff8636, 4},
    {0x0D, "QSFP+", MI::Sff8636, 4},
    {0x0E, "CXP", MI::None, 0},
    {0x0F, "Shielded Mini Multilane HD 4X", MI::None, 0},
    {0x10, "Shielded Mini Multilane HD 8X", MI::None, 0},
    {0x11, "QSFP28", MI::Sff8636, 4},
    {0x12, "CXP2", MI::None, 0},
    {0x13, "CDFP (style 1/2)", MI::None, 0},
    {0x14, "Shielded Mini Multilane HD 4X fanout", MI::None, 0},
    {0x15, "Shielded Mini Multilane HD 8X fanout", MI::None, 0},
    {0x16, "CDFP (style 3)", MI::None, 0},
    {0x17, "microQSFP", MI::None, 0},
    {identifier::kQsfpDd, "QSFP-DD", MI::Cmis, 8},
    {0x19, "OSFP", MI::Cmis, 8},
    {0x1A, "SFP-DD", MI::None, 0},
    {0x1B, "DSFP", MI::None, 0},
    {0x1C, "x4 MiniLink/OcuLink", MI::None, 0},
    {0x1D, "x8 MiniLink", MI::None, 0},
    {0x1E, "QSFP+ with CMIS", MI::Cmis, 4},
    {0x1F, "SFP-DD with CMIS", MI::Cmis, 2},
    {0x20, "SFP+ with CMIS", MI::Cmis, 1},
};

inline constexpr Connector kConnectors[] = {
    {connector::kUnknown, "unspecified", Medium::Unknown},
    {0x01, "SC", Medium::Optical},
    {0x02, "Fibre Channel style 1 copper", Medium::Copper},
    {0x03, "Fibre Channel style 2 copper", Medium::Copper},
    {0x04, "BNC/TNC", Medium::Copper},
    {0x05, "Fibre Channel coax", Medium::Copper},
    {0x06, "Fiber Jack", Medium::Optical},
    {0x07, "LC", Medium::Optical},
    {0x08, "MT-RJ", Medium::Optical},
    {0x09, "MU", Medium::Optical},
    {0x0A, "SG", Medium::Optical},
    {0x0B, "optical pigtail", Medium::Optical},
    {0x0C, "MPO 1x12", Medium::Optical},
    {0x0D, "MPO 2x16", Medium::Optical},
    {0x20, "HSSDC II", Medium::Copper},
    {connector::kCopperPigtail, "copper pigtail", Medium::Copper},
    {connector::kRj45, "RJ45", Medium::Copper},
    {connector::kNoSeparableConnector, "no separable connector", Medium::NonSeparable},
    {0x24, "MXC 2x16", Medium::Optical},
    {0x25, "CS", Medium::Optical},
    {0x26, "SN", Medium::Optical},
    {0x27, "MPO 2x12", Medium::Optical},
    {0x28, "MPO 1x16", Medium::Optical},
};

/// SFF-8024 table 4-4 (SFF-8472 A0h byte 36, SFF-8636 page 00h byte 192).
inline constexpr ExtendedCompliance kExtendedCompliance[] = {
    {0x01, "100G AOC or 25GAUI C2M AOC", Medium::Optical},
    {0x02, "100GBASE-SR4 or 25GBASE-SR", Medium::Optical},
    {0x03, "100GBASE-LR4 or 25GBASE-LR", Medium::Optical},
    {0x04, "100GBASE-ER4 or 25GBASE-ER", Medium::Optical},
    {0x05, "100GBASE-SR10", Medium::Optical},
    {0x06, "100G CWDM4", Medium::Optical},
    {0x07, "100G PSM4", Medium::Optical},
    {0x08, "100G ACC or 25GAUI C2M ACC", Medium::Copper},
    {0x0B, "100GBASE-CR4 or 25GBASE-CR CA-L", Medium::Copper},
    {0x0C, "25GBASE-CR CA-S", Medium::Copper},
    {0x0D, "25GBASE-CR CA-N", Medium::Copper},
    {0x10, "40GBASE-ER4", Medium::Optical},
    {0x11, "4 x 10GBASE-SR", Medium::Optical},
    {0x12, "40G PSM4", Medium::Optical},
    {0x16, "10GBASE-T with SFI", Medium::Copper},
    {0x17, "100G CLR4", Medium::Optical},
    {0x18, "100G AOC", Medium::Optical},
    {0x19, "100G ACC", Medium::Copper},
    {0x1A, "100GE-DWDM2", Medium::Optical},
    {0x1C, "10GBASE-T short reach", Medium::Copper},
    {0x1D, "5GBASE-T", Medium::Copper},
    {0x1E, "2.5GBASE-T", Medium::Copper},
    {0x25, "100GBASE-DR", Medium::Optical},
    {0x26, "100G-FR", Medium::Optical},
    {0x27, "100G-LR", Medium::Optical},
};

/// Host electrical interface codes of CMIS application descriptors (SFF-8024
/// table 4-5).
inline constexpr InterfaceCode kHostInterfaces[] = {
    {0x01, "1000BASE-CX"},
    {0x02, "XAUI"},
    {0x03, "XFI"},
    {0x04, "SFI"},
    {0x05, "25GAUI C2M"},
    {0x06, "XLAUI C2M"},
    {0x07, "XLPPI"},
    {0x08, "LAUI-2 C2M"},
    {0x09, "50GAUI-2 C2M"},
    {0x0A, "50GAUI-1 C2M"},
    {0x0B, "CAUI-4 C2M"},
    {0x0C, "100GAUI-4 C2M"},
    {0x0D, "100GAUI-2 C2M"},
    {0x0E, "200GAUI-8 C2M"},
    {0x0F, "200GAUI-4 C2M"},
    {0x10, "400GAUI-16 C2M"},
    {0x11, "400GAUI-8 C2M"},
    {0x4B, "100GAUI-1-S C2M"},
    {0x4C, "100GAUI-1-L C2M"},
    {0x4D, "200GAUI-2-S C2M"},
    {0x4E, "200GAUI-2-L C2M"},
    {0x4F, "400GAUI-4-S C2M"},
    {0x50, "400GAUI-4-L C2M"},
};

/// CMIS media type (lower byte 85): which media interface table a
/// descriptor's media code belongs to.
enum class MediaType : uint8_t {
  Undefined = 0,
  MultiModeFibre = 1,
  SingleModeFibre = 2,
  PassiveCopper = 3,
  ActiveCable = 4,
  BaseT = 5,
};

/// Single-mode fibre media interface codes (SFF-8024 table 4-7).
inline constexpr InterfaceCode kSingleModeMediaInterfaces[] = {
    {0x3E, "400ZR, DWDM, amplified"},
    {0x3F, "400ZR, single wavelength, unamplified"},
};

/// Codes of the end of an application list.
inline constexpr uint8_t kApplicationListEnd = 0xFF;

template <typename Row, std::size_t N>
constexpr const Row* findCode(const Row (&rows)[N], uint8_t code) {
  for (const Row& row : rows)
    if (row.code == code)
      return &row;
  return nullptr;
}

constexpr const Identifier* findIdentifier(uint8_t code) {
  return findCode(kIdentifiers, code);
}
constexpr const Connector* findConnector(uint8_t code) {
  return findCode(kConnectors, code);
}
constexpr const ExtendedCompliance* findExtendedCompliance(uint8_t code) {
  return findCode(kExtendedCompliance, code);
}
constexpr const InterfaceCode* findHostInterface(uint8_t code) {
  return findCode(kHostInterfaces, code);
}

/// The media interface code's row in the table its media type selects; null
/// when the table or the code is not listed.
constexpr const InterfaceCode* findMediaInterface(MediaType type, uint8_t code) {
  switch (type) {
  case MediaType::SingleModeFibre:
    return findCode(kSingleModeMediaInterfaces, code);
  default:
    return nullptr;
  }
}

/// The memory map an identifier selects; None for identifiers no map serves.
constexpr ManagementInterface managementOf(uint8_t identifierCode) {
  const Identifier* row = findIdentifier(identifierCode);
  return row != nullptr ? row->management : ManagementInterface::None;
}

/// The row's name, or the code as "0x2a" when the table lacks it.
template <typename Row> std::string codeName(const Row* row, uint8_t code) {
  if (row != nullptr)
    return row->name;
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", code);
  return text;
}

inline std::string identifierName(uint8_t code) {
  return codeName(findIdentifier(code), code);
}
inline std::string connectorName(uint8_t code) {
  return codeName(findConnector(code), code);
}
inline std::string extendedComplianceName(uint8_t code) {
  return codeName(findExtendedCompliance(code), code);
}

} // namespace haltcv::sff8024

#endif // HALTCV_SFF8024_H
