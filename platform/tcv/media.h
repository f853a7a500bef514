// What medium a module drives, decided from its connector, compliance and
// identifier codes. The sfft_* answers and the copper-dependent decoding
// (lengths, wavelength) all come from here; the rules are listed in
// hal_tcv_platform.h next to the sfft_* declarations.
#ifndef HALTCV_TCV_MEDIA_H
#define HALTCV_TCV_MEDIA_H

#include "module.h"

namespace haltcv::tcv {

struct MediaFacts {
  bool opticalConnector;  // the connector code is an optical one
  bool unknownConnector;  // the connector code is 0x00
  bool copperConnector;   // RJ45, copper pigtail, HSSDC II, FC copper, coax
  bool opticalCompliance; // a compliance code, technology or media type names fibre
  bool copperCompliance;  // ... names copper: BASE-T, CX, CR, DAC, copper cable
  bool datacom;           // Ethernet, Fibre Channel or InfiniBand
  bool gigabitBaseT;      // SFF-8472 1000BASE-T with a clause-22 PHY
};

/// Only for an open module.
MediaFacts mediaFacts(Module& module);

bool hasOpticalConnector(const MediaFacts& m);
bool isOptical(const MediaFacts& m);
bool isCopper(const MediaFacts& m);
/// Copper cable or copper port: the length byte shared with OM4 counts
/// metres of cable.
bool isCableOrCopper(Module& module);

} // namespace haltcv::tcv

#endif // HALTCV_TCV_MEDIA_H
