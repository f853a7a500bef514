// What a session rewires in the whole process, and gives back when it ends:
// the backend behind the host functions, the process's clock and the cages'
// IntL (the simulator's, or real time and none on hardware), the standard
// error stream the library writes its fixed lines to, the zlog output that
// carries the library's records, and the simulator's announcements of CMIS
// state changes. Each arrives at a callback the session gives.
#ifndef HALTCV_TOOL_PROCESS_WIRING_H
#define HALTCV_TOOL_PROCESS_WIRING_H

#include <functional>
#include <memory>
#include <optional>
#include <streambuf>
#include <string>

#include "core/text.h"
#include "host/backend.h"
#include "host/library_records.h"

namespace haltcv::tool {

/// Held by the one live session: the process has one standard error stream,
/// one host backend and one clock. Taken before anything is rewired.
class SessionSlot {
public:
  /// std::logic_error while another session holds it.
  SessionSlot();
  ~SessionSlot();
  SessionSlot(const SessionSlot&) = delete;
  SessionSlot& operator=(const SessionSlot&) = delete;
};

class ProcessWiring {
public:
  struct Callbacks {
    /// A finished line the library wrote to std::cerr; unset: not captured.
    std::function<void(std::string line)> library_line;
    /// A zlog record of the library or the access library.
    std::function<void(const LibraryRecord&)> library_record;
    /// A simulated cage's module or first-lane data path changed state
    /// ("module ModuleLowPwr -> ModulePwrUp").
    std::function<void(std::size_t cage, Duration at, std::string text)> state_change;
  };

  /// Rewires the process for `backend`, which must outlive this.
  ProcessWiring(Backend& backend, Callbacks callbacks);
  /// Gives back everything, in the reverse order.
  ~ProcessWiring();
  ProcessWiring(const ProcessWiring&) = delete;
  ProcessWiring& operator=(const ProcessWiring&) = delete;

private:
  class LineCapture;

  Backend& backend_;
  Callbacks callbacks_;
  std::unique_ptr<LineCapture> capture_;
  std::streambuf* saved_cerr_ = nullptr;
  std::optional<std::size_t> state_subscription_;
};

} // namespace haltcv::tool

#endif // HALTCV_TOOL_PROCESS_WIRING_H
