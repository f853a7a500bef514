/*
 * Chooses between the extended and local payload write commands for a firmware download, then cuts
 * the file body after the header into blocks. Each block records its block address, its file
 * offset and its length.
 */
#include "cdb_blocks.h"

#include <algorithm>
#include <cerrno>

#include "cdb_command.h"

namespace haltcv::tcv::cdb {
namespace {

constexpr size_t kBlockAddressBytes = 4;

} // namespace

BlockPlan planBlocks(size_t fileSize, const tcv_fw_features_t& features,
                     const tcv_cdb_advertisement_t& advertisement, tcv_fw_mechanism_t wanted) {
  BlockPlan plan;
  // EPL counts as usable only when the feature is offered and at least one EPL page is advertised.
  const bool eplUsable = features.write_epl && advertisement.epl_pages > 0;
  switch (wanted) {
  case TCV_FW_WRITE_AUTO:
    // AUTO prefers EPL and falls back to LPL; it fails only when neither is available.
    plan.epl = eplUsable;
    if (!eplUsable && !features.write_lpl)
      plan.error = -ENOTSUP;
    break;
  case TCV_FW_WRITE_EPL:
    plan.epl = true;
    if (!eplUsable)
      plan.error = -ENOTSUP;
    break;
  case TCV_FW_WRITE_LPL:
    if (!features.write_lpl)
      plan.error = -ENOTSUP;
    break;
  }
  if (plan.error != 0)
    return plan;
  // EPL with 4 pages gives min(2048, 512) = 512 bytes; LPL gives 120 - 4 = 116 bytes.
  plan.blockBytes =
      plan.epl ? std::min(kMaxExtendedPayload, size_t{advertisement.epl_pages} * kEplPageBytes)
               : kMaxLocalPayload - kBlockAddressBytes;
  // A file no longer than the header yields no blocks.
  const size_t header = std::min<size_t>(features.header_bytes, fileSize);
  // Example: a 1000-byte file with a 112-byte header and 116-byte blocks gives 8 blocks at
  // addresses 0, 116, ... 812, the last 76 bytes long.
  for (size_t offset = header; offset < fileSize; offset += plan.blockBytes)
    plan.blocks.push_back({static_cast<uint32_t>(offset - header), offset,
                           std::min(plan.blockBytes, fileSize - offset)});
  return plan;
}

} // namespace haltcv::tcv::cdb
