// The DWDM acceptance check, and the tcv_ext_check_dwdm functions of
// haltcv/tcv/dwdm.h that hand it to callers.
// exports.h first: the extension functions are declared exported there.
#include "exports.h"

#include "dwdm_check.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "haltcv/printed.h"
#include "tcv_handle.h"
#include "tunable.h"

namespace haltcv::tcv {
namespace {

// CMIS page 12h: the channel is a signed 16-bit number, the target output
// power a signed 16-bit count of 0.01 dBm.
constexpr int32_t kLowestChannel = std::numeric_limits<int16_t>::min();
// Channel and power are bounded by the register's int16 range, -32768..32767, whatever the module
// advertises.
constexpr int32_t kHighestChannel = std::numeric_limits<int16_t>::max();
constexpr int32_t kLowestCentiDbm = std::numeric_limits<int16_t>::min();
constexpr int32_t kHighestCentiDbm = std::numeric_limits<int16_t>::max();
constexpr double kCentiDbmPerDbm = 100.0;

// Pairs each refusal with the negative errno that the C entry points return.
struct RefusalError {
  DwdmRefusal refusal;
  int error;
};

// Format faults give -EINVAL, features the module lacks give -ENOTSUP, and values out of range
// give -ERANGE. error() scans this table in order, and a refusal absent from it gives -EINVAL.
constexpr RefusalError kErrors[] = {
    {DwdmRefusal::None, 0},
    {DwdmRefusal::NotTunable, -ENOTSUP},
    {DwdmRefusal::UnknownGrid, -EINVAL},
    {DwdmRefusal::ChannelNotANumber, -EINVAL},
    {DwdmRefusal::ChannelInfinite, -EINVAL},
    {DwdmRefusal::ChannelFraction, -EINVAL},
    {DwdmRefusal::ChannelNotOnGrid, -EINVAL},
    {DwdmRefusal::ChannelBeyondRegister, -ERANGE},
    {DwdmRefusal::GridNotAdvertised, -ENOTSUP},
    {DwdmRefusal::ChannelOutside, -ERANGE},
    {DwdmRefusal::PowerNotProgrammable, -ENOTSUP},
    {DwdmRefusal::PowerNotANumber, -EINVAL},
    {DwdmRefusal::PowerInfinite, -EINVAL},
    {DwdmRefusal::PowerBeyondRegister, -ERANGE},
    {DwdmRefusal::PowerAbove, -ERANGE},
    {DwdmRefusal::PowerBelow, -ERANGE},
};

// 1.0, 0.55, -10.0: as many decimals as the 0.01 dBm register needs, at least one.
std::string dbm(int32_t centiDbm) {
  // Prints two decimals, then drops one trailing zero: 100 gives "1.00" and then "1.0", 55 gives
  // "0.55", -1000 gives "-10.0".
  std::string text = printed("%.2f", centiDbm / kCentiDbmPerDbm);
  if (text.back() == '0')
    text.pop_back();
  return text;
}

// Only the minus is supplied, so the reasons read "-infinity" or "infinity".
const char* sign(double value) {
  return value < 0 ? "-" : "";
}

// "25, 33, 50, 75 and 100"
std::string nameableGrids() {
  // A grid is listed only when looking up its truncated GHz value returns that same grid and the
  // grid is settable.
  std::vector<std::string> names;
  for (const cmis::Grid& grid : cmis::kGrids)
    if (nameableGrid(static_cast<int>(grid.ghz)) == &grid)
      names.push_back(printed("%g", grid.ghz));
  std::string text;
  for (size_t i = 0; i < names.size(); ++i)
    text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  return text;
}

// Keeps the asked values and sets the refusal, with the bounds that reason() quotes; low and high
// stay 0 where no range applies.
DwdmVerdict refused(DwdmRefusal refusal, DwdmVerdict verdict, int32_t low = 0, int32_t high = 0) {
  verdict.refusal = refusal;
  verdict.low = low;
  verdict.high = high;
  return verdict;
}

// NaN, infinities and fractions: no channel number at all.
DwdmRefusal channelNumberFault(float channel) {
  // NaN and infinity are tested before the fraction test. NaN never equals trunc(NaN), so it would
  // be called a fraction, and trunc of an infinity is itself, so infinity would pass as whole.
  if (std::isnan(channel))
    return DwdmRefusal::ChannelNotANumber;
  if (std::isinf(channel))
    return DwdmRefusal::ChannelInfinite;
  if (channel != std::trunc(channel))
    return DwdmRefusal::ChannelFraction;
  return DwdmRefusal::None;
}

DwdmRefusal powerNumberFault(float dBm) {
  if (std::isnan(dBm))
    return DwdmRefusal::PowerNotANumber;
  if (std::isinf(dBm))
    return DwdmRefusal::PowerInfinite;
  return DwdmRefusal::None;
}

} // namespace

// Rounds to the nearest 0.01 dBm, halves away from zero: 0.554 dBm gives 55. The result stays a
// double, so values beyond int16 compare without overflow.
double roundedCentiDbm(float dBm) {
  return std::round(static_cast<double>(dBm) * kCentiDbmPerDbm);
}

// Only grids the lookup knows and marks settable can be named; any other value reads as an unknown
// grid.
const cmis::Grid* nameableGrid(int ghz) {
  const cmis::Grid* grid = cmis::findGridByGhz(ghz);
  return grid != nullptr && grid->settable ? grid : nullptr;
}

int DwdmVerdict::error() const {
  for (const RefusalError& row : kErrors)
    if (row.refusal == refusal)
      return row.error;
  return -EINVAL;
}

// ChannelNotOnGrid dereferences nameableGrid(gridGhz) again. checkSetting and checkChannel set
// that refusal only after the grid has been found.
std::string DwdmVerdict::reason() const {
  switch (refusal) {
  case DwdmRefusal::None:
    return {};
  case DwdmRefusal::NotTunable:
    return "not a tunable module";
  case DwdmRefusal::UnknownGrid:
    return printed("no grid of %d GHz (the grids are %s GHz)", gridGhz, nameableGrids().c_str());
  case DwdmRefusal::ChannelNotANumber:
    return "channel is not a number (NaN)";
  case DwdmRefusal::ChannelInfinite:
    return printed("channel %sinfinity is not a channel", sign(channel));
  case DwdmRefusal::ChannelFraction:
    return printed("channel %g is not a whole number", channel);
  case DwdmRefusal::ChannelNotOnGrid:
    return printed("channel %g is not a channel of the %d GHz grid (multiples of %u)", channel,
                   gridGhz, static_cast<unsigned>(nameableGrid(gridGhz)->channelMultiple));
  case DwdmRefusal::ChannelBeyondRegister:
    return printed("channel %g outside the channel numbers a module holds (%d..%d)", channel, low,
                   high);
  case DwdmRefusal::GridNotAdvertised:
    return printed("the module does not advertise the %d GHz grid", gridGhz);
  case DwdmRefusal::ChannelOutside:
    return printed("channel %g outside %d..%d on the %d GHz grid", channel, low, high, gridGhz);
  case DwdmRefusal::PowerNotProgrammable:
    return "the module's output power is not programmable";
  case DwdmRefusal::PowerNotANumber:
    return "power is not a number (NaN)";
  case DwdmRefusal::PowerInfinite:
    return printed("power %sinfinity dBm is not a power", sign(dBm));
  case DwdmRefusal::PowerBeyondRegister:
    return printed("power %g dBm outside what a module can be set to (%s..%s dBm)", dBm,
                   dbm(low).c_str(), dbm(high).c_str());
  case DwdmRefusal::PowerAbove:
    return printed("power %g dBm above the module's maximum %s", dBm, dbm(high).c_str());
  case DwdmRefusal::PowerBelow:
    return printed("power %g dBm below the module's minimum %s", dBm, dbm(low).c_str());
  }
  // Reached only for a refusal value outside the cases listed.
  return "refused";
}

// Matches the grid by spacing within 1e-6 GHz and returns its low..high channels. grid_count is
// capped at the array's length. A null struct, or no matching spacing, reads as the grid not
// advertised.
std::optional<ChannelRange> ReportedAdvertisement::channels(const cmis::Grid& grid) {
  if (tunable_ == nullptr)
    return std::nullopt;
  const size_t count = std::min(tunable_->grid_count, std::size(tunable_->grids));
  for (size_t i = 0; i < count; ++i) {
    const tcv_grid_t& g = tunable_->grids[i];
    if (std::fabs(g.spacing_ghz - grid.spacingGhz) < 1e-6)
      return ChannelRange{g.low_channel, g.high_channel};
  }
  return std::nullopt;
}

// Turns the reported dBm limits into 0.01 dBm with lround, so -3.5 dBm becomes -350. A null
// struct, or power that is not programmable, gives no range.
std::optional<PowerRange> ReportedAdvertisement::power() {
  if (tunable_ == nullptr || !tunable_->power_programmable)
    return std::nullopt;
  return PowerRange{static_cast<int32_t>(std::lround(tunable_->min_power_dbm * kCentiDbmPerDbm)),
                    static_cast<int32_t>(std::lround(tunable_->max_power_dbm * kCentiDbmPerDbm))};
}

// Checks a setting against what any CMIS register can hold, with no module. The int16 range test
// comes before isChannel, so the cast to long only ever sees whole numbers within -32768..32767.
DwdmVerdict checkSetting(int gridGhz, float channel, float dBm) {
  const DwdmVerdict asked{DwdmRefusal::None, gridGhz, channel, dBm};
  if (nameableGrid(gridGhz) == nullptr)
    return refused(DwdmRefusal::UnknownGrid, asked);
  if (const DwdmRefusal fault = channelNumberFault(channel); fault != DwdmRefusal::None)
    return refused(fault, asked);
  if (channel < kLowestChannel || channel > kHighestChannel)
    return refused(DwdmRefusal::ChannelBeyondRegister, asked, kLowestChannel, kHighestChannel);
  if (!cmis::isChannel(*nameableGrid(gridGhz), static_cast<long>(channel)))
    return refused(DwdmRefusal::ChannelNotOnGrid, asked);
  if (const DwdmRefusal fault = powerNumberFault(dBm); fault != DwdmRefusal::None)
    return refused(fault, asked);
  // Rounding comes before the range test: 327.674 dBm rounds to 32767 and passes, while 327.68
  // rounds to 32768 and is refused.
  const double centiDbm = roundedCentiDbm(dBm);
  if (centiDbm < kLowestCentiDbm || centiDbm > kHighestCentiDbm)
    return refused(DwdmRefusal::PowerBeyondRegister, asked, kLowestCentiDbm, kHighestCentiDbm);
  return asked;
}

// Checks against the module's own advertisement, in this order: tunable, grid, channel form, grid
// membership, whether the module lists the grid, then its range.
DwdmVerdict checkChannel(DwdmAdvertisement& module, int gridGhz, float channel) {
  const DwdmVerdict asked{DwdmRefusal::None, gridGhz, channel};
  // Page 04h exists only on tunable CMIS modules.
  if (!module.tunable())
    return refused(DwdmRefusal::NotTunable, asked);
  const cmis::Grid* grid = nameableGrid(gridGhz);
  if (grid == nullptr)
    return refused(DwdmRefusal::UnknownGrid, asked);
  if (const DwdmRefusal fault = channelNumberFault(channel); fault != DwdmRefusal::None)
    return refused(fault, asked);
  // A number no register holds is refused against the module's range below.
  if (channel >= kLowestChannel && channel <= kHighestChannel &&
      !cmis::isChannel(*grid, static_cast<long>(channel)))
    return refused(DwdmRefusal::ChannelNotOnGrid, asked);
  const std::optional<ChannelRange> range = module.channels(*grid);
  if (!range)
    return refused(DwdmRefusal::GridNotAdvertised, asked);
  // Both bounds are inclusive: with a range of -100..100, channel 100 is accepted and 101 is
  // refused, quoting -100..100.
  if (channel < static_cast<float>(range->low) || channel > static_cast<float>(range->high))
    return refused(DwdmRefusal::ChannelOutside, asked, range->low, range->high);
  return asked;
}

DwdmVerdict checkPower(DwdmAdvertisement& module, float dBm) {
  DwdmVerdict asked;
  asked.dBm = dBm;
  // Programmability is asked first, so a NaN power on a module whose power cannot be set reports
  // PowerNotProgrammable.
  const std::optional<PowerRange> range = module.power();
  if (!range)
    return refused(DwdmRefusal::PowerNotProgrammable, asked);
  if (const DwdmRefusal fault = powerNumberFault(dBm); fault != DwdmRefusal::None)
    return refused(fault, asked);
  const double centiDbm = roundedCentiDbm(dBm);
  // The upper limit is tested first. Both refusals quote the module's limits in 0.01 dBm, which
  // reason() prints through dbm.
  if (centiDbm > range->highCentiDbm)
    return refused(DwdmRefusal::PowerAbove, asked, range->lowCentiDbm, range->highCentiDbm);
  if (centiDbm < range->lowCentiDbm)
    return refused(DwdmRefusal::PowerBelow, asked, range->lowCentiDbm, range->highCentiDbm);
  return asked;
}

// Power is checked only after the channel passes, so only the first refusal is reported. The asked
// values are written back because checkPower's verdict carries only the power.
DwdmVerdict checkOnModule(DwdmAdvertisement& module, int gridGhz, float channel, float dBm) {
  DwdmVerdict verdict = checkChannel(module, gridGhz, channel);
  if (verdict.accepted())
    verdict = checkPower(module, dBm);
  verdict.gridGhz = gridGhz;
  verdict.channel = channel;
  verdict.dBm = dBm;
  return verdict;
}

} // namespace haltcv::tcv

