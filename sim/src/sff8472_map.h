// SFF-8472 memory map: A0h identity, A2h diagnostics.
//
// Written independently of the access library's memory maps
// (platform/tcv/*_map.cpp), on purpose: a model sharing the library's rows
// would agree with any mistake in them. tests/integration/
// shipped_profiles_test.cpp (every profile decoded through the access
// library) and tests/tcv/real_images_test.cpp with tests/integration/
// real_images_test.cpp (real modules' images through the simulator's loader
// and the access library, against the standards) hold the two together.
#ifndef HALTCV_SIM_SFF8472_MAP_H
#define HALTCV_SIM_SFF8472_MAP_H

#include "field.h"

namespace haltcv::sim::sff8472 {

constexpr Field a0(uint8_t offset, uint8_t length = 1) {
  return {kModuleAddress, 0, offset, length};
}
constexpr Field a2(uint8_t offset, uint8_t length = 1) {
  return {kDiagnosticsAddress, 0, offset, length};
}

// ---- A0h ----
constexpr Field kIdentifier = a0(0);
constexpr Field kExtendedIdentifier = a0(1);
constexpr Field kConnector = a0(2);
constexpr Field kCompliance = a0(3, 8); // bytes 3-10
constexpr Field kEthernetCompliance = a0(6);
constexpr Field kEncoding = a0(11);
constexpr Field kNominalRate = a0(12); // x100 MBd; 0xFF: see kRateMaxOrNominal
constexpr Field kRateIdentifier = a0(13);
constexpr Field kLengthSmfKm = a0(14);
constexpr Field kLengthSmf100m = a0(15);
constexpr Field kLengthOm2 = a0(16);         // x10 m
constexpr Field kLengthOm1 = a0(17);         // x10 m
constexpr Field kLengthOm4OrCopper = a0(18); // OM4 x10 m or copper x1 m
constexpr Field kLengthOm3 = a0(19);         // x10 m
constexpr Field kVendorName = a0(20, 16);
constexpr Field kExtendedCompliance = a0(36);
constexpr Field kVendorOui = a0(37, 3);
constexpr Field kVendorPn = a0(40, 16);
constexpr Field kVendorRev = a0(56, 4);
constexpr Field kWavelength = a0(60, 2);
constexpr Field kCcBase = a0(63);
constexpr Field kOptions = a0(64, 2);
constexpr Field kOptionsHigh = a0(64); // bit 4: A2h paging implemented
constexpr Field kOptionsLow = a0(65);
constexpr Field kRateMaxOrNominal = a0(66); // x250 MBd when byte 12 is 0xFF
constexpr Field kRateMin = a0(67);
constexpr Field kVendorSn = a0(68, 16);
constexpr Field kDateCode = a0(84, 8);
constexpr Field kDiagnosticType = a0(92);
constexpr Field kEnhancedOptions = a0(93);
constexpr Field kComplianceRevision = a0(94);
constexpr Field kCcExt = a0(95);

constexpr uint8_t kEthernet1000BaseT = 0x08; // kEthernetCompliance bit 3
constexpr uint8_t kOptionA2Paging = 0x10;
constexpr uint8_t kDiagImplemented = 0x40;
constexpr uint8_t kDiagInternal = 0x20;
constexpr uint8_t kDiagExternal = 0x10;
constexpr uint8_t kDiagAverageRxPower = 0x08;

// ---- A2h ----
constexpr Field kThresholdsTemperature = a2(0, 8); // HA, LA, HW, LW
constexpr Field kThresholdsVcc = a2(8, 8);
constexpr Field kThresholdsTxBias = a2(16, 8);
constexpr Field kThresholdsTxPower = a2(24, 8);
constexpr Field kThresholdsRxPower = a2(32, 8);
constexpr Field kRxPowerCoefficients = a2(56, 20); // float32: RX_PWR(4) first, RX_PWR(0) last
constexpr Field kCalTxBias = a2(76, 4);            // slope 8.8, offset signed
constexpr Field kCalTxPower = a2(80, 4);
constexpr Field kCalTemperature = a2(84, 4);
constexpr Field kCalVcc = a2(88, 4);
constexpr Field kCcDmi = a2(95);
constexpr Field kTemperature = a2(96, 2);
constexpr Field kVcc = a2(98, 2);
constexpr Field kTxBias = a2(100, 2);
constexpr Field kTxPower = a2(102, 2);
constexpr Field kRxPower = a2(104, 2);
constexpr Field kStatusControl = a2(110);
constexpr Field kAlarmFlags = a2(112, 2);
constexpr Field kWarningFlags = a2(116, 2);
constexpr Field kExtendedControl = a2(118);
constexpr Field kPassword = a2(123, 4);
constexpr Field kPageSelect = a2(127);
constexpr Field kUserEeprom = a2(128, 120); // 128-247

// kStatusControl bits
constexpr uint8_t kStatusTxDisablePin = 0x80;
constexpr uint8_t kStatusSoftTxDisable = 0x40;
constexpr uint8_t kStatusSoftRateSelect = 0x08;
constexpr uint8_t kStatusTxFault = 0x04;
constexpr uint8_t kStatusRxLos = 0x02;
constexpr uint8_t kStatusDataNotReady = 0x01;

} // namespace haltcv::sim::sff8472

#endif // HALTCV_SIM_SFF8472_MAP_H
