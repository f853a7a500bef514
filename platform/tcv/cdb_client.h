// One handle's exchange with a module's CDB (instance 1): a command goes out
// (extended payload, then header and local payload, then the command number,
// so that either trigger method starts it), the client waits as long as the
// module advertises and no longer, and reads the status and reply.
//
// Waiting: background modules are asked for CdbStatus (00h:37) until it is
// no longer busy; foreground modules refuse every access while busy, so a
// refused read counts as busy. The step between looks is a fraction of the
// advertised time, on the module's clock (Hooks::sleep), so on the
// simulator's clock nothing waits in real time.
//
// The client holds the module for its bus while it lives (Bus::hold): the
// other handles on the path leave the module alone (no reads a foreground
// module would refuse, no page select under the payload), and none of their
// own commands can start.
#ifndef HALTCV_TCV_CDB_CLIENT_H
#define HALTCV_TCV_CDB_CLIENT_H

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "cdb_command.h"
#include "haltcv/tcv/cdb.h"
#include "module.h"

namespace haltcv::tcv::cdb {

/// A command's longest run when the module advertises none: tCDBF.
constexpr std::chrono::milliseconds kLongestForegroundHoldOff{4960};
/// What capturing a command may take before the module answers at all (tCDBC).
constexpr std::chrono::milliseconds kCaptureTime{80};
/// From reset to a usable management interface (tMgmtInit): bounds a Run.
constexpr std::chrono::milliseconds kMgmtInitTime{2000};

class CdbClient {
public:
  explicit CdbClient(Module& module);
  ~CdbClient();
  CdbClient(const CdbClient&) = delete;
  CdbClient& operator=(const CdbClient&) = delete;

  /// False when another handle on the path has the module (-EBUSY to callers).
  bool holding() const { return holding_; }
  Module& module() { return module_; }

  /// Page 01h 163-166, read once. -ENOTSUP when the module has no CDB.
  int advertisement(tcv_cdb_advertisement_t& out);
  /// The longest access in the payload pages, for the commands to come
  /// (the firmware commands have their own, 0041h:140).
  void setAccessLimits(uint16_t eplBytes, uint8_t lplBytes) {
    eplAccess_ = eplBytes;
    lplAccess_ = lplBytes;
  }
  /// 0040h's MaxCompletionTime, asked once; tCDBF when the module gives none.
  std::chrono::milliseconds maxCompletionTime();

  /// Sends `request` (with `epl`, request.eplLength bytes, in the EPL pages)
  /// and waits at most `longest` for it. 0 on success with the reply's local
  /// payload in `reply` (when given); -EREMOTEIO when the module failed it,
  /// -ETIMEDOUT when it was still busy at the end, -EIO when it stopped
  /// answering. `outcome` gets the command and the last status read.
  int execute(const Request& request, const uint8_t* epl, std::chrono::milliseconds longest,
              std::vector<uint8_t>* reply, tcv_cdb_outcome_t& outcome);

  /// CdbStatus read now.
  int status(uint8_t& status);
  /// Lets `d` pass on the module's clock.
  void sleep(std::chrono::milliseconds d) { module_.hooks().sleep(d); }
  Clock::time_point now() { return module_.hooks().now(); }

private:
  int send(const Request& request, const uint8_t* epl);
  int writeEpl(const uint8_t* data, size_t length);
  /// 0 when the command ended (status in `last`), else -ETIMEDOUT or -EIO.
  int waitIdle(std::chrono::milliseconds longest, uint8_t& last);

  Module& module_;
  bool holding_ = false;
  std::optional<tcv_cdb_advertisement_t> advertisement_;
  std::optional<std::chrono::milliseconds> maxCompletion_;
  uint16_t eplAccess_ = 0;
  uint8_t lplAccess_ = 0;
};

} // namespace haltcv::tcv::cdb

#endif // HALTCV_TCV_CDB_CLIENT_H
