// The tcv_* functions: the C surface of the access library. Each one checks
// its handle and arguments and asks the module for fields by name; the units
// and the null/closed-handle answers are documented in hal_tcv_platform.h.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <strings.h>

#include "clock.h"
#include "exports.h"
#include "handle_count.h"
#include "intl_source.h"
#include "media.h"
#include "refusals.h"
#include "tcv_handle.h"
#include "tunable.h"

using haltcv::tcv::Field;
using haltcv::tcv::Module;
using haltcv::tcv::openModule;
using haltcv::tcv::RefusalScope;
using haltcv::tcv::Standard;

namespace {

// The out buffer must hold 17 bytes, because textField copies at most these 16 characters and then
// writes the terminator at out[16].
constexpr size_t kTextChars = 16; // callers pass char[17]

// The diagnostic type handed to callers, in SFF-8472 A0h 92 terms. The raw
// byte's bit 2 means "address change required"; the handed-out byte uses it
// for "RX power measured as OMA", so a caller can read the byte as 0 (no
// diagnostics), bit 3 (average power) or bit 2 (OMA).
constexpr uint8_t kMonitorsImplemented = 0x40;
constexpr uint8_t kInternallyCalibrated = 0x20;
constexpr uint8_t kExternallyCalibrated = 0x10;
constexpr uint8_t kRxPowerAverage = 0x08;
constexpr uint8_t kRxPowerOma = 0x04;
// This is the same bit as kRxPowerOma, but it is tested only on the raw byte before the returned
// byte is built, so the two meanings never meet in one value.
constexpr uint8_t kAddressChangeRequired = 0x04; // raw A0h 92 only
// 10GBASE-LRM, -LR and -SR: the bits SFF-8636 byte 131 shares with SFF-8472 byte 3.
constexpr uint8_t kSff8636TenGigCodes = 0x70;

// SFF-8472 A0h 12 and SFF-8636 140: the rate does not fit, see the long field.
constexpr int32_t kBitRateInLongField = 0xFF;

// Economy is on unless the variable equals "off" in any letter case, so an unset variable or any
// other value, such as "0", leaves it on.
bool economyFromEnvironment() {
  const char* setting = std::getenv("HALTCV_TCV_BUS_ECONOMY");
  return setting == nullptr || strcasecmp(setting, "off") != 0;
}

// Checks the handle before the buffer, so a closed handle with a null buffer gives -ENODEV. On a
// read error the buffer is left untouched. Longer text is cut to 16 characters: a 20-character
// name comes back as its first 16 followed by a NUL.
int textField(tcv_t* t, Field f, char* out) {
  Module* m = openModule(t);
  if (m == nullptr)
    return -ENODEV;
  if (out == nullptr)
    return -EINVAL;
  std::string text;
  if (const int rc = m->text(f, text); rc != 0)
    return rc;
  const size_t n = std::min(text.size(), kTextChars);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return 0;
}

// The module's number is cut to its low 8 bits, so 0x1FF becomes 0xFF. Nothing is written to out
// unless the read returns 0.
int byteField(tcv_t* t, Field f, uint8_t* out) {
  Module* m = openModule(t);
  if (m == nullptr)
    return -ENODEV;
  if (out == nullptr)
    return -EINVAL;
  int32_t value = 0;
  if (const int rc = m->number(f, value); rc != 0)
    return rc;
  *out = static_cast<uint8_t>(value);
  return 0;
}

// `operation`: the getter, which is refused when the value is beyond its word.
int measurementField(tcv_t* t, Field f, uint16_t* out,
                     const char* operation = __builtin_FUNCTION()) {
  // The default argument is evaluated at the call site, so each tcv_get_* getter passes its own
  // name without spelling it out. The number is passed through refusals.result, and *out is
  // written only when that gives 0.
  Module* m = openModule(t);
  if (m == nullptr)
    return -ENODEV;
  if (out == nullptr)
    return -EINVAL;
  uint16_t value = 0;
  RefusalScope refusals(*m, operation);
  if (const int rc = refusals.result(m->measurement(f, value)); rc != 0)
    return rc;
  *out = value;
  return 0;
}

// Gives 0 both for a closed or null handle and for a field the module reports as 0 or lacks, so
// callers cannot tell these cases apart.
int valueField(tcv_t* t, Field f) {
  Module* m = openModule(t);
  return m == nullptr ? 0 : m->numberOr(f, 0);
}

// Negative values become 0 and anything above INT_MAX becomes INT_MAX: -5 gives 0, and 3000000000
// gives 2147483647.
int clampToInt(int64_t value) {
  return static_cast<int>(std::clamp<int64_t>(value, 0, std::numeric_limits<int>::max()));
}

int scaledField(tcv_t* t, Field f) {
  Module* m = openModule(t);
  return m == nullptr ? 0 : clampToInt(m->scaledOr(f, 0));
}

/// CMIS lengths: bits 7-6 pick a multiplier, bits 5-0 count; in metres,
/// rounded to nearest.
int codedLength(int32_t coded, const int (&tenthsOfMetrePerStep)[4]) {
  // `coded >> 6 & 3` parses as (coded >> 6) & 3. For example, SMF 0x4A has count 10 and index 1,
  // so 10 × 10000 = 100000 tenths, which is 10000 m. Cable 0x8C has count 12 and index 2, so 12 ×
  // 100 = 1200 tenths, which is 120 m.
  const int64_t tenths = static_cast<int64_t>(coded & 0x3F) * tenthsOfMetrePerStep[coded >> 6 & 3];
  // Adding 5 before dividing rounds half up: 15 tenths gives 2 m, and 14 tenths gives 1 m.
  return clampToInt((tenths + 5) / 10);
}

// The reserved multipliers are 0, so a length coded with index 2 or 3 comes out as 0 m.
constexpr int kCmisSmfSteps[4] = {1000, 10000, 0, 0};  // 0.1 km, 1 km, reserved
constexpr int kCmisCableSteps[4] = {1, 10, 100, 1000}; // 0.1 m, 1 m, 10 m, 100 m

/// Wavelength in hundredths of nm; 0 on copper, where the bytes hold cable
/// compliance or attenuation instead.
int64_t wavelengthHundredths(Module& m) {
  // Checks the cable technology byte first, so a module that declares one gives 0 whatever its
  // medium.
  if (m.numberOr(Field::CableTechnology, 0) != 0 || isCopper(mediaFacts(m)))
    return 0;
  int32_t fraction = m.numberOr(Field::WavelengthFraction, 0);
  // A fraction above 99 would carry into the whole nanometres once added to the hundredths, so it
  // is dropped. For example, 131000 + 50 gives 131050, which is 1310.50 nm.
  if (fraction > 99)
    fraction = 0;
  return m.scaledOr(Field::Wavelength, 0) + fraction;
}

/// A lane mask from lane flags (SFF-8636, CMIS) or SFF-8472 soft status bits.
int laneMask(tcv_t* t, Field lanes, Field softImplemented, Field softState) {
  Module* m = openModule(t);
  if (m == nullptr)
    return 0;
  if (m->has(lanes))
    return m->numberOr(lanes, 0);
  if (m->numberOr(softImplemented, 0) != 0)
    return m->numberOr(softState, 0);
  return 0;
}

int laneMeasurement(tcv_t* t, const std::array<Field, 4>& lanes, size_t lane, uint16_t* out,
                    const char* operation = __builtin_FUNCTION()) {
  // The lane is counted from 1, and callers pass only the constants 1 to 4. The operation argument
  // is forwarded so that a refusal names the public getter, such as tcv_get_rx2_pwr, rather than
  // this helper.
  return measurementField(t, lanes[lane - 1], out, operation);
}

} // namespace

