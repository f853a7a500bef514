/*
 * Opens cage eeprom files once per path and keeps their descriptors in fds_, which the destructor
 * closes. check, read and write all go through the private open, so the first use of a path is
 * also its validation. open stats the path and refuses anything but a regular file. It then opens
 * the path and fstats the descriptor, comparing device and inode with the stat, so a file replaced
 * between the two calls is closed and refused. read and write loop over pread/pwrite at absolute
 * offsets, so no file position is shared between calls.
 */
#include "host/eeprom_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace haltcv::tool {

namespace {

// ::open is declared with a variadic mode argument, so this two-argument wrapper is what fits
// FileCalls' open pointer.
int openFile(const char* path, int flags) {
  return ::open(path, flags);
}

// Shared by every open. O_NONBLOCK keeps an open from waiting on a special file, and O_NOCTTY
// keeps a terminal from becoming the controlling terminal.
constexpr int kOpenFlags = O_NOCTTY | O_CLOEXEC | O_NONBLOCK;

// Why `st` is no file to read a module through, or nothing.
std::optional<std::string> notRegular(const struct stat& st) {
  if (S_ISDIR(st.st_mode))
    return std::string("is a directory");
  if (!S_ISREG(st.st_mode))
    return std::string("is not a regular file (a device, a FIFO or a socket)");
  return std::nullopt;
}

} // namespace

FileCalls linuxFileCalls() {
  return {::stat, openFile, ::fstat, ::pread, ::pwrite, ::close};
}

LinuxEepromFiles::~LinuxEepromFiles() {
  for (const auto& [path, fd] : fds_)
    calls_.close(fd);
}

int LinuxEepromFiles::open(const std::string& path, std::string& why) {
  // A path already opened returns its cached descriptor without being looked at again.
  const auto it = fds_.find(path);
  if (it != fds_.end())
    return it->second;
  // Opening a device or a FIFO is already an act on it: only a regular file
  // is opened, and the file opened must be the one looked at.
  struct stat before {};
  if (calls_.stat(path.c_str(), &before) != 0) {
    // errno is saved before building the message, since strerror and fmt calls may change it.
    const int error = errno;
    why = error == ENOENT ? "does not exist"
                          : fmt::format("cannot be looked at: {}", std::strerror(error));
    return -error;
  }
  if (auto fault = notRegular(before)) {
    why = std::move(*fault);
    return -ENODEV;
  }
  // The access mode follows writable_, so without --allow-write every write through this object
  // fails at the kernel.
  const int fd = calls_.open(path.c_str(), (writable_ ? O_RDWR : O_RDONLY) | kOpenFlags);
  if (fd < 0) {
    const int error = errno;
    why = error == ENOENT ? "does not exist"
                          : fmt::format("cannot be opened{}: {}", writable_ ? " for writing" : "",
                                        std::strerror(error));
    return -error;
  }
  struct stat st {};
  // A failed fstat, a non-regular file, or a device or inode other than the stat taken before open
  // all count as the file having changed.
  if (calls_.fstat(fd, &st) != 0 || notRegular(st) || st.st_dev != before.st_dev ||
      st.st_ino != before.st_ino) {
    calls_.close(fd);
    why = "changed while it was opened";
    return -ENODEV;
  }
  // Only a fully checked descriptor is cached; every failure path above returns before this line,
  // so the next call tries again.
  fds_.emplace(path, fd);
  return fd;
}

std::optional<std::string> LinuxEepromFiles::check(const std::string& path) {
  std::string why;
  // The descriptor opened here stays cached for later reads and writes.
  if (open(path, why) < 0)
    return why;
  return std::nullopt;
}

int LinuxEepromFiles::read(const std::string& path, off_t offset, uint8_t* buf, std::size_t len) {
  std::string why;
  const int fd = open(path, why);
  if (fd < 0)
    return fd;
  std::size_t done = 0;
  while (done < len) {
    // Each call resumes at offset plus the bytes already read, so a short read continues where it
    // stopped, and EINTR repeats the same call.
    const ssize_t got = calls_.pread(fd, buf + done, len - done, offset + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return -errno;
    if (got == 0)
      return -EIO; // past the end: a page the file does not hold
    done += static_cast<std::size_t>(got);
  }
  return 0;
}

int LinuxEepromFiles::write(const std::string& path, off_t offset, const uint8_t* buf,
                            std::size_t len) {
  std::string why;
  const int fd = open(path, why);
  if (fd < 0)
    return fd;
  std::size_t done = 0;
  while (done < len) {
    const ssize_t put =
        calls_.pwrite(fd, buf + done, len - done, offset + static_cast<off_t>(done));
    if (put < 0 && errno == EINTR)
      continue;
    if (put < 0)
      return -errno;
    // A write that takes no bytes would loop forever, so it ends as -EIO.
    if (put == 0)
      return -EIO;
    done += static_cast<std::size_t>(put);
  }
  return 0;
}

// The path appears twice: once with the reason, and again in the question asking whether it is the
// file the chassis file names.
std::string eepromFaultMessage(const std::string& path, const std::string& reason) {
  return fmt::format("eeprom file {} {}: is the optoe driver bound to the cage's bus, and is {} "
                     "the file the chassis file means?",
                     path, reason, path);
}

} // namespace haltcv::tool
