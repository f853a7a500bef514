/*
 * Builds a Snapshot: take polls the session once, reads every port in session order through
 * readPort, and records a look count, the session's time and how long the look took. readPort
 * combines the library's port sample, the bus totals for the port's I2C path and a running count
 * of read errors. When a PortView opens, it adds the module's identity, thresholds and CMIS
 * data-path states. The look count and read-error counts live in the SnapshotTaker, so they
 * accumulate across calls to take.
 */
#include "export/snapshot.h"

#include <cctype>
#include <chrono>

#include <fmt/format.h>

#include "haltcv/cmis_codes.h"
#include "host/bus_activity.h"
#include "views/port_view.h"

namespace haltcv::tool {
namespace {

/// A fixed-width text of the library's record without its padding; none when
/// it holds blanks only.
std::optional<std::string> statedText(const char* text) {
  // Trailing spaces and NULs are removed first, then leading spaces: "AB12  " gives "AB12", and a
  // text of blanks only gives none.
  std::string s(text);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
    s.pop_back();
  const std::size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos)
    return std::nullopt;
  return s.substr(first);
}

ModuleIdentity identityOf(const PortView& view) {
  ModuleIdentity id;
  id.identifier = static_cast<uint8_t>(view.info.identifier);
  id.connector = static_cast<uint8_t>(view.info.connector);
  id.vendor = statedText(view.info.vendorName);
  id.vendor_part = statedText(view.info.vendorPN);
  id.serial_no = statedText(view.info.vendorSN);
  const ModuleFacts* facts = view.facts();
  if (facts == nullptr)
    return id;
  // Only the first six characters are kept, and a shorter code leaves date_code unset; dateAndTime
  // later checks that they are digits.
  if (facts->vendor) {
    const std::string code(facts->vendor->date_code);
    if (code.size() >= 6)
      id.date_code = code.substr(0, 6);
  }
  if (facts->revisions && facts->revisions->active_firmware.state == TCV_REVISION_STATED)
    id.firmware_version = fmt::format("{}.{}", facts->revisions->active_firmware.major,
                                      facts->revisions->active_firmware.minor);
  return id;
}

} // namespace

PortSnapshot SnapshotTaker::readPort(PortState& port) {
  PortSnapshot snap;
  snap.sample = samplePort(session_, port);
  const PathTotals bus = busActivity().totals(port.names.i2c_path);
  snap.bus_succeeded = bus.succeeded;
  snap.bus_failed = bus.failed;
  // The count is kept per interface across looks and only grows. It is updated before the view is
  // opened, so a port whose view fails still counts its errors.
  uint64_t& errors = read_errors_[port.names.interface];
  for (const MonitorSample& m : snap.sample.monitors)
    if (!m.value && !missingForGood(m.error))
      ++errors;
  snap.read_errors = errors;

  PortView view(session_, port);
  // Without an opened view the snapshot holds only the sample, the bus totals and the error count:
  // no identity, thresholds or data-path states.
  if (!view.opened)
    return snap;
  snap.identity = identityOf(view);
  if (const ModuleFacts* facts = view.facts()) {
    for (std::size_t m = 0; m < kMonitorCount; ++m)
      for (std::size_t t = 0; t < kThresholdCount; ++t)
        snap.thresholds[m][t] = facts->thresholds[m][t].value;
  }
  // Data-path states are CMIS's, like the module state beside them.
  if (ModuleHandle* module = session_.module(port); module && !snap.sample.module_state.empty()) {
    // A lane whose state cannot be read gets an empty string, which keeps entry i for lane i + 1;
    // the Prometheus side skips empty entries.
    for (unsigned lane = 1; lane <= view.lanes(); ++lane) {
      uint8_t state = 0;
      snap.data_path_states.push_back(
          module->dataPathState(lane, state) == 0 ? cmis::dataPathStateText(state) : "");
    }
  }
  return snap;
}

Snapshot SnapshotTaker::take() {
  const auto start = std::chrono::steady_clock::now();
  session_.poll();
  Snapshot snapshot;
  for (PortState& port : session_.ports())
    snapshot.ports.push_back(readPort(port));
  // Pre-increment, so the first snapshot reports one look.
  snapshot.looks = ++looks_;
  snapshot.taken_at = session_.now();
  snapshot.look_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return snapshot;
}

} // namespace haltcv::tool
