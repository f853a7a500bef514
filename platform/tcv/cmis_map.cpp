// CMIS 4.0 / 5.x: QSFP-DD, OSFP and QSFP modules with CMIS at 0x50. Bank 0
// only: lanes 1..8 of the banked pages 10h..12h.
#include "map_rows.h"

namespace haltcv::tcv {
namespace {

using namespace rows;
using K = Kind;
using Q = Quantity;

constexpr At Lower{kDeviceA0, kNoPage};
constexpr At Page00{kDeviceA0, 0x00};
constexpr At Page01{kDeviceA0, 0x01};
constexpr At Page02{kDeviceA0, 0x02};
constexpr At Page04{kDeviceA0, 0x04};
constexpr At Page10{kDeviceA0, 0x10};
constexpr At Page11{kDeviceA0, 0x11};
constexpr At Page12{kDeviceA0, 0x12};

constexpr FieldDef kFields[] = {
    bits(Field::Identifier, Lower, 0), bits(Field::RevisionCompliance, Lower, 1),
    bits(Field::FlatMemory, Lower, 2, 0x80), bits(Field::ModuleState, Lower, 3, 0x0E, K::Live),
    monitor(Field::Temperature, Lower, 14, Q::Temperature), monitor(Field::Vcc, Lower, 16, Q::Vcc),
    bits(Field::ModuleGlobalControls, Lower, 26, 0xFF, K::Live),
    bits(Field::ActiveFirmwareMajor, Lower, 39), bits(Field::ActiveFirmwareMinor, Lower, 40),
    bits(Field::MediaType, Lower, 85),
    raw(Field::ApplicationsLower, Lower, 86, 32), // descriptors 1-8, 4 bytes each
    // 8 module status, 9 temperature and Vcc, 10 aux 1-2, 11 aux 3 and custom.
    raw(Field::ModuleFlags, Lower, 8, 4, K::Latched),

    text(Field::VendorName, Page00, 129, 16), text(Field::VendorPartNumber, Page00, 148, 16),
    text(Field::VendorSerialNumber, Page00, 166, 16), raw(Field::VendorOui, Page00, 145, 3),
    text(Field::VendorRevision, Page00, 164, 2), text(Field::DateCode, Page00, 182, 8),
    bits(Field::CableLengthCoded, Page00, 202), // bits 7-6 multiplier, 5-0 base
    bits(Field::Connector, Page00, 203),
    bits(Field::TransmitterTechnology, Page00, 212), // media interface technology

    bits(Field::InactiveFirmwareMajor, Page01, 128),
    bits(Field::InactiveFirmwareMinor, Page01, 129), bits(Field::HardwareMajor, Page01, 130),
    bits(Field::HardwareMinor, Page01, 131),
    bits(Field::LengthSmfCoded, Page01, 132), // bits 7-6 multiplier, 5-0 base
    count(Field::LengthOm5, Page01, 133, 2), count(Field::LengthOm4, Page01, 134, 2), // metres
    count(Field::LengthOm3, Page01, 135, 2), count(Field::LengthOm2, Page01, 136, 1),
    u16(Field::Wavelength, Page01, 138, Quantity::None, 5), // hundredths of nm
    bits(Field::RxPowerIsAverage, Page01, 151, 0x10),
    bits(Field::TransmitterIsTunable, Page01, 155, 0x40),
    // Monitors the module implements: 159 module monitors, 160 lane monitors.
    bits(Field::TemperatureMonitored, Page01, 159, 0x01),
    bits(Field::VccMonitored, Page01, 159, 0x02), bits(Field::TxBiasMonitored, Page01, 160, 0x01),
    bits(Field::TxPowerMonitored, Page01, 160, 0x02),
    bits(Field::RxPowerMonitored, Page01, 160, 0x04),
    bits(Field::BiasMultiplier, Page01, 160, 0x18), // 0: x1, 1: x2, 2: x4
    // Flags the module gives: 157 TX, 158 RX (bit per flag), 159 bits 5-2 aux
    // 1, 2, 3 and custom monitors, 163 bits 7-6 CDB instances.
    bits(Field::TxFlagsSupported, Page01, 157), bits(Field::RxFlagsSupported, Page01, 158),
    bits(Field::AuxMonitorsSupported, Page01, 159, 0x3C),
    bits(Field::CdbInstances, Page01, 163, 0xC0),
    raw(Field::MediaLaneAssignments, Page01, 176, 15), // applications 1-15
    raw(Field::ApplicationsPage01, Page01, 223, 28),   // descriptors 9-15

    s16(Field::TempHighAlarm, Page02, 128, Q::Temperature),
    s16(Field::TempLowAlarm, Page02, 130, Q::Temperature),
    s16(Field::TempHighWarning, Page02, 132, Q::Temperature),
    s16(Field::TempLowWarning, Page02, 134, Q::Temperature),
    u16(Field::VccHighAlarm, Page02, 136, Q::Vcc), u16(Field::VccLowAlarm, Page02, 138, Q::Vcc),
    u16(Field::VccHighWarning, Page02, 140, Q::Vcc), u16(Field::VccLowWarning, Page02, 142, Q::Vcc),
    u16(Field::TxPowerHighAlarm, Page02, 176, Q::TxPower),
    u16(Field::TxPowerLowAlarm, Page02, 178, Q::TxPower),
    u16(Field::TxPowerHighWarning, Page02, 180, Q::TxPower),
    u16(Field::TxPowerLowWarning, Page02, 182, Q::TxPower),
    u16(Field::BiasHighAlarm, Page02, 184, Q::TxBias),
    u16(Field::BiasLowAlarm, Page02, 186, Q::TxBias),
    u16(Field::BiasHighWarning, Page02, 188, Q::TxBias),
    u16(Field::BiasLowWarning, Page02, 190, Q::TxBias),
    u16(Field::RxPowerHighAlarm, Page02, 192, Q::RxPower),
    u16(Field::RxPowerLowAlarm, Page02, 194, Q::RxPower),
    u16(Field::RxPowerHighWarning, Page02, 196, Q::RxPower),
    u16(Field::RxPowerLowWarning, Page02, 198, Q::RxPower),

    bits(Field::GridsSupported, Page04, 128), bits(Field::FineTuningSupported, Page04, 129, 0x80),
    s16(Field::Grid3125MhzLowChannel, Page04, 130), s16(Field::Grid3125MhzHighChannel, Page04, 132),
    s16(Field::Grid6250MhzLowChannel, Page04, 134), s16(Field::Grid6250MhzHighChannel, Page04, 136),
    s16(Field::Grid12500MhzLowChannel, Page04, 138),
    s16(Field::Grid12500MhzHighChannel, Page04, 140), s16(Field::Grid25GhzLowChannel, Page04, 142),
    s16(Field::Grid25GhzHighChannel, Page04, 144), s16(Field::Grid50GhzLowChannel, Page04, 146),
    s16(Field::Grid50GhzHighChannel, Page04, 148), s16(Field::Grid100GhzLowChannel, Page04, 150),
    s16(Field::Grid100GhzHighChannel, Page04, 152), s16(Field::Grid33GhzLowChannel, Page04, 154),
    s16(Field::Grid33GhzHighChannel, Page04, 156), s16(Field::Grid75GhzLowChannel, Page04, 158),
    s16(Field::Grid75GhzHighChannel, Page04, 160), s16(Field::Grid150GhzLowChannel, Page04, 162),
    s16(Field::Grid150GhzHighChannel, Page04, 164), s16(Field::Grid300GhzLowChannel, Page04, 166),
    s16(Field::Grid300GhzHighChannel, Page04, 168), bits(Field::WideGridsSupported, Page04, 129),
    bits(Field::ProgrammableOutputPower, Page04, 196, 0x80),
    s16(Field::MinOutputPower, Page04, 198),       // x 0.01 dBm
    s16(Field::MaxOutputPower, Page04, 200),       // x 0.01 dBm
    u16(Field::FineTuningResolution, Page04, 190), // x 0.001 GHz
    s16(Field::FineTuningLowOffset, Page04, 192),  // x 0.001 GHz
    s16(Field::FineTuningHighOffset, Page04, 194),

    bits(Field::DataPathDeinit, Page10, 128, 0xFF, K::Live), // lane 1 = bit 0
    bits(Field::TxDisable, Page10, 130, 0xFF, K::Live),      // OutputDisableTx, lane 1 = bit 0

    bits(Field::DataPathState1, Page11, 128, 0x0F, K::Live),
    bits(Field::DataPathState2, Page11, 128, 0xF0, K::Live),
    bits(Field::DataPathState3, Page11, 129, 0x0F, K::Live),
    bits(Field::DataPathState4, Page11, 129, 0xF0, K::Live),
    bits(Field::DataPathState5, Page11, 130, 0x0F, K::Live),
    bits(Field::DataPathState6, Page11, 130, 0xF0, K::Live),
    bits(Field::DataPathState7, Page11, 131, 0x0F, K::Live),
    bits(Field::DataPathState8, Page11, 131, 0xF0, K::Live),
    // One byte per flag, bit per lane, from DPStateChanged (134) to RX
    // output status changed (153); TX fault and RX LOS also on their own for
    // the HAL's status.
    raw(Field::LaneFlags, Page11, 134, 20, K::Latched),
    bits(Field::TxFault, Page11, 135, 0xFF, K::Latched),
    bits(Field::RxLos, Page11, 147, 0xFF, K::Latched),
    monitor(Field::TxPower1, Page11, 154, Q::TxPower),
    monitor(Field::TxPower2, Page11, 156, Q::TxPower),
    monitor(Field::TxPower3, Page11, 158, Q::TxPower),
    monitor(Field::TxPower4, Page11, 160, Q::TxPower),
    monitor(Field::TxPower5, Page11, 162, Q::TxPower),
    monitor(Field::TxPower6, Page11, 164, Q::TxPower),
    monitor(Field::TxPower7, Page11, 166, Q::TxPower),
    monitor(Field::TxPower8, Page11, 168, Q::TxPower),
    monitor(Field::TxBias1, Page11, 170, Q::TxBias),
    monitor(Field::TxBias2, Page11, 172, Q::TxBias),
    monitor(Field::TxBias3, Page11, 174, Q::TxBias),
    monitor(Field::TxBias4, Page11, 176, Q::TxBias),
    monitor(Field::TxBias5, Page11, 178, Q::TxBias),
    monitor(Field::TxBias6, Page11, 180, Q::TxBias),
    monitor(Field::TxBias7, Page11, 182, Q::TxBias),
    monitor(Field::TxBias8, Page11, 184, Q::TxBias),
    monitor(Field::RxPower1, Page11, 186, Q::RxPower),
    monitor(Field::RxPower2, Page11, 188, Q::RxPower),
    monitor(Field::RxPower3, Page11, 190, Q::RxPower),
    monitor(Field::RxPower4, Page11, 192, Q::RxPower),
    monitor(Field::RxPower5, Page11, 194, Q::RxPower),
    monitor(Field::RxPower6, Page11, 196, Q::RxPower),
    monitor(Field::RxPower7, Page11, 198, Q::RxPower),
    monitor(Field::RxPower8, Page11, 200, Q::RxPower),

    // Bits 7-4 grid spacing code, bit 0 fine tuning enable: written whole.
    bits(Field::GridSpacingLane1, Page12, 128, 0xFF, K::Live),
    s16(Field::ChannelLane1, Page12, 136, Q::None, K::Live),
    s16(Field::TargetOutputPowerLane1, Page12, 200, Q::None, K::Live), // x 0.01 dBm
    raw(Field::CurrentFrequencyLane1, Page12, 168, 4, K::Live),        // MHz, big-endian
};

constexpr PageDef kPages[] = {
    page(Page01, Presence::Paged), page(Page02, Presence::Paged), page(Page04, Presence::Tunable),
    page(Page10, Presence::Paged), page(Page11, Presence::Paged), page(Page12, Presence::Tunable),
};

// Module flags; module monitors; data-path states; every lane flag (the HAL's
// TX fault and RX LOS among them, so a flag read for one reader waits for the
// other); lane monitors of all eight lanes, so one read serves a whole
// four-lane diagnostics pass.
constexpr Range kLiveBlocks[] = {block(Lower, 8, 11), block(Lower, 14, 17), block(Page11, 128, 131),
                                 block(Page11, 134, 153), block(Page11, 154, 201)};

// Lower bytes 8..13 are clear-on-read flags, hence two lower reads; the
// second ends with the application descriptors.
constexpr Range kStaticRegions[] = {
    block(Lower, 0, 2),      block(Lower, 26, 117),   block(Page00, 128, 222),
    block(Page01, 128, 255), block(Page02, 128, 199), block(Page04, 128, 201),
};

constexpr ChecksumDef kChecksums[] = {
    checksum("page 00h", Page00, 128, 221, 222),
    checksum("page 01h", Page01, 130, 254, 255),
};

// The latched flags behind IntL: the tuning flags of lanes 1..8 (tunable
// modules), the module flags (state changed, firmware errors, monitor alarms
// and warnings) and the lane flags of bank 0, from DPStateChanged to the RX
// power warnings. Page 11h last, so a sweep ends where the live getters read.
// The module flags are read from byte 3 on: the module state comes with them
// (bytes 3-7 clear nothing), telling a reset from a step of the module's own.
constexpr Range kInterruptFlags[] = {block(Page12, 231, 238), block(Lower, 3, 13),
                                     block(Page11, 134, 153)};

} // namespace

// Page 11h stays selected between calls: every live lane read is there.
const MemoryMap& cmisMap() {
  static const MemoryMap map(Standard::Cmis, "CMIS", 4, 0x11, tableOf(kFields), tableOf(kPages),
                             tableOf(kLiveBlocks), tableOf(kStaticRegions), tableOf(kChecksums),
                             tableOf(kInterruptFlags));
  return map;
}

} // namespace haltcv::tcv
