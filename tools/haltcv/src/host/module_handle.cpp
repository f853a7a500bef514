/*
 * Wraps an access-library handle opened on a module's i2c path. open() creates and initialises the
 * handle, then readFacts() fills a ModuleFacts once with the module's static data, and the other
 * methods read live values when called. open() and the methods that read or write the module hold
 * an OwnCall, which raises a counter shared by all of the tool's handles so that calling() can
 * tell whether one of them is mid-call. flags() keeps its last answer for lastFlags(), and vdm()
 * relies on the VDM description that readFacts() stored.
 */
#include "host/module_handle.h"

#include <algorithm>
#include <cerrno>

#include "hal_tcv_platform.h" // the host functions: I2cReadCb, I2cWriteCb

namespace haltcv::tool {

namespace {

// Generous: no module states more of either.
constexpr std::size_t kMaxLengths = 16;
// Caps for the fixed arrays readFacts() hands to the library; a longer answer is cut to these
// sizes.
constexpr std::size_t kMaxNames = 32;
constexpr std::size_t kMaxApplications = 16;

// A counter rather than a flag, so overlapping calls on several handles keep calling() true until
// the last one ends.
unsigned g_calls = 0; // calls on the tool's handles running now

} // namespace

// Paired with the destructor: each scope that holds an OwnCall adds one for its whole lifetime.
ModuleHandle::OwnCall::OwnCall() {
  ++g_calls;
}

ModuleHandle::OwnCall::~OwnCall() {
  --g_calls;
}

bool ModuleHandle::calling() {
  return g_calls > 0;
}

unsigned ModuleFacts::laneCount() const {
  const unsigned media = lanes.media;
  // Clamps the advertised media lane count: 0 gives 1, 12 gives 8, and 4 stays 4.
  return media == 0 ? 1 : media > kMaxLanes ? kMaxLanes : media;
}

bool ModuleFacts::implements(tcv_monitor_t monitor, unsigned lane) const {
  const uint32_t bit = 1U << monitor;
  // Temperature and Vcc are module-wide, so the lane is ignored for them; any other monitor needs
  // a lane from 1 to kMaxLanes, and lane 3 is checked in lane_monitors[2], while lane 0 gives
  // false.
  if (monitor == TCV_MONITOR_TEMPERATURE || monitor == TCV_MONITOR_VCC)
    return (module_monitors & bit) != 0;
  return lane >= 1 && lane <= kMaxLanes && (lane_monitors[lane - 1] & bit) != 0;
}

bool ModuleFacts::hasDiagnostics() const {
  if (module_monitors != 0)
    return true;
  for (const uint32_t mask : lane_monitors) {
    if (mask != 0)
      return true;
  }
  return false;
}

std::unique_ptr<ModuleHandle> ModuleHandle::open(const std::string& i2c_path, bool multi_lane,
                                                 int& error) {
  const OwnCall call;
  // The library's own callbacks: forwarded to the backend, counted in busActivity().
  tcv_t* tcv = tcv_create(i2c_path.c_str(), I2cReadCb, I2cWriteCb);
  if (tcv == nullptr) {
    error = -ENOMEM;
    return nullptr;
  }
  error = tcv_init(tcv, multi_lane ? 1 : 0);
  // On a negative tcv_init result the handle is destroyed here, because no ModuleHandle exists yet
  // to destroy it, and error keeps the library's code.
  if (error < 0) {
    tcv_destroy(tcv);
    return nullptr;
  }
  // Any non-negative tcv_init result is reported as plain success.
  error = 0;
  // The constructor is private, so make_unique cannot reach it.
  std::unique_ptr<ModuleHandle> handle(new ModuleHandle(tcv));
  // readFacts() runs inside open()'s OwnCall, so its library calls also count as the tool's own.
  handle->readFacts();
  return handle;
}

ModuleHandle::~ModuleHandle() {
  tcv_destroy(tcv_);
}

// Static data only: none of these reaches the bus.
void ModuleHandle::readFacts() {
  ModuleFacts& f = facts_;
  tcv_ext_get_medium(tcv_, &f.medium);

  // 0 on copper and on cables, whose bytes there mean something else.
  f.wavelength_nm = tcv_get_wavelength_float(tcv_);

  // count is reused by three list reads, and std::min keeps each copy within its array even if the
  // library reports more; a failed read leaves that list empty.
  tcv_length_t lengths[kMaxLengths];
  std::size_t count = 0;
  if (tcv_ext_get_lengths(tcv_, lengths, kMaxLengths, &count) == 0)
    f.lengths.assign(lengths, lengths + std::min(count, kMaxLengths));

  f.lanes_known = tcv_ext_get_lanes(tcv_, &f.lanes) == 0;

  uint32_t mbd = 0;
  // The error is kept even on failure, so the display can tell an unspecified rate from one a CMIS
  // module does not state.
  f.signalling_rate_error = tcv_ext_get_signalling_rate(tcv_, &mbd);
  if (f.signalling_rate_error == 0)
    f.signalling_rate_mbd = mbd;

  const char* names[kMaxNames];
  if (tcv_ext_get_compliance_names(tcv_, names, kMaxNames, &count) == 0)
    f.compliance.assign(names, names + std::min(count, kMaxNames));

  uint8_t media_type = 0;
  if (tcv_ext_get_media_type(tcv_, &media_type) == 0)
    f.media_type = media_type;
  tcv_application_t applications[kMaxApplications];
  if (tcv_ext_get_applications(tcv_, applications, kMaxApplications, &count) == 0)
    f.applications.assign(applications, applications + std::min(count, kMaxApplications));

  // Each optional is set only when its read succeeds, and the error beside it says why it stays
  // empty.
  tcv_vendor_details_t vendor{};
  f.vendor_error = tcv_ext_get_vendor_details(tcv_, &vendor);
  if (f.vendor_error == 0)
    f.vendor = vendor;

  tcv_revisions_t revisions{};
  f.revisions_error = tcv_ext_get_revisions(tcv_, &revisions);
  if (f.revisions_error == 0)
    f.revisions = revisions;

  tcv_tunable_t tunable{};
  f.tunable_error = tcv_ext_get_tunable(tcv_, &tunable);
  if (f.tunable_error == 0)
    f.tunable = tunable;

  // vdm_error is what vdm() checks later, before it touches the bus.
  f.vdm_error = tcv_ext_vdm_info(tcv_, &f.vdm);

  tcv_ext_get_supported_monitors(tcv_, TCV_MODULE_LANE, &f.module_monitors);
  for (unsigned lane = 1; lane <= kMaxLanes; ++lane)
    tcv_ext_get_supported_monitors(tcv_, lane, &f.lane_monitors[lane - 1]);

  // Reads all 5 × 4 = 20 monitor and threshold pairs; each Reading holds either the value or the
  // library's error.
  for (std::size_t m = 0; m < kMonitorCount; ++m) {
    for (std::size_t t = 0; t < kThresholdCount; ++t) {
      double value = 0;
      const int rc = tcv_ext_read_threshold(tcv_, static_cast<tcv_monitor_t>(m),
                                            static_cast<tcv_threshold_t>(t), &value);
      f.thresholds[m][t] = rc == 0 ? Reading{value, 0} : Reading{std::nullopt, rc};
    }
  }
}

Reading ModuleHandle::monitor(tcv_monitor_t monitor, unsigned lane) {
  const OwnCall call;
  double value = 0;
  const int rc = tcv_ext_read_monitor(tcv_, monitor, lane, &value);
  return rc == 0 ? Reading{value, 0} : Reading{std::nullopt, rc};
}

int ModuleHandle::tuning(tcv_tuning_t& tuning) {
  const OwnCall call;
  return tcv_ext_read_tuning(tcv_, &tuning);
}

int ModuleHandle::moduleState(uint8_t& state) {
  const OwnCall call;
  return tcv_get_module_state(tcv_, &state);
}

int ModuleHandle::dataPathState(unsigned lane, uint8_t& state) {
  const OwnCall call;
  return tcv_get_datapath_state(tcv_, static_cast<int>(lane), &state);
}

int ModuleHandle::flags(tcv_monitor_flags_t& flags) {
  const OwnCall call;
  // The error is stored even on failure, so lastFlags() repeats exactly this answer; the caller's
  // flags are written only on success.
  last_flags_error_ = tcv_ext_read_monitor_flags(tcv_, &last_flags_);
  if (last_flags_error_ == 0)
    flags = last_flags_;
  return last_flags_error_;
}

int ModuleHandle::lastFlags(tcv_monitor_flags_t& flags) const {
  if (last_flags_error_ == 0)
    flags = last_flags_;
  // Returns -ENODATA until flags() has been called once.
  return last_flags_error_;
}

int ModuleHandle::moduleStatus(tcv_module_status_t& status) {
  const OwnCall call;
  return tcv_ext_read_module_status(tcv_, &status);
}

uint8_t ModuleHandle::identifier() {
  const OwnCall call;
  const int id = tcv_get_identifier(tcv_);
  // A failed read is reported as identifier 0, which the caller cannot tell apart from a real byte
  // 0.
  return id < 0 ? 0 : static_cast<uint8_t>(id);
}

int ModuleHandle::readMemory(const tcv_memory_place_t& place, uint8_t offset, uint8_t* out,
                             std::size_t len) {
  const OwnCall call;
  return tcv_ext_read_memory(tcv_, &place, offset, out, len);
}

int ModuleHandle::writeMemory(const tcv_memory_place_t& place, uint8_t offset, const uint8_t* in,
                              std::size_t len) {
  const OwnCall call;
  return tcv_ext_write_memory(tcv_, &place, offset, in, len);
}

int ModuleHandle::memoryBanks() {
  const OwnCall call;
  return tcv_ext_memory_banks(tcv_);
}

int ModuleHandle::vdm(std::vector<tcv_vdm_observable_t>& observables) {
  const OwnCall call;
  // A module whose VDM description failed or is absent returns the stored error without any bus
  // traffic.
  if (facts_.vdm_error != 0)
    return facts_.vdm_error;
  // The vector is sized to the observable count from the descriptor pages, then cut to what the
  // library read; on failure it is left empty.
  observables.assign(facts_.vdm.observables, tcv_vdm_observable_t{});
  size_t count = 0;
  const int rc = tcv_ext_vdm_read(tcv_, observables.data(), observables.size(), &count);
  observables.resize(rc == 0 ? count : 0);
  return rc;
}

const char* unavailableText(int error) {
  if (error == -ENOTSUP)
    return "n/a";
  return error == -ENODATA ? "not in the file" : "read error";
}

bool missingForGood(int error) {
  return error == -ENOTSUP || error == -ENODATA;
}

} // namespace haltcv::tool
