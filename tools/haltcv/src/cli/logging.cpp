#include "cli/logging.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <fmt/format.h>

#include "core/embedded.h"
#include "host/library_records.h"
#include "zlog.h"

namespace haltcv::tool {

std::optional<LogLevel> parseLogLevel(std::string_view text) {
  if (text == "off")
    return LogLevel::Off;
  if (text == "failure")
    return LogLevel::Failure;
  if (text == "progress")
    return LogLevel::Progress;
  return std::nullopt;
}

namespace {

// zlog reads a file path as a pattern: "%p" would be the process id and
// "%E(HOME)" a variable. Doubling every '%' keeps the name a file name.
std::string zlogFilePath(const std::string& file) {
  std::string path;
  for (const char c : file) {
    path += c;
    if (c == '%')
      path += '%';
  }
  return fmt::format("\"{}\"", path);
}

// The file is opened here, whatever the level, so that a name that cannot be
// written is refused at start and not silently at the first record.
void checkLogFile(const std::string& file) {
  // zlog quotes file paths and reads its configuration line by line: a quote
  // or a control character in the name cannot be written into it.
  for (const char c : file) {
    if (c == '"' || std::iscntrl(static_cast<unsigned char>(c)))
      throw std::runtime_error(
          fmt::format("cannot log to {:?}: a log file name cannot hold quotes or control "
                      "characters",
                      file));
  }
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0640);
  if (fd < 0)
    throw std::runtime_error(fmt::format("cannot log to {}: {}", file, std::strerror(errno)));
  ::close(fd);
}

} // namespace

std::string zlogConfiguration(LogLevel level, const std::string& file) {
  std::string config(embedded::kZlogConf);
  if (level == LogLevel::Off)
    return config;
  const std::string output = file.empty() ? ">stderr" : zlogFilePath(file);
  const char* levels = level == LogLevel::Progress ? "TRACE" : "=FAIL";
  config += fmt::format("hal-tcv-ll.{} {}; hal\n", levels, output);
  config += fmt::format("haltcv-tcv.NOTICE {}; hal\n", output);
  return config;
}

void initLogging(LogLevel level, const std::string& file) {
  if (!file.empty())
    checkLogFile(file);
  // zlog reads its configuration from a file only: a private temporary one,
  // gone again as soon as zlog has read it.
  const char* tmp = std::getenv("TMPDIR");
  std::string path = fmt::format("{}/haltcv-zlog-XXXXXX", tmp != nullptr && *tmp ? tmp : "/tmp");
  const int fd = ::mkstemp(path.data());
  if (fd < 0)
    throw std::runtime_error("cannot write the logging configuration to " + path);
  const std::string config = zlogConfiguration(level, file);
  const bool written =
      ::write(fd, config.data(), config.size()) == static_cast<ssize_t>(config.size());
  ::close(fd);
  const int result = written ? zlog_init(path.c_str()) : -1;
  ::unlink(path.c_str());
  if (result != 0)
    throw std::runtime_error(file.empty()
                                 ? std::string("zlog refused the logging configuration")
                                 : fmt::format("cannot log to {}: zlog could not open it", file));
  registerLibraryRecordOutput();
}

} // namespace haltcv::tool
