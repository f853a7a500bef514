#include "logging.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include <fmt/format.h>

#include "embedded.h"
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

std::string zlogConfiguration(LogLevel level, const std::string& file) {
  std::string config(embedded::kZlogConf);
  if (level == LogLevel::Off)
    return config;
  // zlog quotes file paths; a quote in the path itself cannot be written.
  const std::string output = file.empty() ? ">stderr" : fmt::format("\"{}\"", file);
  const char* levels = level == LogLevel::Progress ? "TRACE" : "=FAIL";
  config += fmt::format("hal-tcv-ll.{} {}; hal\n", levels, output);
  return config;
}

void initLogging(LogLevel level, const std::string& file) {
  if (file.find('"') != std::string::npos)
    throw std::runtime_error(fmt::format("log file name {} holds a '\"'", file));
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
}

} // namespace haltcv::tool
