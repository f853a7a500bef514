/*
 * Derives module facts that no single field gives. applicationsOf walks the CMIS application
 * descriptors, lower memory first and then page 01h, and pairs each with its media lane
 * assignment. lanesOf fixes the lane counts for SFF-8472 and SFF-8636; for CMIS it takes the
 * furthest lane any application reaches, falling back to the identifier's form-factor lanes.
 * supportedMonitors rejects lanes beyond lanesOf's media count, then hands off to a per-standard
 * helper that turns the module's advertisement fields into tcv monitor mask bits, where lane 0
 * asks for the module monitors.
 */
#include "module_facts.h"

#include <algorithm>

#include "haltcv/sff8024.h"
#include "haltcv/tcv/readings.h"
#include "media.h"

namespace haltcv::tcv {
namespace {

constexpr size_t kLowerDescriptors = 8;
constexpr size_t kMaxApplications = 15;
constexpr size_t kDescriptorBytes = 4;
constexpr uint8_t kUndefinedHostInterface = 0x00;
constexpr unsigned kMaxLanes = 8;
// SFF-8636 lower byte 1: revision 2.8 and later define byte 220 bits 5-4.
constexpr int32_t kRevisionWithModuleMonitorBits = 0x08;

constexpr uint32_t kModuleMonitors = TCV_MONITOR_MASK_TEMPERATURE | TCV_MONITOR_MASK_VCC;
constexpr uint32_t kLaneMonitors =
    TCV_MONITOR_MASK_TX_BIAS | TCV_MONITOR_MASK_TX_POWER | TCV_MONITOR_MASK_RX_POWER;

/// Lanes an application reaches: its highest possible first lane plus its
/// lane count. An empty assignment is read as "lane 1 only".
unsigned lanesReached(uint8_t assignment, uint8_t count) {
  // Keeps the index of the highest set bit; e.g. assignment 0x05 with count 2 gives highestStart 2
  // and returns 4. A zero assignment leaves highestStart at 0, so the result is just the count.
  unsigned highestStart = 0;
  for (unsigned bit = 0; bit < kMaxLanes; ++bit)
    if ((assignment & (1U << bit)) != 0)
      highestStart = bit;
  return highestStart + count;
}

// An identifier that gives no number is looked up as 0, and an identifier without a table entry
// reports 0 lanes.
uint8_t formFactorLanes(Module& m) {
  const sff8024::Identifier* id =
      sff8024::findIdentifier(static_cast<uint8_t>(m.numberOr(Field::Identifier, 0)));
  return id != nullptr ? id->lanes : 0;
}

uint32_t flag(bool on, uint32_t bit) {
  return on ? bit : 0;
}

// Nothing is advertised per monitor: with diagnostics implemented and no address change required,
// lane 0 gets temperature and VCC, and lane 1 gets bias, TX and RX power. lanesOf caps SFF-8472 at
// one lane, so no higher lane reaches here.
uint32_t sff8472Monitors(Module& m, unsigned lane) {
  const bool usable = m.numberOr(Field::DiagnosticsImplemented, 0) != 0 &&
                      m.numberOr(Field::AddressChangeRequired, 0) == 0;
  if (!usable)
    return 0;
  return lane == 0 ? kModuleMonitors : kLaneMonitors;
}

uint32_t sff8636Monitors(Module& m, unsigned lane) {
  const bool passiveCopper = moduleMedium(m) == ModuleMedium::PassiveCopperCable;
  if (lane == 0) {
    // Before revision 2.8 bits 5-4 were reserved: clear does not mean absent.
    if (m.numberOr(Field::RevisionCompliance, 0) < kRevisionWithModuleMonitorBits)
      return passiveCopper ? 0 : kModuleMonitors;
    return flag(m.numberOr(Field::TemperatureMonitored, 0) != 0, TCV_MONITOR_MASK_TEMPERATURE) |
           flag(m.numberOr(Field::VccMonitored, 0) != 0, TCV_MONITOR_MASK_VCC);
  }
  if (passiveCopper)
    return 0;
  // On lanes that are not passive copper, bias and RX power are taken as present; only TX power
  // has its own advertisement bit.
  return TCV_MONITOR_MASK_TX_BIAS | TCV_MONITOR_MASK_RX_POWER |
         flag(m.numberOr(Field::TxPowerMonitored, 0) != 0, TCV_MONITOR_MASK_TX_POWER);
}

uint32_t cmisMonitors(Module& m, unsigned lane) {
  // Flat memory has no page 01h: nothing advertises a monitor.
  if (!m.has(Field::TemperatureMonitored))
    return 0;
  if (lane == 0)
    return flag(m.numberOr(Field::TemperatureMonitored, 0) != 0, TCV_MONITOR_MASK_TEMPERATURE) |
           flag(m.numberOr(Field::VccMonitored, 0) != 0, TCV_MONITOR_MASK_VCC);
  return flag(m.numberOr(Field::TxBiasMonitored, 0) != 0, TCV_MONITOR_MASK_TX_BIAS) |
         flag(m.numberOr(Field::TxPowerMonitored, 0) != 0, TCV_MONITOR_MASK_TX_POWER) |
         flag(m.numberOr(Field::RxPowerMonitored, 0) != 0, TCV_MONITOR_MASK_RX_POWER);
}

} // namespace

// Reads at most 15 descriptors of 4 bytes each: 8 from lower memory and 7 from page 01h. A failed
// lower read gives an empty list, and a failed page 01h read stops the list after the eighth
// descriptor.
std::vector<Application> applicationsOf(Module& m) {
  std::vector<Application> result;
  if (m.standard() != Standard::Cmis)
    return result;
  uint8_t lower[kLowerDescriptors * kDescriptorBytes] = {};
  if (m.bytes(Field::ApplicationsLower, lower, sizeof lower) != 0)
    return result;
  uint8_t upper[(kMaxApplications - kLowerDescriptors) * kDescriptorBytes] = {};
  const bool hasUpper = m.bytes(Field::ApplicationsPage01, upper, sizeof upper) == 0;
  uint8_t mediaAssignments[kMaxApplications] = {};
  // The return code is not checked; the array keeps its zero initialiser wherever the call fills
  // nothing in.
  m.bytes(Field::MediaLaneAssignments, mediaAssignments, sizeof mediaAssignments);

  for (size_t i = 0; i < kMaxApplications; ++i) {
    if (i >= kLowerDescriptors && !hasUpper)
      break;
    const uint8_t* d = i < kLowerDescriptors ? lower + i * kDescriptorBytes
                                             : upper + (i - kLowerDescriptors) * kDescriptorBytes;
    // The first list-end or 0x00 host code ends the list, and no later descriptors are looked at.
    if (d[0] == sff8024::kApplicationListEnd || d[0] == kUndefinedHostInterface)
      break;
    // Byte 2 packs the host lane count in its high nibble and the media count in its low nibble;
    // e.g. 0x84 gives 8 host and 4 media lanes. The number is the 1-based position in the list.
    result.push_back(Application{static_cast<uint8_t>(i + 1), d[0], d[1],
                                 static_cast<uint8_t>(d[2] >> 4), static_cast<uint8_t>(d[2] & 0xF),
                                 d[3], mediaAssignments[i]});
  }
  return result;
}

Lanes lanesOf(Module& m) {
  switch (m.standard()) {
  case Standard::Sff8472:
    return {1, 1};
  case Standard::Sff8636:
    return {4, 4};
  case Standard::Cmis:
    break;
  }
  // Each side's count is the furthest lane any application reaches, clamped to 8; e.g. reaches of
  // 4 and 8 give 8. A side left at 0 falls back to the form factor's lanes.
  unsigned host = 0;
  unsigned media = 0;
  for (const Application& app : applicationsOf(m)) {
    host = std::max(host, lanesReached(app.hostLaneAssignment, app.hostLaneCount));
    media = std::max(media, lanesReached(app.mediaLaneAssignment, app.mediaLaneCount));
  }
  const uint8_t fallback = formFactorLanes(m);
  return {static_cast<uint8_t>(host == 0 ? fallback : std::min(host, kMaxLanes)),
          static_cast<uint8_t>(media == 0 ? fallback : std::min(media, kMaxLanes))};
}

uint32_t supportedMonitors(Module& m, unsigned lane) {
  // Any lane past the media count has no monitors under every standard. For CMIS with no
  // applications and an unknown form factor, the media count is 0, so only lane 0 gets through.
  if (lane > lanesOf(m).media)
    return 0;
  switch (m.standard()) {
  case Standard::Sff8472:
    return sff8472Monitors(m, lane);
  case Standard::Sff8636:
    return sff8636Monitors(m, lane);
  case Standard::Cmis:
    break;
  }
  return cmisMonitors(m, lane);
}

} // namespace haltcv::tcv