extern "C" {

// Null arguments give a null handle before anything is allocated.
tcv_t* tcv_create(const char* i2c_path, tcv_i2c_read_fn read, tcv_i2c_write_fn write) {
  if (i2c_path == nullptr || read == nullptr || write == nullptr)
    return nullptr;
  // No exception may cross into the C caller; out of memory is a null handle.
  try {
    // The economy setting is read from the environment at each creation, so handles made after the
    // variable changes pick up the new value.
    tcv_t* handle = new tcv(i2c_path, read, write, economyFromEnvironment());
    // The counter is advanced only once construction has succeeded, so a failed allocation leaves
    // the live count unchanged.
    haltcv::tcv::handles::created();
    return handle;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

int tcv_init(tcv_t* tcv, uint8_t multi_lane) {
  if (tcv == nullptr)
    return -EINVAL;
  const bool was_open = tcv->module.isOpen();
  // The return code starts as -ENOMEM, so that is what the caller gets when init throws bad_alloc.
  int rc = -ENOMEM;
  RefusalScope refusals(tcv->module);
  try {
    rc = refusals.result(tcv->module.init(multi_lane != 0));
  } catch (const std::bad_alloc&) {
  }
  // Runs on every path, including after an allocation failure, and reports whether the module was
  // open before and after the attempt.
  haltcv::tcv::handles::initialised(was_open, tcv->module.isOpen());
  return rc;
}

// A null handle is accepted and returns 0, and delete on null does nothing. The counters learn
// whether the handle was open before it goes.
int tcv_destroy(tcv_t* tcv) {
  if (tcv != nullptr)
    haltcv::tcv::handles::destroyed(tcv->module.isOpen());
  delete tcv;
  return 0;
}

uint64_t tcv_ext_handles_live(void) {
  return haltcv::tcv::handles::live();
}

uint64_t tcv_ext_handles_open(void) {
  return haltcv::tcv::handles::open();
}

// Each text getter fills a 17-byte buffer with at most 16 characters and a NUL.
int tcv_get_vendor_name(tcv_t* tcv, char name[17]) {
  return textField(tcv, Field::VendorName, name);
}
int tcv_get_vendor_sn(tcv_t* tcv, char sn[17]) {
  return textField(tcv, Field::VendorSerialNumber, sn);
}
int tcv_get_vendor_part_number(tcv_t* tcv, char pn[17]) {
  return textField(tcv, Field::VendorPartNumber, pn);
}

int tcv_get_diagnostic_type(tcv_t* tcv, uint8_t* type) {
  Module* m = openModule(tcv);
  if (m == nullptr)
    return -ENODEV;
  if (type == nullptr)
    return -EINVAL;
  // For SFF-8472, raw 0x68 (monitors, internal, average) comes back as 0x68. Raw 0x50 (monitors,
  // external, bit 3 clear) becomes 0x54, with the OMA bit set. Raw 0x44 gives 0 because of the
  // address-change bit.
  if (m->standard() == Standard::Sff8472) {
    uint8_t raw = 0;
    if (const int rc = byteField(tcv, Field::DiagnosticMonitoringType, &raw); rc != 0)
      return rc;
    // No DDM, or A2h behind the address-change sequence (not read): none.
    if ((raw & kMonitorsImplemented) == 0 || (raw & kAddressChangeRequired) != 0) {
      *type = 0;
      return 0;
    }
    *type = static_cast<uint8_t>(
        (raw & (kMonitorsImplemented | kInternallyCalibrated | kExternallyCalibrated)) |
        ((raw & kRxPowerAverage) != 0 ? kRxPowerAverage : kRxPowerOma));
    return 0;
  }
  // Paged modules carry thresholds and monitors; flat SFF-8636 ones say in
  // byte 220 which monitors they have.
  const bool monitors =
      m->numberOr(Field::FlatMemory, 0) == 0 || m->numberOr(Field::TemperatureMonitored, 0) != 0 ||
      m->numberOr(Field::VccMonitored, 0) != 0 || m->numberOr(Field::TxPowerMonitored, 0) != 0;
  *type = !monitors
              ? 0
              : static_cast<uint8_t>(
                    kMonitorsImplemented | kInternallyCalibrated |
                    (m->numberOr(Field::RxPowerIsAverage, 0) != 0 ? kRxPowerAverage : kRxPowerOma));
  // Outside SFF-8472, the result always claims internal calibration. A flat module with only a
  // temperature monitor and RxPowerIsAverage at 0 gives 0x64. A flat module with none of the three
  // monitors gives 0, whatever its RX power field says.
  return 0;
}

int tcv_get_eth_compliance_codes(tcv_t* tcv, uint8_t* codes) {
  return byteField(tcv, Field::EthernetCompliance, codes);
}
int tcv_get_10g_compliance_codes(tcv_t* tcv, uint8_t* codes) {
  // The second openModule call below runs only after success: byteField returns 0 only for an open
  // handle, so that lookup is never null. For example, an SFF-8636 byte 0xF3 is masked to 0x70.
  const int rc = byteField(tcv, Field::TenGigCompliance, codes);
  // Callers read the byte in the SFF-8472 layout. SFF-8636 byte 131 shares only
  // 10GBASE-LRM/LR/SR (bits 6-4) with it: its bit 7 means "see the extended
  // code", not 10GBASE-ER, and bits 3-0 are 40G codes, not InfiniBand.
  if (rc == 0 && openModule(tcv)->standard() == Standard::Sff8636)
    *codes &= kSff8636TenGigCodes;
  return rc;
}
int tcv_get_module_state(tcv_t* tcv, uint8_t* state) {
  return byteField(tcv, Field::ModuleState, state);
}

int tcv_get_datapath_state(tcv_t* tcv, int datapath, uint8_t* state) {
  // Valid values run from 1 to the size of kDataPathStateLanes. For one out of range, a closed
  // handle still gives -ENODEV first, in the same order the other getters use.
  if (datapath < 1 || static_cast<size_t>(datapath) > haltcv::tcv::kDataPathStateLanes.size())
    return openModule(tcv) == nullptr ? -ENODEV : -EINVAL;
  return byteField(tcv, haltcv::tcv::kDataPathStateLanes[static_cast<size_t>(datapath) - 1], state);
}

// The single-value getters read the lane-1 fields and hand back the raw word, with no unit
// conversion.
int tcv_get_temperature(tcv_t* tcv, uint16_t* raw) {
  return measurementField(tcv, Field::Temperature, raw);
}
int tcv_get_voltage(tcv_t* tcv, uint16_t* raw) {
  return measurementField(tcv, Field::Vcc, raw);
}
int tcv_get_rx_pwr(tcv_t* tcv, uint16_t* raw) {
  return measurementField(tcv, Field::RxPower1, raw);
}
int tcv_get_tx_pwr(tcv_t* tcv, uint16_t* raw) {
  return measurementField(tcv, Field::TxPower1, raw);
}
int tcv_get_tx_cur(tcv_t* tcv, uint16_t* raw) {
  return measurementField(tcv, Field::TxBias1, raw);
}

using haltcv::tcv::kRxPowerLanes;
using haltcv::tcv::kTxBiasLanes;
using haltcv::tcv::kTxPowerLanes;

// The per-lane getters pass a fixed lane from 1 to 4, so indexing the four-entry arrays with lane
// - 1 stays in range.
int tcv_get_rx1_pwr(tcv_t* tcv, uint16_t* raw) {
  return laneMeasurement(tcv, kRxPowerLanes, 1, raw);
}
int tcv_get_rx2_pwr(tcv_t* tcv, uint16_t* raw) {
  return laneMeasurement(tcv, kRxPowerLanes, 2, raw);
}
int tcv_get_rx3_pwr(tcv_t* tcv, uint16_t* raw) {
  return laneMeasurement(tcv, kRxPowerLanes, 3, raw);
}
int tcv_get_rx4_pwr(tcv_t* tcv, uint16_t* raw) {
  return laneMeasurement(tcv, kRxPowerLanes, 4, raw);
}
int tcv_get_tx1_pwr(tcv_t* tcv, uint16_t* raw) {
  return laneMeasurement(tcv, kTxPowerLanes, 1, raw);
}
int tcv_get_tx2_pwr(tcv_t* tcv, uint16_t* raw) {
  return laneMeasurement(tcv, kTxPowerLanes, 2, raw);
}
int tcv_get_tx3_pwr(tcv_t* tcv, uint16_t* raw) {
  return laneMeasurement(tcv, kTxPowerLanes, 3, raw);
}
int tcv_get_tx4_pwr(tcv_t* tcv, uint16_t* raw) {
  return laneMeasurement(tcv, kTxPowerLanes, 4, raw);
}
int tcv_get_tx1_cur(tcv_t* tcv, uint16_t* raw) {
  return laneMeasurement(tcv, kTxBiasLanes, 1, raw);
}
int tcv_get_tx2_cur(tcv_t* tcv, uint16_t* raw) {
  return laneMeasurement(tcv, kTxBiasLanes, 2, raw);
}
int tcv_get_tx3_cur(tcv_t* tcv, uint16_t* raw) {
  return laneMeasurement(tcv, kTxBiasLanes, 3, raw);
}
int tcv_get_tx4_cur(tcv_t* tcv, uint16_t* raw) {
  return laneMeasurement(tcv, kTxBiasLanes, 4, raw);
}

// Thresholds come back as raw words, through the same path as the live measurements.
int tcv_get_temp_low_alarm_threshold(tcv_t* tcv, uint16_t* raw) {
  return measurementField(tcv, Field::TempLowAlarm, raw);
}
int tcv_get_temp_high_alarm_threshold(tcv_t* tcv, uint16_t* raw) {
  return measurementField(tcv, Field::TempHighAlarm, raw);
}
int tcv_get_temp_low_warning_threshold(tcv_t* tcv, uint16_t* raw) {
  return measurementField(tcv, Field::TempLowWarning, raw);
}
int tcv_get_temp_high_warning_threshold(tcv_t* tcv, uint16_t* raw) {
  return measurementField(tcv, Field::TempHighWarning, raw);
}
int tcv_get_rx_power_low_alarm_threshold(tcv_t* tcv, uint16_t* raw) {
  return measurementField(tcv, Field::RxPowerLowAlarm, raw);
}
int tcv_get_rx_power_high_alarm_threshold(tcv_t* tcv, uint16_t* raw) {
  return measurementField(tcv, Field::RxPowerHighAlarm, raw);
}
int tcv_get_rx_power_low_warning_threshold(tcv_t* tcv, uint16_t* raw) {
  return measurementField(tcv, Field::RxPowerLowWarning, raw);
}
int tcv_get_rx_power_high_warning_threshold(tcv_t* tcv, uint16_t* raw) {
  return measurementField(tcv, Field::RxPowerHighWarning, raw);
}
int tcv_get_tx_power_low_alarm_threshold(tcv_t* tcv, uint16_t* raw) {
  return measurementField(tcv, Field::TxPowerLowAlarm, raw);
}
int tcv_get_tx_power_high_alarm_threshold(tcv_t* tcv, uint16_t* raw) {
  return measurementField(tcv, Field::TxPowerHighAlarm, raw);
}
int tcv_get_tx_power_low_warning_threshold(tcv_t* tcv, uint16_t* raw) {
  return measurementField(tcv, Field::TxPowerLowWarning, raw);
}
int tcv_get_tx_power_high_warning_threshold(tcv_t* tcv, uint16_t* raw) {
  return measurementField(tcv, Field::TxPowerHighWarning, raw);
}
int tcv_get_voltage_low_alarm_threshold(tcv_t* tcv, uint16_t* raw) {
  return measurementField(tcv, Field::VccLowAlarm, raw);
}
int tcv_get_voltage_high_alarm_threshold(tcv_t* tcv, uint16_t* raw) {
  return measurementField(tcv, Field::VccHighAlarm, raw);
}
int tcv_get_voltage_low_warning_threshold(tcv_t* tcv, uint16_t* raw) {
  return measurementField(tcv, Field::VccLowWarning, raw);
}
int tcv_get_voltage_high_warning_threshold(tcv_t* tcv, uint16_t* raw) {
  return measurementField(tcv, Field::VccHighWarning, raw);
}
int tcv_get_current_bias_low_alarm_threshold(tcv_t* tcv, uint16_t* raw) {
  return measurementField(tcv, Field::BiasLowAlarm, raw);
}
int tcv_get_current_bias_high_alarm_threshold(tcv_t* tcv, uint16_t* raw) {
  return measurementField(tcv, Field::BiasHighAlarm, raw);
}
int tcv_get_current_bias_low_warning_threshold(tcv_t* tcv, uint16_t* raw) {
  return measurementField(tcv, Field::BiasLowWarning, raw);
}
int tcv_get_current_bias_high_warning_threshold(tcv_t* tcv, uint16_t* raw) {
  return measurementField(tcv, Field::BiasHighWarning, raw);
}

// For these three getters, 0 stands for a closed handle as well as a zero or absent field.
int tcv_get_identifier(tcv_t* tcv) {
  return valueField(tcv, Field::Identifier);
}
int tcv_get_connector(tcv_t* tcv) {
  return valueField(tcv, Field::Connector);
}
int tcv_get_extended_compliance_codes(tcv_t* tcv) {
  return valueField(tcv, Field::ExtendedCompliance);
}

// The raw byte is compared with 0xFF before any scaling. Only then does the long field take over;
// any other value is scaled from the short field. A closed handle gives 0.
int tcv_get_nominal_bit_rate(tcv_t* tcv) {
  Module* m = openModule(tcv);
  if (m == nullptr)
    return 0;
  if (m->numberOr(Field::NominalBitRate, 0) == kBitRateInLongField)
    return scaledField(tcv, Field::NominalBitRateLong);
  return clampToInt(m->scaledOr(Field::NominalBitRate, 0));
}

// The integer part is taken from the hundredths: 131050 gives 1310, the fraction getter gives 50,
// and the float getter gives 1310.5.
int tcv_get_wavelength(tcv_t* tcv) {
  Module* m = openModule(tcv);
  return m == nullptr ? 0 : clampToInt(wavelengthHundredths(*m) / 100);
}

int tcv_get_wavelength_fraction(tcv_t* tcv) {
  Module* m = openModule(tcv);
  return m == nullptr ? 0 : clampToInt(wavelengthHundredths(*m) % 100);
}

float tcv_get_wavelength_float(tcv_t* tcv) {
  Module* m = openModule(tcv);
  return m == nullptr ? 0.0F : static_cast<float>(wavelengthHundredths(*m)) / 100.0F;
}

// The CMIS coded length is preferred whenever the map has it. On SFF-8472 the 100 m field is used
// only when the km field scales to 0.
int tcv_get_sm_length(tcv_t* tcv) {
  Module* m = openModule(tcv);
  if (m == nullptr)
    return 0;
  if (m->has(Field::LengthSmfCoded))
    return codedLength(m->numberOr(Field::LengthSmfCoded, 0), kCmisSmfSteps);
  // SFF-8472 has km and 100 m bytes; the km byte reaches further.
  const int km = scaledField(tcv, Field::LengthSmfKm);
  return km != 0 ? km : scaledField(tcv, Field::LengthSmf100m);
}

int tcv_get_om1_length(tcv_t* tcv) {
  return scaledField(tcv, Field::LengthOm1);
}
int tcv_get_om2_length(tcv_t* tcv) {
  return scaledField(tcv, Field::LengthOm2);
}
int tcv_get_om3_length(tcv_t* tcv) {
  return scaledField(tcv, Field::LengthOm3);
}

// For copper or cable media, this slot carries the cable length, coded on CMIS and from the copper
// field otherwise. All other media return OM4.
int tcv_get_om4_copper_length(tcv_t* tcv) {
  Module* m = openModule(tcv);
  if (m == nullptr)
    return 0;
  if (!haltcv::tcv::lengthIsCopperOrCable(haltcv::tcv::moduleMedium(*m)))
    return scaledField(tcv, Field::LengthOm4);
  if (m->has(Field::CableLengthCoded))
    return codedLength(m->numberOr(Field::CableLengthCoded, 0), kCmisCableSteps);
  return scaledField(tcv, Field::LengthCopper);
}

int tcv_get_tx_fault(tcv_t* tcv) {
  return laneMask(tcv, Field::TxFault, Field::SoftTxFaultImplemented, Field::TxFaultState);
}
int tcv_get_rx_los(tcv_t* tcv) {
  return laneMask(tcv, Field::RxLos, Field::SoftRxLosImplemented, Field::RxLosState);
}

// Any nonzero disable counts as "disable". When the SFP soft field exists but A0h 93 does not
// advertise it, the result is -ENOTSUP, without falling through to the multi-lane byte. Multi-lane
// modules get 0xFF or 0 across the whole byte.
int tcv_set_tx_disable(tcv_t* tcv, uint8_t disable) {
  Module* m = openModule(tcv);
  if (m == nullptr)
    return -ENODEV;
  // SFP: soft TX_DISABLE, only where A0h 93 advertises it.
  if (m->has(Field::SoftTxDisable)) {
    if (m->numberOr(Field::SoftTxDisableImplemented, 0) == 0)
      return -ENOTSUP;
    return m->store(Field::SoftTxDisable, disable != 0 ? 1 : 0);
  }
  // Four and eight lane modules: every lane the byte holds.
  if (m->has(Field::TxDisable))
    return m->store(Field::TxDisable, disable != 0 ? 0xFF : 0);
  return -ENOTSUP;
}

// All checking of the grid and channel happens in setChannel; this wrapper adds only the handle
// check and the refusal scope.
int tcv_set_dwdm_channel(tcv_t* tcv, int grid_ghz, float channel) {
  Module* m = openModule(tcv);
  if (m == nullptr)
    return -ENODEV;
  RefusalScope refusals(*m);
  return refusals.result(haltcv::tcv::setChannel(*m, grid_ghz, channel));
}

int tcv_set_dwdm_tx_power(tcv_t* tcv, float tx_power) {
  Module* m = openModule(tcv);
  if (m == nullptr)
    return -ENODEV;
  RefusalScope refusals(*m);
  return refusals.result(haltcv::tcv::setTargetOutputPower(*m, tx_power));
}

// The null-refusal check comes first, so it gives -EINVAL even on a null handle. Only null is
// rejected here, not a closed handle, so the last refusal can still be read after the module has
// closed.
int tcv_ext_last_refusal(tcv_t* tcv, tcv_refusal_t* refusal) {
  if (refusal == nullptr)
    return -EINVAL;
  if (tcv == nullptr) {
    *refusal = tcv_refusal_t{};
    return -ENODEV;
  }
  *refusal = tcv->module.lastRefusal();
  return 0;
}

/* ---- time source (tcv_clock.h) ----------------------------------------- */

void tcv_set_clock(const tcv_clock_t* clock) {
  // The struct is copied into the installed slot, and a null pointer installs a zeroed clock.
  haltcv::tcv::installedClock() = clock != nullptr ? *clock : tcv_clock_t{};
}

int tcv_clock_is_real(void) {
  return haltcv::tcv::realTime() ? 1 : 0;
}

int64_t tcv_clock_now_ns(void) {
  return haltcv::tcv::nowNs();
}

void tcv_clock_wait_ns(int64_t ns) {
  haltcv::tcv::waitNs(ns);
}

/* ---- IntL (haltcv/tcv/intl.h) ------------------------------------------- */

void tcv_ext_set_intl_source(const tcv_intl_source_t* source) {
  haltcv::tcv::InstalledIntlSource& installed = haltcv::tcv::installedIntlSource();
  installed.source = source != nullptr && source->intl != nullptr ? *source : tcv_intl_source_t{};
  // The key and intl_at are kept only as a pair. If either is null, both are cleared, so an
  // installed source never holds one without the other.
  if (installed.source.key == nullptr || installed.source.intl_at == nullptr) {
    installed.source.key = nullptr;
    installed.source.intl_at = nullptr;
  }
  ++installed.installation; // keys given by an earlier source are not this one's
}

} // extern "C"
