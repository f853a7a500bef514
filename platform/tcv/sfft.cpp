// The sfft_* functions: medium questions answered from the module's codes,
// and the PHY of 1000BASE-T SFPs.
#include <cerrno>

#include "copper_phy.h"
#include "exports.h"
#include "media.h"
#include "tcv_handle.h"

using haltcv::tcv::MediaFacts;
using haltcv::tcv::Module;
using haltcv::tcv::openModule;

namespace {

// Without an open module this answers false, so a caller cannot tell a missing module from a plain
// "no".
template <typename Question> bool answer(tcv_t* t, Question question) {
  Module* m = openModule(t);
  return m != nullptr && question(haltcv::tcv::mediaFacts(*m));
}

// The open module is checked first (-ENODEV), then the medium (-ENOTSUP), so the sequence only
// ever runs on a 1000BASE-T module and its own result is returned unchanged.
template <typename Sequence> int onGigabitCopper(tcv_t* t, Sequence sequence) {
  Module* m = openModule(t);
  if (m == nullptr)
    return -ENODEV;
  if (!haltcv::tcv::mediaFacts(*m).gigabitBaseT)
    return -ENOTSUP;
  return sequence(*m);
}

} // namespace

extern "C" {

bool sfft_transceiver_is_datacom(tcv_t* tcv) {
  return answer(tcv, [](const MediaFacts& m) { return m.datacom; });
}

bool sfft_tcv_is_optical(tcv_t* tcv) {
  return answer(tcv, haltcv::tcv::isOptical);
}

bool sfft_transceiver_has_optical_connector(tcv_t* tcv) {
  return answer(tcv, haltcv::tcv::hasOpticalConnector);
}

int sfft_phy_init(tcv_t* tcv) {
  return onGigabitCopper(tcv, haltcv::tcv::copperPhyInit);
}

int sfft_copper_sfp_enable_sleep(tcv_t* tcv) {
  return onGigabitCopper(tcv, haltcv::tcv::copperPhyEnableSleep);
}

} // extern "C"
