// The tcv_ext_vdm calls (haltcv/tcv/vdm.h): VDM pages 20h-2Fh read as few
// times as their layout allows. What never changes while the module stays
// (descriptors, thresholds, masks) is read on the first call and kept with
// the module; a look then reads only the used part of each sample page and
// of the flag page, inside a freeze where page 2Fh answers.
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <vector>

#include "haltcv/vdm_types.h"
#include "tcv_handle.h"

namespace haltcv::tcv {

constexpr uint8_t kDescriptorPage = 0x20; // + group; then samples 24h+, thresholds 28h+
constexpr uint8_t kSamplePage = 0x24;
constexpr uint8_t kThresholdPage = 0x28;
constexpr uint8_t kFlagPage = 0x2C;
constexpr uint8_t kMaskPage = 0x2D;
constexpr uint8_t kControlPage = 0x2F;
constexpr uint8_t kPageSelectByte = 127;
constexpr uint8_t kSupportedPagesByte = 142; // page 01h
constexpr uint8_t kVdmSupported = 0x40;
constexpr uint8_t kFreezeControl = 144; // page 2Fh; bit 7 FreezeRequest
constexpr uint8_t kFreezeStatus = 145;  // bit 7 FreezeDone
constexpr uint8_t kFreezeRequest = 0x80;
constexpr uint8_t kFreezeDone = 0x80;
constexpr unsigned kGroupSize = 64;
constexpr unsigned kMaxGroups = 4;
constexpr std::chrono::milliseconds kFreezeTime{10}; // tVDMF: FreezeDone due by then
constexpr std::chrono::milliseconds kFreezePoll{1};
constexpr std::chrono::seconds kFreezeTimeout{1};

/// One used descriptor slot.
struct VdmInstance {
  uint16_t instance; // 1-256
  uint8_t type;
  uint8_t location;
  uint8_t set; // within its group, 0-15
};

/// A page read with what became of it.
struct VdmPage {
  int error = 0;
  std::vector<uint8_t> bytes; // from byte 128
  uint16_t word(unsigned at) const { return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]); }
};

struct VdmLayout {
  int error = 0; // -ENOTSUP: no VDM; else the first read's failure
  bool stated = false;
  uint16_t fineInterval = 0;
  unsigned groups = 0;
  std::vector<VdmInstance> instances;
  std::array<unsigned, kMaxGroups> usedSlots{}; // per group: last used slot + 1
  std::array<VdmPage, kMaxGroups> thresholds;
  VdmPage masks;
};

