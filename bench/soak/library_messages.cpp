/*
 * Takes over std::cerr's buffer when constructed and puts the saved one back when destroyed.
 * Newlines are counted on both the single-character and the bulk write paths, and text is
 * forwarded to the saved buffer only when pass-through is set.
 */
#include "library_messages.h"

#include <algorithm>

namespace soak {

LibraryMessages::LibraryMessages(bool pass_through)
    : original_(std::cerr.rdbuf(this)), pass_through_(pass_through) {}

LibraryMessages::~LibraryMessages() {
  std::cerr.rdbuf(original_);
}

int LibraryMessages::overflow(int c) {
  // EOF here is only a flush request; not_eof turns it into a non-EOF value, so the stream does
  // not record a failure.
  if (c == traits_type::eof())
    return traits_type::not_eof(c);
  if (c == '\n')
    ++lines_;
  if (pass_through_)
    return original_->sputc(static_cast<char>(c));
  return c;
}

std::streamsize LibraryMessages::xsputn(const char* text, std::streamsize count) {
  lines_ += static_cast<uint64_t>(std::count(text, text + count, '\n'));
  if (pass_through_)
    return original_->sputn(text, count);
  return count;
}

int LibraryMessages::sync() {
  return pass_through_ ? original_->pubsync() : 0;
}

} // namespace soak
