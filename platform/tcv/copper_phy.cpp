#include "copper_phy.h"

#include <cerrno>

namespace haltcv::tcv {
namespace {

// Registers.
constexpr uint8_t kControl = 0;
constexpr uint8_t kCopperControl = 16;
constexpr uint8_t kPageAddress = 22;
constexpr uint8_t kExtendedStatus = 27;

// Control register bits.
constexpr uint16_t kSoftReset = 1U << 15; // self-clearing
constexpr uint16_t kAutoNegotiationEnable = 1U << 12;

// Extended status: hardware configuration mode, bits 3-0.
constexpr uint16_t kHardwareModeMask = 0x000F;
constexpr uint16_t kSgmiiWithoutClockWithCopper = 0x0004;

// Copper control (register 16): energy-detect mode, bits 9-8.
constexpr uint16_t kEnergyDetectMask = 0x0300;
constexpr uint16_t kEnergyDetectWithLinkPulses = 0x0300;

int modify(Bus& bus, uint8_t reg, uint16_t mask, uint16_t bits) {
  uint16_t value = 0;
  if (const int rc = bus.readRegister(kDevicePhy, reg, value); rc != 0)
    return rc;
  return bus.writeRegister(kDevicePhy, reg, static_cast<uint16_t>((value & ~mask) | bits));
}

// Mode changes of the 88E1111 take effect at a soft reset; the reset bit
// clears itself when the PHY is done.
int softReset(Module& module) {
  Bus& bus = module.bus();
  if (const int rc = modify(bus, kControl, 0, kSoftReset | kAutoNegotiationEnable); rc != 0)
    return rc;
  for (int poll = 0; poll < kResetPolls; ++poll) {
    module.hooks().sleep(kResetPollInterval);
    uint16_t control = 0;
    if (const int rc = bus.readRegister(kDevicePhy, kControl, control); rc != 0)
      return rc;
    if ((control & kSoftReset) == 0)
      return 0;
  }
  return -ETIMEDOUT;
}

} // namespace

int copperPhyInit(Module& module) {
  Bus& bus = module.bus();
  if (const int rc = modify(bus, kExtendedStatus, kHardwareModeMask, kSgmiiWithoutClockWithCopper);
      rc != 0)
    return rc;
  if (const int rc = bus.writeRegister(kDevicePhy, kPageAddress, 0); rc != 0)
    return rc;
  return softReset(module);
}

int copperPhyEnableSleep(Module& module) {
  if (const int rc =
          modify(module.bus(), kCopperControl, kEnergyDetectMask, kEnergyDetectWithLinkPulses);
      rc != 0)
    return rc;
  return softReset(module);
}

} // namespace haltcv::tcv
