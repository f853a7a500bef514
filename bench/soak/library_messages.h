// The library's messages on the standard error stream (std::cerr: failed
// reads, failed opens, invalid limids). Under bus errors it writes thousands;
// the soak counts their lines and lets them through only when asked.
#ifndef HALTCV_SOAK_LIBRARY_MESSAGES_H
#define HALTCV_SOAK_LIBRARY_MESSAGES_H

#include <cstdint>
#include <iostream>
#include <streambuf>

namespace soak {

/// While it lives, std::cerr goes through it.
class LibraryMessages : private std::streambuf {
public:
  explicit LibraryMessages(bool pass_through);
  ~LibraryMessages() override;
  LibraryMessages(const LibraryMessages&) = delete;
  LibraryMessages& operator=(const LibraryMessages&) = delete;

  uint64_t lines() const { return lines_; }

private:
  int overflow(int c) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override;

  std::streambuf* original_;
  bool pass_through_;
  uint64_t lines_ = 0;
};

} // namespace soak

#endif // HALTCV_SOAK_LIBRARY_MESSAGES_H
