// Profile `vdm:` section to CMIS VDM pages: descriptors (20h+), threshold
// sets (28h+), masks (2Dh), the advertisement (01h:142.6, 2Fh:128-130), and
// the observables' motion for the module (ModuleDefinition::vdm).
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "cmis_map.h"
#include "haltcv/vdm_types.h"
#include "profile_builder.h"
#include "vdm_model.h"

namespace haltcv::sim {

using namespace cmis;

namespace {

// Four groups of kVdmGroupSize descriptors, which is 256 observables as the error below states.
constexpr unsigned kMaxInstances = 4 * kVdmGroupSize;
// Lane numbers map to locations 0-7, so 15 marks a module-wide observable.
constexpr uint8_t kModuleLocation = 15;
// A ramp may last at most one year.
constexpr double kMaxRampSeconds = 365.0 * 24 * 3600;
// Threshold keys in stored order.
constexpr const char* kThresholdKeys[] = {"high_alarm", "low_alarm", "high_warning", "low_warning"};

using ThresholdWords = std::array<uint16_t, 4>;

// The text "module" gives location 15. Any other value is read as a lane from 1 to 8 and stored
// zero-based: lane 3 gives 2.
uint8_t readLocation(Section& entry) {
  const std::string lane = entry.text("lane", "1");
  if (lane == "module")
    return kModuleLocation;
  const long number = entry.integer("lane", 1, 8);
  return static_cast<uint8_t>(number - 1);
}

// Each of the four words starts as the type's "no threshold" value for its direction. A key that
// is given replaces its word with the encoded value and keeps the raw number in
// observable.thresholds at the same index.
ThresholdWords readThresholds(Section& entry, const vdm::ObservableType& type,
                              VdmObservable& observable) {
  ThresholdWords words{vdm::noHighThreshold(type.type), vdm::noLowThreshold(type.type),
                       vdm::noHighThreshold(type.type), vdm::noLowThreshold(type.type)};
  Section thresholds = entry.child("thresholds");
  for (unsigned t = 0; t < 4; ++t) {
    if (!thresholds.has(kThresholdKeys[t])) {
      thresholds.number(kThresholdKeys[t], 0, -kInfinity, kInfinity); // marks the key read
      continue;
    }
    const double value = thresholds.number(kThresholdKeys[t], -kInfinity, kInfinity);
    observable.thresholds[t] = value;
    words[t] = vdm::encodeValue(type, value);
  }
  thresholds.finish();
  return words;
}

// Exactly one of value, ramp and follows is allowed. A ramp starts at "from" and moves to "to"
// over over_s seconds. A follows entry must name the line, and only types the line can supply are
// accepted.
void readMotion(Section& entry, VdmObservable& observable) {
  const int given = entry.has("value") + entry.has("ramp") + entry.has("follows");
  if (given != 1)
    entry.fail("value", "give exactly one of value, ramp and follows");
  if (entry.has("value")) {
    observable.value = entry.number("value", -kInfinity, kInfinity);
  } else if (entry.has("ramp")) {
    Section ramp = entry.child("ramp");
    observable.source = VdmObservable::Source::Ramp;
    observable.value = ramp.number("from", -kInfinity, kInfinity);
    observable.ramp_to = ramp.number("to", -kInfinity, kInfinity);
    observable.ramp_over = std::chrono::duration_cast<Duration>(
        std::chrono::duration<double>(ramp.number("over_s", 0, kMaxRampSeconds)));
    ramp.finish();
  } else {
    if (entry.text("follows", "") != "line")
      entry.fail("follows", "expected 'line'");
    if (!followsLine(observable.type))
      entry.fail("follows", "the line gives no value for type " + std::to_string(observable.type));
    observable.source = VdmObservable::Source::Line;
  }
}

} // namespace

void buildVdm(Section& section, ModuleDefinition& definition) {
  ModuleImage& image = definition.image;
  if (getByte(image, kCharacteristics) & kFlatMemory)
    section.fail("observables", "a flat-memory module has no VDM pages");
  VdmDefinition vdm;
  Section line = section.child("line");
  // The defaults come from VdmDefinition. The ranges bound what the line model accepts.
  vdm.line.osnr_db = line.number("osnr_db", vdm.line.osnr_db, 0, 6553.5);
  vdm.line.cd_ps_nm = line.number("cd_ps_nm", vdm.line.cd_ps_nm, -655360, 655340);
  vdm.line.laser_offset_mhz =
      line.number("laser_offset_mhz", vdm.line.laser_offset_mhz, -327680, 327670);
  line.finish();

  std::vector<Section> listed = section.list("observables");
  if (listed.empty())
    section.fail("observables", "a module with VDM has at least one observable");
  if (listed.size() > kMaxInstances)
    section.fail("observables", "four groups hold 256 observables");
  // Within one group, identical threshold quads share a set index. A group holds at most
  // kVdmSetsPerGroup distinct quads.
  std::array<std::vector<ThresholdWords>, 4> sets; // per group
  for (std::size_t i = 0; i < listed.size(); ++i) {
    Section& entry = listed[i];
    VdmObservable observable;
    observable.type = static_cast<uint8_t>(entry.integer("type", 1, 255));
    const vdm::ObservableType* type = vdm::findObservableType(observable.type);
    if (type == nullptr)
      entry.fail("type", "no observable type " + std::to_string(observable.type));
    observable.location = readLocation(entry);
    const ThresholdWords words = readThresholds(entry, *type, observable);
    readMotion(entry, observable);
    entry.finish();

    // Observable 70 falls in group 1 at descriptor slot 128 + 2*6 = 140. Byte 140 holds the set
    // index in its high nibble and the location in its low nibble, and byte 141 holds the type.
    const auto group = static_cast<unsigned>(i / kVdmGroupSize);
    auto& group_sets = sets[group];
    auto found = std::find(group_sets.begin(), group_sets.end(), words);
    if (found == group_sets.end()) {
      if (group_sets.size() == kVdmSetsPerGroup)
        entry.fail("thresholds", "a group of 64 observables has 16 threshold sets");
      group_sets.push_back(words);
      found = group_sets.end() - 1;
    }
    const auto set = static_cast<uint8_t>(found - group_sets.begin());
    const auto slot = static_cast<uint8_t>(128 + 2 * (i % kVdmGroupSize));
    image.set(pageByte(static_cast<uint8_t>(kVdmDescriptorPage + group), slot),
              static_cast<uint8_t>(set << 4 | observable.location));
    image.set(pageByte(static_cast<uint8_t>(kVdmDescriptorPage + group), slot + 1),
              observable.type);
    // Set s takes 8 bytes from 128 + 8s, in kThresholdKeys order. Set 15 fills 248-255.
    for (unsigned t = 0; t < 4; ++t)
      image.set16(pageByte(static_cast<uint8_t>(kVdmThresholdPage + group),
                           static_cast<uint8_t>(128 + 8 * set + 2 * t)),
                  words[t]);
    vdm.observables.push_back(observable);
  }

  // The group count is rounded up, so 65 observables need 2 groups. The support byte stores the
  // count minus one.
  const auto groups = static_cast<unsigned>((listed.size() + kVdmGroupSize - 1) / kVdmGroupSize);
  setBits(image, kSupportedPages, kSupportsVdm, true);
  putByte(image, kVdmSupport, static_cast<uint8_t>(groups - 1));
  // The sampling interval is written in 100 µs units.
  put16(image, kVdmFineInterval,
        static_cast<uint16_t>(kVdmSamplingInterval / std::chrono::microseconds(100)));
  // Masks power up set: a host unmasks the flags it wants IntL for.
  for (unsigned i = 0; i < groups * kVdmGroupSize / 2; ++i)
    image.set(pageByte(kVdmMaskPage, static_cast<uint8_t>(128 + i)), 0xFF);
  // Each used group gets its own sample page. There is one flag page in all.
  for (unsigned g = 0; g < groups; ++g)
    image.page(PageKey::upperPage(static_cast<uint8_t>(kVdmSamplePage + g)));
  image.page(PageKey::upperPage(kVdmFlagPage));
  definition.vdm = std::move(vdm);
}

} // namespace haltcv::sim
