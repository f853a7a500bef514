// The clause-22 PHY of a 1000BASE-T SFP (Marvell 88E1111 and compatibles),
// reached at 0x56 with two-byte register transfers (register, MSB, LSB).
#ifndef HALTCV_TCV_COPPER_PHY_H
#define HALTCV_TCV_COPPER_PHY_H

#include <chrono>

#include "module.h"

namespace haltcv::tcv {

/// A soft reset is polled every kResetPollInterval, at most kResetPolls
/// times, sleeping before each read (600 ms in all, as Linux does), then
/// given up with -ETIMEDOUT.
constexpr std::chrono::milliseconds kResetPollInterval{20};
constexpr int kResetPolls = 30;

/// SGMII to the host without clock, copper auto-negotiation, soft reset.
int copperPhyInit(Module& module);
/// Energy-detect sleep with link pulses (register 16 bits 9-8 = 11), then a
/// soft reset so the mode takes effect.
int copperPhyEnableSleep(Module& module);

} // namespace haltcv::tcv

#endif // HALTCV_TCV_COPPER_PHY_H
