// CMIS memory map: lower memory, pages 00h, 01h, 02h, 04h, 10h, 11h, 12h.
//
// Written independently of the access library's memory maps
// (platform/tcv/*_map.cpp), on purpose: a model sharing the library's rows
// would agree with any mistake in them. tests/integration/
// shipped_profiles_test.cpp (every profile decoded through the access
// library) and tests/tcv/real_images_test.cpp with tests/integration/
// real_images_test.cpp (real modules' images through the simulator's loader
// and the access library, against the standards) hold the two together.
#ifndef HALTCV_SIM_CMIS_MAP_H
#define HALTCV_SIM_CMIS_MAP_H

#include "field.h"

namespace haltcv::sim::cmis {

// ---- lower memory ----
constexpr Field kIdentifier = lowerField(0);
constexpr Field kRevision = lowerField(1);
constexpr Field kCharacteristics = lowerField(2);    // bit 7 flat memory
constexpr Field kModuleState = lowerField(3);        // bits 3-1 state, bit 0 interrupt deasserted
constexpr Field kModuleFlags = lowerField(8);        // bit 0 ModuleStateChanged
constexpr Field kModuleMonitorFlags = lowerField(9); // 7-4 Vcc LW HW LA HA, 3-0 temp LW HW LA HA
constexpr Field kLatchedModuleFlags = lowerField(8, 5); // bytes 8-12 clear on read
constexpr Field kTemperature = lowerField(14, 2);
constexpr Field kVcc = lowerField(16, 2);
constexpr Field kGlobalControls = lowerField(26);
constexpr Field kModuleMasks = lowerField(31, 6);
constexpr Field kCdbStatus = lowerField(37, 2);      // instance 1, 2
constexpr Field kActiveFirmware = lowerField(39, 2); // major, minor
constexpr Field kFaultCause = lowerField(41);
constexpr Field kMediaType = lowerField(85);
constexpr Field kApplications = lowerField(86, 32); // 8 descriptors of 4 bytes
constexpr Field kPasswordEntry = lowerField(122, 4);
constexpr Field kBankSelect = lowerField(126);
constexpr Field kPageSelect = lowerField(127);

constexpr uint8_t kFlatMemory = 0x80;
constexpr uint8_t kInterruptDeasserted = 0x01;
constexpr uint8_t kModuleStateChanged = 0x01;
constexpr uint8_t kCdbCompleteFlag1 = 0x40; // instance 2: the next bit up; masks in byte 31 alike
constexpr uint8_t kCdbCompleteFlags = 0xC0;
// kGlobalControls bits
constexpr uint8_t kLowPwrAllowRequestHW = 0x40;
constexpr uint8_t kLowPwrRequestSW = 0x10;
constexpr uint8_t kSoftwareReset = 0x08;
constexpr uint8_t kGlobalControlsWritable = 0xF8;

// ---- page 00h ----
constexpr Field kIdentifierCopy = pageField(0x00, 128);
constexpr Field kVendorName = pageField(0x00, 129, 16);
constexpr Field kVendorOui = pageField(0x00, 145, 3);
constexpr Field kVendorPn = pageField(0x00, 148, 16);
constexpr Field kVendorRev = pageField(0x00, 164, 2);
constexpr Field kVendorSn = pageField(0x00, 166, 16);
constexpr Field kDateCode = pageField(0x00, 182, 8);
constexpr Field kPowerClass = pageField(0x00, 200); // bits 7-5
constexpr Field kMaxPower = pageField(0x00, 201);   // x0.25 W
constexpr Field kCableLength = pageField(0x00, 202);
constexpr Field kConnector = pageField(0x00, 203);
constexpr Field kMediaTechnology = pageField(0x00, 212);
constexpr Field kPage00Checksum = pageField(0x00, 222);

// ---- page 01h ----
constexpr Field kInactiveFirmware = pageField(0x01, 128, 2);    // major, minor
constexpr Field kHardwareRevision = pageField(0x01, 130, 2);    // major, minor
constexpr Field kLengthSmf = pageField(0x01, 132);              // bits 7-6 multiplier, 5-0 base
constexpr Field kLengthOm5 = pageField(0x01, 133);              // x2 m
constexpr Field kLengthOm4 = pageField(0x01, 134);              // x2 m
constexpr Field kLengthOm3 = pageField(0x01, 135);              // x2 m
constexpr Field kLengthOm2 = pageField(0x01, 136);              // x1 m
constexpr Field kNominalWavelength = pageField(0x01, 138, 2);   // x0.05 nm
constexpr Field kWavelengthTolerance = pageField(0x01, 140, 2); // x0.005 nm
constexpr Field kSupportedPages = pageField(0x01, 142);
constexpr Field kDurationsDataPath = pageField(0x01, 144);   // 7-4 DPDeinit, 3-0 DPInit
constexpr Field kRxPowerType = pageField(0x01, 151);         // bit 4 average
constexpr Field kTxControlsSupported = pageField(0x01, 155); // bit 6 TransmitterIsTunable
constexpr Field kTxFlagsSupported = pageField(0x01, 157);
constexpr Field kRxFlagsSupported = pageField(0x01, 158);
constexpr Field kLaneMonitorsSupported = pageField(0x01, 160); // bits 4-3 bias multiplier
constexpr Field kCdbAdvertisement = pageField(0x01, 163, 4);   // 163-166
constexpr Field kDurationsModule = pageField(0x01, 167);       // 7-4 PwrDn, 3-0 PwrUp
constexpr Field kDurationsTx = pageField(0x01, 168);           // 7-4 TxTurnOff, 3-0 TxTurnOn
constexpr Field kPage01Checksum = pageField(0x01, 255);
constexpr uint8_t kPage01ChecksumFirst = 130;

constexpr uint8_t kSupportsPage03 = 0x04;
constexpr uint8_t kSupportsPage05 = 0x08;
constexpr uint8_t kSupportsPages13To14 = 0x20;
constexpr uint8_t kBanksMask = 0x03;
constexpr uint8_t kWavelengthControllable = 0x80;
constexpr uint8_t kTransmitterIsTunable = 0x40;
constexpr uint8_t kTxOutputDisableSupported = 0x02;

// ---- page 02h ----
constexpr Field kThresholdsTemperature = pageField(0x02, 128, 8); // HA, LA, HW, LW
constexpr Field kThresholdsVcc = pageField(0x02, 136, 8);
constexpr Field kThresholdsTxPower = pageField(0x02, 176, 8);
constexpr Field kThresholdsTxBias = pageField(0x02, 184, 8);
constexpr Field kThresholdsRxPower = pageField(0x02, 192, 8);

// ---- page 04h ----
constexpr Field kGridsSupported = pageField(0x04, 128);
constexpr Field kFineTuningSupport = pageField(0x04, 129);
constexpr Field kChannelRanges = pageField(0x04, 130, 40); // low, high per grid, 3.125..300 GHz
constexpr Field kFineTuning = pageField(0x04, 190, 6);
constexpr Field kProgrammablePower = pageField(0x04, 196); // bit 7
constexpr Field kPowerMin = pageField(0x04, 198, 2);       // x0.01 dBm
constexpr Field kPowerMax = pageField(0x04, 200, 2);

// ---- page 10h (banked) ----
constexpr Field kDpDeinit = pageField(0x10, 128);
constexpr Field kOutputDisableTx = pageField(0x10, 130);
constexpr Field kApplyDpInit = pageField(0x10, 143);
constexpr Field kDpConfig = pageField(0x10, 145, 8); // 7-4 AppSel, 3-1 DataPathID, 0 explicit
constexpr Field kStagedControlSet0 = pageField(0x10, 145, 29); // DPConfig and signal controls

// ---- page 11h (banked) ----
constexpr Field kDpState = pageField(0x11, 128, 4); // nibble per lane, lane 1 low nibble
constexpr Field kDpStateChanged = pageField(0x11, 134);
constexpr Field kTxFaultFlags = pageField(0x11, 135);
constexpr Field kTxLosFlags = pageField(0x11, 136);
constexpr Field kTxPowerFlags = pageField(0x11, 139, 4); // HA, LA, HW, LW bytes, bit per lane
constexpr Field kTxBiasFlags = pageField(0x11, 143, 4);
constexpr Field kRxLosFlags = pageField(0x11, 147);
constexpr Field kRxPowerFlags = pageField(0x11, 149, 4);
constexpr Field kLatchedLaneFlags = pageField(0x11, 134, 20); // 134-153 clear on read
constexpr Field kTxPower = pageField(0x11, 154, 2);           // per lane
constexpr Field kTxBias = pageField(0x11, 170, 2);
constexpr Field kRxPower = pageField(0x11, 186, 2);
constexpr Field kConfigStatus = pageField(0x11, 202, 4);      // nibble per lane
constexpr Field kActiveControlSet = pageField(0x11, 206, 29); // laid out as 10h 145-173
constexpr Field kActiveDpConfig = pageField(0x11, 206, 8);

constexpr uint8_t kConfigSuccess = 1;
constexpr uint8_t kConfigRejected = 2;
constexpr uint8_t kConfigInvalidAppSel = 3;

// ---- page 12h (banked), n = lane - 1 ----
constexpr Field kGridSpacing = pageField(0x12, 128, 1);      // + n
constexpr Field kChannel = pageField(0x12, 136, 2);          // + 2n
constexpr Field kFineTuningOffset = pageField(0x12, 152, 2); // + 2n
constexpr Field kCurrentFrequency = pageField(0x12, 168, 4); // + 4n, MHz
constexpr Field kTargetPower = pageField(0x12, 200, 2);      // + 2n
constexpr Field kTuningStatus = pageField(0x12, 222, 1);     // + n
constexpr Field kTuningFlags = pageField(0x12, 231, 1);      // + n, latched

constexpr uint8_t kTuningInProgress = 0x02;
constexpr uint8_t kWavelengthUnlocked = 0x01;
constexpr uint8_t kFlagPowerOutOfRange = 0x20;
constexpr uint8_t kFlagFineTuningOutOfRange = 0x10;
constexpr uint8_t kFlagTuningNotAccepted = 0x08;
constexpr uint8_t kFlagInvalidChannel = 0x04;
constexpr uint8_t kFlagTuningComplete = 0x01;

// ---- page 9Fh (banked: bank n is CDB instance n + 1) and EPL pages A0h-AFh ----
constexpr uint8_t kCdbPage = 0x9F;
constexpr uint8_t kFirstEplPage = 0xA0;
constexpr Field kCdbCommandId = pageField(kCdbPage, 128, 2);
constexpr Field kCdbEplLength = pageField(kCdbPage, 130, 2);
constexpr Field kCdbLplLength = pageField(kCdbPage, 132);
constexpr Field kCdbCheckCode = pageField(kCdbPage, 133);
constexpr Field kCdbReplyLength = pageField(kCdbPage, 134);
constexpr Field kCdbReplyCheckCode = pageField(kCdbPage, 135);
constexpr Field kCdbLpl = pageField(kCdbPage, 136, 120);

} // namespace haltcv::sim::cmis

#endif // HALTCV_SIM_CMIS_MAP_H
