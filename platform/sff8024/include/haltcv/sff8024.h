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

#include <cstddef>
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
    {0x1E, "QSFP+ or later with CMIS", MI::Cmis, 4},
    {0x1F, "SFP-DD with CMIS", MI::Cmis, 2},
    {0x20, "SFP+ and later with CMIS", MI::Cmis, 1},
    // Named only: their lanes beyond 8 live in banks the access library does
    // not read, and a laser source has no data path to serve.
    {0x21, "OSFP-XD with CMIS", MI::None, 0},
    {0x22, "OIF-ELSFP with CMIS", MI::None, 0},
    {0x23, "CDFP (x4 PCIe) with CMIS", MI::None, 0},
    {0x24, "CDFP (x8 PCIe) with CMIS", MI::None, 0},
    {0x25, "CDFP (x16 PCIe) with CMIS", MI::None, 0},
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
/// table 4-5), named as SFF-8024 names them without the IEEE annex. Codes
/// 0x12..0x4A are left out until their names are settled for this project.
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
    {0x51, "800GAUI-8 S C2M"},
    {0x52, "800GAUI-8 L C2M"},
    {0x55, "1.6TAUI-16-S C2M"},
    {0x56, "1.6TAUI-16-L C2M"},
    {0x80, "200GAUI-1 C2M"},
    {0x81, "400GAUI-2 C2M"},
    {0x82, "800GAUI-4 C2M"},
    {0x83, "1.6TAUI-8 C2M"},
};

/// Host codes 0xC0..0xFE are the vendor's own (0xFF ends the list).
inline constexpr uint8_t kFirstCustomHostInterface = 0xC0;
inline constexpr uint8_t kLastCustomHostInterface = 0xFE;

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

/// Media types 0x40..0x8F are the vendor's own, and so are their codes.
inline constexpr uint8_t kFirstCustomMediaType = 0x40;
inline constexpr uint8_t kLastCustomMediaType = 0x8F;

// The media interface tables name each code as SFF-8024 does, without the
// document that defines it (IEEE clause, MSA, FC-PI, ITU-T recommendation)
// and without its lane count: a descriptor states its lanes, and the name
// must fit beside the host interface on one line. Where SFF-8024 gives an
// MSA name and an IEEE name for one code, both are kept ("100G-FR or
// 100GBASE-FR1"). Code 0x00 is "undefined" in every table (copper cables
// are asked to leave it there); unlisted codes below the custom range are
// reserved.

/// Multi-mode fibre (SFF-8024 table 4-6).
inline constexpr InterfaceCode kMultiModeMediaInterfaces[] = {
    {0x00, "undefined"},     {0x01, "10GBASE-SW"},   {0x02, "10GBASE-SR"},
    {0x03, "25GBASE-SR"},    {0x04, "40GBASE-SR4"},  {0x05, "40GE SWDM4"},
    {0x06, "40GE BiDi"},     {0x07, "50GBASE-SR"},   {0x08, "100GBASE-SR10"},
    {0x09, "100GBASE-SR4"},  {0x0A, "100GE SWDM4"},  {0x0B, "100GE BiDi"},
    {0x0C, "100GBASE-SR2"},  {0x0D, "100GBASE-SR1"}, {0x0E, "200GBASE-SR4"},
    {0x0F, "400GBASE-SR16"}, {0x10, "400GBASE-SR8"}, {0x11, "400GBASE-SR4"},
    {0x12, "800GBASE-SR8"},  {0x13, "8GFC-MM"},      {0x14, "10GFC-MM"},
    {0x15, "16GFC-MM"},      {0x16, "32GFC-MM"},     {0x17, "64GFC-MM"},
    {0x18, "128GFC-MM4"},    {0x19, "256GFC-MM4"},   {0x1A, "400GBASE-SR4.2"},
    {0x1B, "200GBASE-SR2"},  {0x1C, "128GFC-MM"},    {0x1D, "100GBASE-VR1"},
    {0x1E, "200GBASE-VR2"},  {0x1F, "400GBASE-VR4"}, {0x20, "800GBASE-VR8"},
    {0x21, "800G-VR4.2"},    {0x22, "800G-SR4.2"},   {0x23, "1.6T-VR8.2"},
    {0x24, "1.6T-SR8.2"},
};

