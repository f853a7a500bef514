#include "media.h"

#include "sff8024_codes.h"

namespace haltcv::tcv {
namespace {

// SFF-8472 A0h byte 3 and SFF-8636 byte 131.
constexpr int32_t kSfp10gOptical = 0xFC; // 10GBASE-ER/LRM/LR/SR, InfiniBand SX/LX
constexpr int32_t kSfpInfinibandCopper = 0x03;
constexpr int32_t kQsfp10g40gOptical = 0x76; // 10GBASE-LRM/LR/SR, 40GBASE-SR4/LR4
constexpr int32_t kQsfp40gCr4 = 0x08;
// SFF-8472 A0h byte 6 and SFF-8636 byte 134.
constexpr int32_t kGigabitOptical = 0xF3;               // PX, BX10, 100BASE-FX/LX, 1000BASE-LX/SX
constexpr int32_t kGigabitPassiveOpticalNetwork = 0x80; // BASE-PX
constexpr int32_t kGigabitCopper = 0x0C;                // 1000BASE-T, 1000BASE-CX
constexpr int32_t kGigabitBaseT = 0x08;
// SFF-8472 A0h byte 8 (after its mask): bit 3 active, bit 2 passive cable.
constexpr int32_t kPassiveCable = 0x01;
// SFF-8636 byte 147 bits 7-4 and CMIS page 00h byte 212: 0..9 are lasers,
// 0xA..0xF copper cables of some equalisation; CMIS adds 0x10/0x11 (tunable).
constexpr int32_t kFirstCopperTechnology = 0x0A;
constexpr int32_t kLastCopperTechnology = 0x0F;
// CMIS lower byte 85.
enum CmisMediaType : int32_t {
  kMultiModeFibre = 1,
  kSingleModeFibre = 2,
  kPassiveCopper = 3,
  kActiveCable = 4,
  kBaseT = 5,
};

bool copperTechnology(int32_t technology) {
  return technology >= kFirstCopperTechnology && technology <= kLastCopperTechnology;
}

void sff8472Facts(Module& m, MediaFacts& facts, Medium extended) {
  const int32_t tenGig = m.numberOr(Field::TenGigCompliance, 0);
  const int32_t gigabit = m.numberOr(Field::EthernetCompliance, 0);
  const int32_t cable = m.numberOr(Field::CableTechnology, 0);
  const bool sonet = m.numberOr(Field::SonetCompliance, 0) != 0;
  facts.opticalCompliance = (tenGig & kSfp10gOptical) != 0 || (gigabit & kGigabitOptical) != 0 ||
                            sonet || extended == Medium::Optical;
  // An active cable is copper unless a code says it is an optical one (AOC).
  facts.copperCompliance = (tenGig & kSfpInfinibandCopper) != 0 ||
                           (gigabit & kGigabitCopper) != 0 || (cable & kPassiveCable) != 0 ||
                           (cable != 0 && !facts.opticalCompliance) || extended == Medium::Copper;
  // Telecom-only modules (SONET/SDH, PON) carry none of these.
  facts.datacom = tenGig != 0 || (gigabit & ~kGigabitPassiveOpticalNetwork) != 0 || cable != 0 ||
                  m.numberOr(Field::FibreChannelSpeed, 0) != 0 ||
                  m.numberOr(Field::ExtendedCompliance, 0) != 0;
  // Multi-gigabit BASE-T modules speak clause 45 and are left alone.
  facts.gigabitBaseT = (gigabit & kGigabitBaseT) != 0 && extended != Medium::Copper;
}

void sff8636Facts(Module& m, MediaFacts& facts, Medium extended) {
  const int32_t ethernet = m.numberOr(Field::TenGigCompliance, 0);
  const int32_t gigabit = m.numberOr(Field::EthernetCompliance, 0);
  const bool copperCable = copperTechnology(m.numberOr(Field::TransmitterTechnology, 0));
  facts.opticalCompliance = (ethernet & kQsfp10g40gOptical) != 0 ||
                            (gigabit & kGigabitOptical) != 0 || extended == Medium::Optical;
  facts.copperCompliance = (ethernet & kQsfp40gCr4) != 0 || (gigabit & kGigabitCopper) != 0 ||
                           copperCable || extended == Medium::Copper;
  facts.datacom = true; // QSFP form factors carry Ethernet, InfiniBand or FC
}

void cmisFacts(Module& m, MediaFacts& facts) {
  const int32_t mediaType = m.numberOr(Field::MediaType, 0);
  const bool copperCable = copperTechnology(m.numberOr(Field::TransmitterTechnology, 0));
  facts.opticalCompliance = mediaType == kMultiModeFibre || mediaType == kSingleModeFibre ||
                            (mediaType == kActiveCable && !copperCable);
  facts.copperCompliance = mediaType == kPassiveCopper || mediaType == kBaseT ||
                           (mediaType == kActiveCable && copperCable);
  facts.datacom = true; // CMIS modules carry Ethernet, including the DWDM ones
}

} // namespace

MediaFacts mediaFacts(Module& module) {
  MediaFacts facts{};
  const auto code8024 =
      static_cast<uint8_t>(module.numberOr(Field::Connector, connector::kUnknown));
  const ConnectorCode* connector = findConnector(code8024);
  facts.unknownConnector = code8024 == connector::kUnknown;
  facts.opticalConnector = connector != nullptr && connector->medium == Medium::Optical;
  facts.copperConnector = connector != nullptr && connector->medium == Medium::Copper;
  const ExtendedComplianceCode* code =
      findExtendedCompliance(static_cast<uint8_t>(module.numberOr(Field::ExtendedCompliance, 0)));
  const Medium extended = code != nullptr ? code->medium : Medium::None;
  switch (module.standard()) {
  case Standard::Sff8472:
    sff8472Facts(module, facts, extended);
    break;
  case Standard::Sff8636:
    sff8636Facts(module, facts, extended);
    break;
  case Standard::Cmis:
    cmisFacts(module, facts);
    break;
  }
  return facts;
}

bool isCopper(const MediaFacts& m) {
  return m.copperConnector || m.copperCompliance;
}

// A module whose connector byte says "unknown" still has an optical
// connector when its codes name fibre and nothing names copper.
bool hasOpticalConnector(const MediaFacts& m) {
  return m.opticalConnector || (m.unknownConnector && m.opticalCompliance && !m.copperCompliance);
}

bool isOptical(const MediaFacts& m) {
  return (m.opticalConnector || m.opticalCompliance) && !isCopper(m);
}

bool isCableOrCopper(Module& module) {
  if (module.standard() == Standard::Cmis) {
    const int32_t mediaType = module.numberOr(Field::MediaType, 0);
    return mediaType == kPassiveCopper || mediaType == kActiveCable || mediaType == kBaseT;
  }
  return isCopper(mediaFacts(module));
}

} // namespace haltcv::tcv
