#include "core/ethernet_configurations.h"

namespace haltcv::tool {

namespace {

struct ConfigurationName {
  int number;
  std::string_view name;
};

// What the library offers each position for: a gigabit code (1000BASE-T, or
// 1000BASE-X: SX, LX, CX), a 10G code (10GBASE-R: SR, LR, LRM, ER), or any
// module at all.
constexpr ConfigurationName kNames[] = {
    {4, "1000BASE-T or -X"},
    {6, "10GBASE-R"},
    {11, "any module"},
    {12, "any module"},
    {13, "any module"},
    {14, "1000BASE-T"},
    {15, "1000BASE-T/X or 10GBASE-R"},
    {20, "1000BASE-X or 10GBASE-R"},
    {21, "1000BASE-T or -X"},
    {27, "1000BASE-T or -X"},
    {28, "1000BASE-T or -X"},
    {29, "1000BASE-T or -X"},
};

} // namespace

std::string_view ethernetConfigurationName(int number) {
  for (const ConfigurationName& entry : kNames) {
    if (entry.number == number)
      return entry.name;
  }
  return "not offered by the library";
}

} // namespace haltcv::tool
