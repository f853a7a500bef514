// The names of the positions of the library's Eth_available_cfg_t. The
// library sets a position from the module's Ethernet compliance codes
// (getTcvEthAvailableCfg): the gigabit codes 1000BASE-T and 1000BASE-SX/LX/CX,
// the 10G codes 10GBASE-SR/LR/LRM/ER, and three positions for every module.
// Its headers give the positions no names of their own, so each one is named
// here by what the library offers it for. This is the one table of them: the
// ethcfg view, its JSON and the column reference all read it.
#ifndef HALTCV_TOOL_ETHERNET_CONFIGURATIONS_H
#define HALTCV_TOOL_ETHERNET_CONFIGURATIONS_H

#include <string_view>

namespace haltcv::tool {

/// The name of configuration `number` (0 to 30): what the library offers it
/// for ("10GBASE-R", "any module"); several positions can share a name.
std::string_view ethernetConfigurationName(int number);

} // namespace haltcv::tool

#endif // HALTCV_TOOL_ETHERNET_CONFIGURATIONS_H
