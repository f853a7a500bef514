/*
 * Builds the fake memory images the tests open: each builder function writes one module's bytes
 * into a FakeBus through Image, which targets one device and page and turns words, text, floats
 * and checksums into single byte writes. Builders mark the pages and devices they use as paged
 * where needed and register latched flag bytes as clear-on-read. Image calls chain, and every
 * checksum must be written after the bytes it covers, or it sums stale values.
 */
#include "modules.h"

#include <cstring>

namespace tcvtest {

Image& Image::byte(uint8_t offset, uint8_t value) {
  bus_.at(device_, page_, offset) = value;
  return *this;
}

// Big-endian: word(22, 0x2000) stores 0x20 at 22 and 0x00 at 23; offset + 1 wraps past 255 through
// the uint8_t cast.
Image& Image::word(uint8_t offset, uint16_t value) {
  byte(offset, static_cast<uint8_t>(value >> 8));
  return byte(static_cast<uint8_t>(offset + 1), static_cast<uint8_t>(value & 0xFF));
}

// Copies at most width characters and pads the rest with spaces: text(56, "A", 4) writes 'A' then
// three spaces. A longer value is cut at width, and value must be NUL-terminated for strlen.
Image& Image::text(uint8_t offset, const char* value, size_t width) {
  const size_t n = std::strlen(value);
  for (size_t i = 0; i < width; ++i)
    byte(static_cast<uint8_t>(offset + i), i < n ? static_cast<uint8_t>(value[i]) : ' ');
  return *this;
}

// Stores the float's IEEE bit pattern, high word first: 1.0f has bits 0x3F800000, so offset gets
// 0x3F80 and offset + 2 gets 0x0000.
Image& Image::real(uint8_t offset, float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  word(offset, static_cast<uint16_t>(bits >> 16));
  return word(static_cast<uint8_t>(offset + 2), static_cast<uint16_t>(bits & 0xFFFF));
}

// Sums first through last inclusive and keeps the low 8 bits: bytes 0x01, 0x02, 0xFF sum to 0x102
// and store 0x02. A byte changed later inside the range needs the stored sum adjusted, as twoBanks
// does for page 01h.
Image& Image::checksum(uint8_t first, uint8_t last, uint8_t where) {
  unsigned sum = 0;
  for (unsigned i = first; i <= last; ++i)
    sum += get(static_cast<uint8_t>(i));
  return byte(where, static_cast<uint8_t>(sum & 0xFF));
}

namespace {

// Thresholds in the order the maps keep them: high alarm, low alarm, high
// warning, low warning.
void thresholds(Image& page, uint8_t at, uint16_t ha, uint16_t la, uint16_t hw, uint16_t lw) {
  // Eight bytes from at: high alarm at at, low alarm at at + 2, high warning at at + 4, low
  // warning at at + 6.
  page.word(at, ha).word(static_cast<uint8_t>(at + 2), la);
  page.word(static_cast<uint8_t>(at + 4), hw).word(static_cast<uint8_t>(at + 6), lw);
}

void sfpIdentity(Image& a0, uint8_t connector, const char* pn, const char* sn) {
  a0.byte(0, 0x03).byte(1, 0x04).byte(2, connector);
  a0.text(20, "ACME OPTICS", 16).byte(37, 0x00).byte(38, 0x1B).byte(39, 0x21);
  a0.text(40, pn, 16).text(56, "A", 4).text(68, sn, 16).text(84, "240115", 8);
}

// The two ranges are disjoint and neither contains the other's result byte, so their order does
// not matter; both must follow the identity bytes.
void sfpChecksums(Image& a0) {
  a0.checksum(0, 62, 63).checksum(64, 94, 95);
}

} // namespace

void sfp10gLr(FakeBus& bus) {
  Image a0(bus, kA0, 0);
  sfpIdentity(a0, 0x07, "SFP-10G-LR", "LR12345678");
  a0.byte(3, 0x20).byte(11, 0x06).byte(12, 103).byte(14, 10).byte(15, 100);
  a0.word(60, 1310).byte(65, 0x1A).byte(92, 0x68).byte(93, 0xF0).byte(94, 0x08);
  sfpChecksums(a0);

  Image a2(bus, kA2, 0);
  thresholds(a2, 0, 0x4B00, 0xFB00, 0x4600, 0x0000); // 75, -5, 70, 0 degC
  thresholds(a2, 8, 36000, 30000, 35000, 31000);
  thresholds(a2, 16, 42000, 1000, 40000, 2000);
  thresholds(a2, 24, 31623, 1000, 25119, 1259);
  thresholds(a2, 32, 10000, 10, 7943, 16);
  // Written before bytes 96 onward, which lie outside its range and so do not change it.
  a2.checksum(0, 94, 95);
  a2.word(96, 0x1A80).word(98, 33000).word(100, 15000).word(102, 5012).word(104, 3981);
  a2.byte(110, 0x00);
}

void sfp1000BaseT(FakeBus& bus) {
  Image a0(bus, kA0, 0);
  sfpIdentity(a0, 0x22, "SFP-1G-T", "T0000000042");
  a0.byte(6, 0x08).byte(11, 0x01).byte(12, 13).byte(18, 100);
  sfpChecksums(a0);
  bus.phy = {{0, 0x1140}, {16, 0x0060}, {22, 0x0000}, {27, 0x848B}};
}

void sfpDirectAttach(FakeBus& bus) {
  Image a0(bus, kA0, 0);
  sfpIdentity(a0, 0x21, "SFP-H10GB-CU3M", "DAC0001");
  a0.byte(8, 0x04).byte(12, 103).byte(18, 3).word(60, 0x0100); // passive, SFF-8431 limiting
  sfpChecksums(a0);
}

void sfpGpon(FakeBus& bus) {
  Image a0(bus, kA0, 0);
  sfpIdentity(a0, 0x01, "GPON-OLT-C+", "PON0000001");
  a0.byte(12, 25).byte(14, 20).byte(15, 200).word(60, 1490);
  sfpChecksums(a0);
}

void qsfp28Sr4(FakeBus& bus) {
  // Paging is switched on before any page image is written.
  bus.setPaged(kA0, true);
  Image lower(bus, kA0, 0);
  lower.byte(0, 0x11).byte(1, 0x08).byte(2, 0x00);
  lower.word(22, 0x2000).word(26, 32900);
  lower.word(34, 4000).word(36, 4100).word(38, 4200).word(40, 4300);
  lower.word(42, 3000).word(44, 3100).word(46, 3200).word(48, 3300);
  lower.word(50, 5000).word(52, 5100).word(54, 5200).word(56, 5300);
  // These lower bytes read back as zero after each read, as the flag tests expect of latched
  // flags.
  for (uint8_t flag = 3; flag <= 14; ++flag)
    bus.clearOnRead(kA0, kLower, flag);

  Image p00(bus, kA0, 0x00);
  p00.byte(128, 0x11).byte(130, 0x0C).byte(131, 0x80).byte(139, 0x05).byte(140, 0xFF);
  p00.byte(143, 35).byte(146, 50).byte(147, 0x00);
  p00.text(148, "ACME OPTICS", 16).text(168, "QSFP-100G-SR4", 16).text(184, "B", 2);
  p00.word(186, 17000).word(188, 2000).byte(190, 70);
  // Covers 128..190 only; the bytes written from 192 onward have their own sum at 223.
  p00.checksum(128, 190, 191);
  p00.byte(192, 0x02).byte(195, 0x10).text(196, "SR4SERIAL001", 16).text(212, "231201", 8);
  p00.byte(220, 0x3C).byte(222, 103);
  p00.checksum(192, 222, 223);

  Image p03(bus, kA0, 0x03);
  thresholds(p03, 128, 0x4B00, 0xFB00, 0x4600, 0x0000);
  thresholds(p03, 144, 36000, 30000, 35000, 31000);
  thresholds(p03, 176, 34674, 355, 17378, 708);
  thresholds(p03, 184, 6000, 1000, 5500, 1500);
  thresholds(p03, 192, 31623, 1000, 25119, 1259);
}

void qsfp28DirectAttach(FakeBus& bus) {
  bus.setPaged(kA0, true);
  Image lower(bus, kA0, 0);
  lower.byte(0, 0x11).byte(2, 0x04);
  Image p00(bus, kA0, 0x00);
  p00.byte(128, 0x11).byte(130, 0x23).byte(131, 0x80).byte(140, 0xFF).byte(146, 3).byte(147, 0xA0);
  p00.text(148, "ACME CABLES", 16).text(168, "QSFP-100G-CU3M", 16).word(186, 0x0507);
  p00.checksum(128, 190, 191);
  p00.byte(192, 0x0B).text(196, "CU3M0001", 16).byte(220, 0x00).byte(222, 103);
  p00.checksum(192, 222, 223);
}

void qsfpDdTunable(FakeBus& bus) {
  bus.setPaged(kA0, true);
  Image lower(bus, kA0, 0);
  lower.byte(0, 0x18).byte(1, 0x50).byte(2, 0x00).byte(3, 0x02); // ModuleLowPwr
  lower.word(14, 0x2380).word(16, 33100).byte(26, 0x10).byte(85, 0x02);
  for (uint8_t flag = 8; flag <= 13; ++flag)
    bus.clearOnRead(kA0, kLower, flag);

  Image p00(bus, kA0, 0x00);
  p00.byte(128, 0x18).text(129, "ACME OPTICS", 16).text(148, "QDD-400G-ZR", 16);
  p00.text(164, "01", 2).text(166, "ZR0000001", 16).text(182, "240301", 8);
  p00.byte(200, 0xE0).byte(201, 80).byte(203, 0x07).byte(212, 0x10);
  p00.checksum(128, 221, 222);

  Image p01(bus, kA0, 0x01);
  p01.byte(132, 0x50).word(138, 31002).byte(142, 0x04).byte(151, 0x10).byte(155, 0x42);
  p01.byte(157, 0x01).byte(158, 0x02).byte(160, 0x0F);
  // Starts at 130 and ends at 254 with the sum in 255, unlike page 00h's 128..221 into 222.
  p01.checksum(130, 254, 255);

  Image p02(bus, kA0, 0x02);
  thresholds(p02, 128, 0x5000, 0xFB00, 0x4B00, 0x0000);
  thresholds(p02, 136, 36300, 29700, 34650, 31350);
  thresholds(p02, 176, 20000, 500, 15000, 800);
  thresholds(p02, 184, 30000, 1000, 25000, 2000);
  thresholds(p02, 192, 25000, 50, 20000, 100);

  Image p04(bus, kA0, 0x04);
  p04.byte(128, 0x30);
  // The casts store two's complement: -40 becomes 0xFFD8.
  p04.word(146, static_cast<uint16_t>(-40)).word(148, 60); // 50 GHz grid
  p04.word(150, static_cast<uint16_t>(-20)).word(152, 30); // 100 GHz grid
  p04.byte(196, 0x80).word(198, static_cast<uint16_t>(-1000)).word(200, 300);

  Image p11(bus, kA0, 0x11);
  p11.byte(128, 0x11).byte(129, 0x11);
  p11.word(154, 6000).word(156, 6100).word(158, 6200).word(160, 6300);
  p11.word(170, 10000).word(172, 10100).word(174, 10200).word(176, 10300);
  p11.word(186, 7000).word(188, 7100).word(190, 7200).word(192, 7300);
  for (unsigned flag = 134; flag <= 153; ++flag)
    bus.clearOnRead(kA0, 0x11, static_cast<uint8_t>(flag));
  // The returned pages are not used or written; the gate tests' sweeps select page 12h and the
  // status test writes page 10h.
  bus.upper(0x10);
  bus.upper(0x12);
}

void cmisDirectAttach(FakeBus& bus) {
  bus.setPaged(kA0, true);
  Image lower(bus, kA0, 0);
  // Unlike qsfpDdTunable, no lower byte is registered clear-on-read in this image.
  lower.byte(0, 0x1E).byte(1, 0x40).byte(2, 0x80).byte(3, 0x06).byte(26, 0x40).byte(85, 0x03);
  Image p00(bus, kA0, 0x00);
  p00.byte(128, 0x1E).text(129, "ACME CABLES", 16).text(148, "QSFP-CMIS-CU5M", 16);
  p00.text(166, "CU5M0001", 16).byte(202, 0x45).byte(203, 0x23).byte(212, 0x0A);
  p00.checksum(128, 221, 222);
}

} // namespace tcvtest
