// The SFF-8024 interface codes of CMIS applications (haltcv/sff8024.h): each
// media code named from the table its media type selects, and the texts
// every display shows for codes without a name.
#include <gtest/gtest.h>

#include <string>

#include "haltcv/sff8024.h"

namespace {

using haltcv::sff8024::InterfaceCode;
using haltcv::sff8024::MediaInterfaceTable;
using haltcv::sff8024::MediaType;

// A table whose codes are out of order or repeated hides a row behind
// another; a named code in the custom range would say two things.
TEST(MediaInterfaceTables, CodesAscendOnceEachBelowTheCustomRange) {
  for (const MediaInterfaceTable& table : haltcv::sff8024::kMediaInterfaceTables) {
    SCOPED_TRACE(static_cast<int>(table.type));
    ASSERT_GT(table.count, 0U);
    for (std::size_t i = 0; i < table.count; ++i) {
      const InterfaceCode& row = table.rows[i];
      EXPECT_LT(row.code, table.firstCustom) << row.name;
      if (i > 0) {
        EXPECT_LT(table.rows[i - 1].code, row.code) << row.name;
      }
      EXPECT_EQ(haltcv::sff8024::findMediaInterface(table.type, row.code), &row);
    }
  }
}

TEST(InterfaceText, MediaCodesByTheTableOfTheirMediaType) {
  struct Case {
    uint8_t mediaType;
    uint8_t code;
    const char* shown;
  };
  const Case cases[] = {
      {0x02, 0x0D, "100GBASE-LR4"},
      {0x02, 0x16, "100G-LR or 100GBASE-LR1"},
      {0x02, 0x19, "200GBASE-LR4"},
      {0x02, 0x1E, "400G-LR4-10"},
      {0x02, 0x43, "400GBASE-LR4-6"},
      {0x02, 0x4A, "100G-LR1-20"},
      {0x02, 0x3E, "400ZR, DWDM, amplified"},
      {0x02, 0x6B, "FLEXO-6-DPO-16QAM/FOIC6.8-DPO"},
      {0x02, 0x92, "800G-DR8-LPO"},
      {0x02, 0x00, "undefined"},
      {0x02, 0x25, "media code 0x25"}, // reserved inside the table
      {0x02, 0x93, "media code 0x93"}, // reserved after it
      {0x02, 0xC1, "custom media code 0xc1"},
      {0x02, 0xFF, "custom media code 0xff"},
      // The same code means another interface on multi-mode fibre.
      {0x01, 0x0D, "100GBASE-SR1"},
      {0x01, 0x09, "100GBASE-SR4"},
      {0x01, 0x24, "1.6T-SR8.2"},
      {0x01, 0x25, "media code 0x25"},
      {0x03, 0x01, "copper cable"},
      {0x03, 0xC0, "linear active copper loopback module"},
      {0x03, 0xC1, "custom media code 0xc1"},
      {0x04, 0x03, "active cable, BER < 2.6e-4"},
      {0x04, 0xBF, "active loopback module"},
      {0x04, 0xC0, "custom media code 0xc0"},
      {0x05, 0x04, "10GBASE-T"},
      {0x05, 0x08, "media code 0x08"},
      // No table: an undefined or reserved media type names nothing; a
      // custom media type makes every code the vendor's.
      {0x00, 0x0D, "media code 0x0d"},
      {0x06, 0x01, "media code 0x01"},
      {0x40, 0x01, "custom media code 0x01"},
      {0x8F, 0x0D, "custom media code 0x0d"},
      {0x90, 0x0D, "media code 0x0d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "media type " << int(c.mediaType) << ", code " << int(c.code));
    EXPECT_EQ(haltcv::sff8024::mediaInterfaceText(static_cast<MediaType>(c.mediaType), c.code),
              c.shown);
  }
}

TEST(InterfaceText, HostCodes) {
  struct Case {
    uint8_t code;
    const char* shown;
  };
  const Case cases[] = {
      {0x0B, "CAUI-4 C2M"},
      {0x4F, "400GAUI-4-S C2M"},
      {0x51, "800GAUI-8 S C2M"},
      {0x52, "800GAUI-8 L C2M"},
      {0x83, "1.6TAUI-8 C2M"},
      {0x12, "host code 0x12"}, // not named here (yet)
      {0x84, "host code 0x84"},
      {0xBF, "host code 0xbf"},
      {0xC0, "custom host code 0xc0"},
      {0xFE, "custom host code 0xfe"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(haltcv::sff8024::hostInterfaceText(c.code), c.shown) << int(c.code);
}

TEST(IdentifierNames, CmisFormFactors) {
  EXPECT_EQ(haltcv::sff8024::identifierName(0x1E), "QSFP+ or later with CMIS");
  EXPECT_EQ(haltcv::sff8024::identifierName(0x21), "OSFP-XD with CMIS");
  EXPECT_EQ(haltcv::sff8024::identifierName(0x25), "CDFP (x16 PCIe) with CMIS");
  EXPECT_EQ(haltcv::sff8024::identifierName(0x26), "0x26");
}

} // namespace
