#include "core/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace haltcv::tool {

namespace {

// The errno of the first flush of standard output that failed.
int first_fault = 0;

bool flush(std::FILE* out) {
  errno = 0;
  const bool flushed = std::fflush(out) == 0;
  if (!flushed && out == stdout && first_fault == 0)
    first_fault = errno;
  return flushed && std::ferror(out) == 0;
}

} // namespace

std::string standardOutputFault(int earlier) {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  int reason = flushed ? earlier : errno;
  if (reason == 0)
    reason = first_fault;
  // The error flag stays set from a write that failed before, even when the
  // buffer is empty now.
  if (flushed && std::ferror(stdout) == 0)
    return {};
  std::string message = "cannot write to standard output";
  if (reason != 0)
    message += std::string(": ") + std::strerror(reason);
  return message;
}

void flushOutput(std::FILE* out) {
  if (!flush(out))
    throw OutputError(errno != 0 ? errno : first_fault);
}

void flushKeepingFault(std::FILE* out) noexcept {
  flush(out);
}

} // namespace haltcv::tool
