// A module just powered: the volatile controls of its memory at the values
// the standards give them at power-on.
//
// A dump (from `haltcv dump`, or a real module's image) holds the controls
// as the host had set them when it was read: a module captured in low power,
// with its data paths held in DPDeinit or its transmitters disabled, would
// stay so when plugged into the simulator, which a real module never does
// after an insertion. Plugging a dump therefore sets them back. Latched
// flags, readings, status and advertisement stay as captured.
//
//   CMIS       lower 26 (module global controls: LowPwrAllowRequestHW 1, the
//              rest 0), 31-36 (module masks; the custom masks of 36 are 1
//              from CMIS 5.0), 126-127 (bank and page select); page 10h
//              128-255 (data-path controls, staged sets, lane masks: 0, but
//              Staged Control Set 0, 145-173, which starts as the module's
//              own settings, those its Active Control Set on page 11h
//              206-234 reports); page 12h 239-246 (tuning masks, 1 from
//              CMIS 5.0)
//   SFF-8636   lower 86 (TX disable), 93 (power control), 100-104 (masks),
//              127 (page select); page 03h 242-251 (lane monitor masks)
//   SFF-8472   A2h 110 bits 6 and 3 (soft TX disable; soft rate select, 1
//              only for rate identifier 0Eh), 118 bits 3 and 0 (soft RS(1),
//              power level select), 127 (page select)
#ifndef HALTCV_SIM_POWER_ON_H
#define HALTCV_SIM_POWER_ON_H

#include <cstdint>
#include <string>
#include <vector>

#include "haltcv/sim/image.h"

namespace haltcv::sim {

/// One control byte set back: what the image held, what it holds now.
struct ControlReset {
  ByteAddress at;
  uint8_t captured = 0;
  uint8_t powerOn = 0;
};

/// Sets the image's volatile controls to their power-on values, on the pages
/// the image has (none is added). Returns the bytes that changed, in memory
/// order.
std::vector<ControlReset> resetControlsToPowerOn(ModuleImage& image);

/// Where, page by page: "lower byte 26, page 10h bytes 128, 130" (SFF-8472:
/// "A2h bytes 110, 127"). Empty for no reset.
std::string describeResets(const std::vector<ControlReset>& resets);

} // namespace haltcv::sim

#endif // HALTCV_SIM_POWER_ON_H
