#include "haltcv/sim/power_on.h"

#include <cstdio>
#include <map>

#include "cmis_map.h"
#include "sff8472_map.h"
#include "sff8636_map.h"

namespace haltcv::sim {

namespace {

/// The power-on value of control byte `index` of its run.
using PowerOnValue = uint8_t (*)(const ModuleImage& image, unsigned index);

/// A run of volatile control bytes: the bits of `mask` take their power-on
/// value (the others are status and stay).
struct ControlRun {
  MemoryStandard standard;
  Field bytes;
  uint8_t mask;
  PowerOnValue value; // null: 0
};

constexpr uint8_t kCmis50 = 0x50;
constexpr uint8_t kAllBits = 0xFF;

uint8_t cmisGlobalControls(const ModuleImage&, unsigned) {
  return cmis::kLowPwrAllowRequestHW;
}

/// Masks of optional pages and custom masks are set (masked) from CMIS 5.0 on.
uint8_t maskedFromCmis50(const ModuleImage& image, unsigned) {
  return getByte(image, cmis::kRevision) >= kCmis50 ? kAllBits : 0;
}

/// Staged Control Set 0 starts as the module's own settings: those its
/// Active Control Set (page 11h 206-234, laid out as 10h 145-173) reports.
uint8_t activeControlSet(const ModuleImage& image, unsigned index) {
  return image.get(cmis::kActiveControlSet.at(index));
}

/// Soft rate select powers up set only where the rate identifier says so.
uint8_t sff8472StatusControl(const ModuleImage& image, unsigned) {
  constexpr uint8_t kRateIdentifierSoftRsDefault = 0x0E;
  return getByte(image, sff8472::kRateIdentifier) == kRateIdentifierSoftRsDefault
             ? sff8472::kStatusSoftRateSelect
             : 0;
}

constexpr uint8_t kSoftTxDisableAndRateSelect =
    sff8472::kStatusSoftTxDisable | sff8472::kStatusSoftRateSelect;
constexpr uint8_t kSoftRs1AndPowerLevelSelect = 0x09; // A2h 118 bits 3 and 0

const ControlRun kRuns[] = {
    {MemoryStandard::Cmis, cmis::kGlobalControls, kAllBits, cmisGlobalControls},
    {MemoryStandard::Cmis, lowerField(31, 5), kAllBits, nullptr},       // module masks
    {MemoryStandard::Cmis, lowerField(36), kAllBits, maskedFromCmis50}, // custom masks
    {MemoryStandard::Cmis, cmis::kBankSelect, kAllBits, nullptr},
    {MemoryStandard::Cmis, cmis::kPageSelect, kAllBits, nullptr},
    {MemoryStandard::Cmis, pageField(0x10, 128, 17), kAllBits, nullptr}, // to ApplyImmediate
    {MemoryStandard::Cmis, cmis::kStagedControlSet0, kAllBits, activeControlSet},
    {MemoryStandard::Cmis, pageField(0x10, 174, 82), kAllBits, nullptr}, // set 1, masks, to 255
    {MemoryStandard::Cmis, pageField(0x12, 239, 8), kAllBits, maskedFromCmis50}, // tuning masks

    {MemoryStandard::Sff8636, sff8636::kTxDisable, kAllBits, nullptr},
    {MemoryStandard::Sff8636, sff8636::kPowerControl, kAllBits, nullptr},
    {MemoryStandard::Sff8636, lowerField(100, 5), kAllBits, nullptr}, // masks
    {MemoryStandard::Sff8636, sff8636::kPageSelect, kAllBits, nullptr},
    {MemoryStandard::Sff8636, pageField(0x03, 242, 10), kAllBits, nullptr}, // lane masks

    {MemoryStandard::Sff8472, sff8472::kStatusControl, kSoftTxDisableAndRateSelect,
     sff8472StatusControl},
    {MemoryStandard::Sff8472, sff8472::kExtendedControl, kSoftRs1AndPowerLevelSelect, nullptr},
    {MemoryStandard::Sff8472, sff8472::kPageSelect, kAllBits, nullptr},
};

/// "lower", "page 10h"; "A2h" for SFF-8472 A2h (its controls are in its lower half).
std::string pageName(const PageKey& key) {
  if (key.device == kDiagnosticsAddress)
    return "A2h";
  if (!key.upper)
    return "lower";
  char text[16];
  std::snprintf(text, sizeof text, "page %02Xh", key.page);
  return text;
}

} // namespace

std::vector<ControlReset> resetControlsToPowerOn(ModuleImage& image) {
  std::vector<ControlReset> resets;
  const std::optional<MemoryStandard> standard = image.standard();
  if (!standard)
    return resets;
  for (const ControlRun& run : kRuns) {
    if (run.standard != *standard || !image.has(run.bytes.at().key()))
      continue;
    for (unsigned i = 0; i < run.bytes.length; ++i) {
      const ByteAddress at = run.bytes.at(i);
      const uint8_t captured = image.get(at);
      const uint8_t powerOn = run.value != nullptr ? run.value(image, i) : 0;
      const auto value = static_cast<uint8_t>((captured & ~run.mask) | (powerOn & run.mask));
      if (value == captured)
        continue;
      image.set(at, value);
      resets.push_back({at, captured, value});
    }
  }
  return resets;
}

std::string describeResets(const std::vector<ControlReset>& resets) {
  // Page by page in memory order (lower memory first), bytes in order.
  std::map<PageKey, std::vector<unsigned>> byPage;
  for (const ControlReset& reset : resets)
    byPage[reset.at.key()].push_back(reset.at.offset);
  std::string text;
  for (const auto& [key, offsets] : byPage) {
    text +=
        (text.empty() ? "" : ", ") + pageName(key) + (offsets.size() == 1 ? " byte " : " bytes ");
    for (std::size_t i = 0; i < offsets.size(); ++i)
      text += (i == 0 ? "" : ", ") + std::to_string(offsets[i]);
  }
  return text;
}

} // namespace haltcv::sim
