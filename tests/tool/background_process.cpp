/*
 * Starts a program in a child process whose stdin is /dev/null and whose stdout and stderr go to
 * files in dir_, so tests can reread the output at any time while the program runs. running()
 * reaps the child without blocking and keeps its exit status in status_, and wait, stop and
 * waitForOutput all poll through it every 20 ms; the destructor kills a child that is still
 * running. Exporter uses this to run the tool's export server, and rawRequest and freePort talk to
 * it over loopback sockets.
 */
#include "background_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace haltcv::test {
namespace {

std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A normal exit gives its exit code; death by a signal gives 128 plus the signal number, e.g. 137
// for SIGKILL (9).
int exitStatusOf(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

BackgroundProcess::BackgroundProcess(std::vector<std::string> argv_text) {
  const auto out_file = dir_.path() / "stdout";
  const auto err_file = dir_.path() / "stderr";
  std::vector<char*> argv;
  // The pointers point into argv_text's strings, which live until the constructor returns and so
  // outlive execv.
  for (auto& arg : argv_text)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ < 0)
    throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int to = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The child reports 126 if a redirection fails and 127 if execv returns. _exit skips atexit
    // handlers and stdio flushing, which belong to the parent's copy of the process.
    if (in < 0 || to < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(to, 1) < 0 || ::dup2(err, 2) < 0)
      ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
}

BackgroundProcess::~BackgroundProcess() {
  if (running()) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

std::string BackgroundProcess::out() const {
  return slurp(dir_.path() / "stdout");
}
std::string BackgroundProcess::err() const {
  return slurp(dir_.path() / "stderr");
}

bool BackgroundProcess::running() {
  // Once the child is reaped it cannot be waited for again, so the cached status answers every
  // later call.
  if (status_)
    return false;
  int status = 0;
  const pid_t done = ::waitpid(pid_, &status, WNOHANG);
  if (done == pid_)
    status_ = exitStatusOf(status);
  return !status_;
}

std::optional<std::smatch> BackgroundProcess::waitForOutput(const std::regex& pattern,
                                                            std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // matched_ is a member because the returned smatch points into the string it searched, and a
    // local string would leave it dangling. The output is searched before running() is checked, so
    // lines written just before exit are still found.
    matched_ = out();
    std::smatch m;
    if (std::regex_search(matched_, m, pattern))
      return m;
    if (!running() || std::chrono::steady_clock::now() > deadline)
      return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::optional<int> BackgroundProcess::wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (running()) {
    // Timing out returns nullopt and leaves the child running.
    if (std::chrono::steady_clock::now() > deadline)
      return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return status_;
}

std::optional<int> BackgroundProcess::stop(int signal, std::chrono::milliseconds timeout) {
  // The signal is sent only to an unreaped child; nullopt means it outlived the timeout, and the
  // destructor will kill it.
  if (running())
    ::kill(pid_, signal);
  return wait(timeout);
}

Exporter::Exporter(std::vector<std::string> export_args, std::vector<std::string> tool_args)
    : process_([&] {
        // Tool arguments go before the export subcommand and export arguments after it. Port 0
        // lets the system choose, and the chosen port is read from the server's serving line,
        // waiting up to 30 seconds.
        std::vector<std::string> argv = {HALTCV_TOOL_PATH};
        argv.insert(argv.end(), tool_args.begin(), tool_args.end());
        argv.insert(argv.end(), {"export", "--listen", "127.0.0.1:0"});
        argv.insert(argv.end(), export_args.begin(), export_args.end());
        return argv;
      }()) {
  const auto m = process_.waitForOutput(std::regex(R"(serving http://127\.0\.0\.1:(\d+)/)"),
                                        std::chrono::seconds(30));
  if (!m)
    throw std::runtime_error("haltcv export did not start: " + process_.err());
  port_ = std::stoi((*m)[1]);
}

RawReply rawRequest(int port, const std::string& request, std::chrono::milliseconds timeout) {
  RawReply reply;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return reply;
  }
  reply.connected = true;
  // The server may answer and close before all of a huge request is sent.
  for (std::size_t sent = 0; sent < request.size();) {
    // MSG_NOSIGNAL makes a peer that has already closed give an error here instead of a SIGPIPE
    // that would end the test.
    const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0)
      break;
    sent += static_cast<std::size_t>(n);
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The time left is recomputed on each pass, so the whole read, not each poll, is bounded by
    // the timeout; recv returning 0 means the server closed.
    if (left.count() <= 0)
      break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
      break;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
      reply.closed = true;
      break;
    }
    reply.text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  std::smatch m;
  // status keeps its default unless the text starts with an HTTP/1.0 or 1.1 status line.
  if (std::regex_search(reply.text, m, std::regex(R"(^HTTP/1\.[01] (\d{3}))")))
    reply.status = std::stoi(m[1]);
  return reply;
}

int freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // Binding to port 0 makes the system assign a free port, whose number is read back before the
  // socket closes; 0 means bind or getsockname failed.
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

} // namespace haltcv::test
