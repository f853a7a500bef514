// Turning the sections of a profile into page images: the parts all three
// interfaces share, and one builder per interface.
#ifndef HALTCV_SIM_PROFILE_BUILDER_H
#define HALTCV_SIM_PROFILE_BUILDER_H

#include <array>
#include <optional>
#include <vector>

#include "dom_codec.h"
#include "field.h"
#include "haltcv/sim/module.h"
#include "yaml_section.h"

namespace haltcv::sim {

/// The top-level sections a builder may read. Every section is finished
/// (checked for unknown keys) after the builder ran.
struct ProfileSections {
  Section identity;
  Section lengths;
  Section options;
  Section memory;
  Section diagnostics;
  Section monitors;
  Section thresholds;
  Section timing;
  Section tunable;
};

/// Live values in engineering units.
struct LiveValues {
  struct Lane {
    double tx_bias_ma = 6.0;
    double tx_power_dbm = -2.0;
    double rx_power_dbm = -6.0;
  };
  double temperature_c = 30.0;
  double vcc_v = 3.3;
  std::vector<Lane> lanes;
};

// Ranges of the numbers that go into fields of their own.
/// Nominal rate: 250 MBd units in one byte past byte 12's (SFF-8636 byte 140's) range.
inline constexpr double kMaxNominalRateMbd = 255 * 250.0;
/// Wavelength in 0.05 nm and its tolerance in 0.005 nm, 16 bits each.
inline constexpr double kMaxWavelengthNm = 65535 / 20.0;
inline constexpr double kMaxWavelengthToleranceNm = 65535 / 200.0;
/// CMIS programmable output power: signed 16 bits of 0.01 dBm.
inline constexpr double kMinPowerDbm = -327.68;
inline constexpr double kMaxPowerDbm = 327.67;
/// Grid spacings are looked up by value; none is wider than this.
inline constexpr double kMaxGridSpacingGhz = 1000.0;

/// Reads `monitors` for `lanes` lanes; a lane not listed repeats the last
/// one listed. Lane conditions (tx_fault, rx_los, tx_los) go to definition.lanes.
LiveValues readLiveValues(Section& monitors, std::size_t lanes, ModuleDefinition& definition);

/// Per monitor, in stored order: high alarm, low alarm, high warning, low warning.
using ThresholdTable = std::array<std::array<double, 4>, kMonitorCount>;
/// All five monitors must be given.
ThresholdTable readThresholds(Section& thresholds);

/// Where one interface keeps its live values and thresholds.
struct DomFields {
  std::array<Field, kMonitorCount> value;
  std::array<Field, kMonitorCount> thresholds;
};
void encodeDom(ModuleImage& image, const DomFields& fields, const LiveValues& values,
               const ThresholdTable& thresholds, const Calibration& calibration);

struct Lengths {
  double smf_m = 0, om1_m = 0, om2_m = 0, om3_m = 0, om4_m = 0, om5_m = 0, copper_m = 0;
};
Lengths readLengths(Section& lengths);
/// Length in units of `unit_m`, rounded, clamped to one byte.
uint8_t lengthByte(double meters, double unit_m);

/// Vendor name, OUI, part number, revision, serial number and date code.
struct VendorFields {
  Field name, oui, pn, rev, sn, date;
};
void putVendor(ModuleImage& image, Section& identity, const VendorFields& fields);

/// A list of exactly `count` bytes, or zeros when absent.
std::vector<uint8_t> byteList(Section& section, const std::string& key, std::size_t count);

void buildSff8472(ProfileSections& sections, ModuleDefinition& definition);
void buildSff8636(ProfileSections& sections, ModuleDefinition& definition);
void buildCmis(ProfileSections& sections, ModuleDefinition& definition);
/// The `cdb` section of a CMIS profile, after buildCmis.
void buildCdb(Section& cdb, ModuleDefinition& definition);

} // namespace haltcv::sim

#endif // HALTCV_SIM_PROFILE_BUILDER_H