/// Single-mode fibre (SFF-8024 table 4-7).
inline constexpr InterfaceCode kSingleModeMediaInterfaces[] = {
    {0x00, "undefined"},
    {0x01, "10GBASE-LW"},
    {0x02, "10GBASE-EW"},
    {0x03, "10G-ZW"},
    {0x04, "10GBASE-LR"},
    {0x05, "10GBASE-ER"},
    {0x06, "10G-ZR"},
    {0x07, "25GBASE-LR"},
    {0x08, "25GBASE-ER"},
    {0x09, "40GBASE-LR4"},
    {0x0A, "40GBASE-FR"},
    {0x0B, "50GBASE-FR"},
    {0x0C, "50GBASE-LR"},
    {0x0D, "100GBASE-LR4"},
    {0x0E, "100GBASE-ER4"},
    {0x0F, "100G PSM4"},
    {0x10, "100G CWDM4"},
    {0x11, "100G 4WDM-10"},
    {0x12, "100G 4WDM-20"},
    {0x13, "100G 4WDM-40"},
    {0x14, "100GBASE-DR"},
    {0x15, "100G-FR or 100GBASE-FR1"},
    {0x16, "100G-LR or 100GBASE-LR1"},
    {0x17, "200GBASE-DR4"},
    {0x18, "200GBASE-FR4"},
    {0x19, "200GBASE-LR4"},
    {0x1A, "400GBASE-FR8"},
    {0x1B, "400GBASE-LR8"},
    {0x1C, "400GBASE-DR4"},
    {0x1D, "400G-FR4 or 400GBASE-FR4"},
    {0x1E, "400G-LR4-10"},
    {0x1F, "8GFC-SM"},
    {0x20, "10GFC-SM"},
    {0x21, "16GFC-SM"},
    {0x22, "32GFC-SM"},
    {0x23, "64GFC-SM"},
    {0x24, "128GFC-PSM4"},
    {0x26, "128GFC-CWDM4"},
    {0x2C, "4I1-9D1F"},
    {0x2D, "4L1-9C1F"},
    {0x2E, "4L1-9D1F"},
    {0x2F, "C4S1-9D1F"},
    {0x30, "C4S1-4D1F"},
    {0x31, "4I1-4D1F"},
    {0x32, "8R1-4D1F"},
    {0x33, "8I1-4D1F"},
    {0x34, "100G CWDM4-OCP"},
    {0x35, "ZR400-OFEC-16QAM-HA"},
    {0x36, "ZR400-OFEC-16QAM-HB"},
    {0x37, "ZR400-OFEC-8QAM-HA"},
    {0x38, "CPRI 10G-SR"},
    {0x39, "CPRI 10G-LR"},
    {0x3A, "CPRI 25G-SR"},
    {0x3B, "CPRI 25G-LR"},
    {0x3C, "CPRI 10G-LR-BiDi"},
    {0x3D, "CPRI 25G-LR-BiDi"},
    {0x3E, "400ZR, DWDM, amplified"},
    {0x3F, "400ZR, single wavelength, unamplified"},
    {0x40, "50GBASE-ER"},
    {0x41, "200GBASE-ER4"},
    {0x42, "400GBASE-ER8"},
    {0x43, "400GBASE-LR4-6"},
    {0x44, "100GBASE-ZR"},
    {0x45, "128GFC-SM"},
    {0x46, "ZR400-OFEC-16QAM"},
    {0x47, "ZR300-OFEC-8QAM"},
    {0x48, "ZR200-OFEC-QPSK"},
    {0x49, "ZR100-OFEC-QPSK"},
    {0x4A, "100G-LR1-20"},
    {0x4B, "100G-ER1-30"},
    {0x4C, "100G-ER1-40"},
    {0x4D, "400GBASE-ZR"},
    {0x4E, "10GBASE-BR"},
    {0x4F, "25GBASE-BR"},
    {0x50, "50GBASE-BR"},
    {0x51, "FOIC1.4-DO"},
    {0x52, "FOIC2.8-DO"},
    {0x53, "FOIC4.8-DO"},
    {0x54, "FOIC2.4-DO"},
    {0x55, "400GBASE-DR4-2"},
    {0x56, "800GBASE-DR8"},
    {0x57, "800GBASE-DR8-2"},
    {0x58, "ZR400-OFEC-8QAM-HB"},
    {0x59, "ZR300-OFEC-8QAM-HA"},
    {0x5A, "ZR300-OFEC-8QAM-HB"},
    {0x5B, "ZR200-OFEC-QPSK-HA"},
    {0x5C, "ZR200-OFEC-QPSK-HB"},
    {0x5D, "ZR100-OFEC-QPSK-HA"},
    {0x5E, "ZR100-OFEC-QPSK-HB"},
    {0x5F, "FLEXO-4-DO-16QAM/FOIC4.8-DO"},
    {0x60, "FLEXO-3-DO-8QAM/FOIC3.6-DO"},
    {0x61, "FLEXO-2-DO-QPSK/FOIC2.4-DO"},
    {0x62, "FLEXO-2-DO-16QAM/FOIC2.8-DO"},
    {0x63, "FLEXO-1-DO-QPSK/FOIC1.4-DO"},
    {0x64, "FLEXO-4e-DO-QPSK/FOIC4e.4-DO"},
    {0x65, "FLEXO-4-DO-QPSK/FOIC4.4-DO"},
    {0x66, "FLEXO-8e-DO-16QAM/FOIC8e.8-DO"},
    {0x67, "FLEXO-8-DO-16QAM/FOIC8.8-DO"},
    {0x68, "FLEXO-8e-DPO-16QAM/FOIC8e.8-DPO"},
    {0x69, "FLEXO-8-DPO-16QAM/FOIC8.8-DPO"},
    {0x6A, "FLEXO-6e-DPO-16QAM/FOIC6e.8-DPO"},
    // SFF-8024 4.13 prints "DP0" here, a slip for the DPO of its neighbours.
    {0x6B, "FLEXO-6-DPO-16QAM/FOIC6.8-DPO"},
    {0x6C, "800ZR-A, 150 GHz DWDM, TX range A"},
    {0x6D, "800ZR-B, 150 GHz DWDM, TX range B"},
    {0x6E, "800ZR-C, 150 GHz DWDM, TX range C"},
    {0x6F, "400G-ER4-30"},
    {0x70, "1I1-5D1F"},
    {0x71, "1R1-5D1F"},
    {0x72, "FOIC1.1-RS"},
    {0x73, "200GBASE-DR1"},
    {0x74, "200GBASE-DR1-2"},
    {0x75, "400GBASE-DR2"},
    {0x76, "400GBASE-DR2-2"},
    {0x77, "800GBASE-DR4"},
    {0x78, "800GBASE-DR4-2"},
    {0x79, "800GBASE-FR4-500"},
    {0x7A, "800GBASE-FR4"},
    {0x7B, "800GBASE-LR4"},
    {0x7C, "800GBASE-LR1"},
    {0x7D, "800GBASE-ER1-20"},
    {0x7E, "800GBASE-ER1"},
    {0x7F, "1.6TBASE-DR8"},
    {0x80, "1.6TBASE-DR8-2"},
    {0x81, "XR400-16QAM"},
    {0x82, "XR300-8QAM"},
    {0x83, "XR200-QPSK"},
    {0x84, "XR200-16QAM"},
    {0x85, "XR100-QPSK"},
    {0x86, "XR100-16QAM"},
    {0x87, "XR400-WS-16QAM"},
    {0x88, "XR200-WS-QPSK"},
    {0x89, "XR200-WS-16QAM"},
    {0x8A, "XR100-WS-QPSK"},
    {0x8B, "XR100-WS-16QAM"},
    {0x8C, "XR200-WS-BIDI-16QAM"},
    {0x8D, "XR100-WS-BIDI-QPSK"},
    {0x8E, "XR100-WS-BIDI-16QAM"},
    {0x8F, "100G-DR1-LPO"},
    {0x90, "200G-DR2-LPO"},
    {0x91, "400G-DR4-LPO"},
    {0x92, "800G-DR8-LPO"},
};

