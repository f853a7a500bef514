// The exporter's HTTP side: /metrics, /openconfig and /healthz over the
// latest snapshot, nothing else. It only reads: GET and HEAD are served,
// other methods get 405, other paths 404. Its limits keep a careless or
// hostile client from costing more than a bounded share of the process:
// a request body of at most kMaxRequestBody bytes (413 beyond), header
// lines of at most 8 KiB (400 beyond, the HTTP library's own limit), a
// client that says nothing dropped after kReadTimeout, and a fixed number
// of worker threads with a bounded queue of accepted connections: when it is
// full the server stops accepting, and further clients wait in the kernel's
// listen backlog or are refused there.
#ifndef HALTCV_TOOL_EXPORT_HTTP_SERVER_H
#define HALTCV_TOOL_EXPORT_HTTP_SERVER_H

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "export/snapshot_board.h"

namespace httplib {
class Server;
}

namespace haltcv::tool {

inline constexpr std::size_t kMaxRequestBody = 4096;
inline constexpr std::chrono::seconds kReadTimeout{2};
inline constexpr std::size_t kWorkers = 4;
inline constexpr std::size_t kQueuedConnections = 16;

/// Where to listen: "127.0.0.1:9781", "[::1]:9781", "0.0.0.0:9781"; port 0
/// takes any free port.
struct ListenAddress {
  std::string host;
  int port = 0;
};
/// None when `text` is not HOST:PORT with a port of 0-65535.
std::optional<ListenAddress> parseListenAddress(const std::string& text);

class ExportServer {
public:
  explicit ExportServer(const SnapshotBoard& board);
  ~ExportServer();
  ExportServer(const ExportServer&) = delete;
  ExportServer& operator=(const ExportServer&) = delete;

  /// Binds the socket; std::runtime_error when it cannot. Returns the port
  /// (the one taken, for port 0).
  int bind(const ListenAddress& address);
  /// Serves from a thread of its own until stop().
  void start();
  /// Closes the listening socket, lets the workers finish, joins them.
  void stop();

private:
  const SnapshotBoard& board_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
};

} // namespace haltcv::tool

#endif // HALTCV_TOOL_EXPORT_HTTP_SERVER_H
