// Where the poller leaves its latest snapshot and the HTTP handlers take it:
// a shared pointer swapped under a mutex. A handler keeps the snapshot it
// took alive while it renders, however many looks come meanwhile.
#ifndef HALTCV_TOOL_EXPORT_SNAPSHOT_BOARD_H
#define HALTCV_TOOL_EXPORT_SNAPSHOT_BOARD_H

#include <memory>
#include <mutex>

#include "export/snapshot.h"

namespace haltcv::tool {

class SnapshotBoard {
public:
  void publish(Snapshot snapshot) {
    auto next = std::make_shared<const Snapshot>(std::move(snapshot));
    const std::lock_guard<std::mutex> lock(mutex_);
    latest_.swap(next);
  }
  /// Null before the first look.
  std::shared_ptr<const Snapshot> latest() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return latest_;
  }

private:
  mutable std::mutex mutex_;
  std::shared_ptr<const Snapshot> latest_;
};

} // namespace haltcv::tool

#endif // HALTCV_TOOL_EXPORT_SNAPSHOT_BOARD_H
