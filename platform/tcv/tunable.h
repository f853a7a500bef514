// Tunable lasers of CMIS modules (page 01h 155 bit 6): grid and channel, and
// target output power, of lane 1. Every request is checked against what the
// module advertises on page 04h before anything is written.
#ifndef HALTCV_TCV_TUNABLE_H
#define HALTCV_TCV_TUNABLE_H

#include "module.h"

namespace haltcv::tcv {

/// Grid spacings a caller can name in whole GHz, with their advertisement.
struct GridSpacing {
  int ghz;
  uint8_t supportedBit; // page 04h byte 128
  uint8_t code;         // page 12h byte 128 bits 7-4
  Field lowChannel;
  Field highChannel;
};

/// The row for a grid spacing, or null.
const GridSpacing* findGridSpacing(int ghz);

/// 0, -ENOTSUP (module not tunable or grid not advertised), -EINVAL (NaN,
/// infinity, fraction, unknown grid), -ERANGE (outside the advertised
/// channels), or a bus error.
int setChannel(Module& module, int gridGhz, float channel);
/// 0, -ENOTSUP (not tunable, power not programmable), -EINVAL (NaN,
/// infinity), -ERANGE (outside the advertised power range), or a bus error.
int setTargetOutputPower(Module& module, float dBm);

} // namespace haltcv::tcv

#endif // HALTCV_TCV_TUNABLE_H
