/*
 * The process's single record is a function-local static reached through busActivity(). It keeps
 * two tallies per i2c path, plus a queue of TxDis calls. One tally, and the queue, are emptied
 * each time the session takes them; the other only grows and serves the exporter's counters.
 */
#include "host/bus_activity.h"

namespace haltcv::tool {

void BusActivity::transaction(const char* path, bool write, int result) {
  if (path == nullptr)
    return;
  PathActivity& activity = paths_[path];
  PathTotals& total = totals_[path];
  ++(result < 0 ? total.failed : total.succeeded);
  if (result < 0) {
    ++activity.failed;
    activity.last_error = result;
  } else {
    ++activity.succeeded;
  }
  if (write) {
    if (result < 0) {
      ++activity.writes_failed;
      activity.last_write_error = result;
    } else {
      ++activity.writes_succeeded;
    }
  }
}

void BusActivity::txDisable(TxDisableCall call) {
  tx_disable_calls_.push_back(std::move(call));
}

// Erasing the entry makes the next take start from zero. totals_ is left alone, so totals() keeps
// counting across takes.
PathActivity BusActivity::take(const std::string& path) {
  const auto it = paths_.find(path);
  if (it == paths_.end())
    return {};
  const PathActivity taken = it->second;
  paths_.erase(it);
  return taken;
}

PathTotals BusActivity::totals(const std::string& path) const {
  const auto it = totals_.find(path);
  return it == totals_.end() ? PathTotals{} : it->second;
}

std::vector<TxDisableCall> BusActivity::takeTxDisableCalls() {
  std::vector<TxDisableCall> taken;
  taken.swap(tx_disable_calls_);
  return taken;
}

BusActivity& busActivity() {
  static BusActivity activity;
  return activity;
}

} // namespace haltcv::tool
