/*
 * Runs the exporter's poll loop. The first look is published before the server binds, so a scrape
 * after start finds a snapshot. After that, each interval a new snapshot replaces the last one,
 * until a stop signal or the end of the duration.
 */
#include "export/exporter.h"

#include <algorithm>
#include <chrono>
#include <csignal>

#include <fmt/format.h>

#include "core/exit_status.h"
#include "core/standard_output.h"
#include "export/snapshot_board.h"
#include "watch/stop_signals.h"

namespace haltcv::tool {
namespace {

std::string urlHost(const std::string& host) {
  // An IPv6 literal holds colons and is bracketed in a URL: "::1" gives "[::1]".
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

} // namespace

int runExport(Session& session, const ExportOptions& options) {
  // A client that goes away mid-answer is the server's to notice, not a
  // reason to end the process.
  std::signal(SIGPIPE, SIG_IGN);
  const StopSignals signals;
  const bool sim = session.backend().simulator() != nullptr;
  session.insertAll();
  // The simulator settles for more steps than real hardware before the first look.
  session.settle(sim ? 12 : 2);

  SnapshotBoard board;
  SnapshotTaker taker(session);
  board.publish(taker.take());

  ExportServer server(board);
  const int port = server.bind(options.listen);
  server.start();
  fmt::print(options.out,
             "haltcv export on the {}: serving http://{}:{}/metrics, /openconfig and /healthz, a "
             "look every {}; Ctrl-C ends\n",
             session.backend().name(), urlHost(options.listen.host), port,
             formatDuration(session.interval()));
  flushOutput(options.out);

  // Without a duration this end is never read.
  const auto end = std::chrono::steady_clock::now() + options.duration.value_or(Duration{});
  uint64_t looks = 1;
  for (;;) {
    Duration wait = session.interval();
    if (options.duration) {
      const auto left =
          std::chrono::duration_cast<Duration>(end - std::chrono::steady_clock::now());
      wait = std::min(wait, left);
    }
    // A wait shorter than an interval means the duration ends within it: the rest is waited out
    // and no look follows. Interval 10s over 25s gives looks at 0, 10 and 20s, then a 5s wait and
    // the end: 3 looks.
    if (wait.count() <= 0 || !signals.pause(wait) || wait < session.interval())
      break;
    if (sim)
      session.advance(session.interval());
    board.publish(taker.take());
    ++looks;
  }
  server.stop();
  fmt::print(options.out, "haltcv export: stopped after {} look{}\n", looks, looks == 1 ? "" : "s");
  flushOutput(options.out);
  return kExitOk;
}

} // namespace haltcv::tool
