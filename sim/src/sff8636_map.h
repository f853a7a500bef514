// SFF-8636 memory map: lower memory, page 00h identity, page 03h thresholds.
//
// Written independently of the access library's memory maps
// (platform/tcv/*_map.cpp), on purpose: a model sharing the library's rows
// would agree with any mistake in them. tests/integration/
// shipped_profiles_test.cpp (every profile decoded through the access
// library) and tests/tcv/real_images_test.cpp with tests/integration/
// real_images_test.cpp (real modules' images through the simulator's loader
// and the access library, against the standards) hold the two together.
#ifndef HALTCV_SIM_SFF8636_MAP_H
#define HALTCV_SIM_SFF8636_MAP_H

#include "field.h"

namespace haltcv::sim::sff8636 {

// ---- lower memory ----
constexpr Field kIdentifier = lowerField(0);
constexpr Field kRevision = lowerField(1);
constexpr Field kStatus = lowerField(2);         // bit 2 flat memory, 1 IntL, 0 Data_Not_Ready
constexpr Field kLatchedLos = lowerField(3);     // TX LOS 7-4, RX LOS 3-0
constexpr Field kLatchedTxFault = lowerField(4); // TX fault 3-0
constexpr Field kLatchedCdrLol = lowerField(5);
constexpr Field kLatchedTemperatureFlags = lowerField(6);
constexpr Field kLatchedVccFlags = lowerField(7);
constexpr Field kLatchedRxPowerFlags = lowerField(9, 2); // two lanes per byte, lane 1 high nibble
constexpr Field kLatchedTxBiasFlags = lowerField(11, 2);
constexpr Field kLatchedTxPowerFlags = lowerField(13, 2);
constexpr Field kLatchedFlags = lowerField(3, 12); // bytes 3-14 clear on read
constexpr Field kTemperature = lowerField(22, 2);
constexpr Field kVcc = lowerField(26, 2);
constexpr Field kRxPower = lowerField(34, 2); // per lane, 2 bytes apart
constexpr Field kTxBias = lowerField(42, 2);
constexpr Field kTxPower = lowerField(50, 2);
constexpr Field kTxDisable = lowerField(86);
constexpr Field kRateSelect = lowerField(87, 2);
constexpr Field kPowerControl = lowerField(93); // bit 0 override, 1 power set, 2-3 classes
constexpr Field kCdrControl = lowerField(98, 2);
constexpr Field kMasks = lowerField(100, 7);
constexpr Field kPasswordEntry = lowerField(123, 4);
constexpr Field kPageSelect = lowerField(127);

constexpr uint8_t kStatusFlatMemory = 0x04;
constexpr uint8_t kStatusIntL = 0x02;
constexpr uint8_t kStatusDataNotReady = 0x01;
constexpr uint8_t kPowerOverride = 0x01;
constexpr uint8_t kPowerSet = 0x02;

// ---- page 00h ----
constexpr Field kIdentifierCopy = pageField(0, 128);
constexpr Field kExtendedIdentifier = pageField(0, 129);
constexpr Field kConnector = pageField(0, 130);
constexpr Field kCompliance = pageField(0, 131, 8); // 131-138
constexpr Field kEncoding = pageField(0, 139);
constexpr Field kNominalRate = pageField(0, 140); // x100 Mb/s; 0xFF: see kNominalRateExtended
constexpr Field kExtendedRateSelect = pageField(0, 141);
constexpr Field kLengthSmfKm = pageField(0, 142);
constexpr Field kLengthOm3 = pageField(0, 143); // x2 m
constexpr Field kLengthOm2 = pageField(0, 144);
constexpr Field kLengthOm1 = pageField(0, 145);
constexpr Field kLengthCopper = pageField(0, 146);
constexpr Field kDeviceTechnology = pageField(0, 147);
constexpr Field kVendorName = pageField(0, 148, 16);
constexpr Field kExtendedModule = pageField(0, 164);
constexpr Field kVendorOui = pageField(0, 165, 3);
constexpr Field kVendorPn = pageField(0, 168, 16);
constexpr Field kVendorRev = pageField(0, 184, 2);
constexpr Field kWavelength = pageField(0, 186, 2);          // x0.05 nm
constexpr Field kWavelengthTolerance = pageField(0, 188, 2); // x0.005 nm
constexpr Field kMaxCaseTemperature = pageField(0, 190);
constexpr Field kCcBase = pageField(0, 191);
constexpr Field kExtendedCompliance = pageField(0, 192);
constexpr Field kOptions = pageField(0, 193, 3);
constexpr Field kOptionsPages = pageField(0, 195); // bit 7 page 02h, 6 page 01h
constexpr Field kVendorSn = pageField(0, 196, 16);
constexpr Field kDateCode = pageField(0, 212, 8);
constexpr Field kDiagnosticType = pageField(0, 220);
constexpr Field kEnhancedOptions = pageField(0, 221);
constexpr Field kNominalRateExtended = pageField(0, 222); // x250 Mb/s
constexpr Field kCcExt = pageField(0, 223);

constexpr uint8_t kOptionPage02 = 0x80;
constexpr uint8_t kOptionPage01 = 0x40;

// ---- page 03h ----
constexpr Field kThresholdsTemperature = pageField(3, 128, 8); // HA, LA, HW, LW
constexpr Field kThresholdsVcc = pageField(3, 144, 8);
constexpr Field kThresholdsRxPower = pageField(3, 176, 8);
constexpr Field kThresholdsTxBias = pageField(3, 184, 8);
constexpr Field kThresholdsTxPower = pageField(3, 192, 8);

} // namespace haltcv::sim::sff8636

#endif // HALTCV_SIM_SFF8636_MAP_H
