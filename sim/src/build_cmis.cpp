// Profile to CMIS image (lower memory, pages 00h, 01h, 02h, 10h, 11h, and
// 04h and 12h for tunable modules).
#include <algorithm>
#include <cmath>
#include <string>

#include "cmis_map.h"
#include "cmis_tuning.h"
#include "profile_builder.h"

namespace haltcv::sim {

using namespace cmis;

namespace {

// Lane counts of one application descriptor, kept for later use: the first entry sizes the lanes
// configured and monitored and the lanes tuned.
struct Application {
  uint8_t host_lanes = 0;
  uint8_t media_lanes = 0;
};

// Each application takes 4 bytes at 4 × index: host code, media code, lane counts, host lane mask.
// Between 1 and 8 are accepted.
std::vector<Application> buildApplications(Section& identity, ModuleImage& image) {
  std::vector<Section> listed = identity.list("applications");
  if (listed.empty())
    identity.fail("applications", "a CMIS module advertises at least one application");
  if (listed.size() > 8)
    identity.fail("applications", "lower memory holds 8 descriptors");
  std::vector<Application> apps;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    Section& entry = listed[i];
    Application app;
    app.host_lanes = static_cast<uint8_t>(entry.integer("host_lanes", 1, 8));
    app.media_lanes = static_cast<uint8_t>(entry.integer("media_lanes", 1, 8));
    const auto at = static_cast<unsigned>(4 * i);
    // Host codes stop at 0xFE because 0xFF marks the end of the list.
    image.set(kApplications.at(at), static_cast<uint8_t>(entry.integer("host", 0, 0xFE)));
    image.set(kApplications.at(at + 1), static_cast<uint8_t>(entry.integer("media", 0, 255)));
    // Host lanes go in the high nibble and media lanes in the low nibble: 4 host lanes and 1 media
    // lane give 0x41.
    image.set(kApplications.at(at + 2),
              static_cast<uint8_t>(app.host_lanes << 4 | app.media_lanes));
    image.set(kApplications.at(at + 3),
              static_cast<uint8_t>(entry.integer("host_lane_mask", 0x01, 0, 255)));
    entry.finish();
    apps.push_back(app);
  }
  // With 8 descriptors every slot is used, so no terminator is written.
  if (apps.size() < 8) // host interface 0xFF ends the list
    image.set(kApplications.at(static_cast<unsigned>(4 * apps.size())), 0xFF);
  return apps;
}

/// A revision as [major, minor]; 0.0 when the profile leaves it out.
void putRevision(Section& identity, const char* key, ModuleImage& image, const Field& field) {
  // An absent key leaves both bytes as the image holds them. A given key must list exactly two
  // values, each 0-255.
  if (!identity.has(key))
    return;
  const std::vector<long> revision = identity.integers(key, 0, 255);
  if (revision.size() != 2)
    identity.fail(key, "expected [major, minor]");
  image.set(field.at(0), static_cast<uint8_t>(revision[0]));
  image.set(field.at(1), static_cast<uint8_t>(revision[1]));
}

/// 0x53: "5.3".
std::string revisionText(uint8_t revision) {
  return std::to_string(revision >> 4) + "." + std::to_string(revision & 0xF);
}

uint8_t durationCode(Section& timing, const char* key, long fallback) {
  // Codes 0-13 fit one nibble. Two codes share a byte, so a wider value would spill into the
  // neighbouring field.
  return static_cast<uint8_t>(timing.integer(key, fallback, 0, 13));
}

// The order matters: the advertisement bytes are written first, and then gridSupported() reads
// them back to check the initial channel.
void buildTunable(Section& tunable, ModuleImage& image, std::size_t media_lanes) {
  uint8_t grids = 0, grids_extra = 0;
  // Each grid sets its bit in byte 129 (grids) or in the extra byte (grids_extra), whichever its
  // advertisement byte names. It also stores its lowest and highest channel as two 16-bit values.
  for (Section& entry : tunable.list("grids")) {
    const double spacing = entry.number("spacing_ghz", 0, kMaxGridSpacingGhz);
    const Grid* grid = haltcv::cmis::findGridByGhz(spacing);
    if (grid == nullptr)
      entry.fail("spacing_ghz", "no such grid");
    // Byte 129 bits 6 and 5 are reserved before the revision that defines them.
    if (getByte(image, kRevision) < grid->sinceRevision)
      entry.fail("spacing_ghz", "the " + std::to_string(static_cast<int>(grid->ghz)) +
                                    " GHz grid needs CMIS " + revisionText(grid->sinceRevision) +
                                    " or later (identity.revision)");
    (grid->advertisementByte == kGridsSupported.offset ? grids : grids_extra) |=
        grid->advertisementBit;
    std::vector<long> channels = entry.integers("channels", -32768, 32767);
    if (channels.size() != 2 || channels[0] > channels[1])
      entry.fail("channels", "expected [lowest, highest]");
    // A range the module advertises is one whose ends it tunes to.
    if (!haltcv::cmis::isChannel(*grid, channels[0]) ||
        !haltcv::cmis::isChannel(*grid, channels[1]))
      entry.fail("channels", "the ends must be channels of the grid, multiples of " +
                                 std::to_string(grid->channelMultiple));
    // Negative channels are stored as two's complement: channel -12 becomes 0xFFF4.
    put16(image, channelRangeField(*grid), static_cast<uint16_t>(channels[0]), 0);
    put16(image, channelRangeField(*grid), static_cast<uint16_t>(channels[1]), 2);
    entry.finish();
  }
  Section fine = tunable.child("fine_tuning");
  if (tunable.has("fine_tuning")) {
    // Bit 7 of the extra support byte advertises fine tuning. The resolution and the signed low
    // and high bounds are stored at offsets 0, 2 and 4.
    grids_extra |= 0x80;
    put16(image, kFineTuning, static_cast<uint16_t>(fine.integer("resolution_mhz", 0, 65535)), 0);
    put16(image, kFineTuning, static_cast<uint16_t>(fine.integer("low_mhz", -32768, 32767)), 2);
    put16(image, kFineTuning, static_cast<uint16_t>(fine.integer("high_mhz", -32768, 32767)), 4);
  }
  // finish() runs whether or not the section exists, as it does for the power section below.
  fine.finish();
  putByte(image, kGridsSupported, grids);
  putByte(image, kFineTuningSupport, grids_extra);

  Section power = tunable.child("tx_power_dbm");
  if (tunable.has("tx_power_dbm")) {
    // Powers are stored in 0.01 dBm units as signed 16-bit values: -5.5 dBm becomes -550, 0xFDDA.
    putByte(image, kProgrammablePower, 0x80);
    put16(
        image, kPowerMin,
        static_cast<uint16_t>(std::lround(power.number("min", kMinPowerDbm, kMaxPowerDbm) * 100)));
    put16(
        image, kPowerMax,
        static_cast<uint16_t>(std::lround(power.number("max", kMinPowerDbm, kMaxPowerDbm) * 100)));
  }
  power.finish();

  Section initial = tunable.child("initial");
  const Grid* grid =
      haltcv::cmis::findGridByGhz(initial.number("spacing_ghz", 0, kMaxGridSpacingGhz));
  if (grid == nullptr)
    initial.fail("spacing_ghz", "no such grid");
  const int channel = static_cast<int>(initial.integer("channel", -32768, 32767));
  auto frequency = channelFrequencyMhz(*grid, channel);
  // The initial channel must exist on its grid, and that grid must be advertised by the loop
  // above.
  if (!frequency || !gridSupported(image, *grid))
    initial.fail("channel", "not a channel the module advertises");
  // The target power defaults to 0 dBm when not given.
  const double target_dbm = initial.number("tx_power_dbm", 0, kMinPowerDbm, kMaxPowerDbm);
  initial.finish();
  // Every media lane of the first application starts on the same grid, channel and target power.
  // The grid code sits in the high nibble of each lane's byte.
  for (unsigned n = 0; n < media_lanes; ++n) {
    image.set(kGridSpacing.at(n), static_cast<uint8_t>(grid->code << 4));
    image.set16(kChannel.at(2 * n), static_cast<uint16_t>(channel));
    image.set16(kTargetPower.at(2 * n), static_cast<uint16_t>(std::lround(target_dbm * 100)));
    for (unsigned i = 0; i < 4; ++i)
      image.set(kCurrentFrequency.at(4 * n + i), static_cast<uint8_t>(*frequency >> (24 - 8 * i)));
  }
}

} // namespace

