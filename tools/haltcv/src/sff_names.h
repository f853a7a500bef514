// Readable names of the codes the library hands back (SFF-8024 identifier
// and connector codes, compliance bits).
#ifndef HALTCV_TOOL_SFF_NAMES_H
#define HALTCV_TOOL_SFF_NAMES_H

#include <cstdint>
#include <string>
#include <vector>

#include "hal_tcv_ll.h"

namespace haltcv::tool {

/// "SFP/SFP+", "QSFP28", "QSFP-DD", ...; "0x2a" for codes without a name.
std::string identifierName(int32_t code);
/// "LC", "RJ45", "MPO 1x12", ...
std::string connectorName(int32_t code);
/// "1000BASE-SX", ... for every set bit, in bit order.
std::vector<std::string> ethernetCompliance(const Eth_compliance_t& codes);
std::vector<std::string> tenGigCompliance(const Eth_10g_compliance_t& codes);

} // namespace haltcv::tool

#endif // HALTCV_TOOL_SFF_NAMES_H
