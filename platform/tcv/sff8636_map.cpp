// SFF-8636 (and SFF-8436): QSFP+ and QSFP28 at 0x50. Live data and controls
// sit in the lower page, static data on upper pages 00h and 03h.
#include "map_rows.h"

namespace haltcv::tcv {
namespace {

using namespace rows;
using K = Kind;
using Q = Quantity;

constexpr At Lower{kDeviceA0, kNoPage};
constexpr At Page00{kDeviceA0, 0x00};
constexpr At Page03{kDeviceA0, 0x03};

constexpr FieldDef kFields[] = {
    bits(Field::Identifier, Lower, 0),
    bits(Field::RevisionCompliance, Lower, 1),
    bits(Field::FlatMemory, Lower, 2, 0x04),
    bits(Field::DataNotReady, Lower, 2, 0x01, K::Live),
    bits(Field::RxLos, Lower, 3, 0x0F, K::Latched),          // bits 7-4 are TX LOS
    bits(Field::TxFault, Lower, 4, 0x0F, K::Latched),        // bits 7-4 are adaptive EQ faults
    raw(Field::ModuleMonitorFlags, Lower, 6, 2, K::Latched), // temperature, Vcc
    raw(Field::LaneMonitorFlags, Lower, 9, 6, K::Latched),   // RX power, TX bias, TX power
    monitor(Field::Temperature, Lower, 22, Q::Temperature),
    monitor(Field::Vcc, Lower, 26, Q::Vcc),
    monitor(Field::RxPower1, Lower, 34, Q::RxPower),
    monitor(Field::RxPower2, Lower, 36, Q::RxPower),
    monitor(Field::RxPower3, Lower, 38, Q::RxPower),
    monitor(Field::RxPower4, Lower, 40, Q::RxPower),
    monitor(Field::TxBias1, Lower, 42, Q::TxBias),
    monitor(Field::TxBias2, Lower, 44, Q::TxBias),
    monitor(Field::TxBias3, Lower, 46, Q::TxBias),
    monitor(Field::TxBias4, Lower, 48, Q::TxBias),
    monitor(Field::TxPower1, Lower, 50, Q::TxPower),
    monitor(Field::TxPower2, Lower, 52, Q::TxPower),
    monitor(Field::TxPower3, Lower, 54, Q::TxPower),
    monitor(Field::TxPower4, Lower, 56, Q::TxPower),
    bits(Field::TxDisable, Lower, 86, 0x0F, K::Live),

    bits(Field::Connector, Page00, 130),
    bits(Field::TenGigCompliance, Page00, 131), // 10/40G Ethernet
    bits(Field::SonetCompliance, Page00, 132),
    bits(Field::EthernetCompliance, Page00, 134), // gigabit Ethernet
    bits(Field::FibreChannelSpeed, Page00, 138),
    count(Field::NominalBitRate, Page00, 140, 100), // Mb/s; 0xFF: see NominalBitRateLong
    count(Field::LengthSmfKm, Page00, 142, 1000),   // metres
    count(Field::LengthOm3, Page00, 143, 2),
    count(Field::LengthOm2, Page00, 144, 1),
    count(Field::LengthOm1, Page00, 145, 1),
    count(Field::LengthOm4, Page00, 146, 2),    // optical modules
    count(Field::LengthCopper, Page00, 146, 1), // the same byte on copper cables
    bits(Field::TransmitterTechnology, Page00, 147, 0xF0),
    text(Field::VendorName, Page00, 148, 16),
    raw(Field::VendorOui, Page00, 165, 3),
    text(Field::VendorPartNumber, Page00, 168, 16),
    text(Field::VendorRevision, Page00, 184, 2),
    u16(Field::Wavelength, Page00, 186, Quantity::None, 5), // hundredths of nm; copper: attenuation
    bits(Field::ExtendedCompliance, Page00, 192),
    text(Field::VendorSerialNumber, Page00, 196, 16),
    text(Field::DateCode, Page00, 212, 8),
    bits(Field::DiagnosticMonitoringType, Page00, 220),
    bits(Field::TemperatureMonitored, Page00, 220, 0x20),
    bits(Field::VccMonitored, Page00, 220, 0x10),
    bits(Field::RxPowerIsAverage, Page00, 220, 0x08),
    bits(Field::TxPowerMonitored, Page00, 220, 0x04),
    count(Field::NominalBitRateLong, Page00, 222, 250),

    s16(Field::TempHighAlarm, Page03, 128, Q::Temperature),
    s16(Field::TempLowAlarm, Page03, 130, Q::Temperature),
    s16(Field::TempHighWarning, Page03, 132, Q::Temperature),
    s16(Field::TempLowWarning, Page03, 134, Q::Temperature),
    u16(Field::VccHighAlarm, Page03, 144, Q::Vcc),
    u16(Field::VccLowAlarm, Page03, 146, Q::Vcc),
    u16(Field::VccHighWarning, Page03, 148, Q::Vcc),
    u16(Field::VccLowWarning, Page03, 150, Q::Vcc),
    u16(Field::RxPowerHighAlarm, Page03, 176, Q::RxPower),
    u16(Field::RxPowerLowAlarm, Page03, 178, Q::RxPower),
    u16(Field::RxPowerHighWarning, Page03, 180, Q::RxPower),
    u16(Field::RxPowerLowWarning, Page03, 182, Q::RxPower),
    u16(Field::BiasHighAlarm, Page03, 184, Q::TxBias),
    u16(Field::BiasLowAlarm, Page03, 186, Q::TxBias),
    u16(Field::BiasHighWarning, Page03, 188, Q::TxBias),
    u16(Field::BiasLowWarning, Page03, 190, Q::TxBias),
    u16(Field::TxPowerHighAlarm, Page03, 192, Q::TxPower),
    u16(Field::TxPowerLowAlarm, Page03, 194, Q::TxPower),
    u16(Field::TxPowerHighWarning, Page03, 196, Q::TxPower),
    u16(Field::TxPowerLowWarning, Page03, 198, Q::TxPower),
};

constexpr PageDef kPages[] = {page(Page03, Presence::Paged)};

// The two latched bytes a poll asks for, and every monitor of a diagnostics
// pass. Bytes 5..21 (more latched flags) are left out on purpose: reading
// them would clear them.
constexpr Range kLiveBlocks[] = {block(Lower, 3, 4), block(Lower, 22, 57)};

// Only bytes 0..2 of the lower page: byte 3 onwards are clear-on-read flags.
constexpr Range kStaticRegions[] = {block(Lower, 0, 2), block(Page00, 128, 223),
                                    block(Page03, 128, 199)};

constexpr ChecksumDef kChecksums[] = {
    checksum("page 00h CC_BASE", Page00, 128, 190, 191),
    checksum("page 00h CC_EXT", Page00, 192, 222, 223),
};

// Every latched flag: LOS, faults, CDR loss of lock, monitor alarms and
// warnings. Any of them set asserts IntL, and so does Data_Not_Ready (byte
// 2 bit 0, not latched), read in the same transaction: set again on an open
// module, it tells of a reset.
constexpr Range kInterruptFlags[] = {block(Lower, 2, 14)};

} // namespace

const MemoryMap& sff8636Map() {
  static const MemoryMap map(Standard::Sff8636, "SFF-8636", 4, kNoPage, tableOf(kFields),
                             tableOf(kPages), tableOf(kLiveBlocks), tableOf(kStaticRegions),
                             tableOf(kChecksums), tableOf(kInterruptFlags));
  return map;
}

} // namespace haltcv::tcv
