/*
 * Checks and applies lane-1 tuning requests for tunable CMIS lasers. ModuleAdvertisement answers
 * the questions of checkChannel and checkPower by reading page 04h fields from the module on
 * demand. setChannel and setTargetOutputPower run the check, log each refusal through TCV_REPORT
 * with the requested numbers, and return the verdict's error; they write to the module only when
 * the verdict is None. kChannelFields maps each grid code to the byte that advertises it and to
 * its range fields, and a static_assert ties this table to cmis::kGrids at compile time.
 */
#include "tunable.h"

#include <iterator>

#include "report.h"

namespace haltcv::tcv {
namespace {

/// Where the map places a grid's channel range, by grid code, and the byte
/// that advertises the grid.
struct ChannelFields {
  uint8_t code;
  Field advertisement;
  Field low;
  Field high;
};

// Codes 0 to 7 are advertised in byte 128 and codes 8 and 9 in byte 129. The rows are looked up by
// code, not by position.
constexpr ChannelFields kChannelFields[] = {
    {0, Field::GridsSupported, Field::Grid3125MhzLowChannel, Field::Grid3125MhzHighChannel},
    {1, Field::GridsSupported, Field::Grid6250MhzLowChannel, Field::Grid6250MhzHighChannel},
    {2, Field::GridsSupported, Field::Grid12500MhzLowChannel, Field::Grid12500MhzHighChannel},
    {3, Field::GridsSupported, Field::Grid25GhzLowChannel, Field::Grid25GhzHighChannel},
    {4, Field::GridsSupported, Field::Grid50GhzLowChannel, Field::Grid50GhzHighChannel},
    {5, Field::GridsSupported, Field::Grid100GhzLowChannel, Field::Grid100GhzHighChannel},
    {6, Field::GridsSupported, Field::Grid33GhzLowChannel, Field::Grid33GhzHighChannel},
    {7, Field::GridsSupported, Field::Grid75GhzLowChannel, Field::Grid75GhzHighChannel},
    {8, Field::WideGridsSupported, Field::Grid150GhzLowChannel, Field::Grid150GhzHighChannel},
    {9, Field::WideGridsSupported, Field::Grid300GhzLowChannel, Field::Grid300GhzHighChannel},
};

/// Field::GridsSupported is page 04h byte 128, Field::WideGridsSupported 129.
constexpr uint8_t advertisementByte(Field f) {
  // Any field other than GridsSupported maps to 129, so only the two advertisement fields belong
  // in the table.
  return f == Field::GridsSupported ? 128 : 129;
}

// A linear search that returns nullptr for an unknown code. Being constexpr, it can also run
// inside the static_assert below.
constexpr const ChannelFields* channelFieldsOf(uint8_t code) {
  for (const ChannelFields& row : kChannelFields)
    if (row.code == code)
      return &row;
  return nullptr;
}

// Fails if any grid lacks a row, or if its row's advertising byte differs from the grid's own.
// Because the table and grid list must also match in size, an extra row fails too.
constexpr bool everyGridReadWhereAdvertised() {
  for (const cmis::Grid& grid : cmis::kGrids) {
    const ChannelFields* row = channelFieldsOf(grid.code);
    if (row == nullptr || advertisementByte(row->advertisement) != grid.advertisementByte)
      return false;
  }
  return std::size(kChannelFields) == std::size(cmis::kGrids);
}
static_assert(everyGridReadWhereAdvertised(), "every grid is read, from its advertising byte");

constexpr double kCentiDbmPerDbm = 100.0;

} // namespace

bool ModuleAdvertisement::tunable() {
  // Page 04h exists only on tunable CMIS modules.
  return module_.has(Field::GridsSupported);
}

// Empty when the code has no row, when RevisionCompliance is below the grid's sinceRevision, when
// the advertising bit is clear, or when either range read fails. For example, with revision 0x40
// against a sinceRevision of 0x50, the result is empty even if the bit is set.
std::optional<ChannelRange> ModuleAdvertisement::channels(const cmis::Grid& grid) {
  const ChannelFields* fields = channelFieldsOf(grid.code);
  int32_t low = 0;
  int32_t high = 0;
  // Bits a module's revision reserves say nothing.
  if (fields == nullptr || module_.numberOr(Field::RevisionCompliance, 0) < grid.sinceRevision ||
      (module_.numberOr(fields->advertisement, 0) & grid.advertisementBit) == 0 ||
      module_.number(fields->low, low) != 0 || module_.number(fields->high, high) != 0)
    return std::nullopt;
  return ChannelRange{low, high};
}

// Needs page 04h and a nonzero ProgrammableOutputPower before the minimum and maximum are read,
// and either read failing empties the result.
std::optional<PowerRange> ModuleAdvertisement::power() {
  int32_t low = 0;
  int32_t high = 0;
  if (!tunable() || module_.numberOr(Field::ProgrammableOutputPower, 0) == 0 ||
      module_.number(Field::MinOutputPower, low) != 0 ||
      module_.number(Field::MaxOutputPower, high) != 0)
    return std::nullopt;
  return PowerRange{low, high};
}

// The records keep the words they have always had; the reason a caller of
// tcv_ext_check_dwdm gets (DwdmVerdict::reason) tells the refusals apart more
// finely.
int setChannel(Module& module, int gridGhz, float channel) {
  const char* path = module.path().c_str();
  const double wanted = channel;
  ModuleAdvertisement advertised(module);
  const DwdmVerdict verdict = checkChannel(advertised, gridGhz, channel);
  switch (verdict.refusal) {
  case DwdmRefusal::None:
    break;
  case DwdmRefusal::NotTunable:
    TCV_REPORT(Report::Refusal, "tcv %s: channel %g refused: not a tunable module", path, wanted);
    return verdict.error();
  case DwdmRefusal::UnknownGrid:
  case DwdmRefusal::ChannelNotANumber:
  case DwdmRefusal::ChannelInfinite:
  case DwdmRefusal::ChannelFraction:
  case DwdmRefusal::ChannelNotOnGrid:
    TCV_REPORT(Report::Refusal, "tcv %s: channel %g on a %d GHz grid refused: not a channel number",
               path, wanted, gridGhz);
    return verdict.error();
  case DwdmRefusal::GridNotAdvertised:
    TCV_REPORT(Report::Refusal, "tcv %s: channel %g refused: the %d GHz grid is not advertised",
               path, wanted, gridGhz);
    return verdict.error();
  case DwdmRefusal::ChannelOutside:
    TCV_REPORT(Report::Refusal, "tcv %s: channel %g outside %d..%d on the %d GHz grid", path,
               wanted, static_cast<int>(verdict.low), static_cast<int>(verdict.high), gridGhz);
    return verdict.error();
  default: // the power's refusals
    TCV_REPORT(Report::Refusal, "tcv %s: %s", path, verdict.reason().c_str());
    return verdict.error();
  }
  // Fine tuning off: a stale offset would move the laser off the channel.
  if (const int rc = module.store(Field::GridSpacingLane1, nameableGrid(gridGhz)->code << 4);
      rc != 0)
    return rc;
  // Reached only after a None verdict and a successful grid-spacing write, which puts the grid
  // code in the upper nibble (code 5 stores 0x50). If that write fails, its code is returned and
  // the channel is left untouched.
  return module.store(Field::ChannelLane1, static_cast<int32_t>(channel));
}

int setTargetOutputPower(Module& module, float dBm) {
  const char* path = module.path().c_str();
  const double wanted = dBm;
  ModuleAdvertisement advertised(module);
  const DwdmVerdict verdict = checkPower(advertised, dBm);
  switch (verdict.refusal) {
  case DwdmRefusal::None:
    break;
  case DwdmRefusal::PowerNotProgrammable:
    TCV_REPORT(Report::Refusal, "tcv %s: power %g dBm refused: output power not programmable", path,
               wanted);
    return verdict.error();
  case DwdmRefusal::PowerNotANumber:
  case DwdmRefusal::PowerInfinite:
    TCV_REPORT(Report::Refusal, "tcv %s: power %g dBm refused: not a number", path, wanted);
    return verdict.error();
  case DwdmRefusal::PowerAbove:
  case DwdmRefusal::PowerBelow:
    // The range bounds are held in hundredths of a dBm, so a low of -1500 is printed as -15.00.
    TCV_REPORT(Report::Refusal, "tcv %s: power %.2f dBm outside the module's %.2f..%.2f dBm", path,
               wanted, verdict.low / kCentiDbmPerDbm, verdict.high / kCentiDbmPerDbm);
    return verdict.error();
  default: // the channel's refusals
    TCV_REPORT(Report::Refusal, "tcv %s: %s", path, verdict.reason().c_str());
    return verdict.error();
  }
  // Reached only with a None verdict. The stored value is the result of roundedCentiDbm(dBm), cast
  // to int32.
  return module.store(Field::TargetOutputPowerLane1, static_cast<int32_t>(roundedCentiDbm(dBm)));
}

} // namespace haltcv::tcv
