// The C entry points of haltcv/tcv/cdb.h.
// exports.h first: the declarations it makes visible must come before any other.
#include "exports.h"

#include <cerrno>
#include <new>

#include "cdb_client.h"
#include "cdb_command.h"
#include "cdb_firmware.h"
#include "tcv_handle.h"

using haltcv::tcv::Module;
using haltcv::tcv::openModule;
namespace cdb = haltcv::tcv::cdb;

namespace {

// Runs `call` on a client of the handle's module; no exception reaches C.
template <typename Call> int withClient(tcv_t* tcv, tcv_cdb_outcome_t* outcome, Call call) {
  // A local stands in for a null outcome, so the calls below can always write one.
  tcv_cdb_outcome_t local{};
  tcv_cdb_outcome_t& out = outcome != nullptr ? *outcome : local;
  out = {};
  // No module for the handle gives -ENODEV before any client is made.
  Module* m = openModule(tcv);
  if (m == nullptr)
    return -ENODEV;
  try {
    // The client lives only for this call. It holds the module for this bus from construction and
    // releases it on destruction, when the lambda returns.
    cdb::CdbClient client(*m);
    // Another bus of the path holds the module, so nothing is sent.
    if (!client.holding())
      return -EBUSY;
    return call(client, out);
  } catch (const std::bad_alloc&) {
    // Allocation failure inside the client or the call becomes -ENOMEM.
    return -ENOMEM;
  }
}

} // namespace

extern "C" {

int tcv_ext_cdb_advertisement(tcv_t* tcv, tcv_cdb_advertisement_t* advertisement) {
  if (advertisement == nullptr)
    return -EINVAL;
  return withClient(tcv, nullptr, [&](cdb::CdbClient& client, tcv_cdb_outcome_t&) {
    tcv_cdb_advertisement_t read{};
    const int rc = client.advertisement(read);
    // On -ENOTSUP the caller still gets what was read: zeroed for a module that is not paged CMIS,
    // decoded for one advertising zero instances. Any other error leaves the caller's struct
    // untouched.
    if (rc == 0 || rc == -ENOTSUP)
      *advertisement = read;
    return rc;
  });
}

int tcv_ext_cdb_status(tcv_t* tcv, uint8_t* status) {
  if (status == nullptr)
    return -EINVAL;
  return withClient(tcv, nullptr, [&](cdb::CdbClient& client, tcv_cdb_outcome_t&) {
    uint8_t byte = 0;
    // Any read error is reported as -EIO, and *status is left unchanged.
    if (client.status(byte) != 0)
      return -EIO;
    *status = byte;
    return 0;
  });
}

int tcv_ext_fw_features(tcv_t* tcv, tcv_fw_features_t* features, tcv_cdb_outcome_t* outcome) {
  if (features == nullptr)
    return -EINVAL;
  return withClient(tcv, outcome, [&](cdb::CdbClient& client, tcv_cdb_outcome_t& out) {
    return cdb::firmwareFeatures(client, *features, out);
  });
}

int tcv_ext_fw_info(tcv_t* tcv, tcv_fw_info_t* info, tcv_cdb_outcome_t* outcome) {
  if (info == nullptr)
    return -EINVAL;
  return withClient(tcv, outcome, [&](cdb::CdbClient& client, tcv_cdb_outcome_t& out) {
    return cdb::firmwareInfo(client, *info, out);
  });
}

int tcv_ext_fw_download(tcv_t* tcv, const uint8_t* file, size_t size,
                        const tcv_fw_download_options_t* options, tcv_cdb_outcome_t* outcome) {
  // An empty or missing file is refused before the module is opened.
  if (file == nullptr || size == 0)
    return -EINVAL;
  // Null options take value-initialized defaults; the lambda captures this copy.
  const tcv_fw_download_options_t chosen =
      options != nullptr ? *options : tcv_fw_download_options_t{};
  return withClient(tcv, outcome, [&](cdb::CdbClient& client, tcv_cdb_outcome_t& out) {
    return cdb::downloadFirmware(client, file, size, chosen, out);
  });
}

int tcv_ext_fw_run(tcv_t* tcv, uint16_t delay_ms, tcv_cdb_outcome_t* outcome) {
  return withClient(tcv, outcome, [&](cdb::CdbClient& client, tcv_cdb_outcome_t& out) {
    return cdb::runFirmware(client, delay_ms, out);
  });
}

int tcv_ext_fw_commit(tcv_t* tcv, tcv_cdb_outcome_t* outcome) {
  return withClient(tcv, outcome, [&](cdb::CdbClient& client, tcv_cdb_outcome_t& out) {
    return cdb::commitFirmware(client, out);
  });
}

int tcv_ext_fw_abort(tcv_t* tcv, tcv_cdb_outcome_t* outcome) {
  return withClient(tcv, outcome, [&](cdb::CdbClient& client, tcv_cdb_outcome_t& out) {
    return cdb::abortDownload(client, out);
  });
}

const char* tcv_ext_cdb_status_name(uint8_t status) {
  return cdb::statusName(status);
}

const char* tcv_ext_cdb_command_name(uint16_t command) {
  return cdb::commandName(command);
}

} // extern "C"
