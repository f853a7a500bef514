/*
 * End-of-soak checks, each yielding a Verdict with a name, an outcome (pass, fail or not checked)
 * and a line of figures. Most walk every port of the SoakHost and compare up to three views: the
 * library's public answers, its internal port state from hal_tcv_inspect_port, and the simulator's
 * own module memory and state machines read through processChassis. Per-port mismatches go into
 * Failures, which counts them and keeps only the first as an example appended to the figures. The
 * heap, released-handle and leak checks instead use the byte counts passed in, global handle
 * counters or LeakSanitizer.
 */
#include "invariants.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "hal_tcv_inspect.h"
#include "haltcv/cmis_codes.h"
#include "haltcv/printed.h"
#include "haltcv/tcv/handles.h"
#include "live_heap.h"

namespace soak {
namespace {

using Outcome = Verdict::Outcome;

// CMIS page 12h, lane 1: grid spacing (bits 7-4), channel number, current
// laser frequency (MHz) and target output power (0.01 dBm).
constexpr uint8_t kTuningPage = 0x12;
// The grid code is the upper nibble of byte 128, taken by a right shift of 4. Channel and target
// power are signed 16-bit words, and the frequency is four bytes at 168..171 read most significant
// first.
constexpr uint8_t kGridByte = 128;
constexpr uint8_t kChannelByte = 136;
constexpr uint8_t kFrequencyByte = 168;
constexpr uint8_t kTargetPowerByte = 200;
/// How far the heap may end window 2 above window 1, as a share of it.
/// Between two polls at rest a few allocations come and go with the modules'
/// timers (tens of bytes: +-16 seen); a leak of 16 bytes per poll on one card
/// (128 cages, 0.9 MB of heap) ends a window of 300 polls 0.5 % higher.
constexpr double kHeapTolerance = 1e-4;
/// Channel 0 of every grid: 193.1 THz.
constexpr int64_t kAnchorMhz = 193'100'000;

using haltcv::printed;

// The interface name for the port's limid, written into a zeroed 64-byte buffer; the result is the
// text before the first NUL.
std::string nameOf(const SoakPort& port) {
  char name[64] = {};
  limid_to_intfname(port.cage.limid, name, sizeof name);
  return name;
}

// A snapshot of the library's private state for the port, such as whether its module is open, its
// open attempts left, its FSM state and its DWDM configuration.
hal_tcv_port_state inspect(const SoakPort& port) {
  hal_tcv_port_state state;
  hal_tcv_inspect_port(port.cage.limid, &state);
  return state;
}

/// A failure keeps the first example.
struct Failures {
  // count tallies every failure, while first keeps only the first message, prefixed with the
  // port's name.
  std::size_t count = 0;
  std::string first;
  void add(const SoakPort& port, const std::string& what) {
    if (count++ == 0)
      first = nameOf(port) + ": " + what;
  }
  // Empty when nothing failed, so callers can always append it to their figures.
  std::string example() const { return count == 0 ? std::string() : "; first: " + first; }
};

/// What page 12h and the module's state machines say.
struct Laser {
  // Each field starts zeroed and is filled from the simulator, not from the library.
  sim::ModuleState module_state{};
  sim::DataPathState data_path{};
  uint8_t grid_code = 0;
  int channel = 0;
  int64_t frequency_mhz = 0;
  int target_centi_dbm = 0;
};

// Reads inside withModule, so the values are the simulator module's own memory and states; only
// data path 0, lane 1, is looked at.
Laser laserOf(const SoakPort& port) {
  return sim::processChassis().withModule(port.cage.id, [](sim::Module& m) {
    const sim::ModuleImage& image = m.image();
    Laser laser;
    laser.module_state = m.moduleState();
    laser.data_path = m.dataPathState(0);
    laser.grid_code = static_cast<uint8_t>(image.get(sim::pageByte(kTuningPage, kGridByte)) >> 4);
    laser.channel = static_cast<int16_t>(image.get16(sim::pageByte(kTuningPage, kChannelByte)));
    uint32_t frequency = 0;
    // For example, bytes 0x0B 0x82 0x78 0xE0 build 0x0B8278E0 = 193,100,000 MHz, the anchor
    // frequency of channel 0.
    for (uint8_t i = 0; i < 4; ++i)
      frequency = frequency << 8 |
                  image.get(sim::pageByte(kTuningPage, static_cast<uint8_t>(kFrequencyByte + i)));
    laser.frequency_mhz = frequency;
    laser.target_centi_dbm =
        static_cast<int16_t>(image.get16(sim::pageByte(kTuningPage, kTargetPowerByte)));
    return laser;
  });
}

/// Where each memory map keeps the vendor part number (16 ASCII bytes,
/// blank-padded): SFF-8472 A0h 40, SFF-8636 and CMIS upper page 00h.
struct PartNumberField {
  sim::MemoryStandard standard;
  uint8_t page;
  uint8_t offset;
};
// Rows are matched by memory standard; page 0x00 with offsets 168 and 148 stands for upper page
// 00h.
constexpr PartNumberField kPartNumber[] = {
    {sim::MemoryStandard::Sff8472, 0x00, 40},
    {sim::MemoryStandard::Sff8636, 0x00, 168},
    {sim::MemoryStandard::Cmis, 0x00, 148},
};
constexpr std::size_t kPartNumberBytes = 16;

/// The identifier and the part number (trailing blanks dropped) of the module
/// in the port's cage, from its memory.
std::pair<int, std::string> identityOf(const SoakPort& port) {
  return sim::processChassis().withModule(port.cage.id, [](sim::Module& m) {
    const sim::ModuleImage& image = m.image();
    std::string part_number;
    // Only the row for the module's own standard contributes, so a standard missing from the table
    // leaves the part number empty.
    for (const PartNumberField& field : kPartNumber) {
      if (field.standard != m.standard())
        continue;
      for (std::size_t i = 0; i < kPartNumberBytes; ++i)
        part_number += static_cast<char>(
            image.get(sim::pageByte(field.page, static_cast<uint8_t>(field.offset + i))));
    }
    // Trailing blanks and NULs are dropped before the comparison with info.vendorPN, so 'ABC-123'
    // padded with nine blanks becomes 'ABC-123'.
    while (!part_number.empty() && (part_number.back() == ' ' || part_number.back() == '\0'))
      part_number.pop_back();
    return std::make_pair(static_cast<int>(image.identifier()), part_number);
  });
}

// Grid, channel and tx_power are compared with ==, with no tolerance for the floating-point
// fields.
bool sameConfig(const Dwdm_config_t& a, const Dwdm_config_t& b) {
  return a.grid == b.grid && a.channel == b.channel && a.tx_power == b.tx_power;
}

} // namespace

// Passes only when both the open and the live handle counters equal the number of ports whose
// module the library holds open, so an extra handle and a missing one both fail.
Verdict checkHandles(const SoakHost& host) {
  std::size_t ports_open = 0;
  for (const SoakPort& port : host.ports())
    ports_open += inspect(port).module_open ? 1 : 0;
  const uint64_t open = tcv_ext_handles_open();
  const uint64_t live = tcv_ext_handles_live();
  Verdict verdict;
  verdict.name = "handles open == ports with an open module";
  verdict.outcome = open == ports_open && live == ports_open ? Outcome::Pass : Outcome::Fail;
  verdict.figures = printed("%llu open handles, %zu ports with an open module, %llu live handles",
                            static_cast<unsigned long long>(open), ports_open,
                            static_cast<unsigned long long>(live));
  return verdict;
}

Verdict checkPresence(const SoakHost& host) {
  HalTcvLL* hal = HalTcvLL::GetInstance();
  sim::Chassis& chassis = sim::processChassis();
  std::size_t present = 0;
  std::size_t status_present = 0;
  std::size_t reported_present = 0;
  std::size_t empty = 0;
  Failures failures;
  for (const SoakPort& port : host.ports()) {
    // The expected presence comes from the simulator, and the same expectation is applied to
    // getTcvStatus and to the host's last polled report.
    const bool in_cage = chassis.present(port.cage.id);
    const uint32_t expected = in_cage ? TCV_PRESENCE_PRESENT : TCV_PRESENCE_ABSENT;
    const uint32_t status = hal->getTcvStatus(port.cage.limid).presence;
    present += in_cage ? 1 : 0;
    empty += in_cage ? 0 : 1;
    // Both counters include only cages holding a module, so with every answer right they equal
    // present; an empty cage that is reported wrongly still fails below.
    status_present += in_cage && status == expected ? 1 : 0;
    const uint32_t reported = port.reported_status.presence;
    reported_present += in_cage && port.reported && reported == expected ? 1 : 0;
    // At most one failure is recorded per port, in this order: the live status first, then a port
    // never reported, then a last report that disagrees.
    if (status != expected)
      failures.add(port, printed("getTcvStatus presence %u, the cage %s", status,
                                 in_cage ? "holds a module" : "is empty"));
    else if (!port.reported)
      failures.add(port, "never reported by a poll");
    else if (reported != expected)
      failures.add(port, printed("last reported presence %u, the cage %s", reported,
                                 in_cage ? "holds a module" : "is empty"));
  }
  Verdict verdict;
  verdict.name = "every present module reported present";
  verdict.outcome = failures.count == 0 ? Outcome::Pass : Outcome::Fail;
  verdict.figures = printed("%zu present: %zu by getTcvStatus, %zu by the polls; %zu empty cages; "
                            "%zu ports wrong",
                            present, status_present, reported_present, empty, failures.count) +
                    failures.example();
  return verdict;
}

Verdict checkReports(const SoakHost& host) {
  HalTcvLL* hal = HalTcvLL::GetInstance();
  Failures failures;
  for (const SoakPort& port : host.ports()) {
    const Transceiver_status_t now = hal->getTcvStatus(port.cage.limid);
    // The whole record, padding included, is compared byte for byte with the last polled report,
    // so a difference in any field fails the port.
    if (!port.reported)
      failures.add(port, "never reported by a poll");
    else if (std::memcmp(&now, &port.reported_status, sizeof now) != 0)
      failures.add(port, printed("reported presence %u, tx fault %u%u%u%u, rx los %u%u%u%u, copper "
                                 "%u, diagnostic type %u; now %u, %u%u%u%u, %u%u%u%u, %u, %u",
                                 port.reported_status.presence, port.reported_status.txFault[0],
                                 port.reported_status.txFault[1], port.reported_status.txFault[2],
                                 port.reported_status.txFault[3], port.reported_status.rxLos[0],
                                 port.reported_status.rxLos[1], port.reported_status.rxLos[2],
                                 port.reported_status.rxLos[3], port.reported_status.copper,
                                 port.reported_status.diagnosticType, now.presence, now.txFault[0],
                                 now.txFault[1], now.txFault[2], now.txFault[3], now.rxLos[0],
                                 now.rxLos[1], now.rxLos[2], now.rxLos[3], now.copper,
                                 now.diagnosticType));
  }
  Verdict verdict;
  verdict.name = "every port's last report is its status now";
  verdict.outcome = failures.count == 0 ? Outcome::Pass : Outcome::Fail;
  verdict.figures =
      printed("%zu ports, %zu differ", host.ports().size(), failures.count) + failures.example();
  return verdict;
}

Verdict checkIdentity(const SoakHost& host) {
  HalTcvLL* hal = HalTcvLL::GetInstance();
  std::size_t open = 0;
  std::size_t incomplete = 0;
  Failures failures;
  for (const SoakPort& port : host.ports()) {
    // Ports whose module the library does not hold open are skipped, so getTcvInfo is compared
    // only where the module is open.
    if (!inspect(port).module_open)
      continue;
    ++open;
    const Transceiver_info_t info = hal->getTcvInfo(port.cage.limid);
    const auto [identifier, part_number] = identityOf(port);
    // Not valid when a threshold did not read (a threshold beyond the 16-bit
    // word reads as its end and keeps the answer valid). A vendor text that
    // did not read is left empty, so it shows as a wrong part number below.
    incomplete += info.valid ? 0 : 1;
    // An invalid answer only adds to incomplete; the port fails only when the identifier or the
    // part number differs from the simulator's memory.
    if (info.identifier != identifier || part_number != info.vendorPN)
      failures.add(port, printed("identified as 0x%02x '%s', the cage holds 0x%02x '%s'",
                                 static_cast<unsigned>(info.identifier), info.vendorPN, identifier,
                                 part_number.c_str()));
  }
  Verdict verdict;
  verdict.name = "every open module identified as the one in its cage";
  verdict.outcome = failures.count == 0 ? Outcome::Pass : Outcome::Fail;
  verdict.figures = printed("%zu open, %zu wrong; %zu with getTcvInfo not valid (a threshold not "
                            "read)",
                            open, failures.count, incomplete) +
                    failures.example();
  return verdict;
}

Verdict checkOpen(const SoakHost& host) {
  sim::Chassis& chassis = sim::processChassis();
  std::size_t present = 0;
  std::size_t open = 0;
  std::size_t given_up = 0;
  Failures failures;
  for (const SoakPort& port : host.ports()) {
    if (!chassis.present(port.cage.id))
      continue;
    ++present;
    const hal_tcv_port_state state = inspect(port);
    // A closed present module is counted as given up when its open attempts are exhausted; only a
    // closed one with attempts left fails.
    if (state.module_open)
      ++open;
    else if (state.open_attempts_left == 0)
      ++given_up;
    else
      failures.add(port, printed("closed with %d open attempts left, last result %d",
                                 state.open_attempts_left, state.last_open_result));
  }
  Verdict verdict;
  verdict.name = "every present module open";
  verdict.outcome = failures.count == 0 ? Outcome::Pass : Outcome::Fail;
  verdict.figures = printed("%zu present, %zu open, %zu given up, %zu closed otherwise", present,
                            open, given_up, failures.count) +
                    failures.example();
  return verdict;
}

Verdict checkTunables(const SoakHost& host, TunableFindings& findings) {
  std::size_t opened = 0;
  std::size_t on_host_setting = 0;
  Failures failures;
  sim::Chassis& chassis = sim::processChassis();
  for (const SoakPort& port : host.ports()) {
    const hal_tcv_port_state state = inspect(port);
    // Only open modules that need DWDM are checked. Each passes through a series of gates, and the
    // first gate that fails records the port and moves to the next one.
    if (!state.module_open || !state.dwdm_required)
      continue;
    ++opened;
    // When the port is not IDLE, the failure records LPMode and the simulator's module and
    // data-path states next to the library's FSM state.
    if (state.fsm_state != HAL_TCV_FSM_IDLE) {
      const Laser laser = laserOf(port);
      failures.add(port, printed("state %s; LPMode %s, %s, %s", state.fsm_state_name,
                                 chassis.lpModeAsserted(port.cage.id) ? "asserted" : "released",
                                 std::string(sim::toString(laser.module_state)).c_str(),
                                 std::string(sim::toString(laser.data_path)).c_str()));
      continue;
    }
    if (!port.dwdm) {
      failures.add(port, "no configuration was sent");
      continue;
    }
    const Dwdm_config_t& sent = *port.dwdm;
    // The library must hold exactly the configuration the host last sent, and must have applied
    // it.
    if (!state.dwdm_config_applied || !sameConfig(state.dwdm_config, sent)) {
      failures.add(port, printed("library holds (%d, %.2f, %.2f)%s, the host sent (%d, %.2f, %.2f)",
                                 state.dwdm_config.grid, state.dwdm_config.channel,
                                 state.dwdm_config.tx_power,
                                 state.dwdm_config_applied ? "" : " not applied", sent.grid,
                                 sent.channel, sent.tx_power));
      continue;
    }
    const Laser laser = laserOf(port);
    // With the configuration applied, the module must be out of low-power mode and Ready, with
    // data path 0 Activated.
    if (chassis.lpModeAsserted(port.cage.id) || laser.module_state != sim::ModuleState::Ready ||
        laser.data_path != sim::DataPathState::Activated) {
      failures.add(port, printed("LPMode %s, %s, %s",
                                 chassis.lpModeAsserted(port.cage.id) ? "asserted" : "released",
                                 std::string(sim::toString(laser.module_state)).c_str(),
                                 std::string(sim::toString(laser.data_path)).c_str()));
      continue;
    }
    // Power is compared in units of 0.01 dBm by rounding the sent dBm: 1.5 dBm gives 150 and -3.27
    // gives -327.
    const int power = static_cast<int>(std::lround(static_cast<double>(sent.tx_power) * 100.0));
    if (laser.target_centi_dbm != power) {
      failures.add(port, printed("target power %d x 0.01 dBm, the host sent %.2f dBm",
                                 laser.target_centi_dbm, sent.tx_power));
      continue;
    }
    const haltcv::cmis::Grid* grid = haltcv::cmis::findHostGrid(sent.grid);
    if (grid == nullptr) { // the soak sends the library's grids only
      failures.add(port, printed("the host sent unknown grid %d", static_cast<int>(sent.grid)));
      continue;
    }
    const int spacing_ghz = static_cast<int>(grid->ghz);
    const uint8_t grid_code = grid->code;
    const auto channel = static_cast<int>(sent.channel);
    // The frequency is 193.1 THz plus channel times spacing; a 100 GHz grid at channel -3 gives
    // 193,100,000 - 300,000 = 192,800,000 MHz.
    const int64_t frequency = kAnchorMhz + int64_t{channel} * spacing_ghz * 1000;
    if (laser.grid_code == grid_code && laser.channel == channel &&
        laser.frequency_mhz == frequency) {
      ++on_host_setting;
      continue;
    }
    // A laser off the host's setting fails only when dwdm_moves_laser is set; otherwise it adds to
    // findings.own_channel, which this function never resets, so the count builds up across calls.
    if (!port.dwdm_moves_laser) {
      ++findings.own_channel; // the library's rule, counted apart
      continue;
    }
    failures.add(port,
                 printed("grid code %u, channel %d, %lld MHz; the host sent %d GHz channel %d",
                         laser.grid_code, laser.channel,
                         static_cast<long long>(laser.frequency_mhz), spacing_ghz, channel));
  }
  Verdict verdict;
  verdict.name = "every opened tunable module IDLE on the host's channel and power";
  verdict.outcome = failures.count == 0 ? Outcome::Pass : Outcome::Fail;
  verdict.figures = printed("%zu opened, %zu on the host's setting, %zu on their own channel by "
                            "the library's rule, %zu wrong",
                            opened, on_host_setting, findings.own_channel, failures.count) +
                    failures.example();
  return verdict;
}

// Uses the anomalies the host collected as answers arrived; only the first message is kept, and it
// is appended when any exist.
Verdict checkAnswers(const SoakHost& host) {
  const Anomalies& anomalies = host.anomalies();
  Verdict verdict;
  verdict.name = "every answer well-formed";
  verdict.outcome = anomalies.count == 0 ? Outcome::Pass : Outcome::Fail;
  verdict.figures = printed("%llu reports, %llu queries, %llu malformed",
                            static_cast<unsigned long long>(host.activity().reports),
                            static_cast<unsigned long long>(host.activity().queries),
                            static_cast<unsigned long long>(anomalies.count));
  if (anomalies.count != 0)
    verdict.figures += "; first: " + anomalies.first;
  return verdict;
}

Verdict checkHeap(std::size_t settled, std::size_t after_first, std::size_t after_second,
                  int64_t window_polls) {
  // The difference is signed, so a heap that shrank prints as negative.
  const auto growth = [](std::size_t from, std::size_t to) {
    return static_cast<long long>(to) - static_cast<long long>(from);
  };
  Verdict verdict;
  verdict.name = "live heap not growing with polls";
  // Only window 2 against window 1 decides, and settled appears only in the figures. For example,
  // 900,000 then 900,080 bytes gives 1.0000889, which passes the 1.0001 bound, while 900,100 gives
  // 1.000111 and fails.
  const double ratio = static_cast<double>(after_second) / static_cast<double>(after_first);
  verdict.outcome = ratio <= 1.0 + kHeapTolerance ? Outcome::Pass : Outcome::Fail;
  verdict.figures = printed("%s: %zu bytes settled, %+lld after window 1, %+lld after window 2 "
                            "(%lld polls each); ratio %.6f, at most %.4f",
                            std::string(liveHeapSource()).c_str(), settled,
                            growth(settled, after_first), growth(after_first, after_second),
                            static_cast<long long>(window_polls), ratio, 1.0 + kHeapTolerance);
  return verdict;
}

// Both global counters must be zero.
Verdict checkHandlesReleased() {
  const uint64_t live = tcv_ext_handles_live();
  const uint64_t open = tcv_ext_handles_open();
  Verdict verdict;
  verdict.name = "no handle left once the cards are removed";
  verdict.outcome = live == 0 && open == 0 ? Outcome::Pass : Outcome::Fail;
  verdict.figures = printed("%llu live, %llu open", static_cast<unsigned long long>(live),
                            static_cast<unsigned long long>(open));
  return verdict;
}

Verdict checkLeaks() {
  const LeakCheck check = checkLeaksNow();
  Verdict verdict;
  verdict.name = "no leak";
  // Without LeakSanitizer the outcome is NotChecked rather than Pass.
  if (!check.checked) {
    verdict.outcome = Outcome::NotChecked;
    verdict.figures = "no LeakSanitizer in this build (the asan build has it)";
    return verdict;
  }
  verdict.outcome = check.clean ? Outcome::Pass : Outcome::Fail;
  verdict.figures = check.clean ? "LeakSanitizer found none"
                                : "LeakSanitizer found leaks (on the standard error stream)";
  return verdict;
}

} // namespace soak