namespace {

using haltcv::tcv::DwdmVerdict;

// Copies the reason cut to reasonSize - 1 bytes and always NUL-terminates it. A null buffer or a
// size of 0 leaves only the errno. A return of 0 means accepted, with an empty reason.
int answer(const DwdmVerdict& verdict, char* reason, size_t reasonSize) {
  if (reason != nullptr && reasonSize > 0) {
    const std::string text = verdict.reason();
    const size_t length = std::min(text.size(), reasonSize - 1);
    std::memcpy(reason, text.data(), length);
    reason[length] = '\0';
  }
  return verdict.error();
}

} // namespace

extern "C" {

int tcv_ext_check_dwdm(tcv_t* tcv, int grid_ghz, float channel, float tx_power_dbm, char* reason,
                       size_t reason_size) {
  // Without an open module the result is -ENODEV with its own message, before any check runs.
  haltcv::tcv::Module* m = haltcv::tcv::openModule(tcv);
  if (m == nullptr) {
    if (reason != nullptr && reason_size > 0)
      std::snprintf(reason, reason_size, "no open module");
    return -ENODEV;
  }
  // Wraps the open module; the reported variant below uses the caller's tcv_tunable_t instead of a
  // module.
  haltcv::tcv::ModuleAdvertisement module(*m);
  return answer(haltcv::tcv::checkOnModule(module, grid_ghz, channel, tx_power_dbm), reason,
                reason_size);
}

int tcv_ext_check_dwdm_advertised(const tcv_tunable_t* tunable, int grid_ghz, float channel,
                                  float tx_power_dbm, char* reason, size_t reason_size) {
  haltcv::tcv::ReportedAdvertisement module(tunable);
  return answer(haltcv::tcv::checkOnModule(module, grid_ghz, channel, tx_power_dbm), reason,
                reason_size);
}

int tcv_ext_check_dwdm_setting(int grid_ghz, float channel, float tx_power_dbm, char* reason,
                               size_t reason_size) {
  // Needs no module: only the register ranges and the grid rules apply.
  return answer(haltcv::tcv::checkSetting(grid_ghz, channel, tx_power_dbm), reason, reason_size);
}

} // extern "C"