/// Passive and linear active copper (SFF-8024 table 4-8).
inline constexpr InterfaceCode kPassiveCopperMediaInterfaces[] = {
    {0x00, "undefined"},
    {0x01, "copper cable"},
    {0xBF, "passive loopback module"},
    {0xC0, "linear active copper loopback module"},
};

/// Limiting and retimed active cables (SFF-8024 table 4-9).
inline constexpr InterfaceCode kActiveCableMediaInterfaces[] = {
    {0x00, "undefined"},
    {0x01, "active cable, BER < 1e-12"},
    {0x02, "active cable, BER < 5e-5"},
    {0x03, "active cable, BER < 2.6e-4"},
    {0x04, "active cable, BER < 1e-6"},
    {0xBF, "active loopback module"},
};

/// BASE-T (SFF-8024 table 4-10).
inline constexpr InterfaceCode kBaseTMediaInterfaces[] = {
    {0x00, "undefined"}, {0x01, "1000BASE-T"}, {0x02, "2.5GBASE-T"}, {0x03, "5GBASE-T"},
    {0x04, "10GBASE-T"}, {0x05, "25GBASE-T"},  {0x06, "40GBASE-T"},  {0x07, "50GBASE-T"},
};

/// The table a media type selects, and where its vendor codes begin (they
/// run to 0xFF).
struct MediaInterfaceTable {
  MediaType type;
  const InterfaceCode* rows;
  std::size_t count;
  uint8_t firstCustom;
};

