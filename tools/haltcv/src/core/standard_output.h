// Standard output that could not be written (a full disk, a closed pipe's
// file) is an error of the run, whatever the command printed.
#ifndef HALTCV_TOOL_STANDARD_OUTPUT_H
#define HALTCV_TOOL_STANDARD_OUTPUT_H

#include <cstdio>
#include <stdexcept>
#include <string>

namespace haltcv::tool {

/// Flushes standard output. Empty when everything written to it arrived;
/// otherwise "cannot write to standard output: REASON". `earlier` is the
/// errno of a write that failed before, the reason when the flush finds
/// nothing left to write and no flush above kept one.
std::string standardOutputFault(int earlier = 0);

/// Output that did not arrive; `reason` is its errno, 0 when it is not known
/// any more (a flush that failed earlier and was not checked).
class OutputError : public std::runtime_error {
public:
  explicit OutputError(int reason)
      : std::runtime_error("cannot write the output"), reason_(reason) {}
  int reason() const { return reason_; }

private:
  int reason_;
};

/// Flushes `out`; throws OutputError when what was written did not arrive.
void flushOutput(std::FILE* out);

/// Flushes `out` and throws nothing, for places an exception must not leave
/// (the library's callbacks); the reason of a failure is kept for
/// standardOutputFault.
void flushKeepingFault(std::FILE* out) noexcept;

} // namespace haltcv::tool

#endif // HALTCV_TOOL_STANDARD_OUTPUT_H
