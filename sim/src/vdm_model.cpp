/*
 * Drives the VDM observables of a simulated CMIS module on a virtual clock. valueAt gives each
 * observable's value as fixed, as a linear ramp, or as derived from the current VdmLine through
 * kLineTypes. accumulate integrates that value trapezoidally into one Statistics per observable,
 * and reported turns these into the min, max, average or total a host sees, or into the frozen
 * copy while a freeze is requested. freezeWritten starts the freeze handshake and settle sets the
 * Done bit once kVdmFreezeTime has passed. refresh does not accumulate, so the statistics it
 * encodes into the sample pages are as of the last settle, setLine or freeze change.
 */
#include "vdm_model.h"

#include <algorithm>
#include <cmath>

#include "cmis_map.h"
#include "haltcv/vdm_types.h"

namespace haltcv::sim {

namespace {

using namespace cmis;
using vdm::Statistic;

enum class LineQuantity { Osnr, Esnr, PreFecBer, Ferc, Dispersion, LaserOffset };

struct LineType {
  uint8_t type;
  LineQuantity quantity;
};

// lineTypeOf scans this table linearly and takes the first match; a type absent from it does not
// follow the line.
constexpr LineType kLineTypes[] = {
    {3, LineQuantity::LaserOffset},  {5, LineQuantity::Esnr},
    {9, LineQuantity::PreFecBer},    {11, LineQuantity::PreFecBer},
    {13, LineQuantity::PreFecBer},   {15, LineQuantity::PreFecBer},
    {17, LineQuantity::Ferc},        {19, LineQuantity::Ferc},
    {21, LineQuantity::Ferc},        {23, LineQuantity::Ferc},
    {25, LineQuantity::Ferc},        {134, LineQuantity::Dispersion},
    {135, LineQuantity::Dispersion}, {139, LineQuantity::Osnr},
    {140, LineQuantity::Esnr},       {141, LineQuantity::LaserOffset},
};

// A 400ZR receiver in a plain model: the electrical SNR some 7 dB below the
// OSNR in 0.1 nm (symbol rate and implementation penalty), DP-16QAM's
// bit-error ratio at that SNR, and uncorrectable frames once the BER is past
// what the FEC corrects. Every step rises or falls with the OSNR.
constexpr double kEsnrPenaltyDb = 7.0;
// FERC rises linearly past this BER: a BER of 2.5e-2 gives (2 - 1) × 1000 = 1000.
constexpr double kFecLimitBer = 1.25e-2;
constexpr double kFramesPerExcessBer = 1000.0;

// Clamped at zero, so an OSNR of 5 dB gives an eSNR of 0 dB rather than -2 dB.
double esnrDb(const VdmLine& line) {
  return std::max(0.0, line.osnr_db - kEsnrPenaltyDb);
}

double preFecBer(const VdmLine& line) {
  const double snr = std::pow(10.0, esnrDb(line) / 10);
  return std::min(0.5, 0.375 * std::erfc(std::sqrt(snr / 10)));
}

const LineType* lineTypeOf(uint8_t type) {
  for (const LineType& row : kLineTypes)
    if (row.type == type)
      return &row;
  return nullptr;
}

double seconds(Duration d) {
  return std::chrono::duration<double>(d).count();
}

} // namespace

bool followsLine(uint8_t type) {
  return lineTypeOf(type) != nullptr;
}

// An unknown type yields 0.
double lineValue(uint8_t type, const VdmLine& line) {
  const LineType* row = lineTypeOf(type);
  if (row == nullptr)
    return 0;
  switch (row->quantity) {
  case LineQuantity::Osnr:
    return line.osnr_db;
  case LineQuantity::Esnr:
    return esnrDb(line);
  case LineQuantity::PreFecBer:
    return preFecBer(line);
  case LineQuantity::Ferc: {
    const double ber = preFecBer(line);
    return ber > kFecLimitBer ? (ber / kFecLimitBer - 1) * kFramesPerExcessBer : 0;
  }
  case LineQuantity::Dispersion:
    return line.cd_ps_nm;
  case LineQuantity::LaserOffset:
    return line.laser_offset_mhz;
  }
  return 0;
}

// line_ reads definition_ after the move; this is valid only because definition_ is declared
// first. Both vectors get one entry per observable.
VdmModel::VdmModel(VdmDefinition definition)
    : definition_(std::move(definition)), line_(definition_.line),
      statistics_(definition_.observables.size()), frozen_(definition_.observables.size()) {}

// Fixed falls through to observable.value. A ramp from value 0 to 10 with ramp_over of 2 s gives
// 2.5 at now = 0.5 s. A non-positive ramp_over jumps straight to ramp_to.
double VdmModel::valueAt(const VdmObservable& observable, Duration now) const {
  switch (observable.source) {
  case VdmObservable::Source::Fixed:
    break;
  case VdmObservable::Source::Ramp: {
    if (observable.ramp_over <= Duration{} || now >= observable.ramp_over)
      return observable.ramp_to;
    const double done = seconds(now) / seconds(observable.ramp_over);
    return observable.value + (observable.ramp_to - observable.value) * done;
  }
  case VdmObservable::Source::Line:
    return lineValue(observable.type, line_);
  }
  return observable.value;
}

// Current-value and unknown types are always live. Statistic types return the snapshot while
// frozen; otherwise they are computed from the running interval.
double VdmModel::reported(std::size_t index, Duration now) const {
  const VdmObservable& observable = definition_.observables[index];
  const vdm::ObservableType* type = vdm::findObservableType(observable.type);
  if (type == nullptr || type->statistic == Statistic::Current)
    return valueAt(observable, now);
  if (freeze_requested_)
    return frozen_[index];
  const Statistics& s = statistics_[index];
  const double span = seconds(s.at - s.from);
  switch (type->statistic) {
  case Statistic::Min:
    return s.min;
  case Statistic::Max:
    return s.max;
  case Statistic::Average:
    // A zero-length interval has no integral yet, so it reports the last value instead of dividing
    // by zero.
    return span > 0 ? s.integral / span : s.last;
  case Statistic::Total:
    // Total counts per 1 ms sample: a constant 3 held over 2 s gives an integral of 6, reported as
    // 6000.
    return s.integral / seconds(kVdmSamplingInterval);
  case Statistic::Current:
    break;
  }
  return s.last;
}

// Each interval restarts with min, max and last at the current value, an empty integral, and from
// = at = now.
void VdmModel::startStatistics(Duration now) {
  for (std::size_t i = 0; i < statistics_.size(); ++i) {
    const double value = valueAt(definition_.observables[i], now);
    statistics_[i] = {value, value, 0, value, now, now};
  }
}

void VdmModel::accumulate(Duration now) {
  for (std::size_t i = 0; i < statistics_.size(); ++i) {
    Statistics& s = statistics_[i];
    // A repeated or earlier time adds nothing, so calling this twice at the same instant is
    // harmless.
    if (now <= s.at)
      continue;
    const double value = valueAt(definition_.observables[i], now);
    // Trapezoid step, which is exact for piecewise-linear values: last 2, value 4 over 0.5 s adds
    // 1.5.
    s.integral += (s.last + value) / 2 * seconds(now - s.at);
    s.min = std::min(s.min, value);
    s.max = std::max(s.max, value);
    s.last = value;
    s.at = now;
  }
}

// Clears the freeze state and any pending Done bit in the image before starting fresh statistics.
void VdmModel::restart(ModuleImage& image, Duration now) {
  freeze_requested_ = false;
  done_at_.reset();
  done_bit_ = 0;
  putByte(image, kVdmFreezeStatus, 0);
  startStatistics(now);
}

bool VdmModel::settle(ModuleImage& image, Duration now) {
  accumulate(now);
  // Returns true only once per handshake, because done_at_ is cleared when the bit is written.
  if (!done_at_ || now < *done_at_)
    return false;
  done_at_.reset();
  putByte(image, kVdmFreezeStatus, done_bit_);
  return true;
}

void VdmModel::freezeWritten(ModuleImage& image, Duration now) {
  const bool request = getByte(image, kVdmFreeze) & kFreezeRequest;
  // Rewriting the same FreezeRequest leaves the pending Done and the statistics untouched.
  if (request == freeze_requested_)
    return;
  // The interval is brought up to now first, so the snapshot includes time up to the freeze.
  accumulate(now);
  if (request) {
    // The interval ends here: its statistics go to the reporting registers
    // and a new interval starts at once, so no sample is lost.
    for (std::size_t i = 0; i < frozen_.size(); ++i)
      frozen_[i] = reported(i, now);
    // Unfreezing does not restart statistics; the interval begun at the freeze keeps running.
    startStatistics(now);
  }
  freeze_requested_ = request;
  // Both Done bits read zero until kVdmFreezeTime passes and settle writes done_bit_.
  putByte(image, kVdmFreezeStatus, 0);
  done_bit_ = request ? kFreezeDone : kUnfreezeDone;
  done_at_ = now + kVdmFreezeTime;
}

void VdmModel::setLine(const VdmLine& line, Duration now) {
  // Time up to now is integrated with the old line before the new one takes effect.
  accumulate(now);
  line_ = line;
  for (std::size_t i = 0; i < statistics_.size(); ++i) {
    Statistics& s = statistics_[i];
    const double value = valueAt(definition_.observables[i], now);
    // The step itself is one instant: it moves min and max, not the average.
    s.min = std::min(s.min, value);
    s.max = std::max(s.max, value);
    // s.at stays at now, so the next accumulate integrates from the new value onward.
    s.last = value;
  }
}

void VdmModel::refresh(ModuleImage& image, Duration now) const {
  for (std::size_t i = 0; i < definition_.observables.size(); ++i) {
    const VdmObservable& observable = definition_.observables[i];
    const vdm::ObservableType* type = vdm::findObservableType(observable.type);
    if (type == nullptr)
      continue;
    // Observable i goes to sample page kVdmSamplePage + i / kVdmGroupSize, two bytes per slot from
    // offset 128. For example, index kVdmGroupSize + 3 lands on the next page at offset 134.
    const auto group = static_cast<uint8_t>(i / kVdmGroupSize);
    const auto slot = static_cast<uint8_t>(128 + 2 * (i % kVdmGroupSize));
    const uint16_t word = vdm::encodeValue(*type, reported(i, now));
    image.set16(pageByte(static_cast<uint8_t>(kVdmSamplePage + group), slot), word);

    // Crossings of the thresholds the descriptor points at.
    const uint8_t set =
        image.get(pageByte(static_cast<uint8_t>(kVdmDescriptorPage + group), slot)) >> 4;
    const uint8_t page = static_cast<uint8_t>(kVdmThresholdPage + group);
    double limit[4];
    for (unsigned t = 0; t < 4; ++t)
      limit[t] = vdm::decodeValue(
          *type, image.get16(pageByte(page, static_cast<uint8_t>(128 + 8 * set + 2 * t))));
    // The value is compared after encoding and decoding, at the same resolution as the stored
    // thresholds.
    const double value = vdm::decodeValue(*type, word);
    // Bits 1 and 4 mark the high alarm and high warning, and bits 2 and 8 the low alarm and low
    // warning.
    const uint8_t levels =
        static_cast<uint8_t>((value > limit[0] ? 1 : 0) | (value < limit[1] ? 2 : 0) |
                             (value > limit[2] ? 4 : 0) | (value < limit[3] ? 8 : 0));
    // Flags are only ever ORed in here; nothing in refresh clears a flag once set.
    if (levels == 0)
      continue;
    // Two observables share a flag byte, even indices in the low nibble and odd in the high: index
    // 5 sets the high nibble of offset 130.
    const ByteAddress flags = pageByte(kVdmFlagPage, static_cast<uint8_t>(128 + i / 2));
    image.set(flags, static_cast<uint8_t>(image.get(flags) | levels << (i % 2 ? 4 : 0)));
  }
}

} // namespace haltcv::sim
