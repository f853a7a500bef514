// tcv_ext_read_monitor_flags (haltcv/tcv/flags.h): the module's own alarm and
// warning flags, one table per standard placing each monitor's bits.
#include <cerrno>
#include <cstring>

#include "exports.h"
#include "haltcv/tcv/flags.h"
#include "module_facts.h"
#include "tcv_handle.h"

using haltcv::tcv::Field;
using haltcv::tcv::Module;
using haltcv::tcv::openModule;
using haltcv::tcv::Standard;

namespace {

constexpr unsigned kFlagBytes = 6;

/// Where one flag of one monitor sits in the bytes of a flag field.
struct FlagBit {
  tcv_monitor_t monitor;
  uint8_t lane; // 0 for temperature and Vcc
  uint8_t flag; // TCV_FLAG_*
  uint8_t byte; // in the field's bytes
  uint8_t bit;
};

constexpr uint8_t kHA = TCV_FLAG_HIGH_ALARM;
constexpr uint8_t kLA = TCV_FLAG_LOW_ALARM;
constexpr uint8_t kHW = TCV_FLAG_HIGH_WARNING;
constexpr uint8_t kLW = TCV_FLAG_LOW_WARNING;

// SFF-8472 A2h 112..117: alarms in 112-113, warnings in 116-117, high then
// low from bit 7 of the first byte down.
constexpr FlagBit kSff8472[] = {
    {TCV_MONITOR_TEMPERATURE, 0, kHA, 0, 7}, {TCV_MONITOR_TEMPERATURE, 0, kLA, 0, 6},
    {TCV_MONITOR_VCC, 0, kHA, 0, 5},         {TCV_MONITOR_VCC, 0, kLA, 0, 4},
    {TCV_MONITOR_TX_BIAS, 1, kHA, 0, 3},     {TCV_MONITOR_TX_BIAS, 1, kLA, 0, 2},
    {TCV_MONITOR_TX_POWER, 1, kHA, 0, 1},    {TCV_MONITOR_TX_POWER, 1, kLA, 0, 0},
    {TCV_MONITOR_RX_POWER, 1, kHA, 1, 7},    {TCV_MONITOR_RX_POWER, 1, kLA, 1, 6},
    {TCV_MONITOR_TEMPERATURE, 0, kHW, 4, 7}, {TCV_MONITOR_TEMPERATURE, 0, kLW, 4, 6},
    {TCV_MONITOR_VCC, 0, kHW, 4, 5},         {TCV_MONITOR_VCC, 0, kLW, 4, 4},
    {TCV_MONITOR_TX_BIAS, 1, kHW, 4, 3},     {TCV_MONITOR_TX_BIAS, 1, kLW, 4, 2},
    {TCV_MONITOR_TX_POWER, 1, kHW, 4, 1},    {TCV_MONITOR_TX_POWER, 1, kLW, 4, 0},
    {TCV_MONITOR_RX_POWER, 1, kHW, 5, 7},    {TCV_MONITOR_RX_POWER, 1, kLW, 5, 6},
};

/// A monitor's nibble: SFF-8636 orders it high alarm, low alarm, high
/// warning, low warning from bit 3 down; CMIS from bit 0 up.
struct Nibble {
  tcv_monitor_t monitor;
  uint8_t lane;
  uint8_t byte;
  uint8_t shift; // 4: bits 7-4, 0: bits 3-0
};

// SFF-8636 lower bytes 6-7 (module monitors).
constexpr Nibble kSff8636Module[] = {{TCV_MONITOR_TEMPERATURE, 0, 0, 4},
                                     {TCV_MONITOR_VCC, 0, 1, 4}};
// SFF-8636 lower bytes 9-14: two lanes per byte, lane 1 in bits 7-4.
constexpr Nibble kSff8636Lanes[] = {
    {TCV_MONITOR_RX_POWER, 1, 0, 4}, {TCV_MONITOR_RX_POWER, 2, 0, 0},
    {TCV_MONITOR_RX_POWER, 3, 1, 4}, {TCV_MONITOR_RX_POWER, 4, 1, 0},
    {TCV_MONITOR_TX_BIAS, 1, 2, 4},  {TCV_MONITOR_TX_BIAS, 2, 2, 0},
    {TCV_MONITOR_TX_BIAS, 3, 3, 4},  {TCV_MONITOR_TX_BIAS, 4, 3, 0},
    {TCV_MONITOR_TX_POWER, 1, 4, 4}, {TCV_MONITOR_TX_POWER, 2, 4, 0},
    {TCV_MONITOR_TX_POWER, 3, 5, 4}, {TCV_MONITOR_TX_POWER, 4, 5, 0},
};
// CMIS lower byte 9.
constexpr Nibble kCmisModule[] = {{TCV_MONITOR_TEMPERATURE, 0, 0, 0}, {TCV_MONITOR_VCC, 0, 0, 4}};

uint8_t sff8636Flags(uint8_t nibble) {
  return static_cast<uint8_t>((nibble & 8 ? kHA : 0) | (nibble & 4 ? kLA : 0) |
                              (nibble & 2 ? kHW : 0) | (nibble & 1 ? kLW : 0));
}

uint8_t cmisFlags(uint8_t nibble) {
  return static_cast<uint8_t>((nibble & 1 ? kHA : 0) | (nibble & 2 ? kLA : 0) |
                              (nibble & 4 ? kHW : 0) | (nibble & 8 ? kLW : 0));
}

bool reported(const tcv_monitor_flags_t& out, tcv_monitor_t monitor, unsigned lane) {
  return (out.reported[lane] & (1U << monitor)) != 0;
}

template <size_t N>
void takeNibbles(tcv_monitor_flags_t& out, const Nibble (&table)[N], const uint8_t* bytes,
                 uint8_t (*decode)(uint8_t)) {
  for (const Nibble& n : table)
    if (reported(out, n.monitor, n.lane))
      out.flags[n.lane][n.monitor] = decode(static_cast<uint8_t>(bytes[n.byte] >> n.shift & 0x0F));
}

/// Reads `field` when some monitor of `lanes` is reported.
int readIf(Module& m, Field field, bool wanted, uint8_t* bytes) {
  return wanted ? m.bytes(field, bytes, kFlagBytes) : 0;
}

} // namespace