namespace {

/// Reads `len` bytes of an upper page from 128. Where page 2Fh is missing
/// the groups cannot be trusted, so `verify` reads the page select back: a
/// module that lacks the page has set it to 00h and served page 00h. A page
/// whose bytes are those of page 00h is the same thing seen in a capture
/// (which stores page 00h under the number asked for). Either: -ENOTSUP.
VdmPage readPage(Module& m, uint8_t page, size_t len, bool verify) {
  VdmPage result;
  result.bytes.resize(len);
  result.error = m.bus().read(kDeviceA0, page, 128, result.bytes.data(), len);
  if (result.error != 0 || !verify)
    return result;
  uint8_t selected = 0;
  result.error = m.bus().read(kDeviceA0, kNoPage, kPageSelectByte, &selected, 1);
  if (result.error == 0 && selected != page) {
    m.bus().forgetPages(); // not the page the bus layer believes selected
    result.error = -ENOTSUP;
  }
  std::array<uint8_t, 95> upper00{}; // page 00h 128-222, read by tcv_init
  if (result.error == 0 && len >= upper00.size() &&
      m.staticBytes(0, 128, upper00.data(), upper00.size()) == 0 &&
      std::equal(upper00.begin(), upper00.end(), result.bytes.begin()))
    result.error = -ENOTSUP;
  return result;
}

void readDescriptors(Module& m, VdmLayout& layout) {
  uint8_t control[3] = {};
  const int rc = m.bus().read(kDeviceA0, kControlPage, 128, control, sizeof control);
  uint8_t selected = 0;
  if (rc == 0 && m.bus().read(kDeviceA0, kNoPage, kPageSelectByte, &selected, 1) == 0 &&
      selected == kControlPage) {
    layout.stated = true;
    layout.groups = (control[0] & 0x03) + 1;
    layout.fineInterval = static_cast<uint16_t>(control[1] << 8 | control[2]);
  } else {
    if (rc == 0)
      m.bus().forgetPages();
    layout.groups = kMaxGroups; // as many as descriptor pages show
  }
  for (unsigned g = 0; g < layout.groups; ++g) {
    const VdmPage page =
        readPage(m, static_cast<uint8_t>(kDescriptorPage + g), 2 * kGroupSize, !layout.stated);
    if (page.error != 0) {
      if (!layout.stated && g > 0) { // the groups end where the descriptor pages do
        layout.groups = g;
        break;
      }
      layout.error = page.error == -ENOTSUP ? -ENOTSUP : page.error;
      return;
    }
    for (unsigned slot = 0; slot < kGroupSize; ++slot) {
      const uint8_t head = page.bytes[2 * slot];
      const uint8_t type = page.bytes[2 * slot + 1];
      if (head == 0 && type == 0)
        continue;
      layout.instances.push_back({static_cast<uint16_t>(g * kGroupSize + slot + 1), type,
                                  static_cast<uint8_t>(head & 0x0F),
                                  static_cast<uint8_t>(head >> 4)});
      layout.usedSlots[g] = slot + 1;
    }
  }
  // Thresholds: the sets up to the highest one in use; masks: up to the last instance.
  for (unsigned g = 0; g < layout.groups; ++g) {
    unsigned sets = 0;
    for (const VdmInstance& i : layout.instances)
      if ((i.instance - 1) / kGroupSize == g)
        sets = std::max<unsigned>(sets, i.set + 1u);
    if (sets > 0)
      layout.thresholds[g] =
          readPage(m, static_cast<uint8_t>(kThresholdPage + g), 8 * sets, !layout.stated);
  }
  if (!layout.instances.empty())
    layout.masks =
        readPage(m, kMaskPage, (layout.instances.back().instance + 1) / 2u, !layout.stated);
}

/// The layout of the module, read on first use and kept while the module
/// stays; a read that failed is tried again next time.
int layoutOf(Module& m, const VdmLayout*& out) {
  auto& held = m.vdmLayout();
  if (!held) {
    auto layout = std::make_shared<VdmLayout>();
    uint8_t supported = 0;
    if (m.standard() != Standard::Cmis ||
        m.staticBytes(1, kSupportedPagesByte, &supported, 1) != 0 ||
        (supported & kVdmSupported) == 0)
      layout->error = -ENOTSUP;
    else
      readDescriptors(m, *layout);
    if (layout->error != 0 && layout->error != -ENOTSUP)
      return -EIO;
    held = layout;
  }
  out = held.get();
  return held->error;
}

/// FreezeRequest set by read-modify-write (the other bits of 2Fh:144 are
/// the host's settings, kept in `control` for the unfreeze), then FreezeDone
/// awaited: first the time the module may take, then every millisecond. 0,
/// the bus's error, or -ETIMEDOUT when the module never finishes.
int freeze(Module& m, uint8_t& control) {
  if (const int rc = m.bus().read(kDeviceA0, kControlPage, kFreezeControl, &control, 1); rc != 0)
    return rc;
  const uint8_t request = control | kFreezeRequest;
  if (const int rc = m.bus().write(kDeviceA0, kControlPage, kFreezeControl, &request, 1); rc != 0)
    return rc;
  const auto until = m.hooks().now() + kFreezeTimeout;
  m.hooks().sleep(kFreezeTime);
  for (;;) {
    uint8_t status = 0;
    if (const int rc = m.bus().read(kDeviceA0, kControlPage, kFreezeStatus, &status, 1); rc != 0)
      return rc;
    if (status & kFreezeDone)
      return 0;
    if (m.hooks().now() >= until)
      return -ETIMEDOUT;
    m.hooks().sleep(kFreezePoll);
  }
}

/// Back to live updating; the next look's freeze waits for its own handshake.
int unfreeze(Module& m, uint8_t control) {
  const uint8_t live = control & static_cast<uint8_t>(~kFreezeRequest);
  return m.bus().write(kDeviceA0, kControlPage, kFreezeControl, &live, 1);
}

/// A threshold the module does not implement: the type's end of range, or
/// the raw FFFFh / 0000h pair some modules use for every type.
uint8_t thresholdsSet(const vdm::ObservableType* type, const uint16_t raw[4]) {
  uint8_t set = 0x0F;
  for (unsigned pair : {0u, 2u}) {
    const bool rawPair = raw[pair] == 0xFFFF && raw[pair + 1] == 0x0000;
    if (rawPair || (type != nullptr && raw[pair] == vdm::noHighThreshold(type->type)))
      set = static_cast<uint8_t>(set & ~(1u << pair));
    if (rawPair || (type != nullptr && raw[pair + 1] == vdm::noLowThreshold(type->type)))
      set = static_cast<uint8_t>(set & ~(1u << (pair + 1)));
  }
  return set;
}

double decoded(const vdm::ObservableType* type, uint16_t raw) {
  return type != nullptr ? vdm::decodeValue(*type, raw) : raw;
}

tcv_vdm_observable_t describe(const VdmLayout& layout, const VdmInstance& i) {
  tcv_vdm_observable_t o{};
  const unsigned g = (i.instance - 1) / kGroupSize;
  const vdm::ObservableType* type = vdm::findObservableType(i.type);
  o.instance = i.instance;
  o.type_id = i.type;
  o.location = i.location;
  o.threshold_set = static_cast<uint8_t>(16 * g + 1 + i.set);
  o.known = type != nullptr;
  if (type != nullptr) {
    o.name = type->name;
    o.unit = type->unit;
    o.data_type = static_cast<tcv_vdm_data_type_t>(type->type);
    o.statistic = type->kind() == vdm::Kind::Stat;
  }
  const VdmPage& thresholds = layout.thresholds[g];
  o.thresholds_error = thresholds.error;
  if (thresholds.error == 0 && thresholds.bytes.size() >= 8u * (i.set + 1)) {
    for (unsigned t = 0; t < 4; ++t) {
      o.raw_thresholds[t] = thresholds.word(8 * i.set + 2 * t);
      o.thresholds[t] = decoded(type, o.raw_thresholds[t]);
    }
    o.thresholds_set = thresholdsSet(type, o.raw_thresholds);
  } else if (thresholds.error == 0) {
    o.thresholds_error = -ENODATA;
  }
  o.flags_error = -ENODATA;
  const unsigned nibble = (i.instance - 1) % 2 ? 4 : 0;
  if (layout.masks.error == 0 && layout.masks.bytes.size() > (i.instance - 1u) / 2)
    o.masks = static_cast<uint8_t>(layout.masks.bytes[(i.instance - 1) / 2] >> nibble & 0x0F);
  return o;
}

} // namespace

} // namespace haltcv::tcv

