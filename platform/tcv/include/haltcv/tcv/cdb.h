// Firmware management of CMIS modules through their command data block (CDB,
// page 9Fh with the extended payload pages A0h-AFh): what a module offers,
// the firmware banks it holds, and downloading, running, committing and
// aborting an image.
//
// Every command goes out header and local payload first and command number
// last, so it starts under either trigger method the module advertises. The
// waits follow what the module advertises (the durations of 0041h, the
// foreground hold-off of 01h:165-166, 0040h's longest completion time) and
// run on the process's clock (tcv_clock.h): on the simulator's clock a
// download takes no real time. While a command runs, the other handles on the
// same path leave the module alone: their getters answer -EBUSY or a flag
// not yet read, and none of them moves the page select.
//
// Return values: 0 or a negative errno. -ENODEV null or closed handle;
// -EINVAL null argument or an empty file; -ENOTSUP no CDB, or the module
// does not offer what was asked (no download mechanism, no abort); -EBUSY
// another handle on the path has a command running; -EIO the module stopped
// answering (removed, powered off); -ETIMEDOUT still busy when the
// advertised time had passed; -EREMOTEIO the module failed the command: the
// outcome holds the command and its status byte.
#ifndef HALTCV_TCV_CDB_H
#define HALTCV_TCV_CDB_H

#include <cstddef>
#include <cstdint>

#include "hal_tcv_platform.h"

extern "C" {

/// Page 01h bytes 163-166.
typedef struct tcv_cdb_advertisement {
  uint8_t instances;         // 0 (no CDB), 1 or 2
  bool background;           // commands run in the background: status readable while busy
  bool auto_paging;          // long accesses run on across the EPL pages
  uint8_t epl_pages;         // extended payload pages from A0h (0..16)
  uint16_t epl_access_bytes; // longest access in the EPL pages, 8*(1+164)
  uint8_t lpl_access_bytes;  // longest access in page 9Fh, 8*(1+min(164,15))
  uint8_t trigger_method; // 0: only the write of the command number starts it; 1: any write of 129
  uint32_t max_busy_ms;   // foreground hold-off (TCDBB)
} tcv_cdb_advertisement_t;

/// Reply of 0041h, durations already multiplied out.
typedef struct tcv_fw_features {
  bool abort_supported; // 0102h
  bool copy_supported;  // 0108h
  bool skip_erased;     // blocks of erased bytes may be skipped
  bool readback;        // 0105h/0106h full readback
  uint8_t header_bytes; // leading file bytes sent with 0101h
  uint8_t erased_byte;
  bool write_lpl;            // 0103h
  bool write_epl;            // 0104h
  uint16_t epl_access_bytes; // as the advertisement, for the firmware commands
  uint8_t lpl_access_bytes;
  bool hitless_restart;
  uint32_t start_ms, abort_ms, write_ms, complete_ms, copy_ms;
} tcv_fw_features_t;

typedef struct tcv_fw_version {
  bool present; // the module gave this image's fields
  uint8_t major, minor;
  uint16_t build;
  char extra[33]; // the vendor's text, NUL ended
} tcv_fw_version_t;

typedef struct tcv_fw_bank {
  bool running, committed, valid;
  tcv_fw_version_t version;
} tcv_fw_bank_t;

/// Reply of 0100h: banks A (0) and B (1), and the factory or boot image.
typedef struct tcv_fw_info {
  uint8_t firmware_status; // the byte as read: bank A bits 3-0, bank B bits 7-4
  tcv_fw_bank_t bank[2];
  tcv_fw_version_t factory;
} tcv_fw_info_t;

/// The last command a call sent and how it ended.
typedef struct tcv_cdb_outcome {
  uint16_t command; // 0 with status 0: no command was sent
  uint8_t status;   // CdbStatus (00h:37): 01h success, 4xh/6xh failures
} tcv_cdb_outcome_t;

typedef enum tcv_fw_mechanism {
  TCV_FW_WRITE_AUTO = 0, // EPL where the module offers it, else LPL
  TCV_FW_WRITE_LPL = 1,
  TCV_FW_WRITE_EPL = 2,
} tcv_fw_mechanism_t;

/// Bytes of the file the module has taken so far, of `total`.
typedef void (*tcv_fw_progress_fn)(void* context, size_t done, size_t total);

typedef struct tcv_fw_download_options {
  tcv_fw_mechanism_t mechanism;
  tcv_fw_progress_fn progress; // may be null
  void* context;
} tcv_fw_download_options_t;

int tcv_ext_cdb_advertisement(tcv_t* tcv, tcv_cdb_advertisement_t* advertisement);
/// CdbStatus of instance 1 (00h:37), read now.
int tcv_ext_cdb_status(tcv_t* tcv, uint8_t* status);
/// Sends 0041h. `outcome` may be null here and below.
int tcv_ext_fw_features(tcv_t* tcv, tcv_fw_features_t* features, tcv_cdb_outcome_t* outcome);
/// Sends 0100h.
int tcv_ext_fw_info(tcv_t* tcv, tcv_fw_info_t* info, tcv_cdb_outcome_t* outcome);
/// Downloads a firmware file to the inactive bank: 0101h with the file's
/// header, the blocks, 0107h. After a failure the download is ended (0102h
/// where offered, else 0107h) and the outcome names the command that failed.
/// `options` may be null (automatic mechanism, no progress).
int tcv_ext_fw_download(tcv_t* tcv, const uint8_t* file, size_t size,
                        const tcv_fw_download_options_t* options, tcv_cdb_outcome_t* outcome);
/// Runs the inactive image (0109h, traffic-affecting reset), `delay_ms`
/// after the reply, then waits at most tMgmtInit after the delay for the
/// module to answer again. The handle must be opened again (tcv_init)
/// afterwards, like after any reset.
int tcv_ext_fw_run(tcv_t* tcv, uint16_t delay_ms, tcv_cdb_outcome_t* outcome);
/// Commits the running image (010Ah).
int tcv_ext_fw_commit(tcv_t* tcv, tcv_cdb_outcome_t* outcome);
/// Ends a download left unfinished (0102h where offered, else 0107h).
int tcv_ext_fw_abort(tcv_t* tcv, tcv_cdb_outcome_t* outcome);

/// Words for a CdbStatus byte: "success", "busy: executing", "invalid load
/// checksum", "reserved" for codes without a meaning. Never null.
const char* tcv_ext_cdb_status_name(uint8_t status);
/// The short name of a command: "Start", "Write LPL", "Complete", "Run";
/// "command" for others. Never null.
const char* tcv_ext_cdb_command_name(uint16_t command);

} // extern "C"

#endif // HALTCV_TCV_CDB_H
