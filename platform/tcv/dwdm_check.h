// Whether a tunable module takes a DWDM setting (grid, channel, target
// output power), and why not: the one check behind tcv_set_dwdm_channel,
// tcv_set_dwdm_tx_power and the tcv_ext_check_dwdm calls (haltcv/tcv/dwdm.h).
// It asks what the module advertises only as far as it gets, so a setter
// reads no more of the module than the refusal needs.
#ifndef HALTCV_TCV_DWDM_CHECK_H
#define HALTCV_TCV_DWDM_CHECK_H

#include <cstdint>
#include <optional>
#include <string>

#include "haltcv/cmis_codes.h"
#include "haltcv/tcv/facts.h"

namespace haltcv::tcv {

struct ChannelRange {
  int32_t low;
  int32_t high;
};

/// Programmable output power, in the register's 0.01 dBm.
struct PowerRange {
  int32_t lowCentiDbm;
  int32_t highCentiDbm;
};

/// What a module advertises on CMIS page 04h, as a check asks for it.
class DwdmAdvertisement {
public:
  virtual ~DwdmAdvertisement() = default;
  virtual bool tunable() = 0;
  /// The channels of the grid; empty when the module does not advertise it.
  virtual std::optional<ChannelRange> channels(const cmis::Grid& grid) = 0;
  /// Empty when the output power is not programmable (or not tunable at all).
  virtual std::optional<PowerRange> power() = 0;
};

/// The advertisement tcv_ext_get_tunable reported; null: not tunable.
class ReportedAdvertisement : public DwdmAdvertisement {
public:
  explicit ReportedAdvertisement(const tcv_tunable_t* tunable) : tunable_(tunable) {}
  bool tunable() override { return tunable_ != nullptr; }
  std::optional<ChannelRange> channels(const cmis::Grid& grid) override;
  std::optional<PowerRange> power() override;

private:
  const tcv_tunable_t* tunable_;
};

enum class DwdmRefusal : uint8_t {
  None,
  NotTunable,
  UnknownGrid,       // not a grid tcv_set_dwdm_channel names
  ChannelNotANumber, // NaN
  ChannelInfinite,
  ChannelFraction,
  ChannelNotOnGrid,      // not a multiple the grid counts in (75 GHz: of 3)
  ChannelBeyondRegister, // no module can hold it: page 12h has a signed 16-bit channel
  GridNotAdvertised,
  ChannelOutside, // outside the grid's advertised channels
  PowerNotProgrammable,
  PowerNotANumber,
  PowerInfinite,
  PowerBeyondRegister, // no module can hold it: a signed 16-bit count of 0.01 dBm
  PowerAbove,          // above the advertised maximum
  PowerBelow,
};

struct DwdmVerdict {
  DwdmRefusal refusal = DwdmRefusal::None;
  int gridGhz = 0;
  double channel = 0;
  double dBm = 0;
  int32_t low = 0; // the range refused against: channels, or 0.01 dBm
  int32_t high = 0;

  bool accepted() const { return refusal == DwdmRefusal::None; }
  /// 0, -EINVAL (no such grid, not a number, a fraction), -ERANGE (outside
  /// a range) or -ENOTSUP (the module does not offer it).
  int error() const;
  /// "channel 999 outside -18..30 on the 100 GHz grid"; empty when accepted.
  std::string reason() const;
};

/// The grid a caller names in whole GHz, when tcv_set_dwdm_channel takes it
/// (the 150 and 300 GHz grids are read from modules, not set).
const cmis::Grid* nameableGrid(int ghz);

/// The target output power register's count of 0.01 dBm: -10.3f is
/// -10.30000019 and means -1030. Ranges are compared in these steps, as the
/// module will.
double roundedCentiDbm(float dBm);

/// Before any module: whether the numbers are a setting at all.
DwdmVerdict checkSetting(int gridGhz, float channel, float dBm);
/// What tcv_set_dwdm_channel decides.
DwdmVerdict checkChannel(DwdmAdvertisement& module, int gridGhz, float channel);
/// What tcv_set_dwdm_tx_power decides.
DwdmVerdict checkPower(DwdmAdvertisement& module, float dBm);
/// checkChannel, then checkPower: whether the module takes the whole setting.
DwdmVerdict checkOnModule(DwdmAdvertisement& module, int gridGhz, float channel, float dBm);

} // namespace haltcv::tcv

#endif // HALTCV_TCV_DWDM_CHECK_H
