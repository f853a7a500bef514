// The file layer under optoe cages: a module's memory as the Linux optoe
// driver offers it, one file per cage (/sys/bus/i2c/devices/N-0050/eeprom),
// read and written at linear offsets (host/optoe_layout.h says which).
// LinuxEepromFiles does it with pread/pwrite; tests give it ordinary files or
// fake calls.
//
// A file is a path from the chassis file, so it is opened as outside input:
// only a regular file (a sysfs attribute is one) is opened at all, read-only
// unless writes are allowed, with O_NOCTTY | O_CLOEXEC | O_NONBLOCK, and fstat
// must then show the file that was looked at.
#ifndef HALTCV_TOOL_EEPROM_FILES_H
#define HALTCV_TOOL_EEPROM_FILES_H

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace haltcv::tool {

class EepromFiles {
public:
  virtual ~EepromFiles() = default;
  /// Why the file cannot be used, or nothing when it can.
  virtual std::optional<std::string> check(const std::string& path) = 0;
  /// 0, or a negative errno: -ENXIO/-EIO from the driver when the cage is
  /// empty or the module does not answer; -EIO when the file ends before
  /// `len` bytes; -ENODEV for a file that cannot be used.
  virtual int read(const std::string& path, off_t offset, uint8_t* buf, std::size_t len) = 0;
  virtual int write(const std::string& path, off_t offset, const uint8_t* buf, std::size_t len) = 0;
};

/// The system calls LinuxEepromFiles makes, as functions tests can replace.
/// Each returns what the call returns and leaves errno as the call does.
struct FileCalls {
  int (*stat)(const char* path, struct stat* st);
  int (*open)(const char* path, int flags);
  int (*fstat)(int fd, struct stat* st);
  ssize_t (*pread)(int fd, void* buf, std::size_t len, off_t offset);
  ssize_t (*pwrite)(int fd, const void* buf, std::size_t len, off_t offset);
  int (*close)(int fd);
};

/// The kernel's calls.
FileCalls linuxFileCalls();

class LinuxEepromFiles : public EepromFiles {
public:
  /// `writable`: opened for writing too (--allow-write).
  explicit LinuxEepromFiles(bool writable, FileCalls calls = linuxFileCalls())
      : writable_(writable), calls_(calls) {}
  ~LinuxEepromFiles() override;
  LinuxEepromFiles(const LinuxEepromFiles&) = delete;
  LinuxEepromFiles& operator=(const LinuxEepromFiles&) = delete;

  std::optional<std::string> check(const std::string& path) override;
  int read(const std::string& path, off_t offset, uint8_t* buf, std::size_t len) override;
  int write(const std::string& path, off_t offset, const uint8_t* buf, std::size_t len) override;

private:
  /// The file's descriptor, or a negative errno with `why` set.
  int open(const std::string& path, std::string& why);

  bool writable_;
  FileCalls calls_;
  std::map<std::string, int> fds_; // files stay open; a failed open is retried next time
};

/// What a person is told about an eeprom file that cannot be used: the path,
/// the reason and what to check.
std::string eepromFaultMessage(const std::string& path, const std::string& reason);

} // namespace haltcv::tool

#endif // HALTCV_TOOL_EEPROM_FILES_H
