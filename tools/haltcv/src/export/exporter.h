// `haltcv export`: serves the cages' state over HTTP for Prometheus and for
// management systems that speak OpenConfig. One thread, this one, owns the
// session and with it the library: every interval it polls and reads every
// cage into a snapshot (snapshot.h) and swaps it in. The HTTP handlers, on
// the server's own threads, only render the latest snapshot, so the modules
// are read once per look however many scrapes come. On the simulator each
// look advances the virtual clock by the interval. SIGTERM or Ctrl-C end it:
// the socket is closed, the exit status 0.
#ifndef HALTCV_TOOL_EXPORT_EXPORTER_H
#define HALTCV_TOOL_EXPORT_EXPORTER_H

#include <cstdio>
#include <optional>

#include "export/http_server.h"
#include "session/session.h"

namespace haltcv::tool {

inline constexpr const char* kDefaultListen = "127.0.0.1:9781";

struct ExportOptions {
  ListenAddress listen{"127.0.0.1", 9781};
  std::optional<Duration> duration; // real time; until a stop signal when not given
  std::FILE* out = stdout;          // the line that says where it serves
};

/// Runs until a stop signal or the duration; returns the exit status.
int runExport(Session& session, const ExportOptions& options);

} // namespace haltcv::tool

#endif // HALTCV_TOOL_EXPORT_EXPORTER_H
