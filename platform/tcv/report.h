// What the access library has to tell a person (a module's EEPROM that fails
// its checksum, a request it refuses, a value the interface cannot carry)
// goes to zlog under the category "haltcv-tcv", never to a stream of the
// process. Records are dropped while the process has not initialised zlog.
//
//   level WARN (80)    checksum mismatches (once per handle); a module whose
//                      range of a quantity exceeds the 16-bit word of the
//                      interface (once per module and quantity: the getters
//                      answer the word's end, the calls of the extension the
//                      true value)
//   level NOTICE (60)  refusals: identifiers without a memory map, DWDM
//                      settings outside what the module advertises
//
// A refusal made inside a RefusalScope (refusals.h) is also kept, as data,
// by the handle whose call refused (haltcv/tcv/refusal.h).
#ifndef HALTCV_TCV_REPORT_H
#define HALTCV_TCV_REPORT_H

#include <cstddef>

namespace haltcv::tcv {

/// The zlog category of the access library.
inline constexpr const char* kReportCategory = "haltcv-tcv";

enum class Report { ChecksumMismatch, Refusal, BeyondWord };

/// One record, printf-style, at the level of its kind, naming the caller's
/// source place (use TCV_REPORT below).
void reportAt(Report kind, const char* file, size_t fileLength, const char* function,
              size_t functionLength, long line, const char* format, ...)
    __attribute__((format(printf, 7, 8)));

} // namespace haltcv::tcv

#define TCV_REPORT(kind, ...)                                                                      \
  ::haltcv::tcv::reportAt((kind), __FILE__, sizeof(__FILE__) - 1, __func__, sizeof(__func__) - 1,  \
                          __LINE__, __VA_ARGS__)

#endif // HALTCV_TCV_REPORT_H
