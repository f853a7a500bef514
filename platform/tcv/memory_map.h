// The memory-map layer: every module field the access library needs, named
// once, and the tables that place those names on the pages of one management
// standard. Decoding code asks for a field by name; an offset is written down
// in exactly one table row.
//
// Three tables exist, one per standard, each in its own file:
//   sff8472_map.cpp  SFP, SFP+, SFP28 (A0h/A2h at 0x50/0x51)
//   sff8636_map.cpp  QSFP+, QSFP28 (paged, 0x50)
//   cmis_map.cpp     QSFP-DD, OSFP, QSFP with CMIS (paged and banked, 0x50)
// A table also says which regions are read once at tcv_init (static data),
// which live blocks are read whole so sibling getters can share one
// transaction, and which checksums guard the static data.
//
// The simulator describes the same memory maps on its own (sim/src/
// sff8472_map.h, sff8636_map.h, cmis_map.h), on purpose: a module model that
// shared these rows would agree with any mistake in them. The two are held
// against each other and against real modules by tests/integration/
// shipped_profiles_test.cpp (every simulated profile decoded through this
// library), tests/integration/real_images_test.cpp and tests/tcv/
// real_images_test.cpp (real modules' images, loaded by the simulator,
// decoded here and checked against the standards).
#ifndef HALTCV_TCV_MEMORY_MAP_H
#define HALTCV_TCV_MEMORY_MAP_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace haltcv::tcv {

/// Page of an access: kNoPage for unpaged memory and for the lower half,
/// where byte 127 need not hold anything particular.
constexpr int16_t kNoPage = -1;

/// 7-bit device addresses of a module and of a copper SFP's PHY.
constexpr uint8_t kDeviceA0 = 0x50;
constexpr uint8_t kDeviceA2 = 0x51;
constexpr uint8_t kDevicePhy = 0x56;

enum class Standard : uint8_t { Sff8472, Sff8636, Cmis };

/// Every field any of the three tables may place. A table leaves out what its
/// standard does not have; asking for such a field fails with -ENOTSUP.
enum class Field : uint16_t {
  // Identity, media and compliance (static).
  Identifier,
  RevisionCompliance,
  FlatMemory,
  Connector,
  TenGigCompliance,
  EthernetCompliance,
  SonetCompliance,
  FibreChannelSpeed,
  CableTechnology,
  ExtendedCompliance,
  TransmitterTechnology,
  MediaType,
  VendorName,
  VendorPartNumber,
  VendorSerialNumber,
  VendorRevision,
  VendorOui,
  DateCode,
  // CMIS revisions: active firmware in lower memory, inactive firmware and
  // hardware on page 01h.
  ActiveFirmwareMajor,
  ActiveFirmwareMinor,
  InactiveFirmwareMajor,
  InactiveFirmwareMinor,
  HardwareMajor,
  HardwareMinor,
  NominalBitRate,
  NominalBitRateLong,
  LengthSmfKm,
  LengthSmf100m,
  LengthSmfCoded,
  LengthOm1,
  LengthOm2,
  LengthOm3,
  LengthOm4,
  LengthCopper,
  CableLengthCoded,
  LengthOm5,
  Wavelength,
  WavelengthFraction,

  // Capabilities (static).
  DiagnosticMonitoringType,
  DiagnosticsImplemented,
  AddressChangeRequired,
  ExternallyCalibrated,
  RxPowerIsAverage,
  TxPowerMonitored,
  TemperatureMonitored,
  VccMonitored,
  TxBiasMonitored,
  RxPowerMonitored,
  SoftTxDisableImplemented,
  SoftTxFaultImplemented,
  SoftRxLosImplemented,
  MonitorFlagsImplemented,
  TransmitterIsTunable,
  BiasMultiplier,
  // CMIS flags the module supports (page 01h 157-159, 163).
  TxFlagsSupported,
  RxFlagsSupported,
  AuxMonitorsSupported,
  CdbInstances,

  // CMIS application advertisement (static): descriptors 1-8 in lower
  // memory, 9-15 on page 01h, media lane assignments on page 01h.
  ApplicationsLower,
  ApplicationsPage01,
  MediaLaneAssignments,

  // Thresholds (static, in their monitor's raw unit).
  TempHighAlarm,
  TempLowAlarm,
  TempHighWarning,
  TempLowWarning,
  VccHighAlarm,
  VccLowAlarm,
  VccHighWarning,
  VccLowWarning,
  BiasHighAlarm,
  BiasLowAlarm,
  BiasHighWarning,
  BiasLowWarning,
  TxPowerHighAlarm,
  TxPowerLowAlarm,
  TxPowerHighWarning,
  TxPowerLowWarning,
  RxPowerHighAlarm,
  RxPowerLowAlarm,
  RxPowerHighWarning,
  RxPowerLowWarning,

