// The tcv_ext_* functions of haltcv/tcv/facts.h: what a module is, from the
// static data read at tcv_init.
#include <cerrno>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "exports.h"
#include "haltcv/sff8024.h"
#include "haltcv/tcv/compliance_names.h"
#include "media.h"
#include "module_facts.h"
#include "tcv_handle.h"
#include "tunable.h"

using haltcv::tcv::Field;
using haltcv::tcv::Module;
using haltcv::tcv::ModuleMedium;
using haltcv::tcv::openModule;
using haltcv::tcv::Standard;

namespace {

/// 0 with the module, or the errno every function answers first.
int check(tcv_t* tcv, const void* out, Module*& m) {
  // A missing module is reported as -ENODEV before the output pointer is looked at, so a caller
  // that passes both a bad handle and a null pointer gets -ENODEV; on success `m` is the opened
  // module.
  m = openModule(tcv);
  if (m == nullptr)
    return -ENODEV;
  return out == nullptr ? -EINVAL : 0;
}

/// Copies what fits and says how many there are.
template <typename T>
int deliver(const std::vector<T>& items, T* out, size_t capacity, size_t* count) {
  // A null `out` is accepted only with zero capacity, which lets a caller ask for the count alone.
  // `*count` always gets the full number of items, not the number copied: with 5 items and
  // capacity 3, three are copied and `*count` is 5, so a caller compares it with capacity to see
  // whether the list was cut short.
  if (count == nullptr || (out == nullptr && capacity != 0))
    return -EINVAL;
  for (size_t i = 0; i < items.size() && i < capacity; ++i)
    out[i] = items[i];
  *count = items.size();
  return 0;
}

// Unknown and any value not listed here both fall through to TCV_MEDIUM_UNKNOWN.
tcv_medium_t toMedium(ModuleMedium medium) {
  switch (medium) {
  case ModuleMedium::Optical:
    return TCV_MEDIUM_OPTICAL;
  case ModuleMedium::PassiveCopperCable:
    return TCV_MEDIUM_PASSIVE_COPPER_CABLE;
  case ModuleMedium::ActiveCopperCable:
    return TCV_MEDIUM_ACTIVE_COPPER_CABLE;
  case ModuleMedium::ActiveOpticalCable:
    return TCV_MEDIUM_ACTIVE_OPTICAL_CABLE;
  case ModuleMedium::BaseT:
    return TCV_MEDIUM_BASE_T;
  case ModuleMedium::Unknown:
    break;
  }
  return TCV_MEDIUM_UNKNOWN;
}

// ---- lengths ----------------------------------------------------------------

/// A length byte counting `metresPerStep`, added when non-zero.
void addCount(std::vector<tcv_length_t>& out, Module& m, Field f, tcv_length_kind_t kind) {
  // A field that cannot be read falls back to 0. Only positive values are added, so an absent or
  // zero length leaves no entry in the list.
  const int64_t metres = m.scaledOr(f, 0);
  if (metres > 0)
    out.push_back({kind, static_cast<double>(metres)});
}

/// CMIS lengths: bits 7-6 pick the step, bits 5-0 count.
void addCoded(std::vector<tcv_length_t>& out, Module& m, Field f, const double (&steps)[4],
              tcv_length_kind_t kind) {
  // If the byte cannot be read, nothing is added. Example: coded 0x45 has bits 7-6 = 01 and bits
  // 5-0 = 5. With the SMF steps that is 5 * 1000 = 5000 m; with the cable steps it is 5 * 1.0 = 5
  // m.
  int32_t coded = 0;
  if (m.number(f, coded) != 0)
    return;
  const double metres = (coded & 0x3F) * steps[coded >> 6 & 3];
  if (metres > 0)
    out.push_back({kind, metres});
}

// The reserved step codes multiply by 0, so addCoded drops them through its `metres > 0` test.
constexpr double kCmisSmfSteps[4] = {100.0, 1000.0, 0.0, 0.0}; // 0.1 km, 1 km, reserved
constexpr double kCmisCableSteps[4] = {0.1, 1.0, 10.0, 100.0};
// SFF-8472 A0h 15: 255 means "more than 25.4 km", see byte 14.
constexpr int32_t kSmf100mBeyond = 255;

std::vector<tcv_length_t> opticalLengths(Module& m) {
  std::vector<tcv_length_t> out;
  switch (m.standard()) {
  case Standard::Sff8472: {
    // The 100 m field is used unless it is 0 or 255. In those two cases the km field takes its
    // place, so a byte of 255 ("more than 25.4 km") never turns into a length of 25.5 km.
    const int32_t hundreds = m.numberOr(Field::LengthSmf100m, 0);
    if (hundreds != 0 && hundreds != kSmf100mBeyond)
      addCount(out, m, Field::LengthSmf100m, TCV_LENGTH_SMF);
    else
      addCount(out, m, Field::LengthSmfKm, TCV_LENGTH_SMF);
    break;
  }
  case Standard::Sff8636:
    addCount(out, m, Field::LengthSmfKm, TCV_LENGTH_SMF);
    break;
  case Standard::Cmis:
    addCoded(out, m, Field::LengthSmfCoded, kCmisSmfSteps, TCV_LENGTH_SMF);
    break;
  }
  // The multimode lengths are added whatever the standard, each only when non-zero.
  addCount(out, m, Field::LengthOm1, TCV_LENGTH_OM1);
  addCount(out, m, Field::LengthOm2, TCV_LENGTH_OM2);
  addCount(out, m, Field::LengthOm3, TCV_LENGTH_OM3);
  addCount(out, m, Field::LengthOm4, TCV_LENGTH_OM4);
  addCount(out, m, Field::LengthOm5, TCV_LENGTH_OM5);
  return out;
}

// Copper and cable media report a single length of one kind: BASE-T as a copper link, every other
// such medium as a cable assembly. All other media get the fibre lengths.
std::vector<tcv_length_t> lengthsOf(Module& m) {
  const ModuleMedium medium = haltcv::tcv::moduleMedium(m);
  if (!haltcv::tcv::lengthIsCopperOrCable(medium))
    return opticalLengths(m);
  std::vector<tcv_length_t> out;
  const tcv_length_kind_t kind =
      medium == ModuleMedium::BaseT ? TCV_LENGTH_COPPER_LINK : TCV_LENGTH_CABLE_ASSEMBLY;
  // The coded cable length is read when the module has that field; otherwise the plain copper
  // count is used.
  if (m.has(Field::CableLengthCoded))
    addCoded(out, m, Field::CableLengthCoded, kCmisCableSteps, kind);
  else
    addCount(out, m, Field::LengthCopper, kind);
  return out;
}

// ---- compliance ---------------------------------------------------------------

std::vector<const char*> complianceNamesOf(Module& m) {
  using namespace haltcv::tcv;
  std::vector<const char*> names;
  // CMIS modules get no names here; their interfaces are reported through
  // tcv_ext_get_applications.
  if (m.standard() == Standard::Cmis)
    return names;
  const auto extended = static_cast<uint8_t>(m.numberOr(Field::ExtendedCompliance, 0));
  if (extended != 0) {
    const haltcv::sff8024::ExtendedCompliance* row =
        haltcv::sff8024::findExtendedCompliance(extended);
    // Unlisted codes keep their number; the strings outlive every caller.
    static const std::vector<std::string> kUnlisted = [] {
      std::vector<std::string> texts;
      for (int code = 0; code < 256; ++code) {
        char text[40];
        std::snprintf(text, sizeof text, "extended compliance 0x%02x", code);
        texts.emplace_back(text);
      }
      return texts;
    }();
    // kUnlisted is built once and holds 256 texts, so any uint8_t code indexes it. Its c_str
    // pointers stay valid for the life of the program, which lets them be handed out beside the
    // table's own names.
    names.push_back(row != nullptr ? row->name : kUnlisted[extended].c_str());
  }
  const auto tenGig = static_cast<uint8_t>(m.numberOr(Field::TenGigCompliance, 0));
  const auto gigabit = static_cast<uint8_t>(m.numberOr(Field::EthernetCompliance, 0));
  const bool sfp = m.standard() == Standard::Sff8472;
  const auto append = [&](std::vector<const char*> more) {
    names.insert(names.end(), more.begin(), more.end());
  };
  // The same TenGigCompliance byte is decoded with the SFF-8472 table for SFP modules and with the
  // SFF-8636 Ethernet table for the others.
  append(sfp ? complianceNames(kSff8472TenGigBits, tenGig)
             : complianceNames(kSff8636EthernetBits, tenGig));
  // SFF-8636 byte 134 defines bits 3-0 only.
  append(complianceNames(kGigabitEthernetBits, sfp ? gigabit : gigabit & 0x0F));
  // The cable technology value is shifted up two bits before lookup, so its lowest bit is matched
  // as bit 2 of kSfpCableBits. The uint8_t cast drops anything shifted past bit 7.
  if (sfp)
    append(complianceNames(kSfpCableBits,
                           static_cast<uint8_t>(m.numberOr(Field::CableTechnology, 0) << 2)));
  return names;
}

// ---- tunable -------------------------------------------------------------------

static_assert(std::size(haltcv::cmis::kGrids) <= std::size(tcv_tunable_t{}.grids),
              "tcv_tunable_t has room for every grid");

// Fine-tuning registers count 0.001 GHz: a resolution of 100 becomes 0.1 GHz.
constexpr double kGhzPerFineStep = 0.001;
// Output power registers count 0.01 dBm: -1030 becomes -10.3 dBm.
constexpr double kDbmPerPowerStep = 0.01;

// ---- revisions ---------------------------------------------------------------

// Active firmware FFh.FFh: the load is invalid (a boot loader says so).
constexpr int32_t kInvalidFirmware = 0xFF;

// Without the major field the revision is NO_PAGE with zeros. Otherwise both bytes are stated, and
// a missing minor reads as 0.
tcv_revision_t revisionOf(Module& m, Field major, Field minor) {
  if (!m.has(major))
    return {TCV_REVISION_NO_PAGE, 0, 0};
  const int32_t high = m.numberOr(major, 0);
  const int32_t low = m.numberOr(minor, 0);
  return {TCV_REVISION_STATED, static_cast<uint8_t>(high), static_cast<uint8_t>(low)};
}

} // namespace

