// The library's and the access library's zlog records, taken as they are
// written. The tool's zlog configuration (data/zlog.conf) sends the access
// library's reports (category "haltcv-tcv": checksum mismatches, refusals)
// and the library's failure records ("hal-tcv-ll", level 12) to the
// user-defined output `$haltcv_events`; this file registers the function
// behind it and hands each record to the one subscriber, the session, which
// shows it as an event as it is written. Nothing is learned from the text:
// what the library did to which port comes from its inspection functions.
// The standard error stream then carries only the library's own fixed lines.
#ifndef HALTCV_TOOL_LIBRARY_RECORDS_H
#define HALTCV_TOOL_LIBRARY_RECORDS_H

#include <functional>
#include <string>
#include <string_view>

namespace haltcv::tool {

/// The name of the output in the tool's zlog configuration.
inline constexpr const char* kEventsOutput = "haltcv_events";

struct LibraryRecord {
  std::string category; // "hal-tcv-ll" or "haltcv-tcv"
  std::string level;    // as the configuration names it: "FAIL", "WARN", "NOTICE"
  std::string text;     // the message, without its line end
};

using LibraryRecordSink = std::function<void(const LibraryRecord&)>;

/// Registers the output with zlog (after zlog_init; zlog_fini forgets it).
/// False when zlog is not initialised.
bool registerLibraryRecordOutput();
/// The subscriber; null drops the records. Never log from it: zlog holds its
/// lock while it runs.
void setLibraryRecordSink(LibraryRecordSink sink);

/// A record as the output's format ("%c %V %m%n") writes it.
LibraryRecord parseLibraryRecord(std::string_view line);

} // namespace haltcv::tool

#endif // HALTCV_TOOL_LIBRARY_RECORDS_H
