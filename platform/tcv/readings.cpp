// The tcv_ext_* functions of haltcv/tcv/readings.h: which monitors a module
// implements, and readings and thresholds over their full range.
#include <array>
#include <cerrno>

#include "exports.h"
#include "haltcv/cmis_codes.h"
#include "module_facts.h"
#include "tcv_handle.h"

using haltcv::tcv::Field;
using haltcv::tcv::Module;
using haltcv::tcv::openModule;

namespace {

// This is the highest lane number the per-lane calls accept.
constexpr unsigned kMaxLanes = 8;

// Standard raw units in engineering units.
constexpr double kCelsiusPerStep = 1.0 / 256.0;
// A raw value times these factors gives engineering units; e.g. raw 33000 is 3.3 V, and a
// temperature raw of 6400 is 25 degrees Celsius.
constexpr double kVoltsPerStep = 0.0001;
// Bias comes in 2 microamp steps: raw 5000 reads 10 mA.
constexpr double kMilliampsPerStep = 0.002;
// Optical power comes in 0.1 microwatt steps: raw 10000 reads 1 mW.
constexpr double kMilliwattsPerStep = 0.0001;

// For module monitors only lanes[0] is read, and for per-lane monitors lanes[lane - 1]. The
// thresholds entry is indexed directly by the tcv_threshold_t value.
struct MonitorRow {
  tcv_monitor_t monitor;
  bool perLane;
  double unitsPerStep;
  std::array<Field, 8> lanes;      // lane fields 1..8 (module monitors: the one field)
  std::array<Field, 4> thresholds; // high alarm, low alarm, high warning, low warning
};

// The module monitor rows give only their first lane field; the rest stay value-initialised and
// are never read, because those rows always read lanes[0].
const MonitorRow kMonitors[] = {
    {TCV_MONITOR_TEMPERATURE,
     false,
     kCelsiusPerStep,
     {Field::Temperature},
     {Field::TempHighAlarm, Field::TempLowAlarm, Field::TempHighWarning, Field::TempLowWarning}},
    {TCV_MONITOR_VCC,
     false,
     kVoltsPerStep,
     {Field::Vcc},
     {Field::VccHighAlarm, Field::VccLowAlarm, Field::VccHighWarning, Field::VccLowWarning}},
    {TCV_MONITOR_TX_BIAS,
     true,
     kMilliampsPerStep,
     haltcv::tcv::kTxBiasLanes8,
     {Field::BiasHighAlarm, Field::BiasLowAlarm, Field::BiasHighWarning, Field::BiasLowWarning}},
    {TCV_MONITOR_TX_POWER,
     true,
     kMilliwattsPerStep,
     haltcv::tcv::kTxPowerLanes8,
     {Field::TxPowerHighAlarm, Field::TxPowerLowAlarm, Field::TxPowerHighWarning,
      Field::TxPowerLowWarning}},
    {TCV_MONITOR_RX_POWER,
     true,
     kMilliwattsPerStep,
     haltcv::tcv::kRxPowerLanes8,
     {Field::RxPowerHighAlarm, Field::RxPowerLowAlarm, Field::RxPowerHighWarning,
      Field::RxPowerLowWarning}},
};

// Searches the five rows in order; a monitor without a row gives null, which the callers turn into
// -EINVAL.
const MonitorRow* rowOf(tcv_monitor_t monitor) {
  for (const MonitorRow& row : kMonitors)
    if (row.monitor == monitor)
      return &row;
  return nullptr;
}

/// Lanes a map lacks (5..8 outside CMIS) answer -ENOTSUP.
int laneValue(Module& m, const MonitorRow& row, unsigned lane, double& value) {
  // The caller has already checked that lane is 1..8, so lane - 1 indexes the eight fields.
  return m.measurementValue(row.lanes[lane - 1], value);
}

} // namespace