using haltcv::tcv::Module;
using haltcv::tcv::VdmLayout;
using haltcv::tcv::VdmPage;

namespace {

int open(tcv_t* tcv, const void* out, Module*& m) {
  m = haltcv::tcv::openModule(tcv);
  if (m == nullptr)
    return -ENODEV;
  return out == nullptr ? -EINVAL : 0;
}

} // namespace

extern "C" {

int tcv_ext_vdm_info(tcv_t* tcv, tcv_vdm_info_t* info) {
  Module* m = nullptr;
  if (const int rc = open(tcv, info, m); rc != 0)
    return rc;
  const VdmLayout* held = nullptr;
  if (const int rc = haltcv::tcv::layoutOf(*m, held); rc != 0)
    return rc;
  const VdmLayout& layout = *held;
  *info = {static_cast<uint8_t>(layout.groups), layout.stated, layout.stated, layout.fineInterval,
           static_cast<uint16_t>(layout.instances.size())};
  return 0;
}

int tcv_ext_vdm_read(tcv_t* tcv, tcv_vdm_observable_t* observables, size_t capacity,
                     size_t* count) {
  using namespace haltcv::tcv;
  Module* m = nullptr;
  if (const int rc = open(tcv, count, m); rc != 0)
    return rc;
  const VdmLayout* held = nullptr;
  if (const int rc = layoutOf(*m, held); rc != 0)
    return rc;
  const VdmLayout& layout = *held;
  *count = layout.instances.size();
  if (capacity < layout.instances.size())
    return -ENOSPC;
  if (observables == nullptr && capacity != 0)
    return -EINVAL;

  uint8_t control = 0;
  if (layout.stated) {
    if (const int rc = freeze(*m, control); rc != 0) {
      unfreeze(*m, control);
      return rc == -ETIMEDOUT ? rc : -EIO;
    }
  }
  std::array<VdmPage, kMaxGroups> samples;
  for (unsigned g = 0; g < layout.groups; ++g)
    if (layout.usedSlots[g] > 0)
      samples[g] = readPage(*m, static_cast<uint8_t>(kSamplePage + g), 2 * layout.usedSlots[g],
                            !layout.stated);
  const VdmPage flags =
      layout.instances.empty()
          ? VdmPage{}
          : readPage(*m, kFlagPage, (layout.instances.back().instance + 1) / 2u, !layout.stated);
  // Unfrozen again, the statistics run on; a failure here shows in the next look.
  if (layout.stated)
    unfreeze(*m, control);

  for (size_t n = 0; n < layout.instances.size(); ++n) {
    const VdmInstance& i = layout.instances[n];
    tcv_vdm_observable_t o = describe(layout, i);
    const unsigned g = (i.instance - 1) / kGroupSize;
    const unsigned slot = (i.instance - 1) % kGroupSize;
    o.value_error = samples[g].error;
    if (o.value_error == 0) {
      o.raw = samples[g].word(2 * slot);
      o.value = decoded(haltcv::vdm::findObservableType(i.type), o.raw);
    }
    o.flags_error = flags.error;
    if (flags.error == 0)
      o.flags = static_cast<uint8_t>(
          flags.bytes[(i.instance - 1) / 2] >> ((i.instance - 1) % 2 ? 4 : 0) & 0x0F);
    observables[n] = o;
  }
  return 0;
}

} // extern "C"
