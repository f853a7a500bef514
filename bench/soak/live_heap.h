// The process's live heap: bytes handed out by malloc and not yet freed.
#ifndef HALTCV_SOAK_LIVE_HEAP_H
#define HALTCV_SOAK_LIVE_HEAP_H

#include <cstddef>
#include <string_view>

namespace soak {

/// Bytes in use now: glibc's count (mallinfo2, chunks from the arenas and
/// from mmap) or, under AddressSanitizer, which replaces malloc, the
/// sanitizer allocator's.
std::size_t liveHeapBytes();
/// Which of the two counts liveHeapBytes() reads.
std::string_view liveHeapSource();

/// Leak check of LeakSanitizer, run now rather than at exit: true when it
/// ran and found nothing. Empty answer (`checked` false) in builds without it.
struct LeakCheck {
  bool checked = false;
  bool clean = false;
};
LeakCheck checkLeaksNow();

} // namespace soak

#endif // HALTCV_SOAK_LIVE_HEAP_H
