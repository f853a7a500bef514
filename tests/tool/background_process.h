// A program run in the background for the length of a test: a server the test
// talks to (haltcv export, Prometheus). Its output goes to files, read as it
// comes; the object ends it (SIGKILL, by its own pid) if the test has not.
#ifndef HALTCV_TESTS_BACKGROUND_PROCESS_H
#define HALTCV_TESTS_BACKGROUND_PROCESS_H

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tool_runner.h"

namespace haltcv::test {

class BackgroundProcess {
public:
  /// Starts `argv` (its path first), standard input empty.
  explicit BackgroundProcess(std::vector<std::string> argv);
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  pid_t pid() const { return pid_; }
  std::string out() const;
  std::string err() const;
  /// The first match of `pattern` in standard output, waiting for it up to
  /// `timeout`; none when it did not come (or the process ended first).
  std::optional<std::smatch> waitForOutput(const std::regex& pattern,
                                           std::chrono::milliseconds timeout);
  /// Whether it still runs.
  bool running();
  /// Sends `signal` and waits up to `timeout` for the end: the exit status,
  /// 128 + signal when killed by one, none when it still runs.
  std::optional<int> stop(int signal, std::chrono::milliseconds timeout);
  /// Waits up to `timeout` for it to end by itself.
  std::optional<int> wait(std::chrono::milliseconds timeout);

private:
  TempDir dir_;
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::string matched_; // the output a match was taken from, kept alive for the smatch
};

/// Runs the haltcv under test in the background: `haltcv [args...] export
/// --listen 127.0.0.1:0 [export_args...]`, and waits until it says where it
/// serves.
class Exporter {
public:
  explicit Exporter(std::vector<std::string> export_args = {},
                    std::vector<std::string> tool_args = {});
  BackgroundProcess& process() { return process_; }
  int port() const { return port_; }

private:
  BackgroundProcess process_;
  int port_ = 0;
};

/// A reply to one HTTP request made on a socket of the test's own.
struct RawReply {
  bool connected = false;
  int status = 0;      // 0 when no status line came
  std::string text;    // all that came back before the server closed or the time-out
  bool closed = false; // the server closed the connection
};
/// Sends `request` as it is to 127.0.0.1:`port` and reads until the server
/// closes or `timeout` passes.
RawReply rawRequest(int port, const std::string& request, std::chrono::milliseconds timeout);

/// A TCP port on 127.0.0.1 free at the moment of asking.
int freePort();

} // namespace haltcv::test

#endif // HALTCV_TESTS_BACKGROUND_PROCESS_H
