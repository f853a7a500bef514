// SFF-8472: SFP, SFP+ and SFP28. Serial ID at A0h (0x50), diagnostics at A2h
// (0x51). Everything the library uses sits in the lower 128 bytes of each
// device, so no page select is ever written.
#include "map_rows.h"

namespace haltcv::tcv {
namespace {

using namespace rows;
using K = Kind;
using Q = Quantity;

constexpr At A0{kDeviceA0, kNoPage};
constexpr At A2{kDeviceA2, kNoPage};

constexpr FieldDef kFields[] = {
    bits(Field::Identifier, A0, 0),
    bits(Field::Connector, A0, 2),
    bits(Field::TenGigCompliance, A0, 3),
    u16(Field::SonetCompliance, A0, 4),
    bits(Field::EthernetCompliance, A0, 6),
    bits(Field::CableTechnology, A0, 8, 0x0C), // bit 3 active, bit 2 passive cable
    bits(Field::FibreChannelSpeed, A0, 10),
    count(Field::NominalBitRate, A0, 12, 100), // Mb/s; 0xFF: see NominalBitRateLong
    count(Field::LengthSmfKm, A0, 14, 1000),   // metres
    count(Field::LengthSmf100m, A0, 15, 100),
    count(Field::LengthOm2, A0, 16, 10),
    count(Field::LengthOm1, A0, 17, 10),
    count(Field::LengthOm4, A0, 18, 10),   // optical modules
    count(Field::LengthCopper, A0, 18, 1), // the same byte on copper modules
    count(Field::LengthOm3, A0, 19, 10),
    text(Field::VendorName, A0, 20, 16),
    bits(Field::ExtendedCompliance, A0, 36),
    raw(Field::VendorOui, A0, 37, 3),
    text(Field::VendorPartNumber, A0, 40, 16),
    text(Field::VendorRevision, A0, 56, 4),
    u16(Field::Wavelength, A0, 60, Quantity::None, 100), // hundredths of nm; cable bits on cables
    bits(Field::WavelengthFraction, A0, 62),             // hundredths of nm (DWDM SFP vendors' use)
    count(Field::NominalBitRateLong, A0, 66, 250),
    text(Field::VendorSerialNumber, A0, 68, 16),
    text(Field::DateCode, A0, 84, 8),
    bits(Field::DiagnosticMonitoringType, A0, 92),
    bits(Field::DiagnosticsImplemented, A0, 92, 0x40),
    bits(Field::AddressChangeRequired, A0, 92, 0x04),
    bits(Field::ExternallyCalibrated, A0, 92, 0x10),
    bits(Field::RxPowerIsAverage, A0, 92, 0x08),
    bits(Field::SoftTxDisableImplemented, A0, 93, 0x40),
    bits(Field::SoftTxFaultImplemented, A0, 93, 0x20),
    bits(Field::SoftRxLosImplemented, A0, 93, 0x10),
    bits(Field::MonitorFlagsImplemented, A0, 93, 0x80),

    s16(Field::TempHighAlarm, A2, 0, Q::Temperature),
    s16(Field::TempLowAlarm, A2, 2, Q::Temperature),
    s16(Field::TempHighWarning, A2, 4, Q::Temperature),
    s16(Field::TempLowWarning, A2, 6, Q::Temperature),
    u16(Field::VccHighAlarm, A2, 8, Q::Vcc),
    u16(Field::VccLowAlarm, A2, 10, Q::Vcc),
    u16(Field::VccHighWarning, A2, 12, Q::Vcc),
    u16(Field::VccLowWarning, A2, 14, Q::Vcc),
    u16(Field::BiasHighAlarm, A2, 16, Q::TxBias),
    u16(Field::BiasLowAlarm, A2, 18, Q::TxBias),
    u16(Field::BiasHighWarning, A2, 20, Q::TxBias),
    u16(Field::BiasLowWarning, A2, 22, Q::TxBias),
    u16(Field::TxPowerHighAlarm, A2, 24, Q::TxPower),
    u16(Field::TxPowerLowAlarm, A2, 26, Q::TxPower),
    u16(Field::TxPowerHighWarning, A2, 28, Q::TxPower),
    u16(Field::TxPowerLowWarning, A2, 30, Q::TxPower),
    u16(Field::RxPowerHighAlarm, A2, 32, Q::RxPower),
    u16(Field::RxPowerLowAlarm, A2, 34, Q::RxPower),
    u16(Field::RxPowerHighWarning, A2, 36, Q::RxPower),
    u16(Field::RxPowerLowWarning, A2, 38, Q::RxPower),

    f32(Field::RxPowerCoefficient4, A2, 56),
    f32(Field::RxPowerCoefficient3, A2, 60),
    f32(Field::RxPowerCoefficient2, A2, 64),
    f32(Field::RxPowerCoefficient1, A2, 68),
    f32(Field::RxPowerCoefficient0, A2, 72),
    u16(Field::BiasSlope, A2, 76), // unsigned 8.8
    s16(Field::BiasOffset, A2, 78),
    u16(Field::TxPowerSlope, A2, 80),
    s16(Field::TxPowerOffset, A2, 82),
    u16(Field::TemperatureSlope, A2, 84),
    s16(Field::TemperatureOffset, A2, 86),
    u16(Field::VccSlope, A2, 88),
    s16(Field::VccOffset, A2, 90),

    monitor(Field::Temperature, A2, 96, Q::Temperature),
    monitor(Field::Vcc, A2, 98, Q::Vcc),
    monitor(Field::TxBias1, A2, 100, Q::TxBias),
    monitor(Field::TxPower1, A2, 102, Q::TxPower),
    monitor(Field::RxPower1, A2, 104, Q::RxPower),
    bits(Field::SoftTxDisable, A2, 110, 0x40, K::Live),
    bits(Field::TxFaultState, A2, 110, 0x04, K::Live),
    bits(Field::RxLosState, A2, 110, 0x02, K::Live),
    bits(Field::DataNotReady, A2, 110, 0x01, K::Live), // Data_Ready_Bar
    raw(Field::MonitorFlags, A2, 112, 6, K::Live),     // alarms 112-113, warnings 116-117
};

constexpr PageDef kPages[] = {page(A2, Presence::Diagnostics)};

// One read serves a whole diagnostics pass.
constexpr Range kLiveBlocks[] = {block(A2, 96, 105)};

// A2h up to byte 111 brings thresholds, calibration constants and the
// Data_Ready_Bar bit in one transaction.
constexpr Range kStaticRegions[] = {block(A0, 0, 95), block(A2, 0, 111)};

constexpr ChecksumDef kChecksums[] = {
    checksum("A0h CC_BASE", A0, 0, 62, 63),
    checksum("A0h CC_EXT", A0, 64, 94, 95),
    checksum("A2h CC_DMI", A2, 0, 94, 95),
};

} // namespace

const MemoryMap& sff8472Map() {
  static const MemoryMap map(Standard::Sff8472, "SFF-8472", 1, kNoPage, tableOf(kFields),
                             tableOf(kPages), tableOf(kLiveBlocks), tableOf(kStaticRegions),
                             tableOf(kChecksums));
  return map;
}

} // namespace haltcv::tcv
