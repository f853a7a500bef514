// printf into a std::string: messages built from numbers in C's notation
// ("%g", "%.2f"), where the words must read as the C records beside them do.
#ifndef HALTCV_COMMON_PRINTED_H
#define HALTCV_COMMON_PRINTED_H

#include <cstdarg>
#include <cstdio>
#include <string>

namespace haltcv {

inline std::string printed(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
inline std::string printed(const char* pattern, ...) {
  va_list args;
  va_start(args, pattern);
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, pattern, measure);
  va_end(measure);
  std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  if (length > 0)
    std::vsnprintf(text.data(), text.size() + 1, pattern, args);
  va_end(args);
  return text;
}

} // namespace haltcv

#endif // HALTCV_COMMON_PRINTED_H
