// What medium a module drives, decided from its connector, compliance and
// identifier codes (SFF-8024 tables in haltcv/sff8024.h). The sfft_* answers,
// the medium of the facts API and the medium-dependent decoding (lengths,
// wavelength) all come from here; the rules are listed in hal_tcv_platform.h
// next to the sfft_* declarations and in haltcv/tcv/facts.h.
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

/// What a person would call the module: an optical module, a cable assembly
/// (copper passive or active, active optical) or a module with a BASE-T PHY.
enum class ModuleMedium {
  Unknown,
  Optical,
  PassiveCopperCable,
  ActiveCopperCable,
  ActiveOpticalCable,
  BaseT,
};

ModuleMedium moduleMedium(Module& module);

/// A cable assembly or a BASE-T module: the length byte shared with OM4
/// (SFF-8472 A0h 18, SFF-8636 146) counts metres of copper or cable.
bool lengthIsCopperOrCable(ModuleMedium medium);

} // namespace haltcv::tcv

#endif // HALTCV_TCV_MEDIA_H
