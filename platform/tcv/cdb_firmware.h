// Firmware management over a CDB client: the module's features and banks,
// and a download, Run, Commit and abort as the host sequence has them.
#ifndef HALTCV_TCV_CDB_FIRMWARE_H
#define HALTCV_TCV_CDB_FIRMWARE_H

#include <cstddef>
#include <cstdint>

#include "cdb_client.h"
#include "haltcv/tcv/cdb.h"

namespace haltcv::tcv::cdb {

int firmwareFeatures(CdbClient& client, tcv_fw_features_t& features, tcv_cdb_outcome_t& outcome);
int firmwareInfo(CdbClient& client, tcv_fw_info_t& info, tcv_cdb_outcome_t& outcome);
int downloadFirmware(CdbClient& client, const uint8_t* file, size_t size,
                     const tcv_fw_download_options_t& options, tcv_cdb_outcome_t& outcome);
int runFirmware(CdbClient& client, uint16_t delayMs, tcv_cdb_outcome_t& outcome);
int commitFirmware(CdbClient& client, tcv_cdb_outcome_t& outcome);
int abortDownload(CdbClient& client, tcv_cdb_outcome_t& outcome);

} // namespace haltcv::tcv::cdb

#endif // HALTCV_TCV_CDB_FIRMWARE_H
