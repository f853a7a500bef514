/*
 * Builds the exporter's HTTP server on the library's Server. The constructor sets the limits, a
 * bounded pool for connections, and routes that render the board's latest snapshot. bind and then
 * start open the socket and serve it on a thread of their own, and stop ends that thread. The
 * routes hold a reference to the board, so the board must outlive the server.
 */
#include "export/http_server.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <regex>
#include <stdexcept>

#include <fmt/format.h>
#include <httplib.h>

#include "core/json_text.h"
#include "export/bounded_pool.h"
#include "export/openconfig_json.h"
#include "export/prometheus_text.h"

namespace haltcv::tool {
namespace {

constexpr const char* kTextType = "text/plain; charset=utf-8";

// Plain-text bodies for error statuses; any other status gets "error".
const char* reasonOf(int status) {
  switch (status) {
  case 400:
    return "bad request";
  case 404:
    return "not found: the exporter serves /metrics, /openconfig and /healthz";
  case 405:
    return "method not allowed: GET and HEAD only";
  case 413:
    return "request too large";
  case 414:
    return "request line too long";
  case 503:
    return "no look taken yet";
  default:
    break;
  }
  return "error";
}

/// Serves the latest snapshot through `render`, or 503 before the first look.
template <typename Render>
httplib::Server::Handler fromSnapshot(const SnapshotBoard& board, const char* type, Render render) {
  // Each request takes the latest snapshot through a shared pointer, so a publish during rendering
  // leaves this one alive.
  return [&board, type, render](const httplib::Request&, httplib::Response& res) {
    const std::shared_ptr<const Snapshot> snapshot = board.latest();
    if (!snapshot) {
      res.status = 503;
      return;
    }
    res.set_content(render(*snapshot), type);
  };
}

} // namespace

std::optional<ListenAddress> parseListenAddress(const std::string& text) {
  // Accepts a bracketed IPv6 literal, or a host with no brackets or colons, then a colon and one
  // to five digits: "[::1]:9781" gives host "::1" and port 9781.
  static const std::regex form(R"(^(\[[0-9A-Fa-f:.]+\]|[^\[\]:]+):([0-9]{1,5})$)");
  std::smatch m;
  if (!std::regex_match(text, m, form))
    return std::nullopt;
  const int port = std::stoi(m[2]);
  // Five digits can reach 99999, so ports past 65535 are refused here.
  if (port > 65535)
    return std::nullopt;
  std::string host = m[1];
  if (host.front() == '[')
    host = host.substr(1, host.size() - 2);
  return ListenAddress{host, port};
}

ExportServer::ExportServer(const SnapshotBoard& board)
    : board_(board), server_(std::make_unique<httplib::Server>()) {
  httplib::Server& s = *server_;
  // The library asks this factory for its task queue, so connections run on a BoundedPool.
  s.new_task_queue = [] { return new BoundedPool(kWorkers, kQueuedConnections); };
  // SO_REUSEADDR only: the library's default adds SO_REUSEPORT, with which a
  // second exporter on the same port would share it silently.
  s.set_socket_options([](socket_t sock) {
    const int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  s.set_payload_max_length(kMaxRequestBody);
  s.set_read_timeout(kReadTimeout);
  s.set_write_timeout(kReadTimeout);
  // A connection kept open between requests says nothing either.
  s.set_keep_alive_timeout(kReadTimeout.count());
  s.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    // Other methods get 405 before routing, with Allow naming the two that are served.
    if (req.method != "GET" && req.method != "HEAD") {
      res.status = 405;
      res.set_header("Allow", "GET, HEAD");
      return httplib::Server::HandlerResponse::Handled;
    }
    // A declared body over the limit is refused from its header alone.
    if (req.get_header_value<uint64_t>("Content-Length") > kMaxRequestBody) {
      res.status = 413;
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.body.empty())
      res.set_content(fmt::format("{}\n", reasonOf(res.status)), kTextType);
    // For these statuses the connection is closed rather than kept for another request.
    if (res.status == 413 || res.status == 400 || res.status == 414)
      res.set_header("Connection", "close");
  });
  s.Get("/metrics", fromSnapshot(board_, kPrometheusContentType, renderPrometheus));
  s.Get("/openconfig", fromSnapshot(board_, "application/json", [](const Snapshot& snapshot) {
          return jsonText(openconfigJson(snapshot), 2) + "\n";
        }));
  s.Get("/healthz", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("ok\n", kTextType);
  });
}

ExportServer::~ExportServer() {
  stop();
}

int ExportServer::bind(const ListenAddress& address) {
  // Cleared so that only a failure of this bind is reported.
  errno = 0;
  int port = address.port;
  if (port == 0) {
    // Port 0 lets the system pick a free port; the port picked is returned for the startup line.
    port = server_->bind_to_any_port(address.host);
    if (port < 0)
      port = 0;
  } else if (!server_->bind_to_port(address.host, port)) {
    port = 0;
  }
  if (port == 0) {
    const int error = errno;
    // The message names the port asked for, 0 included.
    throw std::runtime_error(
        fmt::format("export: cannot listen on {}:{}{}", address.host, address.port,
                    error != 0 ? std::string(": ") + std::strerror(error) : std::string()));
  }
  return port;
}

void ExportServer::start() {
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() only reaches a server that runs: wait for it, or an early stop
  // would leave the thread serving and the join waiting for ever.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!server_->is_running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void ExportServer::stop() {
  // A server never started, or already joined, has no thread, so the destructor's stop after an
  // explicit one does nothing.
  if (!thread_.joinable())
    return;
  server_->stop();
  thread_.join();
}

} // namespace haltcv::tool
