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
// CMIS lower byte 9, as the second byte of bytes 8-11.
constexpr Nibble kCmisModule[] = {{TCV_MONITOR_TEMPERATURE, 0, 1, 0}, {TCV_MONITOR_VCC, 0, 1, 4}};

// CMIS lower bytes 10-11 (bytes 2-3 of 8-11): aux 1 in bits 3-0 of 10, aux 2
// in 7-4, aux 3 and the custom monitor likewise in 11.
struct AuxNibble {
  tcv_aux_monitor_t monitor;
  uint8_t byte;
  uint8_t shift;
};
constexpr AuxNibble kCmisAux[] = {{TCV_AUX_MONITOR_1, 2, 0},
                                  {TCV_AUX_MONITOR_2, 2, 4},
                                  {TCV_AUX_MONITOR_3, 3, 0},
                                  {TCV_AUX_MONITOR_CUSTOM, 3, 4}};

// CMIS page 11h 134-153: one byte per flag, bit n for lane n+1.
constexpr unsigned kLaneFlagBytes = 20;

/// What makes a lane status flag one the module gives.
enum class Given : uint8_t {
  Always,  // DPStateChanged
  TxFlags, // page 01h 157 bit
  RxFlags, // page 01h 158 bit
  Cmis5,   // RX output status changed: reserved before CMIS 5.0
};

/// One status flag of the lanes: its byte from 134, and the side of the
/// link its lanes are counted on.
struct LaneStatusByte {
  uint8_t flag; // TCV_LANE_FLAG_*
  uint8_t byte;
  bool hostSide;
  Given given;
  uint8_t advertisement; // the bit of 157 or 158
};
constexpr LaneStatusByte kCmisLaneStatus[] = {
    {TCV_LANE_FLAG_DATA_PATH_STATE_CHANGED, 0, true, Given::Always, 0},
    {TCV_LANE_FLAG_TX_FAULT, 1, false, Given::TxFlags, 0x01},
    {TCV_LANE_FLAG_TX_LOS, 2, true, Given::TxFlags, 0x02},
    {TCV_LANE_FLAG_TX_CDR_LOL, 3, true, Given::TxFlags, 0x04},
    {TCV_LANE_FLAG_TX_ADAPTIVE_EQ_FAIL, 4, true, Given::TxFlags, 0x08},
    {TCV_LANE_FLAG_RX_LOS, 13, false, Given::RxFlags, 0x02},
    {TCV_LANE_FLAG_RX_CDR_LOL, 14, false, Given::RxFlags, 0x04},
    {TCV_LANE_FLAG_RX_OUTPUT_STATUS_CHANGED, 19, true, Given::Cmis5, 0},
};

/// A lane monitor's four flag bytes from 134: high alarm, low alarm, high
/// warning, low warning.
struct LaneMonitorBytes {
  tcv_monitor_t monitor;
  uint8_t first;
};
constexpr LaneMonitorBytes kCmisLaneMonitors[] = {
    {TCV_MONITOR_TX_POWER, 5}, {TCV_MONITOR_TX_BIAS, 9}, {TCV_MONITOR_RX_POWER, 15}};
constexpr uint8_t kCmisThresholdOrder[] = {kHA, kLA, kHW, kLW};

// CMIS revisions (lower byte 1) from which a flag exists.
constexpr int32_t kCmis50 = 0x50;
constexpr int32_t kCmis54 = 0x54;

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

/// Which of the lane status flags (TCV_LANE_FLAG_*) the module gives on `lane`.
uint8_t cmisLaneStatusGiven(Module& m, unsigned lane, const haltcv::tcv::Lanes& lanes) {
  const int32_t tx = m.numberOr(Field::TxFlagsSupported, 0);
  const int32_t rx = m.numberOr(Field::RxFlagsSupported, 0);
  const bool cmis5 = m.numberOr(Field::RevisionCompliance, 0) >= kCmis50;
  uint8_t given = 0;
  for (const LaneStatusByte& s : kCmisLaneStatus) {
    if (lane > (s.hostSide ? lanes.host : lanes.media))
      continue;
    const bool advertised = s.given == Given::Always ||
                            (s.given == Given::TxFlags && (tx & s.advertisement) != 0) ||
                            (s.given == Given::RxFlags && (rx & s.advertisement) != 0) ||
                            (s.given == Given::Cmis5 && cmis5);
    if (advertised)
      given = static_cast<uint8_t>(given | s.flag);
  }
  return given;
}

