#include "cdb_firmware.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "cdb_blocks.h"
#include "cdb_features.h"

namespace haltcv::tcv::cdb {
namespace {

using std::chrono::milliseconds;

constexpr size_t kStartFixedBytes = 8; // ImageSize and 4 reserved bytes before the header
constexpr size_t kBlockAddressBytes = 4;
constexpr size_t kMaxStartHeader = kMaxLocalPayload - kStartFixedBytes;
constexpr uint8_t kRunTrafficAffecting = 0x00; // reset to the inactive image
constexpr uint8_t kModuleStateByte = 3;
constexpr uint8_t kModuleStateMask = 0x0E;
constexpr milliseconds kRunLookStep{20};

// CMIS module states a reset ends in: ModuleLowPwr, ModulePwrUp, ModuleReady.
bool settledAfterReset(uint8_t stateByte) {
  const uint8_t state = (stateByte & kModuleStateMask) >> 1;
  return state == 1 || state == 2 || state == 3;
}

void putU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v >> 24);
  out[at + 1] = static_cast<uint8_t>(v >> 16);
  out[at + 2] = static_cast<uint8_t>(v >> 8);
  out[at + 3] = static_cast<uint8_t>(v);
}

// The advertised time, or 0040h's longest when the module advertises none.
milliseconds orLongest(CdbClient& client, uint32_t advertisedMs) {
  return advertisedMs != 0 ? milliseconds(advertisedMs) : client.maxCompletionTime();
}

int prepare(CdbClient& client, tcv_cdb_advertisement_t& advertisement) {
  if (!client.holding())
    return -EBUSY;
  return client.advertisement(advertisement);
}

// Ends a download that went wrong, so the module leaves transfer mode: 0102h
// where offered, else 0107h (which fails on a partial image but ends it).
void endDownload(CdbClient& client, const tcv_fw_features_t& features) {
  tcv_cdb_outcome_t ignored{};
  if (features.abort_supported)
    client.execute({kAbortDownload, 0, {}}, nullptr, orLongest(client, features.abort_ms), nullptr,
                   ignored);
  else
    client.execute({kCompleteDownload, 0, {}}, nullptr, orLongest(client, features.complete_ms),
                   nullptr, ignored);
}

} // namespace

int firmwareFeatures(CdbClient& client, tcv_fw_features_t& features, tcv_cdb_outcome_t& outcome) {
  tcv_cdb_advertisement_t advertisement{};
  if (const int rc = prepare(client, advertisement); rc != 0)
    return rc;
  std::vector<uint8_t> reply;
  if (const int rc = client.execute({kFirmwareFeatures, 0, {}}, nullptr, client.maxCompletionTime(),
                                    &reply, outcome);
      rc != 0)
    return rc;
  features = decodeFirmwareFeatures(reply.data(), reply.size());
  return 0;
}

int firmwareInfo(CdbClient& client, tcv_fw_info_t& info, tcv_cdb_outcome_t& outcome) {
  tcv_cdb_advertisement_t advertisement{};
  if (const int rc = prepare(client, advertisement); rc != 0)
    return rc;
  std::vector<uint8_t> reply;
  if (const int rc = client.execute({kFirmwareInfo, 0, {}}, nullptr, client.maxCompletionTime(),
                                    &reply, outcome);
      rc != 0)
    return rc;
  info = decodeFirmwareInfo(reply.data(), reply.size());
  return 0;
}

