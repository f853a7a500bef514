// Facts about an open module that take more than one field to decide: CMIS
// applications, the lanes a module has, and the monitors it implements. The
// facts and readings extensions (include/haltcv/tcv/) answer from here.
#ifndef HALTCV_TCV_MODULE_FACTS_H
#define HALTCV_TCV_MODULE_FACTS_H

#include <cstdint>
#include <vector>

#include "module.h"

namespace haltcv::tcv {

/// One CMIS application descriptor (lower 86-117, page 01h 223-250) with its
/// media lane assignment (page 01h 176-190).
struct Application {
  uint8_t number; // 1..15
  uint8_t hostInterface;
  uint8_t mediaInterface;
  uint8_t hostLaneCount;  // descriptor byte 2 bits 7-4
  uint8_t mediaLaneCount; // bits 3-0
  uint8_t hostLaneAssignment;
  uint8_t mediaLaneAssignment; // 0 when page 01h is absent
};

/// The advertised applications, up to the first host code 0xFF or 0x00;
/// empty for other standards.
std::vector<Application> applicationsOf(Module& module);

struct Lanes {
  uint8_t host;
  uint8_t media;
};

/// SFF-8472 1/1, SFF-8636 4/4; CMIS from the applications (see
/// tcv_ext_get_lanes), else the form factor's lanes.
Lanes lanesOf(Module& module);

/// Bits of tcv_monitor_t (1 << monitor) the module implements on `lane`
/// (0: the module monitors).
uint32_t supportedMonitors(Module& module, unsigned lane);

} // namespace haltcv::tcv

#endif // HALTCV_TCV_MODULE_FACTS_H