template <std::size_t N>
constexpr MediaInterfaceTable mediaTable(MediaType type, const InterfaceCode (&rows)[N],
                                         uint8_t firstCustom) {
  return {type, rows, N, firstCustom};
}

inline constexpr MediaInterfaceTable kMediaInterfaceTables[] = {
    mediaTable(MediaType::MultiModeFibre, kMultiModeMediaInterfaces, 0xC0),
    mediaTable(MediaType::SingleModeFibre, kSingleModeMediaInterfaces, 0xC0),
    mediaTable(MediaType::PassiveCopper, kPassiveCopperMediaInterfaces, 0xC1),
    mediaTable(MediaType::ActiveCable, kActiveCableMediaInterfaces, 0xC0),
    mediaTable(MediaType::BaseT, kBaseTMediaInterfaces, 0xC0),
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

/// The table a media type selects; null for undefined, custom and reserved
/// media types.
constexpr const MediaInterfaceTable* findMediaTable(MediaType type) {
  for (const MediaInterfaceTable& table : kMediaInterfaceTables)
    if (table.type == type)
      return &table;
  return nullptr;
}

/// The media interface code's row in the table its media type selects; null
/// when the table or the code is not listed.
constexpr const InterfaceCode* findMediaInterface(MediaType type, uint8_t code) {
  const MediaInterfaceTable* table = findMediaTable(type);
  if (table == nullptr)
    return nullptr;
  for (std::size_t i = 0; i < table->count; ++i)
    if (table->rows[i].code == code)
      return &table->rows[i];
  return nullptr;
}

constexpr bool isCustomHostInterface(uint8_t code) {
  return code >= kFirstCustomHostInterface && code <= kLastCustomHostInterface;
}

/// True for a code of a vendor's own: in the custom range of its table, or
/// any code of a custom media type.
constexpr bool isCustomMediaInterface(MediaType type, uint8_t code) {
  const auto raw = static_cast<uint8_t>(type);
  if (raw >= kFirstCustomMediaType && raw <= kLastCustomMediaType)
    return true;
  const MediaInterfaceTable* table = findMediaTable(type);
  return table != nullptr && code >= table->firstCustom;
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

/// How every display shows an interface code of an application: its name;
/// "custom host code 0xc1" for a vendor's own code; "host code 0x12" for a
/// code SFF-8024 reserves (or one this table does not name yet).
inline std::string hostInterfaceText(uint8_t code) {
  if (const InterfaceCode* row = findHostInterface(code))
    return row->name;
  return (isCustomHostInterface(code) ? "custom host code " : "host code ") +
         codeName<InterfaceCode>(nullptr, code);
}
/// The same for media codes, named from the table of the media type (lower
/// byte 85): "custom media code 0xc1", "media code 0x25".
inline std::string mediaInterfaceText(MediaType type, uint8_t code) {
  if (const InterfaceCode* row = findMediaInterface(type, code))
    return row->name;
  return (isCustomMediaInterface(type, code) ? "custom media code " : "media code ") +
         codeName<InterfaceCode>(nullptr, code);
}

} // namespace haltcv::sff8024

#endif // HALTCV_SFF8024_H