  // External calibration constants (static, SFF-8472 only).
  RxPowerCoefficient4,
  RxPowerCoefficient3,
  RxPowerCoefficient2,
  RxPowerCoefficient1,
  RxPowerCoefficient0,
  BiasSlope,
  BiasOffset,
  TxPowerSlope,
  TxPowerOffset,
  TemperatureSlope,
  TemperatureOffset,
  VccSlope,
  VccOffset,

  // Tunable laser advertisement (static, CMIS page 04h).
  GridsSupported,
  FineTuningSupported,
  Grid3125MhzLowChannel,
  Grid3125MhzHighChannel,
  Grid6250MhzLowChannel,
  Grid6250MhzHighChannel,
  Grid12500MhzLowChannel,
  Grid12500MhzHighChannel,
  Grid25GhzLowChannel,
  Grid25GhzHighChannel,
  Grid33GhzLowChannel,
  Grid33GhzHighChannel,
  Grid50GhzLowChannel,
  Grid50GhzHighChannel,
  Grid75GhzLowChannel,
  Grid75GhzHighChannel,
  Grid100GhzLowChannel,
  Grid100GhzHighChannel,
  Grid150GhzLowChannel, // CMIS 5.3 and later
  Grid150GhzHighChannel,
  Grid300GhzLowChannel, // CMIS 5.4 and later
  Grid300GhzHighChannel,
  WideGridsSupported, // page 04h byte 129: the 150 and 300 GHz grids' bits
  ProgrammableOutputPower,
  MinOutputPower,
  MaxOutputPower,
  FineTuningResolution,
  FineTuningLowOffset,
  FineTuningHighOffset,

  // Live monitors.
  Temperature,
  Vcc,
  RxPower1,
  RxPower2,
  RxPower3,
  RxPower4,
  TxPower1,
  TxPower2,
  TxPower3,
  TxPower4,
  TxBias1,
  TxBias2,
  TxBias3,
  TxBias4,
  // Lanes 5-8: CMIS only.
  RxPower5,
  RxPower6,
  RxPower7,
  RxPower8,
  TxPower5,
  TxPower6,
  TxPower7,
  TxPower8,
  TxBias5,
  TxBias6,
  TxBias7,
  TxBias8,

  // The module's own alarm and warning flags of its monitors (live on
  // SFF-8472, latched elsewhere).
  MonitorFlags,
  ModuleMonitorFlags,
  LaneMonitorFlags,
  // CMIS: the module's flags (lower 8-11) and the lanes' (page 11h 134-153),
  // monitor flags and status flags together.
  ModuleFlags,
  LaneFlags,

  // Live status and controls.
  DataNotReady,
  TxFaultState,
  RxLosState,
  SoftTxDisable,
  ModuleState,
  ModuleGlobalControls,
  TxFault,
  RxLos,
  TxDisable,
  DataPathState1,
  DataPathState2,
  DataPathState3,
  DataPathState4,
  DataPathState5,
  DataPathState6,
  DataPathState7,
  DataPathState8,
  DataPathDeinit,
  GridSpacingLane1,
  ChannelLane1,
  TargetOutputPowerLane1,
  CurrentFrequencyLane1,

  Count
};

constexpr size_t kFieldCount = static_cast<size_t>(Field::Count);

/// How long a field's bytes stay valid.
enum class Kind : uint8_t {
  Static,  // read once at tcv_init
  Live,    // read at each call
  Latched, // live, and cleared by the module when read
};

/// How a field's bytes turn into a value.
enum class Decode : uint8_t {
  Bits,  // one byte, the mask's bits shifted down
  U16,   // big-endian
  S16,   // big-endian two's complement
  F32,   // big-endian IEEE-754
  Text,  // ASCII, blank padded
  Bytes, // raw bytes, decoded by the caller (application descriptors, U32)
};

/// The measurement a monitor or a threshold belongs to; it decides scaling
/// (CMIS bias multiplier) and external calibration (SFF-8472).
enum class Quantity : uint8_t { None, Temperature, Vcc, TxBias, TxPower, RxPower };

/// One row of a table: where a field lives and how to decode it.
struct FieldDef {
  Field field;
  uint8_t device;
  int16_t page;
  uint8_t offset;
  uint8_t length;
  Kind kind;
  Decode decode;
  uint8_t mask; // Bits only
  Quantity quantity;
  uint16_t scale; // Bits and U16: value of one step in the unit the getter reports
};

/// A range read in one transaction: a live block, or a static region.
struct Range {
  uint8_t device;
  int16_t page;
  uint8_t offset;
  uint8_t length;
};

/// What must hold for a page to exist on a module. Pages a table does not
/// list always exist; the static regions are ordered so that each condition
/// is decided by regions read before it.
enum class Presence : uint8_t {
  Always,
  Diagnostics, // SFF-8472 A0h 92 bit 6
  Paged,       // not flat memory
  Tunable,     // paged, and CMIS page 01h 155 bit 6
};

struct PageDef {
  uint8_t device;
  int16_t page;
  Presence presence;
};

