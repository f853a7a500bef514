// Profile to SFF-8472 image (A0h, and A2h when the module has diagnostics).
#include <cmath>
#include <limits>

#include "profile_builder.h"
#include "sff8472_map.h"

namespace haltcv::sim {

using namespace sff8472;

namespace {

Calibration readExternalCalibration(Section& calibration) {
  Calibration cal;
  cal.external = true;
  auto linear = [&](const char* key) {
    Section block = calibration.child(key);
    Calibration::Linear result;
    // Unsigned 8.8 fixed point.
    result.slope = block.number("slope", 1.0, 0, 65535.0 / 256);
    result.offset = static_cast<int16_t>(block.integer("offset", 0, -32768, 32767));
    block.finish();
    return result;
  };
  cal.temperature = linear("temperature");
  cal.vcc = linear("vcc");
  cal.tx_bias = linear("tx_bias");
  cal.tx_power = linear("tx_power");
  // Single-precision floats in the module.
  std::vector<double> rx = calibration.numbers("rx_power", -std::numeric_limits<float>::max(),
                                               std::numeric_limits<float>::max());
  // Leaving rx_power out keeps the Calibration defaults. Giving it requires all five coefficients,
  // each converted to float.
  if (!rx.empty()) {
    if (rx.size() != 5)
      calibration.fail("rx_power", "expected 5 coefficients, of raw^0 to raw^4");
    for (std::size_t i = 0; i < 5; ++i)
      cal.rx_power[i] = static_cast<float>(rx[i]);
  }
  return cal;
}

// ORs the mask of each flag that is set true in `options`; flags not given count as false.
uint8_t optionBits(Section& options, const std::vector<std::pair<const char*, uint8_t>>& bits) {
  uint8_t value = 0;
  for (const auto& [key, mask] : bits)
    if (options.flag(key, false))
      value |= mask;
  return value;
}

} // namespace

void buildSff8472(ProfileSections& s, ModuleDefinition& definition) {
  ModuleImage& image = definition.image;
  Section& id = s.identity;

  putByte(image, kIdentifier, static_cast<uint8_t>(id.integer("identifier", 0, 255)));
  putByte(image, kExtendedIdentifier,
          static_cast<uint8_t>(id.integer("extended_identifier", 0x04, 0, 255)));
  putByte(image, kConnector, static_cast<uint8_t>(id.integer("connector", 0, 0, 255)));
  putBytes(image, kCompliance, byteList(id, "compliance", kCompliance.length));
  putByte(image, kEncoding, static_cast<uint8_t>(id.integer("encoding", 0, 0, 255)));
  const double rate = id.number("nominal_rate_mbd", 0, 0, kMaxNominalRateMbd);
  // 25400 MBd is 254 × 100 MBd, the largest value byte 12 can carry. 10312.5 MBd gives 103 in byte
  // 12, while 25781.25 MBd gives 0xFF there and 103 (× 250) in byte 66.
  if (rate > 25400) { // beyond byte 12: 0xFF there, the rate in 250 MBd units in byte 66
    putByte(image, kNominalRate, 0xFF);
    putByte(image, kRateMaxOrNominal, static_cast<uint8_t>(std::lround(rate / 250)));
  } else {
    putByte(image, kNominalRate, static_cast<uint8_t>(std::lround(rate / 100)));
  }
  putByte(image, kRateIdentifier, static_cast<uint8_t>(id.integer("rate_identifier", 0, 0, 255)));
  putByte(image, kExtendedCompliance,
          static_cast<uint8_t>(id.integer("extended_compliance", 0, 0, 255)));
  putVendor(image, id, {kVendorName, kVendorOui, kVendorPn, kVendorRev, kVendorSn, kDateCode});
  put16(image, kWavelength, static_cast<uint16_t>(id.integer("wavelength_nm", 0, 0, 65535)));
  putByte(image, kComplianceRevision,
          static_cast<uint8_t>(id.integer("compliance_revision", 0x08, 0, 255)));

  const Lengths lengths = readLengths(s.lengths);
  putByte(image, kLengthSmfKm, lengthByte(lengths.smf_m, 1000));
  putByte(image, kLengthSmf100m, lengthByte(lengths.smf_m, 100));
  putByte(image, kLengthOm2, lengthByte(lengths.om2_m, 10));
  putByte(image, kLengthOm1, lengthByte(lengths.om1_m, 10));
  // Byte 18 is shared: a non-zero copper length takes it, and the OM4 length is then ignored.
  putByte(image, kLengthOm4OrCopper,
          lengths.copper_m > 0 ? lengthByte(lengths.copper_m, 1) : lengthByte(lengths.om4_m, 10));
  putByte(image, kLengthOm3, lengthByte(lengths.om3_m, 10));

  const bool paging = s.memory.flag("a2_paging", false);
  putByte(image, kOptionsHigh,
          static_cast<uint8_t>((paging ? kOptionA2Paging : 0) |
                               optionBits(s.options, {{"power_level_3", 0x20},
                                                      {"retimer", 0x08},
                                                      {"cooled", 0x04},
                                                      {"power_level_2", 0x02},
                                                      {"linear_rx_output", 0x01}})));
  putByte(image, kOptionsLow,
          optionBits(s.options, {{"tunable", 0x40},
                                 {"rate_select", 0x20},
                                 {"tx_disable", 0x10},
                                 {"tx_fault", 0x08},
                                 {"los_inverted", 0x04},
                                 {"los", 0x02}}));
  putByte(image, kRateMin, static_cast<uint8_t>(s.options.integer("rate_min_percent", 0, 0, 255)));

  const std::string type = s.diagnostics.text("type", "none");
  if (type == "none") {
    // The rx_power key is still read, and thereby accepted, when there are no diagnostics. The
    // monitors are read for their lane conditions, and no A2h page is created.
    s.diagnostics.text("rx_power", "");
    readLiveValues(s.monitors, 1, definition); // lane conditions still apply
    return;
  }
  if (type != "internal" && type != "external")
    s.diagnostics.fail("type", "expected none, internal or external");
  const bool average = s.diagnostics.text("rx_power", "average") == "average";
  Section calibration = s.diagnostics.child("calibration");
  Calibration cal;
  if (type == "external")
    cal = readExternalCalibration(calibration);
  // finish() runs for internal calibration too, where nothing from the section has been read.
  calibration.finish();
  uint8_t diag = kDiagImplemented | (type == "external" ? kDiagExternal : kDiagInternal);
  if (average)
    diag |= kDiagAverageRxPower;
  if (s.diagnostics.flag("address_change", false))
    diag |= 0x04;
  putByte(image, kDiagnosticType, diag);
  putByte(image, kEnhancedOptions,
          static_cast<uint8_t>(0x80 | optionBits(s.options, {{"soft_tx_disable", 0x40},
                                                             {"soft_tx_fault", 0x20},
                                                             {"soft_rx_los", 0x10},
                                                             {"soft_rate_select", 0x08}})));

  // Both A2h pages are created before calibration and DOM values are written into them, so a
  // module with diagnostics always carries them.
  image.page(PageKey::lower(kDiagnosticsAddress));
  image.page(PageKey::upperPage(0, kDiagnosticsAddress));
  // Only external calibration writes constants to A2h. Internal modules hold calibrated values
  // directly.
  if (cal.external)
    writeSff8472Calibration(image, cal);
  // SFF-8472 modules are monitored as one lane.
  encodeDom(image,
            {{kTemperature, kVcc, kTxBias, kTxPower, kRxPower},
             {kThresholdsTemperature, kThresholdsVcc, kThresholdsTxBias, kThresholdsTxPower,
              kThresholdsRxPower}},
            readLiveValues(s.monitors, 1, definition), readThresholds(s.thresholds), cal);
}

} // namespace haltcv::sim