extern "C" {

int tcv_ext_get_medium(tcv_t* tcv, tcv_medium_t* medium) {
  Module* m = nullptr;
  if (const int rc = check(tcv, medium, m); rc != 0)
    return rc;
  *medium = toMedium(haltcv::tcv::moduleMedium(*m));
  return 0;
}

int tcv_ext_get_vendor_details(tcv_t* tcv, tcv_vendor_details_t* details) {
  Module* m = nullptr;
  if (const int rc = check(tcv, details, m); rc != 0)
    return rc;
  // Everything is gathered into a local struct first, so a failed read returns its error with
  // `*details` left untouched.
  tcv_vendor_details_t out{};
  std::string revision;
  std::string date;
  if (const int rc = m->text(Field::VendorRevision, revision); rc != 0)
    return rc;
  if (const int rc = m->text(Field::DateCode, date); rc != 0)
    return rc;
  if (const int rc = m->bytes(Field::VendorOui, out.oui, sizeof out.oui); rc != 0)
    return rc;
  // Copying at most size-1 characters into the zero-initialised arrays keeps a terminating NUL;
  // longer texts are cut off.
  revision.copy(out.revision, sizeof out.revision - 1);
  date.copy(out.date_code, sizeof out.date_code - 1);
  *details = out;
  return 0;
}

// Returns string literals, so callers never free them. A value outside the enum gives "unknown".
const char* tcv_ext_medium_name(tcv_medium_t medium) {
  switch (medium) {
  case TCV_MEDIUM_OPTICAL:
    return "optical";
  case TCV_MEDIUM_PASSIVE_COPPER_CABLE:
    return "passive copper cable";
  case TCV_MEDIUM_ACTIVE_COPPER_CABLE:
    return "active copper cable";
  case TCV_MEDIUM_ACTIVE_OPTICAL_CABLE:
    return "active optical cable";
  case TCV_MEDIUM_BASE_T:
    return "BASE-T";
  case TCV_MEDIUM_UNKNOWN:
    break;
  }
  return "unknown";
}

// The module is opened directly rather than through check(), because a null `lengths` with zero
// capacity is a valid count query, which deliver() validates.
int tcv_ext_get_lengths(tcv_t* tcv, tcv_length_t* lengths, size_t capacity, size_t* count) {
  Module* m = openModule(tcv);
  if (m == nullptr)
    return -ENODEV;
  return deliver(lengthsOf(*m), lengths, capacity, count);
}

// Kinds not listed give "?".
const char* tcv_ext_length_name(tcv_length_kind_t kind) {
  switch (kind) {
  case TCV_LENGTH_SMF:
    return "SMF";
  case TCV_LENGTH_OM1:
    return "OM1";
  case TCV_LENGTH_OM2:
    return "OM2";
  case TCV_LENGTH_OM3:
    return "OM3";
  case TCV_LENGTH_OM4:
    return "OM4";
  case TCV_LENGTH_OM5:
    return "OM5";
  case TCV_LENGTH_CABLE_ASSEMBLY:
    return "cable";
  case TCV_LENGTH_COPPER_LINK:
    return "copper link";
  }
  return "?";
}

int tcv_ext_get_lanes(tcv_t* tcv, tcv_lanes_t* lanes) {
  Module* m = nullptr;
  if (const int rc = check(tcv, lanes, m); rc != 0)
    return rc;
  const haltcv::tcv::Lanes found = haltcv::tcv::lanesOf(*m);
  *lanes = {found.host, found.media};
  return 0;
}

int tcv_ext_get_signalling_rate(tcv_t* tcv, uint32_t* mbd) {
  Module* m = nullptr;
  if (const int rc = check(tcv, mbd, m); rc != 0)
    return rc;
  // SFF-8472 A0h 12 and SFF-8636 140: 0xFF sends to the 250 MBd field.
  constexpr int32_t kRateInLongField = 0xFF;
  int32_t nominal = 0;
  // A failed read of the short field is returned as its error. When that byte is 0xFF, the rate is
  // read from the long field instead.
  if (const int rc = m->number(Field::NominalBitRate, nominal); rc != 0)
    return rc;
  const Field f = nominal == kRateInLongField ? Field::NominalBitRateLong : Field::NominalBitRate;
  const int64_t rate = m->scaledOr(f, 0);
  // A zero or negative rate means no rate is stated, so -ENODATA is returned.
  if (rate <= 0)
    return -ENODATA;
  *mbd = static_cast<uint32_t>(rate);
  return 0;
}

// As with lengths, the list is built first and deliver() decides what is copied and counted.
int tcv_ext_get_compliance_names(tcv_t* tcv, const char** names, size_t capacity, size_t* count) {
  Module* m = openModule(tcv);
  if (m == nullptr)
    return -ENODEV;
  return deliver(complianceNamesOf(*m), names, capacity, count);
}

int tcv_ext_get_media_type(tcv_t* tcv, uint8_t* media_type) {
  Module* m = nullptr;
  if (const int rc = check(tcv, media_type, m); rc != 0)
    return rc;
  int32_t type = 0;
  if (const int rc = m->number(Field::MediaType, type); rc != 0)
    return rc;
  *media_type = static_cast<uint8_t>(type);
  return 0;
}

int tcv_ext_get_revisions(tcv_t* tcv, tcv_revisions_t* revisions) {
  Module* m = nullptr;
  if (const int rc = check(tcv, revisions, m); rc != 0)
    return rc;
  // Revisions are reported only for CMIS modules.
  if (m->standard() != Standard::Cmis)
    return -ENOTSUP;
  tcv_revisions_t out{};
  out.active_firmware = revisionOf(*m, Field::ActiveFirmwareMajor, Field::ActiveFirmwareMinor);
  tcv_revision_t& active = out.active_firmware;
  // An active firmware revision of 0.0 is marked as no firmware, and FF.FF as an invalid load.
  if (active.major == 0 && active.minor == 0)
    active.state = TCV_REVISION_NO_FIRMWARE;
  else if (active.major == kInvalidFirmware && active.minor == kInvalidFirmware)
    active.state = TCV_REVISION_INVALID;
  out.inactive_firmware =
      revisionOf(*m, Field::InactiveFirmwareMajor, Field::InactiveFirmwareMinor);
  tcv_revision_t& inactive = out.inactive_firmware;
  // Only a stated 0.0 becomes NO_INACTIVE; a missing page keeps NO_PAGE.
  if (inactive.state == TCV_REVISION_STATED && inactive.major == 0 && inactive.minor == 0)
    inactive.state = TCV_REVISION_NO_INACTIVE;
  out.hardware = revisionOf(*m, Field::HardwareMajor, Field::HardwareMinor);
  *revisions = out;
  return 0;
}

int tcv_ext_get_applications(tcv_t* tcv, tcv_application_t* applications, size_t capacity,
                             size_t* count) {
  Module* m = openModule(tcv);
  if (m == nullptr)
    return -ENODEV;
  if (m->standard() != Standard::Cmis)
    return -ENOTSUP;
  // The media type is read once, because media interface codes are looked up in the table for that
  // type.
  const auto mediaType = static_cast<haltcv::sff8024::MediaType>(m->numberOr(Field::MediaType, 0));
  std::vector<tcv_application_t> out;
  for (const haltcv::tcv::Application& a : haltcv::tcv::applicationsOf(*m)) {
    const haltcv::sff8024::InterfaceCode* host =
        haltcv::sff8024::findHostInterface(a.hostInterface);
    const haltcv::sff8024::InterfaceCode* media =
        haltcv::sff8024::findMediaInterface(mediaType, a.mediaInterface);
    // A host or media code absent from the SFF-8024 tables keeps its number but gets a null name.
    out.push_back({a.number, a.hostInterface, a.mediaInterface, a.hostLaneCount, a.mediaLaneCount,
                   a.hostLaneAssignment, a.mediaLaneAssignment,
                   host != nullptr ? host->name : nullptr,
                   media != nullptr ? media->name : nullptr});
  }
  return deliver(out, applications, capacity, count);
}

int tcv_ext_get_tunable(tcv_t* tcv, tcv_tunable_t* tunable) {
  Module* m = nullptr;
  if (const int rc = check(tcv, tunable, m); rc != 0)
    return rc;
  // Page 04h exists only where page 01h 155 bit 6 says the laser is tunable.
  if (!m->has(Field::GridsSupported))
    return -ENOTSUP;
  tcv_tunable_t result{};
  haltcv::tcv::ModuleAdvertisement advertised(*m);
  // Narrowest first, as the table lists them.
  for (const haltcv::cmis::Grid& grid : haltcv::cmis::kGrids) {
    // Grids without a range are skipped, so entries are packed from index 0 in kGrids order. The
    // static_assert above guarantees the array has room. Channel numbers are narrowed to int16_t,
    // and the THz values come from the range's first and last channels.
    if (const auto range = advertised.channels(grid))
      result.grids[result.grid_count++] = {grid.spacingGhz,
                                           static_cast<int16_t>(range->low),
                                           static_cast<int16_t>(range->high),
                                           grid.channelGhz,
                                           grid.channelOffset,
                                           grid.channelMultiple,
                                           haltcv::cmis::channelThz(grid, range->low),
                                           haltcv::cmis::channelThz(grid, range->high)};
  }
  // Missing fine-tuning or power fields read as 0, which gives false flags and zero values; a
  // MinOutputPower of -1030, for example, becomes -10.3 dBm.
  result.fine_tuning = m->numberOr(Field::FineTuningSupported, 0) != 0;
  result.fine_tuning_step_ghz = m->numberOr(Field::FineTuningResolution, 0) * kGhzPerFineStep;
  result.fine_tuning_low_ghz = m->numberOr(Field::FineTuningLowOffset, 0) * kGhzPerFineStep;
  result.fine_tuning_high_ghz = m->numberOr(Field::FineTuningHighOffset, 0) * kGhzPerFineStep;
  result.power_programmable = m->numberOr(Field::ProgrammableOutputPower, 0) != 0;
  result.min_power_dbm = m->numberOr(Field::MinOutputPower, 0) * kDbmPerPowerStep;
  result.max_power_dbm = m->numberOr(Field::MaxOutputPower, 0) * kDbmPerPowerStep;
  *tunable = result;
  return 0;
}

} // extern "C"
