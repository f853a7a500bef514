// What one look of the exporter found on every cage, frozen: the HTTP
// handlers render it from their own threads while the poller takes the next
// one, so nothing in it refers back to the session. A value that could not be
// read is an empty optional, never a stand-in number.
#ifndef HALTCV_TOOL_EXPORT_SNAPSHOT_H
#define HALTCV_TOOL_EXPORT_SNAPSHOT_H

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/module_handle.h"
#include "session/session.h"
#include "watch/watch_sample.h"

namespace haltcv::tool {

/// A module's thresholds of one monitor, by tcv_threshold_t, in the
/// monitor's unit (mW for powers).
using Thresholds = std::array<std::optional<double>, kThresholdCount>;

/// What the module says it is (the `inventory` view's sources).
struct ModuleIdentity {
  std::optional<uint8_t> identifier; // SFF-8024
  std::optional<uint8_t> connector;  // SFF-8024
  std::optional<std::string> vendor;
  std::optional<std::string> vendor_part;
  std::optional<std::string> serial_no;
  std::optional<std::string> date_code;        // YYMMDD as stated
  std::optional<std::string> firmware_version; // CMIS active firmware "major.minor"
};

struct PortSnapshot {
  PortSample sample; // presence, states, readings and levels, the module's flags
  ModuleIdentity identity;
  std::array<Thresholds, kMonitorCount> thresholds{}; // by tcv_monitor_t
  /// CMIS data-path state name per media lane (lane 1 first); empty otherwise.
  std::vector<std::string> data_path_states;
  /// Counters since the exporter started.
  uint64_t read_errors = 0; // readings a look could not read (not the ones never there)
  uint64_t bus_succeeded = 0;
  uint64_t bus_failed = 0;
};

struct Snapshot {
  std::vector<PortSnapshot> ports;
  uint64_t looks = 0;      // looks taken, this one included
  double look_seconds = 0; // how long this look took, in real time
  Duration taken_at{};     // on the session's clock
};

/// Takes looks, one at a time, from the thread that owns the session.
class SnapshotTaker {
public:
  explicit SnapshotTaker(Session& session) : session_(session) {}
  /// Polls the library once, then reads every cage.
  Snapshot take();

private:
  PortSnapshot readPort(PortState& port);
  Session& session_;
  uint64_t looks_ = 0;
  std::map<std::string, uint64_t> read_errors_; // by interface
};

} // namespace haltcv::tool

#endif // HALTCV_TOOL_EXPORT_SNAPSHOT_H
