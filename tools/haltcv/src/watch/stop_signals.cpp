/*
 * Installs SIGINT and SIGTERM handlers that only set a flag and write a byte to a non-blocking
 * pipe, which lets pause wake from poll at once. The constructor resets the flag and creates the
 * pipe before installing the handlers. The destructor puts the saved handlers back before closing
 * the pipe and marking its ends -1.
 */
#include "watch/stop_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include <fmt/format.h>

namespace haltcv::tool {
namespace {

volatile std::sig_atomic_t g_stop = 0;
int g_wake[2] = {-1, -1};

extern "C" void onStopSignal(int) {
  g_stop = 1;
  // A -1 end skips the write when no pipe is open. A full non-blocking pipe makes the write fail
  // rather than block, and the flag is set either way.
  if (g_wake[1] >= 0) {
    const char byte = 0;
    [[maybe_unused]] const ssize_t n = ::write(g_wake[1], &byte, 1);
  }
}

} // namespace

StopSignals::StopSignals() {
  g_stop = 0;
  if (::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0)
    throw std::runtime_error(fmt::format("pipe: {}", std::strerror(errno)));
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, &saved_int_);
  ::sigaction(SIGTERM, &action, &saved_term_);
}

StopSignals::~StopSignals() {
  ::sigaction(SIGINT, &saved_int_, nullptr);
  ::sigaction(SIGTERM, &saved_term_, nullptr);
  ::close(g_wake[0]);
  ::close(g_wake[1]);
  g_wake[0] = g_wake[1] = -1;
}

bool StopSignals::stopped() const {
  return g_stop != 0;
}

// Polls in slices of at most 1000 ms until the deadline. Nothing here reads the pipe, so after a
// signal every poll returns at once and the loop ends on the flag.
bool StopSignals::pause(Duration d) const {
  const auto deadline = std::chrono::steady_clock::now() + d;
  while (!stopped()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The deadline passed with no signal.
    if (left.count() <= 0)
      return true;
    pollfd fd{g_wake[0], POLLIN, 0};
    ::poll(&fd, 1, static_cast<int>(std::min<int64_t>(left.count(), 1000)));
  }
  return false;
}

} // namespace haltcv::tool