int downloadFirmware(CdbClient& client, const uint8_t* file, size_t size,
                     const tcv_fw_download_options_t& options, tcv_cdb_outcome_t& outcome) {
  tcv_fw_features_t features{};
  if (const int rc = firmwareFeatures(client, features, outcome); rc != 0)
    return rc;
  tcv_cdb_advertisement_t advertisement{};
  client.advertisement(advertisement);
  const BlockPlan plan = planBlocks(size, features, advertisement, options.mechanism);
  if (plan.error != 0)
    return plan.error;
  // The firmware commands have an access limit of their own.
  client.setAccessLimits(features.epl_access_bytes, features.lpl_access_bytes);
  const size_t header = std::min<size_t>({features.header_bytes, size, kMaxStartHeader});

  Request start{kStartDownload, 0, std::vector<uint8_t>(kStartFixedBytes + header, 0)};
  putU32(start.lpl, 0, static_cast<uint32_t>(size));
  std::copy_n(file, header, start.lpl.begin() + kStartFixedBytes);
  if (const int rc =
          client.execute(start, nullptr, orLongest(client, features.start_ms), nullptr, outcome);
      rc != 0) {
    // A module that refused the start is not in transfer mode; one that
    // stopped answering may be.
    if (rc != -EREMOTEIO)
      endDownload(client, features);
    return rc;
  }

  const auto progress = [&](size_t done) {
    if (options.progress != nullptr)
      options.progress(options.context, done, size);
  };
  progress(header);
  const milliseconds writeTime = orLongest(client, features.write_ms);
  for (const Block& block : plan.blocks) {
    // BlockAddress, then (LPL) the block itself.
    const size_t inLocal = plan.epl ? 0 : block.length;
    Request write{plan.epl ? kWriteBlockEpl : kWriteBlockLpl, 0,
                  std::vector<uint8_t>(kBlockAddressBytes + inLocal, 0)};
    putU32(write.lpl, 0, block.address);
    std::copy_n(file + block.offset, inLocal, write.lpl.data() + kBlockAddressBytes);
    if (plan.epl)
      write.eplLength = static_cast<uint16_t>(block.length);
    if (const int rc = client.execute(write, plan.epl ? file + block.offset : nullptr, writeTime,
                                      nullptr, outcome);
        rc != 0) {
      endDownload(client, features);
      return rc;
    }
    progress(block.offset + block.length);
  }
  if (const int rc = client.execute({kCompleteDownload, 0, {}}, nullptr,
                                    orLongest(client, features.complete_ms), nullptr, outcome);
      rc != 0) {
    // A failed Complete has ended the download already.
    if (rc != -EREMOTEIO)
      endDownload(client, features);
    return rc;
  }
  return 0;
}

int runFirmware(CdbClient& client, uint16_t delayMs, tcv_cdb_outcome_t& outcome) {
  tcv_cdb_advertisement_t advertisement{};
  if (const int rc = prepare(client, advertisement); rc != 0)
    return rc;
  const Request run{
      kRunImage,
      0,
      {0, kRunTrafficAffecting, static_cast<uint8_t>(delayMs >> 8), static_cast<uint8_t>(delayMs)}};
  const milliseconds longest = client.maxCompletionTime();
  // With a short delay the module may be resetting before its status is
  // read (no answer), or be back already (status 00h): both are a Run under way.
  const int rc = client.execute(run, nullptr, longest, nullptr, outcome);
  const bool underWay = rc == -EIO || (rc == -EREMOTEIO && outcome.status == 0x00);
  if (rc != 0 && !underWay)
    return rc;
  // The module resets after the delay; its CdbStatus reads 00h again once it
  // has left MgmtInit, which tells the module after the reset from the one
  // before it that has not yet begun.
  if (rc == 0)
    client.sleep(milliseconds(delayMs));
  Module& module = client.module();
  module.bus().forgetPages();
  const Clock::time_point deadline = client.now() + kMgmtInitTime + kCaptureTime;
  while (true) {
    uint8_t state = 0;
    uint8_t status = 0;
    if (module.bus().read(kDeviceA0, kNoPage, kModuleStateByte, &state, 1) == 0 &&
        client.status(status) == 0 && status == 0 && settledAfterReset(state))
      break;
    if (client.now() >= deadline)
      return -ETIMEDOUT;
    client.sleep(kRunLookStep);
  }
  module.bus().forgetPages();
  return 0;
}

int commitFirmware(CdbClient& client, tcv_cdb_outcome_t& outcome) {
  tcv_cdb_advertisement_t advertisement{};
  if (const int rc = prepare(client, advertisement); rc != 0)
    return rc;
  return client.execute({kCommitImage, 0, {}}, nullptr, client.maxCompletionTime(), nullptr,
                        outcome);
}

int abortDownload(CdbClient& client, tcv_cdb_outcome_t& outcome) {
  tcv_fw_features_t features{};
  if (const int rc = firmwareFeatures(client, features, outcome); rc != 0)
    return rc;
  if (features.abort_supported)
    return client.execute({kAbortDownload, 0, {}}, nullptr, orLongest(client, features.abort_ms),
                          nullptr, outcome);
  return client.execute({kCompleteDownload, 0, {}}, nullptr,
                        orLongest(client, features.complete_ms), nullptr, outcome);
}

} // namespace haltcv::tcv::cdb
