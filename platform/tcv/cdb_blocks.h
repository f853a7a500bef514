// How a firmware file goes to a module: which write command carries its
// body, in blocks of what size, at which addresses. The header (the first
// StartCmdPayloadSize bytes) goes with 0101h alone; block addresses count
// from the first byte after it.
#ifndef HALTCV_TCV_CDB_BLOCKS_H
#define HALTCV_TCV_CDB_BLOCKS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "exports.h" // haltcv/tcv/cdb.h, exported

namespace haltcv::tcv::cdb {

struct Block {
  uint32_t address; // BlockAddress: file offset - header bytes
  size_t offset;    // in the file
  size_t length;
};

struct BlockPlan {
  int error = 0;    // -ENOTSUP: no write mechanism the module offers fits the request
  bool epl = false; // 0104h (true) or 0103h
  size_t blockBytes = 0;
  std::vector<Block> blocks;
};

/// Blocks of the file's body. EPL where it is offered and allowed (fewer,
/// larger commands), as large as the pages the module has; LPL blocks of
/// 116 bytes (the local payload less the address).
BlockPlan planBlocks(size_t fileSize, const tcv_fw_features_t& features,
                     const tcv_cdb_advertisement_t& advertisement, tcv_fw_mechanism_t wanted);

} // namespace haltcv::tcv::cdb

#endif // HALTCV_TCV_CDB_BLOCKS_H
