#include "cli/logging.h"

#include <fcntl.h>
#include <sys/stat.h>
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

// The log file is written by the tool through a user-defined output, not
// by zlog, which drops what it cannot write without a word: a file that
// takes no more (a full disk, /dev/full) is said once, with its reason, and
// fails the run. Like zlog's own file output it follows the path, so a log
// rotated away is opened anew.
constexpr const char* kLogFileOutput = "haltcv_log_file";

struct LogFile {
  std::string path;
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
  std::string fault; // the first write that failed, said
};

LogFile& logFile() {
  static LogFile file;
  return file;
}

void openLogFile(LogFile& file) {
  if (file.fd >= 0)
    ::close(file.fd);
  file.fd = ::open(file.path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0640);
  struct stat st {};
  if (file.fd >= 0 && ::fstat(file.fd, &st) == 0) {
    file.device = st.st_dev;
    file.inode = st.st_ino;
  }
}

void logFileFailed(LogFile& file, int error) {
  if (!file.fault.empty())
    return;
  file.fault = fmt::format("cannot write the log to {}: {}", file.path, std::strerror(error));
  // Not a log record: zlog holds its lock while this runs.
  std::fflush(stdout);
  fmt::print(stderr, "haltcv: {}\n", file.fault);
  std::fflush(stderr);
}

extern "C" int writeLogRecord(zlog_msg_t* msg) {
  LogFile& file = logFile();
  if (msg == nullptr || msg->buf == nullptr)
    return 0;
  struct stat st {};
  if (file.fd < 0 || ::stat(file.path.c_str(), &st) != 0 || st.st_dev != file.device ||
      st.st_ino != file.inode)
    openLogFile(file);
  if (file.fd < 0) {
    logFileFailed(file, errno);
    return 0;
  }
  for (std::size_t done = 0; done < msg->len;) {
    const ssize_t n = ::write(file.fd, msg->buf + done, msg->len - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      logFileFailed(file, n < 0 ? errno : EIO);
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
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
  const std::string output = file.empty() ? ">stderr" : fmt::format("${}", kLogFileOutput);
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
    throw std::runtime_error(fmt::format("cannot write the logging configuration to {}: {}", path,
                                         std::strerror(errno)));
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
  if (!file.empty()) {
    logFile().path = file;
    zlog_set_record(kLogFileOutput, writeLogRecord);
  }
}

std::string logFileFault() {
  return logFile().fault;
}

} // namespace haltcv::tool
