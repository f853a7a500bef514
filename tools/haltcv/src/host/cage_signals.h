// A board's cage signals (presence, LPMode, ResetL, TX disable, TX fault,
// LOS) as the chassis file names them: sysfs attribute files of a CPLD or
// FPGA driver, or lines of a GPIO chip (libgpiod).
//
// Both are paths from the chassis file, so they are opened as outside input:
//   - an attribute file must be a regular file (sysfs attributes are), looked
//     at before it is opened; a device node or FIFO is never opened. It is
//     opened with O_CLOEXEC | O_NOCTTY | O_NONBLOCK, and fstat must show the
//     file that was looked at. It reads "0" or "1" (a newline may follow) and
//     is written "0" or "1".
//   - a GPIO chip must be a character device; libgpiod opens it with
//     O_CLOEXEC. A line is requested (consumer "haltcv") at its first use, as
//     an input or as an output with the level wanted then, so that nothing
//     glitches at start, and released when the signals go.
//
// A signal is asserted or released; its active level (chassis file) turns
// that into the level of the file or line.
#ifndef HALTCV_TOOL_CAGE_SIGNALS_H
#define HALTCV_TOOL_CAGE_SIGNALS_H

#include <sys/stat.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/chassis_file.h"

struct gpiod_chip;
struct gpiod_line;

namespace haltcv::tool {

/// The libgpiod calls GPIO signals make, as functions tests can replace. Each
/// returns what the call returns and leaves errno as the call does.
struct GpioCalls {
  int (*stat)(const char* path, struct stat* st);
  gpiod_chip* (*open_chip)(const char* path);
  gpiod_line* (*get_line)(gpiod_chip* chip, unsigned offset);
  int (*request_input)(gpiod_line* line, const char* consumer);
  int (*request_output)(gpiod_line* line, const char* consumer, int value);
  int (*get_value)(gpiod_line* line);
  int (*set_value)(gpiod_line* line, int value);
  void (*release)(gpiod_line* line);
  void (*close_chip)(gpiod_chip* chip);
};

/// libgpiod's calls.
GpioCalls linuxGpioCalls();

/// One signal, opened at its first use.
class SignalLine {
public:
  virtual ~SignalLine() = default;
  /// 1 asserted, 0 released, or a negative errno (why() says more).
  virtual int read() = 0;
  /// 0, or a negative errno (why() says more).
  virtual int drive(bool asserted) = 0;
  /// Why the last call failed.
  virtual const std::string& why() const = 0;
};

/// The signals of a chassis: makes each signal's line, and keeps the GPIO
/// chips open while any of their lines is in use.
class SignalLines {
public:
  explicit SignalLines(GpioCalls gpio = linuxGpioCalls()) : gpio_(gpio) {}
  ~SignalLines();
  SignalLines(const SignalLines&) = delete;
  SignalLines& operator=(const SignalLines&) = delete;

  /// The line of `signal`; nothing is opened yet.
  std::unique_ptr<SignalLine> make(const CageSignal& signal);

  /// The chip at `path`, opened once; null with `why` set when it cannot be.
  gpiod_chip* chip(const std::string& path, std::string& why);
  const GpioCalls& gpio() const { return gpio_; }

private:
  GpioCalls gpio_;
  std::map<std::string, gpiod_chip*> chips_;
};

} // namespace haltcv::tool

#endif // HALTCV_TOOL_CAGE_SIGNALS_H
