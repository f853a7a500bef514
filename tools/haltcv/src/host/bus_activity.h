// What happened on the module buses and the TX disable pins, as the host functions
// saw it. Every transaction the library makes, and every one the tool makes
// through its own access-library handles, passes the host functions, which
// count it here per i2c path. The session reads the counts to tell a module
// that stopped answering (and answers again) without an extra read, and to
// say what a command really did (a TX disable pin that could not be driven).
#ifndef HALTCV_TOOL_BUS_ACTIVITY_H
#define HALTCV_TOOL_BUS_ACTIVITY_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace haltcv::tool {

/// Transactions on one i2c path since the session last took them.
struct PathActivity {
  unsigned succeeded = 0;
  unsigned failed = 0;
  int last_error = 0;            // negative errno of the latest failure
  unsigned writes_succeeded = 0; // writes among them
  unsigned writes_failed = 0;
  int last_write_error = 0;
};

/// Transactions on one i2c path since the process started; never taken.
struct PathTotals {
  uint64_t succeeded = 0;
  uint64_t failed = 0;
};

/// One call of the TxDis host function.
struct TxDisableCall {
  std::string control_device;
  uint32_t index = 0;
  bool disable = false;
  int result = 0;
};

class BusActivity {
public:
  void transaction(const char* path, bool write, int result);
  void txDisable(TxDisableCall call);

  /// The counts of `path` since the last take, and forgets them.
  PathActivity take(const std::string& path);
  /// The counts of `path` since the process started (the exporter's counters).
  PathTotals totals(const std::string& path) const;
  /// The TxDis calls since the last take, and forgets them.
  std::vector<TxDisableCall> takeTxDisableCalls();

private:
  std::map<std::string, PathActivity> paths_;
  std::map<std::string, PathTotals> totals_;
  std::vector<TxDisableCall> tx_disable_calls_;
};

/// The process's one record (the host functions are process-wide too).
BusActivity& busActivity();

} // namespace haltcv::tool

#endif // HALTCV_TOOL_BUS_ACTIVITY_H
