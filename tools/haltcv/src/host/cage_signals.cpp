/*
 * Turns each chassis-file signal into a SignalLine that opens on first use. SignalLines::make
 * chooses AttributeFile for attribute files and GpioLine for libgpiod lines. Both map asserted or
 * released to a level through active_high, return 1/0 or a negative errno, and keep a reason text
 * for why(). GpioLine borrows its SignalLines for the GPIO calls and the cache of open chips, so
 * the SignalLines must outlive its lines; chips close only when it goes.
 */
#include "host/cage_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <gpiod.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "haltcv/regular_file.h"

namespace haltcv::tool {

namespace {

constexpr const char* kConsumer = "haltcv";
constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// An attribute file: looked at, then opened for reading or writing when first
// needed, and read and written at offset 0 as sysfs wants.
class AttributeFile : public SignalLine {
public:
  explicit AttributeFile(const CageSignal& signal)
      : path_(signal.path), active_high_(signal.active_high) {}
  ~AttributeFile() override {
    // Reading and writing use separate descriptors, each opened when first needed; only those
    // actually opened are closed.
    for (const int fd : {read_fd_, write_fd_}) {
      if (fd >= 0)
        ::close(fd);
    }
  }
  AttributeFile(const AttributeFile&) = delete;
  AttributeFile& operator=(const AttributeFile&) = delete;

  int read() override {
    if (const int fd = open(read_fd_, O_RDONLY); fd < 0)
      return fd;
    char text[8] = {};
    // pread at offset 0 rereads the current value each time without seeking. Up to 8 bytes are
    // read, and anything beyond "0", "1", "0\n" or "1\n" fails the match below.
    const ssize_t n = ::pread(read_fd_, text, sizeof text, 0);
    if (n < 0)
      return failErrno("cannot be read");
    const std::string_view value(text, static_cast<std::size_t>(n));
    int level = -1;
    if (value == "0" || value == "0\n")
      level = 0;
    else if (value == "1" || value == "1\n")
      level = 1;
    if (level < 0)
      return fail(-EPROTO, "holds neither 0 nor 1");
    // A level of 1 on an active-high signal, or 0 on an active-low one, is asserted; for example,
    // reading "0\n" with active_high false returns 1.
    return (level == 1) == active_high_ ? 1 : 0;
  }

  int drive(bool asserted) override {
    if (const int fd = open(write_fd_, O_WRONLY); fd < 0)
      return fd;
    // Asserting an active-low signal writes '0'; releasing it writes '1'.
    const char level = asserted == active_high_ ? '1' : '0';
    if (::pwrite(write_fd_, &level, 1, 0) != 1)
      return failErrno("cannot be written");
    return 0;
  }

  const std::string& why() const override { return why_; }

private:
  int fail(int error, const std::string& reason) {
    why_ = fmt::format("{} {}", path_, reason);
    return error;
  }
  int failErrno(const char* what) {
    const int error = errno;
    return fail(-error, fmt::format("{}: {}", what, std::strerror(error)));
  }

  // Opening a device node can act on it, and a FIFO can block: only a
  // regular file is opened, and only the one that was looked at.
  int open(int& fd, int mode) {
    // An open descriptor is reused, so the stat and identity checks below run once per descriptor.
    if (fd >= 0)
      return fd;
    struct stat before {};
    if (::stat(path_.c_str(), &before) != 0)
      return errno == ENOENT ? fail(-ENOENT, "does not exist") : failErrno("cannot be looked at");
    if (!S_ISREG(before.st_mode))
      return fail(-ENODEV, fmt::format("is {}, not an attribute file", fileKind(before.st_mode)));
    const int opened = ::open(path_.c_str(), mode | kOpenFlags);
    if (opened < 0)
      return failErrno("cannot be opened");
    struct stat st {};
    // Comparing inode and device with the earlier stat catches a path replaced between stat and
    // open. Such a descriptor is closed rather than kept.
    if (::fstat(opened, &st) != 0 || !S_ISREG(st.st_mode) || st.st_ino != before.st_ino ||
        st.st_dev != before.st_dev) {
      ::close(opened);
      return fail(-ENODEV, "changed while it was opened");
    }
    fd = opened;
    return fd;
  }

  std::string path_;
  bool active_high_;
  int read_fd_ = -1;
  int write_fd_ = -1;
  std::string why_;
};

// A line of a GPIO chip, requested as an input or an output at its first use.
class GpioLine : public SignalLine {
public:
  GpioLine(SignalLines& lines, const CageSignal& signal)
      : lines_(lines), chip_path_(signal.path), offset_(signal.line),
        active_high_(signal.active_high) {}
  ~GpioLine() override {
    // Only a line whose request succeeded is released; after a failed request direction_ is None.
    if (line_ != nullptr && direction_ != Direction::None)
      lines_.gpio().release(line_);
  }
  GpioLine(const GpioLine&) = delete;
  GpioLine& operator=(const GpioLine&) = delete;

