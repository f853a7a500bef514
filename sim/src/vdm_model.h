// The VDM observables of a simulated CMIS module: how their values move on
// the virtual clock (fixed, ramps, the line), the statistics the module
// keeps of them, the freeze handshake of page 2Fh, and the sample and flag
// pages a host reads.
//
// Statistics (min, max, average, total) run over the interval since the last
// freeze, as time-weighted averages of the quantity's value (exact for the
// piecewise-linear values a profile can give). While frozen, the reporting
// registers hold the interval that ended at the freeze; while unfrozen they
// show the interval so far. Current-value instances are always live.
#ifndef HALTCV_SIM_VDM_MODEL_H
#define HALTCV_SIM_VDM_MODEL_H

#include <optional>
#include <vector>

#include "haltcv/sim/image.h"
#include "haltcv/sim/module.h"

namespace haltcv::sim {

/// Time from a change of FreezeRequest to FreezeDone or UnfreezeDone (the
/// standard allows up to 10 ms).
inline constexpr Duration kVdmFreezeTime = std::chrono::milliseconds(5);
/// The sampling interval behind BER and FERC statistics (2Fh:129).
inline constexpr Duration kVdmSamplingInterval = std::chrono::milliseconds(1);

/// Types whose value a VdmLine gives (OSNR, eSNR, SNR, BER, FERC, CD, laser
/// frequency error).
bool followsLine(uint8_t type);
/// The line's value for such a type, in the type's unit.
double lineValue(uint8_t type, const VdmLine& line);

class VdmModel {
public:
  explicit VdmModel(VdmDefinition definition);

  /// After insertion or a reset: unfrozen, neither Done bit set, statistics anew.
  void restart(ModuleImage& image, Duration now);
  /// Statistics brought up to `now`; a Done bit set once due. True when a bit changed.
  bool settle(ModuleImage& image, Duration now);
  std::optional<Duration> nextEvent() const { return done_at_; }
  /// The host wrote 2Fh:144; only a change of FreezeRequest does anything.
  void freezeWritten(ModuleImage& image, Duration now);

  const VdmLine& line() const { return line_; }
  void setLine(const VdmLine& line, Duration now);

  /// Samples into pages 24h+, crossings latched into page 2Ch.
  void refresh(ModuleImage& image, Duration now) const;

private:
  struct Statistics {
    double min = 0, max = 0, integral = 0, last = 0;
    Duration from{}, at{};
  };
  double valueAt(const VdmObservable& observable, Duration now) const;
  double reported(std::size_t index, Duration now) const;
  void startStatistics(Duration now);
  void accumulate(Duration now);

  VdmDefinition definition_;
  VdmLine line_;
  std::vector<Statistics> statistics_; // per observable; used by statistic types
  std::vector<double> frozen_;         // reported statistics at the last freeze
  bool freeze_requested_ = false;
  std::optional<Duration> done_at_;
  uint8_t done_bit_ = 0;
};

} // namespace haltcv::sim

#endif // HALTCV_SIM_VDM_MODEL_H
