/*
 * Answers SFF-8024 code lookups from three constant tables, one for identifiers, one for
 * connectors and one for extended compliance codes. Each find function scans its table with the
 * same template and returns a pointer to the matching row, or null for a code the table does not
 * list. The rows have static storage, so a returned pointer stays valid for the whole run.
 */
#include "sff8024_codes.h"

namespace haltcv::tcv {
namespace {

// The array size is deduced from the reference, so a row added to a table needs no count changed
// elsewhere. The scan is linear and returns the first row whose code matches; a code with no row,
// such as connector::kUnknown (0x00), gives null.
template <typename Row, size_t N> const Row* lookup(const Row (&rows)[N], uint8_t code) {
  for (const Row& row : rows)
    if (row.code == code)
      return &row;
  return nullptr;
}

// Only these identifiers are driven: a module whose byte 0 is not listed gets null from
// findIdentifier. The standard column picks the memory map. The QSFP-DD row uses
// identifier::kQsfpDd, so this table and the DWDM path cannot disagree on that code.
constexpr IdentifierCode kIdentifiers[] = {
    {0x03, "SFP/SFP+/SFP28", Standard::Sff8472},
    {0x0B, "DWDM-SFP/SFP+", Standard::Sff8472},
    {0x0C, "QSFP", Standard::Sff8636},
    {0x0D, "QSFP+", Standard::Sff8636},
    {0x11, "QSFP28", Standard::Sff8636},
    {identifier::kQsfpDd, "QSFP-DD", Standard::Cmis},
    {0x19, "OSFP", Standard::Cmis},
    {0x1E, "QSFP+ or later with CMIS", Standard::Cmis},
};

// Codes left out, such as those between 0x0D and 0x20, return null rather than a row with an
// unknown medium.
constexpr ConnectorCode kConnectors[] = {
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
    {0x21, "copper pigtail", Medium::Copper},
    {0x22, "RJ45", Medium::Copper},
    {0x23, "no separable connector", Medium::None},
    {0x24, "MXC 2x16", Medium::Optical},
    {0x25, "CS", Medium::Optical},
    {0x26, "SN", Medium::Optical},
    {0x27, "MPO 2x12", Medium::Optical},
    {0x28, "MPO 1x16", Medium::Optical},
};

// A name joined with "or" marks one code that carries two meanings; both share the medium given in
// the row.
constexpr ExtendedComplianceCode kExtendedCompliance[] = {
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

} // namespace

const IdentifierCode* findIdentifier(uint8_t code) {
  return lookup(kIdentifiers, code);
}
const ConnectorCode* findConnector(uint8_t code) {
  return lookup(kConnectors, code);
}
const ExtendedComplianceCode* findExtendedCompliance(uint8_t code) {
  return lookup(kExtendedCompliance, code);
}

} // namespace haltcv::tcv
