/*
 * Connects zlog's user-defined output to a single process-wide subscriber. takeRecord is the
 * function registered under kEventsOutput: it splits each formatted line into category, level and
 * text, then passes the result to the sink last set by setLibraryRecordSink.
 */
#include "host/library_records.h"

#include "zlog.h"

namespace haltcv::tool {

namespace {

LibraryRecordSink& sink() {
  static LibraryRecordSink s;
  return s;
}

int takeRecord(zlog_msg_t* msg) {
  if (msg == nullptr || msg->buf == nullptr || !sink())
    return 0;
  sink()(parseLibraryRecord(std::string_view(msg->buf, msg->len)));
  return 0;
}

std::string_view nextWord(std::string_view& text) {
  const std::size_t space = text.find(' ');
  const std::string_view word = text.substr(0, space);
  // Example: "FAIL a b" yields "FAIL" and leaves "a b"; text with no space is returned whole and
  // leaves an empty view.
  text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
  return word;
}

} // namespace

bool registerLibraryRecordOutput() {
  return zlog_initialized() == 1 && zlog_set_record(kEventsOutput, takeRecord) == 0;
}

void setLibraryRecordSink(LibraryRecordSink s) {
  sink() = std::move(s);
}

LibraryRecord parseLibraryRecord(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
    line.remove_suffix(1);
  LibraryRecord record;
  record.category = std::string(nextWord(line));
  record.level = std::string(nextWord(line));
  record.text = std::string(line);
  return record;
}

} // namespace haltcv::tool
