// Tunable lasers of CMIS modules (page 01h 155 bit 6): grid and channel, and
// target output power, of lane 1. Every request is checked against what the
// module advertises on page 04h (dwdm_check.h) before anything is written.
#ifndef HALTCV_TCV_TUNABLE_H
#define HALTCV_TCV_TUNABLE_H

#include "dwdm_check.h"
#include "module.h"

namespace haltcv::tcv {

/// Page 04h of an open module, read as a check asks for it.
class ModuleAdvertisement : public DwdmAdvertisement {
public:
  explicit ModuleAdvertisement(Module& module) : module_(module) {}
  bool tunable() override;
  /// Empty also when the range cannot be read, or the map does not place it.
  std::optional<ChannelRange> channels(const cmis::Grid& grid) override;
  /// Empty also when the range cannot be read.
  std::optional<PowerRange> power() override;

private:
  Module& module_;
};

/// 0, -ENOTSUP (module not tunable or grid not advertised), -EINVAL (NaN,
/// infinity, fraction, unknown grid), -ERANGE (outside the advertised
/// channels), or a bus error.
int setChannel(Module& module, int gridGhz, float channel);
/// 0, -ENOTSUP (not tunable, power not programmable), -EINVAL (NaN,
/// infinity), -ERANGE (outside the advertised power range), or a bus error.
int setTargetOutputPower(Module& module, float dBm);

} // namespace haltcv::tcv

#endif // HALTCV_TCV_TUNABLE_H
