/*
 * Turns session events into one aligned line each: elapsed time right-aligned in 10 columns, a
 * 6-column tag coloured by the event kind, the subject padded to 33 columns when there is one,
 * then the text. printTo wraps formatEvent in a sink that writes each line and flushes at once.
 */
#include "views/event_printer.h"

#include <fmt/format.h>

#include "core/standard_output.h"
#include "core/table.h"

namespace haltcv::tool {

namespace {

struct KindStyle {
  const char* tag;
  Tone tone;
};

// Library and Access events share the alarm tone, and Note or any unlisted kind is dimmed.
KindStyle style(Event::Kind kind) {
  switch (kind) {
  case Event::Kind::Status:
    return {"status", Tone::Good};
  case Event::Kind::State:
    return {"state", Tone::Heading};
  case Event::Kind::Action:
    return {"do", Tone::Warning};
  case Event::Kind::Library:
    return {"hal", Tone::Alarm};
  case Event::Kind::Access:
    return {"tcv", Tone::Alarm};
  case Event::Kind::Note:
    break;
  }
  return {"note", Tone::Dim};
}

} // namespace

std::string formatEvent(const Event& event, bool colour) {
  const KindStyle s = style(event.kind);
  // The tag is padded before toning, so colour codes do not upset the alignment.
  const std::string tag = toned(fmt::format("{:<6}", s.tag), s.tone, colour);
  // The longest interface name ("hundred-gigabit-ethernet 1/-1/255") fits.
  if (event.subject.empty())
    return fmt::format("{:>10}  {}  {}", formatDuration(event.at), tag, event.text);
  return fmt::format("{:>10}  {}  {:<33} {}", formatDuration(event.at), tag, event.subject,
                     event.text);
}

EventSink printTo(std::FILE* out, bool colour) {
  return [out, colour](const Event& event) {
    fmt::print(out, "{}\n", formatEvent(event, colour));
    // Flushing after every line makes each event appear as soon as it is printed.
    flushKeepingFault(out);
  };
}

} // namespace haltcv::tool