extern "C" {

int tcv_ext_get_supported_monitors(tcv_t* tcv, unsigned lane, uint32_t* mask) {
  Module* m = openModule(tcv);
  if (m == nullptr)
    return -ENODEV;
  // Lane 0 asks for the module monitors; a lane past the module's own count gets an empty mask,
  // not an error.
  if (mask == nullptr || lane > kMaxLanes)
    return -EINVAL;
  *mask = haltcv::tcv::supportedMonitors(*m, lane);
  return 0;
}

int tcv_ext_read_monitor(tcv_t* tcv, tcv_monitor_t monitor, unsigned lane, double* value) {
  Module* m = openModule(tcv);
  if (m == nullptr)
    return -ENODEV;
  const MonitorRow* row = rowOf(monitor);
  if (value == nullptr || row == nullptr || (row->perLane && (lane < 1 || lane > kMaxLanes)))
    return -EINVAL;
  // Support is checked on the requested lane, or on the module lane for module monitors, before
  // any read. E.g. TX power on lane 3 of an SFF-8636 module that does not advertise TX power
  // returns -ENOTSUP.
  const unsigned supportLane = row->perLane ? lane : TCV_MODULE_LANE;
  if ((haltcv::tcv::supportedMonitors(*m, supportLane) & (1U << monitor)) == 0)
    return -ENOTSUP;
  double raw = 0.0;
  const int rc =
      row->perLane ? laneValue(*m, *row, lane, raw) : m->measurementValue(row->lanes[0], raw);
  if (rc != 0)
    return rc;
  *value = raw * row->unitsPerStep;
  return 0;
}

int tcv_ext_read_threshold(tcv_t* tcv, tcv_monitor_t monitor, tcv_threshold_t threshold,
                           double* value) {
  Module* m = openModule(tcv);
  if (m == nullptr)
    return -ENODEV;
  const MonitorRow* row = rowOf(monitor);
  if (value == nullptr || row == nullptr || threshold < TCV_THRESHOLD_HIGH_ALARM ||
      threshold > TCV_THRESHOLD_LOW_WARNING)
    return -EINVAL;
  // Each monitor has one set of thresholds for all its lanes, so lane 1 stands in for the support
  // check of per-lane monitors.
  const unsigned supportLane = row->perLane ? 1 : TCV_MODULE_LANE;
  if ((haltcv::tcv::supportedMonitors(*m, supportLane) & (1U << monitor)) == 0)
    return -ENOTSUP;
  double raw = 0.0;
  if (const int rc = m->measurementValue(row->thresholds[threshold], raw); rc != 0)
    return rc;
  *value = raw * row->unitsPerStep;
  return 0;
}

int tcv_ext_read_tuning(tcv_t* tcv, tcv_tuning_t* tuning) {
  Module* m = openModule(tcv);
  if (m == nullptr)
    return -ENODEV;
  if (tuning == nullptr)
    return -EINVAL;
  // Only the lane 1 tuning fields are read; a module without the grid spacing field gets -ENOTSUP.
  if (!m->has(Field::GridSpacingLane1))
    return -ENOTSUP;
  int32_t grid = 0;
  int32_t channel = 0;
  int32_t power = 0;
  uint8_t frequency[4] = {};
  // Any failed read returns before *tuning is written.
  if (const int rc = m->number(Field::GridSpacingLane1, grid); rc != 0)
    return rc;
  if (const int rc = m->number(Field::ChannelLane1, channel); rc != 0)
    return rc;
  if (const int rc = m->bytes(Field::CurrentFrequencyLane1, frequency, sizeof frequency); rc != 0)
    return rc;
  if (const int rc = m->number(Field::TargetOutputPowerLane1, power); rc != 0)
    return rc;
  // Page 12h byte 128 bits 7-4.
  const unsigned code = static_cast<unsigned>(grid) >> 4;
  // A grid code with no table entry still reports its code, with a spacing of 0.
  const haltcv::cmis::Grid* spacing = haltcv::cmis::findGridByCode(code);
  tcv_tuning_t result{};
  result.grid_code = static_cast<uint8_t>(code);
  result.grid_spacing_ghz = spacing != nullptr ? spacing->spacingGhz : 0;
  // Bit 0 of the grid byte reports fine tuning.
  result.fine_tuning = (grid & 0x01) != 0;
  result.channel = static_cast<int16_t>(channel);
  // The four bytes are big-endian; e.g. 01 02 03 04 gives 0x01020304.
  result.frequency_mhz = static_cast<uint32_t>(frequency[0]) << 24 |
                         static_cast<uint32_t>(frequency[1]) << 16 |
                         static_cast<uint32_t>(frequency[2]) << 8 | frequency[3];
  // Target power is in 0.01 dBm steps, so a value of -150 gives -1.5 dBm.
  result.target_power_dbm = power * 0.01;
  *tuning = result;
  return 0;
}

} // extern "C"
