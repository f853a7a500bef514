/*
 * Describes what the soak's chassis can hold: a fixed card layout of cage blocks, and a Catalog
 * that loads every shipped profile once and records which cage kinds of that layout accept it. For
 * CMIS modules that advertise a tunable transmitter, it also reads their grids, channel bounds and
 * power limits from page 04h. Catalog::load intersects each new tunable range with the running
 * one, so the host range ends as the settings every tunable module takes. It throws when a profile
 * fits no cage or when the tunable modules share no setting.
 */
#include "cage_plan.h"

#include <algorithm>
#include <stdexcept>

#include "bench_support.h"
#include "haltcv/cmis_codes.h"

namespace soak {
namespace {

// CMIS page 01h byte 155 bit 6: TransmitterIsTunable (pages 04h and 12h).
constexpr uint8_t kAdvertisingPage = 0x01;
constexpr uint8_t kTunableByte = 155;
constexpr uint8_t kTunableBit = 0x40;

// CMIS page 04h: the laser's capabilities.
constexpr uint8_t kLaserCapabilitiesPage = 0x04;
constexpr uint8_t kGridsSupportedByte = 128;
constexpr uint8_t kProgrammablePowerByte = 196;
constexpr uint8_t kProgrammablePowerBit = 0x80;
constexpr uint8_t kMinPowerByte = 198; // signed 16-bit, 0.01 dBm
constexpr uint8_t kMaxPowerByte = 200;

constexpr uint8_t kChannelRangesByte = 130; // by grid code

// The 16-bit word is reinterpreted as signed, so 0xFFFF becomes -1; channel bounds and power
// limits can be negative.
int signedWord(const sim::ModuleImage& image, uint8_t page, uint8_t offset) {
  return static_cast<int16_t>(image.get16(sim::pageByte(page, offset)));
}

// Returns nullopt for any non-CMIS image or for one whose tunable bit is clear. Otherwise the
// range can still hold no grids, when none of the library's grids is both mapped to a host grid
// and advertised in byte 128.
std::optional<TunableRange> advertisedRange(const sim::ModuleImage& image) {
  if (image.standard() != sim::MemoryStandard::Cmis ||
      (image.get(sim::pageByte(kAdvertisingPage, kTunableByte)) & kTunableBit) == 0)
    return std::nullopt;
  TunableRange range;
  const uint8_t supported = image.get(sim::pageByte(kLaserCapabilitiesPage, kGridsSupportedByte));
  // The grids the library sends (Dwdm_grid_t).
  for (const haltcv::cmis::Grid& grid : haltcv::cmis::kGrids) {
    if (grid.hostGrid == haltcv::cmis::kNoHostGrid ||
        grid.advertisementByte != kGridsSupportedByte || (supported & grid.advertisementBit) == 0)
      continue;
    // The low channel word sits at byte 130 plus the per-grid stride times the grid code, and the
    // high channel is the next word, two bytes on.
    const auto low = static_cast<uint8_t>(kChannelRangesByte +
                                          haltcv::cmis::kChannelRangeBytesPerGrid * grid.code);
    range.grids.push_back(
        {static_cast<Dwdm_grid_t>(grid.hostGrid), static_cast<int>(grid.ghz),
         signedWord(image, kLaserCapabilitiesPage, low),
         signedWord(image, kLaserCapabilitiesPage, static_cast<uint8_t>(low + 2))});
  }
  // Power limits are read only when programmable power is advertised; otherwise both stay 0, which
  // passes load's min <= max test but narrows every later intersection to 0..0.
  if ((image.get(sim::pageByte(kLaserCapabilitiesPage, kProgrammablePowerByte)) &
       kProgrammablePowerBit) != 0) {
    range.min_centi_dbm = signedWord(image, kLaserCapabilitiesPage, kMinPowerByte);
    range.max_centi_dbm = signedWord(image, kLaserCapabilitiesPage, kMaxPowerByte);
  }
  return range;
}

/// The settings both ranges take.
TunableRange intersect(const TunableRange& a, const TunableRange& b) {
  // Grids are kept in a's order, and only those b also has. Channel bounds narrow to the overlap:
  // a 10..20 and b 15..40 give 15..20, while a 1..5 and b 8..9 leave nothing and the grid is
  // dropped. Power narrows the same way but is never dropped, so min can end above max; load tests
  // for that.
  TunableRange both;
  for (const TunableGrid& grid : a.grids) {
    const auto other = std::find_if(b.grids.begin(), b.grids.end(),
                                    [&](const TunableGrid& g) { return g.grid == grid.grid; });
    if (other == b.grids.end())
      continue;
    TunableGrid common = grid;
    common.low_channel = std::max(grid.low_channel, other->low_channel);
    common.high_channel = std::min(grid.high_channel, other->high_channel);
    if (common.low_channel <= common.high_channel)
      both.grids.push_back(common);
  }
  both.min_centi_dbm = std::max(a.min_centi_dbm, b.min_centi_dbm);
  both.max_centi_dbm = std::min(a.max_centi_dbm, b.max_centi_dbm);
  return both;
}

bool fits(CageKind kind, sim::MemoryStandard standard) {
  switch (kind) {
  case CageKind::Sfp:
    return standard == sim::MemoryStandard::Sff8472;
  case CageKind::Qsfp:
    return standard == sim::MemoryStandard::Sff8636;
  case CageKind::QsfpDd:
    return standard == sim::MemoryStandard::Sff8636 || standard == sim::MemoryStandard::Cmis;
  }
  // Reached only for a value outside the three enumerators.
  return false;
}

// Lists all three kinds, matching the three slots of fitting_, and sets the order in which a
// profile is offered to them.
constexpr CageKind kKinds[] = {CageKind::Sfp, CageKind::Qsfp, CageKind::QsfpDd};

} // namespace

std::string_view toString(CageKind kind) {
  switch (kind) {
  case CageKind::Sfp:
    return "SFP";
  case CageKind::Qsfp:
    return "QSFP";
  case CageKind::QsfpDd:
    return "QSFP-DD";
  }
  return "?";
}

const std::vector<CageBlock>& cardLayout() {
  // An OLT line card: PON and Ethernet SFP cages, QSFP uplinks and tunable
  // DWDM QSFP-DD cages.
  static const std::vector<CageBlock> layout = {
      {FM_PORT_TYPE_GPON, CageKind::Sfp, 16},
      {FM_PORT_TYPE_XGSPON, CageKind::Sfp, 16},
      {FM_PORT_TYPE_GIGABIT_ETHERNET, CageKind::Sfp, 16},
      {FM_PORT_TYPE_TEN_GIGABIT_ETHERNET, CageKind::Sfp, 32},
      {FM_PORT_TYPE_TWENTY_FIVE_G_ETHERNET, CageKind::Sfp, 16},
      {FM_PORT_TYPE_FORTY_GIGABIT_ETHERNET, CageKind::Qsfp, 8},
      {FM_PORT_TYPE_HUNDRED_GIGABIT_ETHERNET, CageKind::Qsfp, 8},
      {FM_PORT_TYPE_HUNDRED_GIGABIT_ETHERNET, CageKind::QsfpDd, 16},
  };
  // The counts add up to 16+16+16+32+16+8+8+16 = 128, kCagesPerCard; changing one block means
  // rebalancing another.
  return layout;
}

Catalog Catalog::load() {
  Catalog catalog;
  for (const std::string& name : bench::shippedProfiles()) {
    ShippedModule module;
    module.name = name;
    module.definition = sim::loadModuleFile(name);
    const auto standard = module.definition.image.standard();
    if (!standard)
      throw std::runtime_error("profile " + name + " names no memory interface");
    module.standard = *standard;
    module.tunable = advertisedRange(module.definition.image);
    // The index is the module's future position in modules_, taken before the push at the loop's
    // end so that fitting_ and tunable_ can refer to it.
    const std::size_t index = catalog.modules_.size();
    bool placed = false;
    for (const CageKind kind : kKinds) {
      // A kind counts only if the layout has a block of it, so a profile that fits only a kind
      // absent from the cards throws below.
      const bool in_layout =
          std::any_of(cardLayout().begin(), cardLayout().end(),
                      [&](const CageBlock& block) { return block.kind == kind; });
      if (in_layout && fits(kind, module.standard)) {
        catalog.fitting_[static_cast<int>(kind)].push_back(index);
        placed = true;
      }
    }
    if (!placed)
      throw std::runtime_error("profile " + name + " fits no cage of the soak's cards");
    if (module.tunable) {
      // The first tunable module seeds host_range_ unchanged; each later one narrows it to what
      // both accept.
      catalog.host_range_ = catalog.tunable_.empty()
                                ? *module.tunable
                                : intersect(catalog.host_range_, *module.tunable);
      catalog.tunable_.push_back(index);
    }
    catalog.modules_.push_back(std::move(module));
  }
  // Tested once all profiles are in, and only when some profile is tunable: at least one common
  // grid and a power range that is not inverted are required.
  if (!catalog.tunable_.empty() &&
      (catalog.host_range_.grids.empty() ||
       catalog.host_range_.min_centi_dbm > catalog.host_range_.max_centi_dbm))
    throw std::runtime_error("the tunable profiles advertise no setting they all take");
  return catalog;
}

// The enumerators 0, 1 and 2 index fitting_ directly.
const std::vector<std::size_t>& Catalog::fitting(CageKind kind) const {
  return fitting_[static_cast<int>(kind)];
}

} // namespace soak
