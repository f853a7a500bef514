// The tool's handle as a firmware manager: the CDB client of the access
// library (haltcv/tcv/cdb.h) behind ModuleHandle's firmware calls.
#include <cerrno>

#include "host/module_handle.h"

namespace haltcv::tool {

const FirmwareFacts& ModuleHandle::firmware() {
  // The facts are cached until a download, run, commit or abort resets firmware_, after which the
  // next call queries the module again.
  if (firmware_)
    return *firmware_;
  const OwnCall call;
  FirmwareFacts f;
  f.cdb_error = tcv_ext_cdb_advertisement(tcv_, &f.cdb);
  // When the advertisement fails, features and info are never queried and carry its error instead.
  f.features_error = f.cdb_error;
  f.info_error = f.cdb_error;
  if (f.cdb_error == 0) {
    // The outcome of the features query is thrown away; only the outcome of the info query is
    // kept, in f.info_outcome.
    tcv_cdb_outcome_t outcome{};
    f.features_error = tcv_ext_fw_features(tcv_, &f.features, &outcome);
    f.info_error = tcv_ext_fw_info(tcv_, &f.info, &f.info_outcome);
  }
  firmware_ = f;
  return *firmware_;
}

namespace {

struct ProgressContext {
  const std::function<void(size_t, size_t)>* progress;
};

void forwardProgress(void* context, size_t done, size_t total) {
  const auto* c = static_cast<ProgressContext*>(context);
  // An empty progress function is skipped; the context points at the caller's function, which
  // lives for the whole download call.
  if (*c->progress)
    (*c->progress)(done, total);
}

} // namespace

int ModuleHandle::downloadFirmware(const std::vector<uint8_t>& file, tcv_fw_mechanism_t mechanism,
                                   const std::function<void(size_t, size_t)>& progress,
                                   tcv_cdb_outcome_t& outcome) {
  const OwnCall call;
  // The cache is dropped before the call, so the facts are read again even when the download
  // fails.
  firmware_.reset();
  ProgressContext context{&progress};
  const tcv_fw_download_options_t options{mechanism, forwardProgress, &context};
  return tcv_ext_fw_download(tcv_, file.data(), file.size(), &options, &outcome);
}

int ModuleHandle::runFirmware(uint16_t delay_ms, tcv_cdb_outcome_t& outcome) {
  const OwnCall call;
  firmware_.reset();
  return tcv_ext_fw_run(tcv_, delay_ms, &outcome);
}

int ModuleHandle::commitFirmware(tcv_cdb_outcome_t& outcome) {
  const OwnCall call;
  firmware_.reset();
  return tcv_ext_fw_commit(tcv_, &outcome);
}

int ModuleHandle::abortFirmware(tcv_cdb_outcome_t& outcome) {
  const OwnCall call;
  firmware_.reset();
  return tcv_ext_fw_abort(tcv_, &outcome);
}

} // namespace haltcv::tool
