#include "report.h"

#include <cstdarg>

#include "refusals.h"
#include "zlog.h"

namespace haltcv::tcv {
namespace {

int levelOf(Report kind) {
  switch (kind) {
  case Report::ChecksumMismatch:
  case Report::BeyondWord:
    return ZLOG_LEVEL_WARN;
  case Report::Refusal:
    break;
  }
  return ZLOG_LEVEL_NOTICE;
}

} // namespace

void reportAt(Report kind, const char* file, size_t fileLength, const char* function,
              size_t functionLength, long line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Refusals are also kept as data by the handle (refusals.h), zlog or not.
  if (kind == Report::Refusal) {
    va_list refusal;
    va_copy(refusal, args);
    noteRefusal(format, refusal);
    va_end(refusal);
  }
  // Looked up each time: a process may initialise zlog again in between.
  zlog_category_t* category =
      zlog_initialized() != 0 ? zlog_get_category(kReportCategory) : nullptr;
  if (category != nullptr)
    vzlog(category, file, fileLength, function, functionLength, line, levelOf(kind), format, args);
  va_end(args);
}

} // namespace haltcv::tcv
