// Versatile Diagnostics Monitoring (CMIS pages 20h-2Fh): the observable
// types a VDM descriptor names, and the F16 number format of their samples
// and thresholds.
//
// This is the only place the observable types are written down. The access
// library decodes samples and thresholds with it, the simulator encodes the
// values of its profiles with it, and the tool names the observables from it.
// IDs 1-34 and 77-84 are CMIS's; 128-153 are the coherent (C-CMIS) ones as
// public host code numbers them. An ID missing here is kept by every user
// and shown by its number with its raw value.
#ifndef HALTCV_VDM_TYPES_H
#define HALTCV_VDM_TYPES_H

#include <cmath>
#include <cstdint>

namespace haltcv::vdm {

enum class DataType : uint8_t { U16, S16, F16 };

/// Basic: the current sample, always live. Stat: a statistic over the host's
/// interval, frozen by FreezeRequest (2Fh:144.7).
enum class Kind : uint8_t { Basic, Stat };

/// What a statistic instance reports of its quantity's samples.
enum class Statistic : uint8_t { Current, Min, Max, Average, Total };

/// Where the descriptor's location nibble points.
enum class Object : uint8_t { MediaLane, HostLane, DataPath, Module, Laser };

struct ObservableType {
  uint8_t id;
  const char* name; // short, for a table row: "pre-FEC BER avg media"
  const char* unit; // "" for a plain ratio
  DataType type;
  double scale; // raw x scale = value in `unit`
  Statistic statistic;
  Object object;