extern "C" {

int tcv_ext_read_monitor_flags(tcv_t* tcv, tcv_monitor_flags_t* flags) {
  Module* m = openModule(tcv);
  if (m == nullptr)
    return -ENODEV;
  if (flags == nullptr)
    return -EINVAL;

  tcv_monitor_flags_t out{};
  out.latched = m->standard() != Standard::Sff8472;
  for (unsigned lane = 0; lane < TCV_FLAG_LANES; ++lane)
    out.reported[lane] = haltcv::tcv::supportedMonitors(*m, lane);
  switch (m->standard()) {
  case Standard::Sff8472:
    if (m->numberOr(Field::MonitorFlagsImplemented, 0) == 0)
      out.reported[0] = out.reported[1] = 0;
    break;
  case Standard::Sff8636:
    break;
  case Standard::Cmis:
    // Only the module monitors' flags are placed in this map.
    for (unsigned lane = 1; lane < TCV_FLAG_LANES; ++lane)
      out.reported[lane] = 0;
    break;
  }
  bool any = false;
  bool anyLane = false;
  for (unsigned lane = 0; lane < TCV_FLAG_LANES; ++lane) {
    any |= out.reported[lane] != 0;
    anyLane |= lane > 0 && out.reported[lane] != 0;
  }
  if (!any)
    return -ENOTSUP;

  uint8_t bytes[kFlagBytes] = {};
  switch (m->standard()) {
  case Standard::Sff8472:
    if (const int rc = m->bytes(Field::MonitorFlags, bytes, sizeof bytes); rc != 0)
      return rc;
    for (const FlagBit& f : kSff8472)
      if (reported(out, f.monitor, f.lane) && (bytes[f.byte] >> f.bit & 1) != 0)
        out.flags[f.lane][f.monitor] |= f.flag;
    break;
  case Standard::Sff8636: {
    uint8_t lanes[kFlagBytes] = {};
    if (const int rc = readIf(*m, Field::ModuleMonitorFlags, out.reported[0] != 0, bytes); rc != 0)
      return rc;
    if (const int rc = readIf(*m, Field::LaneMonitorFlags, anyLane, lanes); rc != 0)
      return rc;
    takeNibbles(out, kSff8636Module, bytes, sff8636Flags);
    takeNibbles(out, kSff8636Lanes, lanes, sff8636Flags);
    break;
  }
  case Standard::Cmis:
    if (const int rc = m->bytes(Field::ModuleMonitorFlags, bytes, sizeof bytes); rc != 0)
      return rc;
    takeNibbles(out, kCmisModule, bytes, cmisFlags);
    break;
  }
  *flags = out;
  return 0;
}

} // extern "C"