/// Which of the module status flags (TCV_MODULE_FLAG_*) the module gives.
uint8_t cmisModuleStatusGiven(Module& m) {
  const int32_t cdb = m.numberOr(Field::CdbInstances, 0);
  return static_cast<uint8_t>(TCV_MODULE_FLAG_STATE_CHANGED | TCV_MODULE_FLAG_FIRMWARE_ERROR |
                              TCV_MODULE_FLAG_DATA_PATH_FIRMWARE_ERROR |
                              (m.numberOr(Field::RevisionCompliance, 0) >= kCmis54
                                   ? TCV_MODULE_FLAG_ABNORMAL_FIRMWARE
                                   : 0) |
                              (cdb >= 1 ? TCV_MODULE_FLAG_CDB1_COMPLETE : 0) |
                              (cdb >= 2 ? TCV_MODULE_FLAG_CDB2_COMPLETE : 0));
}

/// Module and lane flags of a CMIS module: which it gives (in `out`), then
/// lower 8-11 and page 11h 134-153, one read each.
int readCmis(Module& m, tcv_monitor_flags_t& out) {
  out.status_reported[0] = cmisModuleStatusGiven(m);
  // Aux monitors are advertised on page 01h, which flat memory lacks.
  out.aux_reported = static_cast<uint8_t>(m.numberOr(Field::AuxMonitorsSupported, 0));
  const bool laneFlags = m.has(Field::LaneFlags);
  const haltcv::tcv::Lanes lanes = haltcv::tcv::lanesOf(m);
  bool anyLane = false;
  for (unsigned lane = 1; lane < TCV_FLAG_LANES; ++lane) {
    if (!laneFlags)
      out.reported[lane] = 0;
    else
      out.status_reported[lane] = cmisLaneStatusGiven(m, lane, lanes);
    anyLane |= out.reported[lane] != 0 || out.status_reported[lane] != 0;
  }

  uint8_t module[4] = {};
  if (const int rc = m.bytes(Field::ModuleFlags, module, sizeof module); rc != 0)
    return rc;
  takeNibbles(out, kCmisModule, module, cmisFlags);
  for (const AuxNibble& a : kCmisAux)
    if ((out.aux_reported & (1U << a.monitor)) != 0)
      out.aux[a.monitor] = cmisFlags(static_cast<uint8_t>(module[a.byte] >> a.shift & 0x0F));
  out.status[0] = static_cast<uint8_t>(module[0] & out.status_reported[0]);
  if (!anyLane)
    return 0;

  uint8_t bytes[kLaneFlagBytes] = {};
  if (const int rc = m.bytes(Field::LaneFlags, bytes, sizeof bytes); rc != 0)
    return rc;
  for (unsigned lane = 1; lane < TCV_FLAG_LANES; ++lane) {
    const unsigned bit = lane - 1;
    for (const LaneStatusByte& s : kCmisLaneStatus)
      if ((out.status_reported[lane] & s.flag) != 0 && (bytes[s.byte] >> bit & 1) != 0)
        out.status[lane] = static_cast<uint8_t>(out.status[lane] | s.flag);
    for (const LaneMonitorBytes& lm : kCmisLaneMonitors) {
      if (!reported(out, lm.monitor, lane))
        continue;
      for (unsigned t = 0; t < 4; ++t)
        if ((bytes[lm.first + t] >> bit & 1) != 0)
          out.flags[lane][lm.monitor] |= kCmisThresholdOrder[t];
    }
  }
  return 0;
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
    // Every CMIS module gives the module status flags (lower byte 8).
    if (const int rc = readCmis(*m, out); rc != 0)
      return rc;
    *flags = out;
    return 0;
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
    break; // read above
  }
  *flags = out;
  return 0;
}

} // extern "C"