void buildCmis(ProfileSections& s, ModuleDefinition& definition) {
  ModuleImage& image = definition.image;
  Section& id = s.identity;

  const auto identifier = static_cast<uint8_t>(id.integer("identifier", 0, 255));
  putByte(image, kIdentifier, identifier);
  // The identifier is also copied to a second field.
  putByte(image, kIdentifierCopy, identifier);
  // The revision defaults to 0x50. buildTunable compares it with each grid's minimum revision.
  putByte(image, kRevision, static_cast<uint8_t>(id.integer("revision", 0x50, 0, 255)));
  const bool flat = s.memory.flag("flat", false);
  putByte(image, kCharacteristics, flat ? kFlatMemory : 0);
  putByte(image, kGlobalControls, kLowPwrAllowRequestHW);
  putByte(image, kMediaType, static_cast<uint8_t>(id.integer("media_type", 0, 0, 255)));
  const std::vector<Application> apps = buildApplications(id, image);
  putRevision(id, "firmware", image, kActiveFirmware);

  putVendor(image, id, {kVendorName, kVendorOui, kVendorPn, kVendorRev, kVendorSn, kDateCode});
  const long power_class = id.integer("power_class", 1, 1, 8);
  // The power class is stored minus one in bits 7-5: class 1 gives 0x00 and class 8 gives 0xE0.
  putByte(image, kPowerClass, static_cast<uint8_t>((power_class - 1) << 5));
  putByte(image, kMaxPower,
          static_cast<uint8_t>(std::lround(id.number("max_power_w", 0, 0, 255 / 4.0) * 4)));
  putByte(image, kConnector, static_cast<uint8_t>(id.integer("connector", 0, 0, 255)));
  putByte(image, kMediaTechnology, static_cast<uint8_t>(id.integer("media_technology", 0, 0, 255)));

  const Lengths lengths = readLengths(s.lengths);
  const double wavelength = id.number("wavelength_nm", 0, 0, kMaxWavelengthNm);
  const double tolerance = id.number("wavelength_tolerance_nm", 0, 0, kMaxWavelengthToleranceNm);
  const std::size_t host_lanes = apps.front().host_lanes;
  const std::size_t media_lanes = apps.front().media_lanes;
  // Live values are read before the flat-memory return, so a flat module's monitors are still
  // parsed and encoded into the definition.
  const LiveValues values = readLiveValues(s.monitors, host_lanes, definition);
  const bool tunable = s.tunable.has("grids");
  // A flat module has only lower memory and page 00h. It returns here, before page 01h, 10h, 11h,
  // DOM thresholds or tuning are written, and rejects the keys that would need those pages.
  if (flat) {
    if (tunable)
      s.tunable.fail("grids", "a flat-memory module has no page 04h");
    for (const char* key : {"firmware_inactive", "hardware_revision"})
      if (id.has(key))
        id.fail(key, "a flat-memory module has no page 01h");
    return;
  }
  putRevision(id, "firmware_inactive", image, kInactiveFirmware);
  putRevision(id, "hardware_revision", image, kHardwareRevision);

  // Page 01h: advertising.
  // SMF length: bits 7-6 pick 0.1 km or 1 km units for the 6-bit base.
  const double smf_km = lengths.smf_m / 1000.0;
  putByte(image, kLengthSmf,
          smf_km > 6.3 ? static_cast<uint8_t>(0x40 | std::min(63L, std::lround(smf_km)))
                       : static_cast<uint8_t>(std::lround(smf_km * 10)));
  putByte(image, kLengthOm5, lengthByte(lengths.om5_m, 2));
  putByte(image, kLengthOm4, lengthByte(lengths.om4_m, 2));
  putByte(image, kLengthOm3, lengthByte(lengths.om3_m, 2));
  putByte(image, kLengthOm2, lengthByte(lengths.om2_m, 1));
  // The nominal wavelength is stored in 0.05 nm units (1310 nm gives 26200), and the tolerance in
  // 0.005 nm units (6.5 nm gives 1300).
  put16(image, kNominalWavelength, static_cast<uint16_t>(std::lround(wavelength * 20)));
  put16(image, kWavelengthTolerance, static_cast<uint16_t>(std::lround(tolerance * 200)));
  Section& t = s.timing;
  // The off or deinit duration code goes in the high nibble and the on or init code in the low
  // nibble. The defaults give 0x35, 0x24 and 0x13.
  putByte(image, kDurationsModule,
          static_cast<uint8_t>(durationCode(t, "module_pwr_dn", 3) << 4 |
                               durationCode(t, "module_pwr_up", 5)));
  putByte(
      image, kDurationsDataPath,
      static_cast<uint8_t>(durationCode(t, "dp_deinit", 2) << 4 | durationCode(t, "dp_init", 4)));
  putByte(image, kDurationsTx,
          static_cast<uint8_t>(durationCode(t, "dp_tx_turn_off", 1) << 4 |
                               durationCode(t, "dp_tx_turn_on", 3)));
  const bool average = s.diagnostics.text("rx_power", "average") == "average";
  // 0x10 marks the receive power monitor as average rather than OMA.
  putByte(image, kRxPowerType, average ? 0x10 : 0);
  putByte(image, kTxControlsSupported,
          static_cast<uint8_t>(kTxOutputDisableSupported |
                               (tunable ? kTransmitterIsTunable | kWavelengthControllable : 0)));
  putByte(image, kTxFlagsSupported, 0x03);
  putByte(image, kRxFlagsSupported, 0x02);
  const long multiplier = s.diagnostics.integer("bias_multiplier", 1, 1, 4);
  if (multiplier == 3)
    s.diagnostics.fail("bias_multiplier", "expected 1, 2 or 4");
  putByte(image, kLaneMonitorsSupported,
          static_cast<uint8_t>(0x07 | (multiplier == 4 ? 2 : multiplier - 1) << 3));

  // Page 10h: every lane of the first application in one data path, AppSel 1,
  // the settings the module runs (page 11h, Active Control Set) and stages.
  for (std::size_t lane = 0; lane < host_lanes; ++lane) {
    // 0x10 puts AppSel 1, the first descriptor, in the high nibble. The data path ID is 0, so all
    // host lanes form one path.
    image.set(kDpConfig.at(static_cast<unsigned>(lane)), 0x10);
    image.set(kActiveDpConfig.at(static_cast<unsigned>(lane)), 0x10);
  }
  // Page 11h: those lanes configured successfully.
  for (std::size_t lane = 0; lane < host_lanes; ++lane) {
    // Status is one nibble per lane, two lanes to a byte: even lanes use the low nibble, odd lanes
    // the high one. Lane 3 is the high nibble of the second byte.
    const ByteAddress at = kConfigStatus.at(static_cast<unsigned>(lane / 2));
    image.set(at, static_cast<uint8_t>(image.get(at) | kConfigSuccess << (lane % 2 ? 4 : 0)));
  }

  Calibration cal;
  // This table is indexed by the multiplier value itself; only entries 1, 2 and 4 are ever read.
  static constexpr double kMultiplier[] = {0, 1, 2, 0, 4};
  cal.bias_multiplier = kMultiplier[multiplier];
  encodeDom(image,
            {{kTemperature, kVcc, kTxBias, kTxPower, kRxPower},
             {kThresholdsTemperature, kThresholdsVcc, kThresholdsTxBias, kThresholdsTxPower,
              kThresholdsRxPower}},
            values, readThresholds(s.thresholds), cal);
  // Tuning comes last because it needs the revision byte and the media lane count set above.
  if (tunable)
    buildTunable(s.tunable, image, media_lanes);
}

} // namespace haltcv::sim