  constexpr Kind kind() const { return statistic == Statistic::Current ? Kind::Basic : Kind::Stat; }
};

inline constexpr double kSignedPercent = 100.0 / 32767;
inline constexpr double kUnsignedPercent = 100.0 / 65535;

// clang-format off
inline constexpr ObservableType kObservableTypes[] = {
    {1, "laser age", "%", DataType::U16, 1, Statistic::Current, Object::MediaLane},
    {2, "TEC current", "%", DataType::S16, kSignedPercent, Statistic::Current, Object::MediaLane},
    {3, "laser frequency error", "MHz", DataType::S16, 10, Statistic::Current, Object::MediaLane},
    {4, "laser temperature", "C", DataType::S16, 1.0 / 256, Statistic::Current, Object::MediaLane},
    {5, "SNR media", "dB", DataType::U16, 1.0 / 256, Statistic::Current, Object::MediaLane},
    {6, "SNR host", "dB", DataType::U16, 1.0 / 256, Statistic::Current, Object::HostLane},
    {7, "PAM4 LTP media", "dB", DataType::U16, 1.0 / 256, Statistic::Current, Object::MediaLane},
    {8, "PAM4 LTP host", "dB", DataType::U16, 1.0 / 256, Statistic::Current, Object::HostLane},
    {9, "pre-FEC BER min media", "", DataType::F16, 1, Statistic::Min, Object::DataPath},
    {10, "pre-FEC BER min host", "", DataType::F16, 1, Statistic::Min, Object::DataPath},
    {11, "pre-FEC BER max media", "", DataType::F16, 1, Statistic::Max, Object::DataPath},
    {12, "pre-FEC BER max host", "", DataType::F16, 1, Statistic::Max, Object::DataPath},
    {13, "pre-FEC BER avg media", "", DataType::F16, 1, Statistic::Average, Object::DataPath},
    {14, "pre-FEC BER avg host", "", DataType::F16, 1, Statistic::Average, Object::DataPath},
    {15, "pre-FEC BER media", "", DataType::F16, 1, Statistic::Current, Object::DataPath},
    {16, "pre-FEC BER host", "", DataType::F16, 1, Statistic::Current, Object::DataPath},
    {17, "FERC min media", "frames", DataType::F16, 1, Statistic::Min, Object::DataPath},
    {18, "FERC min host", "frames", DataType::F16, 1, Statistic::Min, Object::DataPath},
    {19, "FERC max media", "frames", DataType::F16, 1, Statistic::Max, Object::DataPath},
    {20, "FERC max host", "frames", DataType::F16, 1, Statistic::Max, Object::DataPath},
    {21, "FERC avg media", "frames", DataType::F16, 1, Statistic::Average, Object::DataPath},
    {22, "FERC avg host", "frames", DataType::F16, 1, Statistic::Average, Object::DataPath},
    {23, "FERC media", "frames", DataType::F16, 1, Statistic::Current, Object::DataPath},
    {24, "FERC host", "frames", DataType::F16, 1, Statistic::Current, Object::DataPath},
    {25, "FERC total media", "frames", DataType::F16, 1, Statistic::Total, Object::DataPath},
    {26, "FERC total host", "frames", DataType::F16, 1, Statistic::Total, Object::DataPath},
    {27, "SEWmax min media", "symbols", DataType::U16, 1, Statistic::Min, Object::DataPath},
    {28, "SEWmax min host", "symbols", DataType::U16, 1, Statistic::Min, Object::DataPath},
    {29, "SEWmax max media", "symbols", DataType::U16, 1, Statistic::Max, Object::DataPath},
    {30, "SEWmax max host", "symbols", DataType::U16, 1, Statistic::Max, Object::DataPath},
    {31, "SEWmax avg media", "symbols", DataType::U16, 1, Statistic::Average, Object::DataPath},
    {32, "SEWmax avg host", "symbols", DataType::U16, 1, Statistic::Average, Object::DataPath},
    {33, "SEWmax media", "symbols", DataType::U16, 1, Statistic::Current, Object::DataPath},
    {34, "SEWmax host", "symbols", DataType::U16, 1, Statistic::Current, Object::DataPath},
    {77, "Vcc2p6", "uV", DataType::U16, 100, Statistic::Current, Object::Module},
    {78, "Vcc1p8", "uV", DataType::U16, 100, Statistic::Current, Object::Module},
    {79, "Vcc1p2", "uV", DataType::U16, 100, Statistic::Current, Object::Module},
    {80, "Vcc0p9", "uV", DataType::U16, 100, Statistic::Current, Object::Module},
    {81, "Vcc0p7A", "uV", DataType::U16, 100, Statistic::Current, Object::Module},
    {82, "Vcc0p7B", "uV", DataType::U16, 100, Statistic::Current, Object::Module},
    {83, "Vcc12", "uV", DataType::U16, 250, Statistic::Current, Object::Module},
    {84, "ELS input power", "dBm", DataType::S16, 0.01, Statistic::Current, Object::Laser},
    // Coherent: tied to the data path, located at its first lane.
    {128, "modulator bias X/I", "%", DataType::U16, kUnsignedPercent, Statistic::Current, Object::DataPath},
    {129, "modulator bias X/Q", "%", DataType::U16, kUnsignedPercent, Statistic::Current, Object::DataPath},
    {130, "modulator bias Y/I", "%", DataType::U16, kUnsignedPercent, Statistic::Current, Object::DataPath},
    {131, "modulator bias Y/Q", "%", DataType::U16, kUnsignedPercent, Statistic::Current, Object::DataPath},
    {132, "modulator bias X phase", "%", DataType::U16, kUnsignedPercent, Statistic::Current, Object::DataPath},
    {133, "modulator bias Y phase", "%", DataType::U16, kUnsignedPercent, Statistic::Current, Object::DataPath},
    {134, "CD short link", "ps/nm", DataType::S16, 1, Statistic::Current, Object::DataPath},
    {135, "CD long link", "ps/nm", DataType::S16, 20, Statistic::Current, Object::DataPath},
    {136, "DGD", "ps", DataType::U16, 0.01, Statistic::Current, Object::DataPath},
    {137, "SOPMD", "ps^2", DataType::U16, 0.01, Statistic::Current, Object::DataPath},
    {138, "PDL", "dB", DataType::U16, 0.1, Statistic::Current, Object::DataPath},
    {139, "OSNR", "dB", DataType::U16, 0.1, Statistic::Current, Object::DataPath},
    {140, "eSNR", "dB", DataType::U16, 0.1, Statistic::Current, Object::DataPath},
    {141, "CFO", "MHz", DataType::S16, 1, Statistic::Current, Object::DataPath},
    {142, "EVM", "%", DataType::U16, kUnsignedPercent, Statistic::Current, Object::DataPath},
    {143, "Tx power", "dBm", DataType::S16, 0.01, Statistic::Current, Object::DataPath},
    {144, "Rx total power", "dBm", DataType::S16, 0.01, Statistic::Current, Object::DataPath},
    {145, "Rx signal power", "dBm", DataType::S16, 0.01, Statistic::Current, Object::DataPath},
    {146, "SOP rate of change", "krad/s", DataType::U16, 1, Statistic::Current, Object::DataPath},
    {147, "MER", "dB", DataType::U16, 0.1, Statistic::Current, Object::DataPath},
    {148, "clock recovery loop", "%", DataType::S16, kSignedPercent, Statistic::Current, Object::DataPath},
    {149, "SOPMD low granularity", "ps^2", DataType::U16, 1, Statistic::Current, Object::DataPath},
    {150, "SNR margin", "dB", DataType::S16, 0.1, Statistic::Current, Object::DataPath},
    {151, "Q-factor", "dB", DataType::U16, 0.1, Statistic::Current, Object::DataPath},
    {152, "Q-margin", "dB", DataType::S16, 0.1, Statistic::Current, Object::DataPath},
    {153, "CFO low granularity", "MHz", DataType::S16, 5, Statistic::Current, Object::DataPath},
};
// clang-format on

/// Null for an ID the table does not hold (0 = slot not used, reserved,
/// custom and unassigned IDs).
constexpr const ObservableType* findObservableType(uint8_t id) {
  for (const ObservableType& type : kObservableTypes)
    if (type.id == id)
      return &type;
  return nullptr;
}

// ---- F16 ----------------------------------------------------------------------
// A non-negative number m x 10^(s - 24): bits 15-11 the exponent s (0-31),
// bits 10-0 the mantissa m (0-2047, not normalised). One value has several
// codings (1.5e-4 is 8DDCh and 980Fh): compare decoded values, not words.

inline constexpr int kF16ExponentBias = 24;
inline constexpr unsigned kF16MaxMantissa = 2047;
inline constexpr uint16_t kF16Max = 0xFFFF; // 2.047e10

inline double decodeF16(uint16_t raw) {
  const int exponent = raw >> 11;
  const unsigned mantissa = raw & 0x7FFu;
  return mantissa * std::pow(10.0, exponent - kF16ExponentBias);
}

/// The coding that keeps the most digits: the smallest exponent whose
/// rounded mantissa fits. Negative and NaN values code as 0, values beyond
/// the largest as FFFFh.
inline uint16_t encodeF16(double value) {
  if (!(value > 0))
    return 0;
  for (int exponent = 0; exponent < 32; ++exponent) {
    const double mantissa = std::round(value / std::pow(10.0, exponent - kF16ExponentBias));
    if (mantissa <= kF16MaxMantissa)
      return static_cast<uint16_t>(exponent << 11 | static_cast<unsigned>(mantissa));
  }
  return kF16Max;
}

/// The raw word in the observable's unit, before its scale: F16 decoded,
/// S16 sign-extended.
inline double decodeWord(DataType type, uint16_t raw) {
  switch (type) {
  case DataType::F16:
    return decodeF16(raw);
  case DataType::S16:
    return static_cast<int16_t>(raw);
  case DataType::U16:
    break;
  }
  return raw;
}

/// The value in the type's unit.
inline double decodeValue(const ObservableType& type, uint16_t raw) {
  return decodeWord(type.type, raw) * type.scale;
}

/// A value in the type's unit as the word a module stores, rounded and held
/// to the word's range.
inline uint16_t encodeValue(const ObservableType& type, double value) {
  const double word = value / type.scale;
  switch (type.type) {
  case DataType::F16:
    return encodeF16(word);
  case DataType::S16: {
    const double held =
        std::isnan(word) ? 0 : std::fmin(32767, std::fmax(-32768, std::round(word)));
    return static_cast<uint16_t>(static_cast<int16_t>(held));
  }
  case DataType::U16:
    break;
  }
  return static_cast<uint16_t>(std::isnan(word) ? 0
                                                : std::fmin(65535, std::fmax(0, std::round(word))));
}

/// The words a module advertises for a threshold it does not implement:
/// the largest representable value for a high threshold, the smallest for a
/// low one, so that nothing crosses it.
constexpr uint16_t noHighThreshold(DataType type) {
  return type == DataType::S16 ? 0x7FFF : 0xFFFF;
}
constexpr uint16_t noLowThreshold(DataType type) {
  return type == DataType::S16 ? 0x8000 : 0x0000;
}

} // namespace haltcv::vdm

#endif // HALTCV_VDM_TYPES_H
