// The medium questions, answered from connector, compliance and media codes.
#include <gtest/gtest.h>

#include "support.h"

namespace tcvtest {
namespace {

struct Answer {
  bool opticalConnector;
  bool optical;
  bool datacom;
};

void expectAnswer(tcv_t* h, Answer want) {
  EXPECT_EQ(sfft_transceiver_has_optical_connector(h), want.opticalConnector);
  EXPECT_EQ(sfft_tcv_is_optical(h), want.optical);
  EXPECT_EQ(sfft_transceiver_is_datacom(h), want.datacom);
}

TEST(Sfft, SfpCodes) {
  struct Row {
    const char* name;
    uint8_t connector; // A0h 2
    uint8_t tenGig;    // A0h 3
    uint8_t sonet;     // A0h 4
    uint8_t gigabit;   // A0h 6
    uint8_t cable;     // A0h 8
    uint8_t fcSpeed;   // A0h 10
    uint8_t extended;  // A0h 36
    Answer answer;
  };
  const Row rows[] = {
      {"LC 10GBASE-SR", 0x07, 0x10, 0, 0, 0, 0, 0, {true, true, true}},
      {"unknown connector, 1000BASE-SX", 0x00, 0, 0, 0x01, 0, 0, 0, {true, true, true}},
      {"unknown connector, no codes", 0x00, 0, 0, 0, 0, 0, 0, {false, false, false}},
      {"unknown connector, 1000BASE-T", 0x00, 0, 0, 0x08, 0, 0, 0, {false, false, true}},
      {"RJ45 1000BASE-T", 0x22, 0, 0, 0x08, 0, 0, 0, {false, false, true}},
      {"unknown connector, 10GBASE-T", 0x00, 0, 0, 0, 0, 0, 0x16, {false, false, true}},
      {"copper pigtail, passive cable", 0x21, 0, 0, 0, 0x04, 0, 0, {false, false, true}},
      {"no connector, active copper", 0x23, 0, 0, 0, 0x08, 0, 0, {false, false, true}},
      {"no connector, 25G AOC", 0x23, 0, 0, 0, 0x08, 0, 0x01, {false, true, true}},
      {"SC, SONET only", 0x01, 0, 0x20, 0, 0, 0, 0, {true, true, false}},
      {"SC, EPON BASE-PX only", 0x01, 0, 0, 0x80, 0, 0, 0, {true, true, false}},
      {"LC, Fibre Channel", 0x07, 0, 0, 0, 0, 0x04, 0, {true, true, true}},
      {"LC, 25GBASE-LR", 0x07, 0, 0, 0, 0, 0, 0x03, {true, true, true}},
      {"MU, no codes", 0x09, 0, 0, 0, 0, 0, 0, {true, true, false}},
      {"vendor connector, 10GBASE-LR", 0x80, 0x20, 0, 0, 0, 0, 0, {false, true, true}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OpenModule m(sfpGpon);
    Image a0(m.bus, kA0, 0);
    a0.byte(2, row.connector).byte(3, row.tenGig).byte(4, row.sonet).byte(6, row.gigabit);
    a0.byte(8, row.cable).byte(10, row.fcSpeed).byte(36, row.extended).checksum(0, 62, 63);
    ASSERT_EQ(tcv_init(m.handle, 0), 0);
    expectAnswer(m.handle, row.answer);
  }
}

TEST(Sfft, QsfpCodes) {
  struct Row {
    const char* name;
    uint8_t connector;  // 130
    uint8_t ethernet;   // 131
    uint8_t technology; // 147
    uint8_t extended;   // 192
    Answer answer;
  };
  const Row rows[] = {
      {"MPO 100GBASE-SR4", 0x0C, 0x80, 0x00, 0x02, {true, true, true}},
      {"unknown connector, 40GBASE-LR4", 0x00, 0x02, 0x40, 0x00, {true, true, true}},
      {"no connector, 40GBASE-CR4", 0x23, 0x08, 0xA0, 0x00, {false, false, true}},
      {"no connector, copper technology only", 0x23, 0x00, 0xB0, 0x00, {false, false, true}},
      {"no connector, 100G AOC", 0x23, 0x80, 0x00, 0x18, {false, true, true}},
      {"LC 100GBASE-LR4", 0x07, 0x80, 0x40, 0x03, {true, true, true}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OpenModule m(qsfp28Sr4, 1);
    Image p00(m.bus, kA0, 0x00);
    p00.byte(130, row.connector).byte(131, row.ethernet).byte(147, row.technology);
    p00.checksum(128, 190, 191).byte(192, row.extended).checksum(192, 222, 223);
    ASSERT_EQ(tcv_init(m.handle, 1), 0);
    expectAnswer(m.handle, row.answer);
  }
}

TEST(Sfft, CmisMediaTypes) {
  struct Row {
    const char* name;
    uint8_t mediaType;  // lower 85
    uint8_t connector;  // page 00h 203
    uint8_t technology; // page 00h 212
    Answer answer;
  };
  const Row rows[] = {
      {"multimode fibre, MPO", 1, 0x0C, 0x00, {true, true, true}},
      {"single mode fibre, unknown connector", 2, 0x00, 0x05, {true, true, true}},
      {"passive copper", 3, 0x23, 0x0A, {false, false, true}},
      {"active copper cable", 4, 0x23, 0x0E, {false, false, true}},
      {"active optical cable", 4, 0x23, 0x00, {false, true, true}},
      {"BASE-T", 5, 0x22, 0x0A, {false, false, true}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OpenModule m(qsfpDdTunable, 1);
    m.bus.lower()[85] = row.mediaType;
    Image(m.bus, kA0, 0x00)
        .byte(203, row.connector)
        .byte(212, row.technology)
        .checksum(128, 221, 222);
    ASSERT_EQ(tcv_init(m.handle, 1), 0);
    expectAnswer(m.handle, row.answer);
  }
}

} // namespace
} // namespace tcvtest
