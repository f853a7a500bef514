// Profile to SFF-8636 image (lower memory, page 00h, page 03h).
#include <cmath>

#include "profile_builder.h"
#include "sff8636_map.h"

namespace haltcv::sim {

using namespace sff8636;

// Reads the identity, memory, lengths, options, diagnostics, monitors and thresholds sections and
// writes the lower-memory and page 00h bytes. Page 03h and the diagnostic type byte are added only
// when diagnostics are internal and the memory is paged.
void buildSff8636(ProfileSections& s, ModuleDefinition& definition) {
  ModuleImage& image = definition.image;
  Section& id = s.identity;

  const auto identifier = static_cast<uint8_t>(id.integer("identifier", 0, 255));
  putByte(image, kIdentifier, identifier);
  // The same identifier value goes to both locations so the two copies always agree.
  putByte(image, kIdentifierCopy, identifier);
  putByte(image, kRevision, static_cast<uint8_t>(id.integer("revision", 0x07, 0, 255)));
  const bool flat = s.memory.flag("flat", false);
  // The flat flag also ends the build early below, so a flat module gets no page 03h.
  putByte(image, kStatus, flat ? kStatusFlatMemory : 0);
  putByte(image, kExtendedIdentifier,
          static_cast<uint8_t>(id.integer("extended_identifier", 0, 0, 255)));
  putByte(image, kConnector, static_cast<uint8_t>(id.integer("connector", 0, 0, 255)));
  putBytes(image, kCompliance, byteList(id, "compliance", kCompliance.length));
  putByte(image, kEncoding, static_cast<uint8_t>(id.integer("encoding", 0, 0, 255)));
  // Per lane; beyond byte 140's range the rate goes to byte 222 in 250 Mb/s units.
  const double rate = id.number("nominal_rate_mbd", 0, 0, kMaxNominalRateMbd);
  // Values up to 25400 fit byte 140 in 100 units: 25400 gives 254. Above that, byte 140 holds FFh
  // and the extended byte takes 250 units: 28000 gives 112.
  if (rate > 25400) {
    putByte(image, kNominalRate, 0xFF);
    putByte(image, kNominalRateExtended, static_cast<uint8_t>(std::lround(rate / 250)));
  } else {
    putByte(image, kNominalRate, static_cast<uint8_t>(std::lround(rate / 100)));
  }
  putByte(image, kDeviceTechnology,
          static_cast<uint8_t>(id.integer("device_technology", 0, 0, 255)));
  putByte(image, kExtendedCompliance,
          static_cast<uint8_t>(id.integer("extended_compliance", 0, 0, 255)));
  putVendor(image, id, {kVendorName, kVendorOui, kVendorPn, kVendorRev, kVendorSn, kDateCode});
  const double wavelength = id.number("wavelength_nm", 0, 0, kMaxWavelengthNm);
  // The wavelength is stored in 0.05 nm steps (1310 nm gives 26200) and the tolerance in 0.005 nm
  // steps (6.5 nm gives 1300).
  put16(image, kWavelength, static_cast<uint16_t>(std::lround(wavelength * 20)));
  put16(image, kWavelengthTolerance,
        static_cast<uint16_t>(std::lround(
            id.number("wavelength_tolerance_nm", 0, 0, kMaxWavelengthToleranceNm) * 200)));
  putByte(image, kMaxCaseTemperature,
          static_cast<uint8_t>(id.integer("max_case_temperature_c", 70, 0, 255)));

  const Lengths lengths = readLengths(s.lengths);
  // The second argument is the field's step in metres: 1000 for the km field and 2 for OM3.
  putByte(image, kLengthSmfKm, lengthByte(lengths.smf_m, 1000));
  putByte(image, kLengthOm3, lengthByte(lengths.om3_m, 2));
  putByte(image, kLengthOm2, lengthByte(lengths.om2_m, 1));
  putByte(image, kLengthOm1, lengthByte(lengths.om1_m, 1));
  putByte(image, kLengthCopper, lengthByte(lengths.copper_m, 1));

  // TX disable sets bit 4 and TX fault sets bit 3. Each listed page sets its advertisement bit,
  // and every entry other than 1 sets the page 02h bit.
  uint8_t options = 0;
  if (s.options.flag("tx_disable", false))
    options |= 0x10;
  if (s.options.flag("tx_fault", false))
    options |= 0x08;
  for (long page : s.memory.integers("pages", 1, 2))
    options |= page == 1 ? kOptionPage01 : kOptionPage02;
  putByte(image, kOptionsPages, options);

  const std::string type = s.diagnostics.text("type", "internal");
  if (type != "internal" && type != "none")
    s.diagnostics.fail("type", "SFF-8636 modules calibrate internally (internal or none)");
  const bool average = s.diagnostics.text("rx_power", "average") == "average";
  // Monitors are read on every path, including the early return for no diagnostics or flat memory.
  const LiveValues values = readLiveValues(s.monitors, 4, definition);
  if (type == "none" || flat)
    return;
  // Temperature and Vcc monitored, RX power type, TX power measured.
  putByte(image, kDiagnosticType, static_cast<uint8_t>(0x20 | 0x10 | (average ? 0x08 : 0) | 0x04));
  // Page 03h must exist before encodeDom writes the thresholds into it.
  image.page(PageKey::upperPage(3));
  encodeDom(image,
            {{kTemperature, kVcc, kTxBias, kTxPower, kRxPower},
             {kThresholdsTemperature, kThresholdsVcc, kThresholdsTxBias, kThresholdsTxPower,
              kThresholdsRxPower}},
            values, readThresholds(s.thresholds), Calibration{});
}

} // namespace haltcv::sim
