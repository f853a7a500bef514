// Canned modules as page images, written with the offsets of the standards
// so a reader can hold them against a module dump.
#ifndef HALTCV_TESTS_TCV_MODULES_H
#define HALTCV_TESTS_TCV_MODULES_H

#include <cstddef>
#include <cstdint>

#include "fake_bus.h"

namespace tcvtest {

constexpr uint8_t kA0 = 0x50;
constexpr uint8_t kA2 = 0x51;

/// Writes into one device and page with absolute offsets (0..255).
class Image {
public:
  Image(FakeBus& bus, uint8_t device, int page) : bus_(bus), device_(device), page_(page) {}
  Image& byte(uint8_t offset, uint8_t value);
  Image& word(uint8_t offset, uint16_t value);
  Image& text(uint8_t offset, const char* value, size_t width); // blank padded
  Image& real(uint8_t offset, float value);
  /// Stores the low byte of the sum of first..last at `where`.
  Image& checksum(uint8_t first, uint8_t last, uint8_t where);
  uint8_t get(uint8_t offset) const { return bus_.at(device_, page_, offset); }

private:
  FakeBus& bus_;
  uint8_t device_;
  int page_;
};

/// SFF-8472 10GBASE-LR SFP+, LC, internally calibrated diagnostics.
void sfp10gLr(FakeBus& bus);
/// SFF-8472 1000BASE-T SFP, RJ45, no diagnostics, PHY at 0x56.
void sfp1000BaseT(FakeBus& bus);
/// SFF-8472 passive direct-attach cable, 3 m.
void sfpDirectAttach(FakeBus& bus);
/// SFF-8472 GPON OLT module: SC connector, no Ethernet or FC codes.
void sfpGpon(FakeBus& bus);
/// SFF-8636 QSFP28 100GBASE-SR4, MPO, paged.
void qsfp28Sr4(FakeBus& bus);
/// SFF-8636 QSFP28 passive copper cable, flat memory, 3 m.
void qsfp28DirectAttach(FakeBus& bus);
/// CMIS QSFP-DD tunable DWDM module, LC, paged, held in low power by software.
void qsfpDdTunable(FakeBus& bus);
/// CMIS QSFP passive copper cable, flat memory, 5 m.
void cmisDirectAttach(FakeBus& bus);

} // namespace tcvtest

#endif // HALTCV_TESTS_TCV_MODULES_H
