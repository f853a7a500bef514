#include "live_heap.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// Part of the sanitizers' public interface (sanitizer/allocator_interface.h),
// which GCC does not ship; its runtime exports the function.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace soak {

#if defined(__SANITIZE_ADDRESS__)

std::size_t liveHeapBytes() {
  return __sanitizer_get_current_allocated_bytes();
}

std::string_view liveHeapSource() {
  return "AddressSanitizer allocator";
}

LeakCheck checkLeaksNow() {
  // Non-zero when leaks were found; they are reported on the standard error stream.
  return {true, __lsan_do_recoverable_leak_check() == 0};
}

#else

std::size_t liveHeapBytes() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

std::string_view liveHeapSource() {
  return "mallinfo2";
}

LeakCheck checkLeaksNow() {
  return {};
}

#endif

} // namespace soak