  int read() override {
    if (const int result = request(Direction::Input, 0); result < 0)
      return result;
    const int value = lines_.gpio().get_value(line_);
    if (value < 0)
      return failErrno("cannot be read");
    return (value == 1) == active_high_ ? 1 : 0;
  }

  int drive(bool asserted) override {
    const int level = asserted == active_high_ ? 1 : 0;
    // The first drive requests the line as an output already at the wanted level, so the pin shows
    // that level at once. Later drives only set the value, and a drive after a read requests the
    // line again as an output.
    if (direction_ != Direction::Output)
      return request(Direction::Output, level);
    if (lines_.gpio().set_value(line_, level) < 0)
      return failErrno("cannot be set");
    return 0;
  }

  const std::string& why() const override { return why_; }

private:
  enum class Direction { None, Input, Output };

  int fail(int error, const std::string& reason) {
    why_ = fmt::format("line {} of {} {}", offset_, chip_path_, reason);
    return error;
  }
  int failErrno(const char* what) {
    const int error = errno;
    return fail(-error, fmt::format("{}: {}", what, std::strerror(error)));
  }

  // An output is requested with the level first wanted, so it never shows
  // another one.
  int request(Direction direction, int level) {
    // Reads after reads, or a repeated output request, return here without touching the line.
    if (direction_ == direction)
      return 0;
    const GpioCalls& gpio = lines_.gpio();
    if (line_ == nullptr) {
      std::string why;
      // The chip comes from the shared cache, opened once per path. Its failure text is taken
      // whole, without the line's offset.
      gpiod_chip* chip = lines_.chip(chip_path_, why);
      if (chip == nullptr) {
        why_ = why;
        return -ENODEV;
      }
      line_ = gpio.get_line(chip, offset_);
      if (line_ == nullptr)
        return failErrno("does not exist");
    }
    // A line is held in one direction at a time, so switching releases the current request first.
    // If the new request fails, the line stays unrequested and the next call tries again.
    if (direction_ != Direction::None) {
      gpio.release(line_);
      direction_ = Direction::None;
    }
    const int result = direction == Direction::Input ? gpio.request_input(line_, kConsumer)
                                                     : gpio.request_output(line_, kConsumer, level);
    if (result < 0)
      return failErrno("cannot be requested");
    direction_ = direction;
    return 0;
  }

  SignalLines& lines_;
  std::string chip_path_;
  unsigned offset_;
  bool active_high_;
  gpiod_line* line_ = nullptr;
  Direction direction_ = Direction::None;
  std::string why_;
};

} // namespace

GpioCalls linuxGpioCalls() {
  return {::stat,
          gpiod_chip_open,
          gpiod_chip_get_line,
          gpiod_line_request_input,
          gpiod_line_request_output,
          gpiod_line_get_value,
          gpiod_line_set_value,
          gpiod_line_release,
          gpiod_chip_close};
}

SignalLines::~SignalLines() {
  for (const auto& [path, chip] : chips_)
    gpio_.close_chip(chip);
}

gpiod_chip* SignalLines::chip(const std::string& path, std::string& why) {
  const auto it = chips_.find(path);
  if (it != chips_.end())
    return it->second;
  struct stat st {};
  // stat goes through the replaceable calls, so tests can present any file kind; only a character
  // device reaches open_chip.
  if (gpio_.stat(path.c_str(), &st) != 0) {
    const int error = errno;
    why = error == ENOENT ? fmt::format("{} does not exist", path)
                          : fmt::format("{} cannot be looked at: {}", path, std::strerror(error));
    return nullptr;
  }
  if (!S_ISCHR(st.st_mode)) {
    why = fmt::format("{} is {}, not a GPIO chip", path,
                      S_ISREG(st.st_mode) ? "a regular file" : fileKind(st.st_mode));
    return nullptr;
  }
  gpiod_chip* chip = gpio_.open_chip(path.c_str());
  if (chip == nullptr) {
    why = fmt::format("{} cannot be opened as a GPIO chip: {}", path, std::strerror(errno));
    return nullptr;
  }
  // Only successful opens are cached, so a path that failed is looked at again on the next call.
  chips_.emplace(path, chip);
  return chip;
}

std::unique_ptr<SignalLine> SignalLines::make(const CageSignal& signal) {
  if (signal.source == CageSignal::Source::Gpio)
    return std::make_unique<GpioLine>(*this, signal);
  return std::make_unique<AttributeFile>(signal);
}

} // namespace haltcv::tool
