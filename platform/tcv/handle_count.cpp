/*
 * Keeps process-wide counts of existing handles and of handles whose module is open, updated as
 * handles are created, initialised and destroyed. Relaxed atomics keep each count exact, but
 * live() and open() read separately give no consistent pair.
 */
#include "handle_count.h"

#include <atomic>

namespace haltcv::tcv::handles {
namespace {

// Counts only: no handle is ever reached through them.
std::atomic<uint64_t> live_handles{0};
std::atomic<uint64_t> open_handles{0};

} // namespace

void created() {
  live_handles.fetch_add(1, std::memory_order_relaxed);
}

void initialised(bool was_open, bool now_open) {
  // Only a change of state moves the count: open to open or closed to closed leaves it alone.
  if (now_open && !was_open)
    open_handles.fetch_add(1, std::memory_order_relaxed);
  else if (was_open && !now_open)
    open_handles.fetch_sub(1, std::memory_order_relaxed);
}

void destroyed(bool was_open) {
  live_handles.fetch_sub(1, std::memory_order_relaxed);
  // Destroying an open handle lowers both counts.
  if (was_open)
    open_handles.fetch_sub(1, std::memory_order_relaxed);
}

uint64_t live() {
  return live_handles.load(std::memory_order_relaxed);
}

uint64_t open() {
  return open_handles.load(std::memory_order_relaxed);
}

} // namespace haltcv::tcv::handles
