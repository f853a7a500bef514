#include "media.h"

#include "haltcv/sff8024.h"

namespace haltcv::tcv {
namespace {

using sff8024::Medium;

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
constexpr int32_t kActiveCable = 0x02;
// SFF-8636 byte 147 bits 7-4 and CMIS page 00h byte 212: 0..9 are lasers,
// 0xA..0xF copper cables: 0xA unequalised and 0xB passive equalised are
// passive, 0xC..0xF carry active equalisers; CMIS adds 0x10/0x11 (tunable).
constexpr int32_t kFirstCopperTechnology = 0x0A;
constexpr int32_t kFirstActiveCopperTechnology = 0x0C;
constexpr int32_t kLastCopperTechnology = 0x0F;
// SFF-8024 extended compliance codes of multi-gigabit BASE-T modules.
constexpr uint8_t kBaseTExtendedCodes[] = {0x16, 0x1C, 0x1D, 0x1E};

using MediaType = sff8024::MediaType;

bool copperTechnology(int32_t technology) {
  return technology >= kFirstCopperTechnology && technology <= kLastCopperTechnology;
}

Medium extendedMedium(Module& m) {
  const sff8024::ExtendedCompliance* code = sff8024::findExtendedCompliance(
      static_cast<uint8_t>(m.numberOr(Field::ExtendedCompliance, 0)));
  return code != nullptr ? code->medium : Medium::Unknown;
}

bool baseTExtendedCode(Module& m) {
  const auto code = static_cast<uint8_t>(m.numberOr(Field::ExtendedCompliance, 0));
  for (uint8_t baseT : kBaseTExtendedCodes)
    if (code == baseT)
      return true;
  return false;
}

MediaType cmisMediaType(Module& m) {
  return static_cast<MediaType>(m.numberOr(Field::MediaType, 0));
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
  const MediaType mediaType = cmisMediaType(m);
  const bool copperCable = copperTechnology(m.numberOr(Field::TransmitterTechnology, 0));
  facts.opticalCompliance = mediaType == MediaType::MultiModeFibre ||
                            mediaType == MediaType::SingleModeFibre ||
                            (mediaType == MediaType::ActiveCable && !copperCable);
  facts.copperCompliance = mediaType == MediaType::PassiveCopper || mediaType == MediaType::BaseT ||
                           (mediaType == MediaType::ActiveCable && copperCable);
  facts.datacom = true; // CMIS modules carry Ethernet, including the DWDM ones
}

/// A module whose connector and codes do not name a cable: optical, BASE-T or
/// unknown by its connector and codes.
ModuleMedium byConnectorAndCodes(const MediaFacts& facts, uint8_t connector) {
  if (connector == sff8024::connector::kRj45)
    return ModuleMedium::BaseT;
  // A copper connector or copper code (CX, CR) without a cable byte: copper
  // all the same, and nothing tells it active.
  if (isCopper(facts) && !facts.opticalConnector)
    return ModuleMedium::PassiveCopperCable;
  if (facts.opticalConnector)
    return ModuleMedium::Optical;
  if (facts.unknownConnector && facts.opticalCompliance && !facts.copperCompliance)
    return ModuleMedium::Optical;
  return ModuleMedium::Unknown;
}

ModuleMedium sff8472Medium(Module& m, const MediaFacts& facts, uint8_t connector) {
  const int32_t cable = m.numberOr(Field::CableTechnology, 0);
  if (connector == sff8024::connector::kRj45 || facts.gigabitBaseT || baseTExtendedCode(m))
    return ModuleMedium::BaseT;
  // Byte 8: an SFP+ cable assembly says whether it is passive or active.
  if ((cable & kPassiveCable) != 0)
    return ModuleMedium::PassiveCopperCable;
  if ((cable & kActiveCable) != 0)
    return facts.opticalCompliance ? ModuleMedium::ActiveOpticalCable
                                   : ModuleMedium::ActiveCopperCable;
  if (connector == sff8024::connector::kCopperPigtail)
    return ModuleMedium::PassiveCopperCable;
  if (connector == sff8024::connector::kNoSeparableConnector) {
    if (facts.opticalCompliance && !facts.copperCompliance)
      return ModuleMedium::ActiveOpticalCable;
    return facts.copperCompliance ? ModuleMedium::PassiveCopperCable : ModuleMedium::Unknown;
  }
  return byConnectorAndCodes(facts, connector);
}

ModuleMedium sff8636Medium(Module& m, const MediaFacts& facts, uint8_t connector) {
  const int32_t technology = m.numberOr(Field::TransmitterTechnology, 0);
  if (connector == sff8024::connector::kRj45)
    return ModuleMedium::BaseT;
  // Byte 147: copper technologies tell passive from active equalisation.
  if (copperTechnology(technology))
    return technology >= kFirstActiveCopperTechnology ? ModuleMedium::ActiveCopperCable
                                                      : ModuleMedium::PassiveCopperCable;
  if (connector == sff8024::connector::kCopperPigtail)
    return ModuleMedium::PassiveCopperCable;
  if (connector == sff8024::connector::kNoSeparableConnector)
    return facts.copperCompliance ? ModuleMedium::PassiveCopperCable
                                  : ModuleMedium::ActiveOpticalCable;
  return byConnectorAndCodes(facts, connector);
}

ModuleMedium cmisMedium(Module& m, const MediaFacts& facts, uint8_t connector) {
  const bool copperCable = copperTechnology(m.numberOr(Field::TransmitterTechnology, 0));
  switch (cmisMediaType(m)) {
  case MediaType::MultiModeFibre:
  case MediaType::SingleModeFibre:
    return connector == sff8024::connector::kNoSeparableConnector ? ModuleMedium::ActiveOpticalCable
                                                                  : ModuleMedium::Optical;
  case MediaType::PassiveCopper:
    return ModuleMedium::PassiveCopperCable;
  case MediaType::ActiveCable:
    return copperCable ? ModuleMedium::ActiveCopperCable : ModuleMedium::ActiveOpticalCable;
  case MediaType::BaseT:
    return ModuleMedium::BaseT;
  case MediaType::Undefined:
    break;
  }
  return byConnectorAndCodes(facts, connector);
}

} // namespace

MediaFacts mediaFacts(Module& module) {
  MediaFacts facts{};
  const auto code =
      static_cast<uint8_t>(module.numberOr(Field::Connector, sff8024::connector::kUnknown));
  const sff8024::Connector* connector = sff8024::findConnector(code);
  facts.unknownConnector = code == sff8024::connector::kUnknown;
  facts.opticalConnector = connector != nullptr && connector->medium == Medium::Optical;
  facts.copperConnector = connector != nullptr && connector->medium == Medium::Copper;
  const Medium extended = extendedMedium(module);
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

ModuleMedium moduleMedium(Module& module) {
  const MediaFacts facts = mediaFacts(module);
  const auto connector =
      static_cast<uint8_t>(module.numberOr(Field::Connector, sff8024::connector::kUnknown));
  switch (module.standard()) {
  case Standard::Sff8472:
    return sff8472Medium(module, facts, connector);
  case Standard::Sff8636:
    return sff8636Medium(module, facts, connector);
  case Standard::Cmis:
    break;
  }
  return cmisMedium(module, facts, connector);
}

bool lengthIsCopperOrCable(ModuleMedium medium) {
  switch (medium) {
  case ModuleMedium::PassiveCopperCable:
  case ModuleMedium::ActiveCopperCable:
  case ModuleMedium::ActiveOpticalCable:
  case ModuleMedium::BaseT:
    return true;
  case ModuleMedium::Optical:
  case ModuleMedium::Unknown:
    break;
  }
  return false;
}

} // namespace haltcv::tcv