/// A checksum byte: the low 8 bits of the sum of bytes first..last.
struct ChecksumDef {
  const char* name;
  uint8_t device;
  int16_t page;
  uint8_t first;
  uint8_t last;
  uint8_t at;
};

template <typename T> struct Table {
  const T* rows;
  size_t size;
  const T* begin() const { return rows; }
  const T* end() const { return rows + size; }
};

template <typename T, size_t N> constexpr Table<T> tableOf(const T (&rows)[N]) {
  return Table<T>{rows, N};
}

/// One standard's memory map, with lookups prepared once.
class MemoryMap {
public:
  MemoryMap(Standard standard, const char* name, uint8_t lanes, int16_t idlePage,
            Table<FieldDef> fields, Table<PageDef> pages, Table<Range> liveBlocks,
            Table<Range> staticRegions, Table<ChecksumDef> checksums,
            Table<Range> interruptFlags = {nullptr, 0});

  Standard standard() const { return standard_; }
  const char* name() const { return name_; }
  /// Host lanes the getters report (1 or 4).
  uint8_t lanes() const { return lanes_; }
  /// Page left selected after tcv_init, the one the live getters read
  /// (kNoPage when the live data sits in unpaged memory).
  int16_t idlePage() const { return idlePage_; }

  /// The field's row, or null when this standard lacks the field.
  const FieldDef* find(Field field) const;
  /// The live block a field is read with, or null (read alone).
  const Range* blockOf(Field field) const;
  /// Live and latched fields inside a block.
  const std::vector<Field>& fieldsIn(const Range& block) const;

  /// What decides whether a page exists.
  Presence presenceOf(uint8_t device, int16_t page) const;

  Table<Range> liveBlocks() const { return liveBlocks_; }
  /// Read once at tcv_init, in this order.
  Table<Range> staticRegions() const { return staticRegions_; }
  Table<ChecksumDef> checksums() const { return checksums_; }

  /// Every latched flag that asserts the module's IntL, in the order a sweep
  /// reads them (it ends on the idle page); empty where the standard has no
  /// IntL (SFF-8472). The module's own status beside them (SFF-8636
  /// Data_Not_Ready, which asserts IntL without latching; the CMIS module
  /// state) is read with them.
  Table<Range> interruptFlags() const { return interruptFlags_; }
  /// Latched fields inside one of those ranges.
  const std::vector<Field>& latchedIn(const Range& flags) const;
  /// The byte is one of those flags.
  bool isInterruptFlag(uint8_t device, int16_t page, unsigned offset) const;

private:
  Standard standard_;
  const char* name_;
  uint8_t lanes_;
  int16_t idlePage_;
  Table<FieldDef> fields_;
  Table<PageDef> pages_;
  Table<Range> liveBlocks_;
  Table<Range> staticRegions_;
  Table<ChecksumDef> checksums_;
  Table<Range> interruptFlags_;
  std::array<int16_t, kFieldCount> rowOf_;
  std::array<int16_t, kFieldCount> blockOf_;
  std::vector<std::vector<Field>> blockFields_;
  std::vector<std::vector<Field>> flagFields_;
};

const MemoryMap& sff8472Map();
const MemoryMap& sff8636Map();
const MemoryMap& cmisMap();

/// Lane fields in lane order, so lane n (from 1) is element n - 1.
constexpr std::array<Field, 4> kRxPowerLanes = {Field::RxPower1, Field::RxPower2, Field::RxPower3,
                                                Field::RxPower4};
constexpr std::array<Field, 4> kTxPowerLanes = {Field::TxPower1, Field::TxPower2, Field::TxPower3,
                                                Field::TxPower4};
constexpr std::array<Field, 4> kTxBiasLanes = {Field::TxBias1, Field::TxBias2, Field::TxBias3,
                                               Field::TxBias4};
/// All eight lanes, for maps that have them (CMIS).
constexpr std::array<Field, 8> kRxPowerLanes8 = {Field::RxPower1, Field::RxPower2, Field::RxPower3,
                                                 Field::RxPower4, Field::RxPower5, Field::RxPower6,
                                                 Field::RxPower7, Field::RxPower8};
constexpr std::array<Field, 8> kTxPowerLanes8 = {Field::TxPower1, Field::TxPower2, Field::TxPower3,
                                                 Field::TxPower4, Field::TxPower5, Field::TxPower6,
                                                 Field::TxPower7, Field::TxPower8};
constexpr std::array<Field, 8> kTxBiasLanes8 = {Field::TxBias1, Field::TxBias2, Field::TxBias3,
                                                Field::TxBias4, Field::TxBias5, Field::TxBias6,
                                                Field::TxBias7, Field::TxBias8};
constexpr std::array<Field, 8> kDataPathStateLanes = {
    Field::DataPathState1, Field::DataPathState2, Field::DataPathState3, Field::DataPathState4,
    Field::DataPathState5, Field::DataPathState6, Field::DataPathState7, Field::DataPathState8};

} // namespace haltcv::tcv

#endif // HALTCV_TCV_MEMORY_MAP_H
