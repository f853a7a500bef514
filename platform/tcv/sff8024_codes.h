// SFF-8024 code tables the access library decides things from: identifiers
// (which memory map a module speaks), connectors and extended compliance
// codes (which medium a module drives).
#ifndef HALTCV_TCV_SFF8024_CODES_H
#define HALTCV_TCV_SFF8024_CODES_H

#include <cstdint>

#include "memory_map.h"

namespace haltcv::tcv {

/// Identifier codes, byte 0 of every map.
namespace identifier {
constexpr uint8_t kQsfpDd = 0x18; // the code the HAL's DWDM path keys on
}

struct IdentifierCode {
  uint8_t code;
  const char* name;
  Standard standard;
};

/// The row for an identifier this library drives, or null.
const IdentifierCode* findIdentifier(uint8_t code);

/// Medium behind a connector or a compliance code.
enum class Medium : uint8_t { Optical, Copper, None };

struct ConnectorCode {
  uint8_t code;
  const char* name;
  Medium medium; // None: no separable connector (active optical and copper cables)
};

namespace connector {
constexpr uint8_t kUnknown = 0x00;
}

/// The row for a known connector code, or null.
const ConnectorCode* findConnector(uint8_t code);

struct ExtendedComplianceCode {
  uint8_t code;
  const char* name;
  Medium medium;
};

/// The row for a known extended compliance code, or null.
const ExtendedComplianceCode* findExtendedCompliance(uint8_t code);

} // namespace haltcv::tcv

#endif // HALTCV_TCV_SFF8024_CODES_H
