// What a module says of its CDB, decoded from its bytes: the advertisement
// of page 01h bytes 163-166, and the replies of 0041h (firmware management
// features), 0040h (module features) and 0100h (firmware info).
#ifndef HALTCV_TCV_CDB_FEATURES_H
#define HALTCV_TCV_CDB_FEATURES_H

#include <cstddef>
#include <cstdint>

#include "exports.h" // haltcv/tcv/cdb.h, exported

namespace haltcv::tcv::cdb {

/// Bytes 163..166 of page 01h.
tcv_cdb_advertisement_t decodeAdvertisement(const uint8_t bytes[4]);
/// The 0041h reply from byte 136 (`length` bytes, short replies read as zeros).
tcv_fw_features_t decodeFirmwareFeatures(const uint8_t* reply, size_t length);
/// MaxCompletionTime (ms) of the 0040h reply from byte 136; 0 when not given.
uint32_t decodeMaxCompletionTime(const uint8_t* reply, size_t length);
/// The 0100h reply from byte 136.
tcv_fw_info_t decodeFirmwareInfo(const uint8_t* reply, size_t length);

/// Longest READ/WRITE in the EPL pages and in page 9Fh for a length code
/// (01h:164, 0041h:140).
uint16_t eplAccessBytes(uint8_t code);
uint8_t lplAccessBytes(uint8_t code);

} // namespace haltcv::tcv::cdb

#endif // HALTCV_TCV_CDB_FEATURES_H
