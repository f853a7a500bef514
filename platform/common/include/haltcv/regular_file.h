// Reading a whole file that outside input names (a chassis file, a scenario,
// a profile, a dump, a zlog configuration). Only a regular file is read, and
// no more of it than its format can hold: /dev/zero, a FIFO or a runaway file
// fails at once with a reason, instead of blocking or filling memory.
#ifndef HALTCV_COMMON_REGULAR_FILE_H
#define HALTCV_COMMON_REGULAR_FILE_H

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace haltcv {

/// "64 KiB", "1 MiB" or a count of bytes: limits as a person reads them.
inline std::string sizeText(std::size_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0)
    return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= (1u << 10) && bytes % (1u << 10) == 0)
    return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

/// What a file that is not regular is, for the message that refuses it.
inline const char* fileKind(mode_t mode) {
  if (S_ISDIR(mode))
    return "a directory";
  if (S_ISCHR(mode))
    return "a character device";
  if (S_ISBLK(mode))
    return "a block device";
  if (S_ISFIFO(mode))
    return "a FIFO";
  if (S_ISSOCK(mode))
    return "a socket";
  return "not a plain file";
}

/// Reads `path` whole into `content`. Returns an empty string on success, else
/// why not ("cannot read the file: ..."), naming `format` and `limit` when
/// the file is larger than that format ever needs.
inline std::string readRegularFile(const std::string& path, std::size_t limit,
                                   std::string_view format, std::string& content) {
  const std::string refused = "cannot read the file: ";
  const std::string too_large = refused + "it is larger than " + sizeText(limit) + ", the most a " +
                                std::string(format) + " holds";
  // Non-blocking, so that opening a FIFO does not wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0)
    return refused + std::strerror(errno);
  struct stat st {};
  std::string error;
  if (::fstat(fd, &st) != 0) {
    error = refused + std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    error = refused + "it is " + fileKind(st.st_mode) + ", not a regular file";
  } else if (static_cast<unsigned long long>(st.st_size) > limit) {
    error = too_large;
  } else {
    // The size fstat gives may be stale (a growing file, /proc), so the read
    // itself stops one byte past the limit.
    content.clear();
    char buffer[16384];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0) {
        error = refused + std::strerror(errno);
        break;
      }
      if (n == 0)
        break;
      if (content.size() + static_cast<std::size_t>(n) > limit) {
        error = too_large;
        break;
      }
      content.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  if (!error.empty())
    content.clear();
  return error;
}

} // namespace haltcv

#endif // HALTCV_COMMON_REGULAR_FILE_H
