// tcv_ext_read_module_status (haltcv/tcv/module_status.h).
#include <algorithm>
#include <cerrno>

#include "exports.h"
#include "haltcv/tcv/module_status.h"
#include "module_facts.h"
#include "tcv_handle.h"

using haltcv::tcv::Field;
using haltcv::tcv::kDataPathStateLanes;
using haltcv::tcv::Module;
using haltcv::tcv::openModule;
using haltcv::tcv::Standard;

namespace {

// CMIS lower byte 26 (module global controls).
constexpr int32_t kLowPwrAllowRequestHw = 0x40;
constexpr int32_t kLowPwrRequestSw = 0x10;

// SFF-8636 byte 6, the first of the module monitor flags (6-7).
constexpr uint8_t kInitComplete = 0x01;
constexpr uint8_t kTcReady = 0x02;

// Any failed read returns its code at once, and the caller then discards everything written into
// out.
int readCmis(Module& m, tcv_module_status_t& out) {
  out.cmis = true;
  int32_t value = 0;
  if (const int rc = m.number(Field::ModuleState, value); rc != 0)
    return rc;
  out.module_state = static_cast<uint8_t>(value);
  if (const int rc = m.number(Field::ModuleGlobalControls, value); rc != 0)
    return rc;
  out.low_power_request_sw = (value & kLowPwrRequestSw) != 0;
  out.low_power_allow_request_hw = (value & kLowPwrAllowRequestHw) != 0;
  // Once this check passes, the status holds the module state, the two low-power control bits,
  // bank-0 data path states and the deinit byte.
  if (!m.has(Field::DataPathState1))
    return 0; // flat memory: no data paths to show
  // Every lane the module has on either side, for the states of bank 0.
  const haltcv::tcv::Lanes lanes = haltcv::tcv::lanesOf(m);
  // Reads as many states as the larger side has lanes, capped at TCV_STATUS_LANES; e.g. 4 host and
  // 2 media lanes read 4 states when the cap allows.
  out.lanes = std::min<uint8_t>(std::max(lanes.host, lanes.media), TCV_STATUS_LANES);
  for (unsigned lane = 0; lane < out.lanes; ++lane) {
    if (const int rc = m.number(kDataPathStateLanes[lane], value); rc != 0)
      return rc;
    out.data_path_state[lane] = static_cast<uint8_t>(value);
  }
  if (const int rc = m.number(Field::DataPathDeinit, value); rc != 0)
    return rc;
  out.data_path_deinit = static_cast<uint8_t>(value);
  return 0;
}

// The two monitor flag bits are read through bytesSinceInsertion, so a latched bit that an earlier
// read already cleared in the module can still show here.
int readSff8636(Module& m, tcv_module_status_t& out) {
  int32_t value = 0;
  if (const int rc = m.number(Field::DataNotReady, value); rc != 0)
    return rc;
  out.data_not_ready = value != 0;
  uint8_t flags[2] = {};
  if (const int rc = m.bytesSinceInsertion(Field::ModuleMonitorFlags, flags, sizeof flags); rc != 0)
    return rc;
  out.init_complete = (flags[0] & kInitComplete) != 0;
  out.tc_ready = (flags[0] & kTcReady) != 0;
  return 0;
}

} // namespace

extern "C" {

// Returns -ENODEV without an open module, -EINVAL for a null status and -ENOTSUP for SFF-8472.
int tcv_ext_read_module_status(tcv_t* tcv, tcv_module_status_t* status) {
  Module* m = openModule(tcv);
  if (m == nullptr)
    return -ENODEV;
  if (status == nullptr)
    return -EINVAL;
  // The status is built locally and copied out only on success, so a failed read leaves *status
  // untouched.
  tcv_module_status_t out{};
  int rc = -ENOTSUP;
  switch (m->standard()) {
  case Standard::Sff8472:
    break;
  case Standard::Sff8636:
    rc = readSff8636(*m, out);
    break;
  case Standard::Cmis:
    rc = readCmis(*m, out);
    break;
  }
  if (rc == 0)
    *status = out;
  return rc;
}

} // extern "C"
