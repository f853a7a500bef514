// Which monitors a module implements, as each memory map says it: the
// diagnostic type handed to the library (SFF-8472 A0h 92 decoded as the
// standard defines it), the supported-monitors mask, readings the module
// does not make, and values beyond the 16-bit word.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "haltcv/tcv/facts.h"
#include "haltcv/tcv/readings.h"
#include "haltcv/tcv/refusal.h"
#include "report_capture.h"
#include "support.h"

namespace tcvtest {
namespace {

// Module-wide monitors, asked for with TCV_MODULE_LANE; every table here expects this mask
// whenever the module's diagnostics are usable.
constexpr uint32_t kModuleMonitors = TCV_MONITOR_MASK_TEMPERATURE | TCV_MONITOR_MASK_VCC;
// Per-lane monitors for lanes 1 up to the lane count; rows take bits out of it where a module
// leaves a monitor out.
constexpr uint32_t kLaneMonitors =
    TCV_MONITOR_MASK_TX_BIAS | TCV_MONITOR_MASK_TX_POWER | TCV_MONITOR_MASK_RX_POWER;

// Returns the supported-monitors mask for one lane, or for TCV_MODULE_LANE, and fails the test
// unless the call answers 0.
uint32_t monitorsOn(tcv_t* t, unsigned lane) {
  // A start value that no mask the tests expect carries, so an output the call never writes shows
  // up as a mismatch instead of passing as empty.
  uint32_t mask = 0xDEAD;
  EXPECT_EQ(tcv_ext_get_supported_monitors(t, lane, &mask), 0);
  return mask;
}

// A0h 92: bit 6 DDM implemented, 5 internally / 4 externally calibrated,
// 3 RX power average (else OMA), 2 address change required. The library
// reads the handed-out byte as 0, bit 3 (average: its type 1) or bit 2 (OMA:
// its type 2), the byte SFF-8636 and CMIS modules are given too.
TEST(DiagnosticType, Sff8472Byte92AsTheStandardDefinesIt) {
  // raw goes into A0h 92, handedOut is what tcv_get_diagnostic_type must answer, and why labels
  // the failure trace.
  struct Row {
    uint8_t raw;
    uint8_t handedOut;
    const char* why;
  };
  // Worked case: 0x40 has DDM but average bit 3 clear, so bit 2 (OMA) is added and 0x44 comes out;
  // 0x6C also sets the address-change bit, so it drops to 0 even though DDM and average are set.
  const Row rows[] = {
      {0x00, 0x00, "no DDM"},
      {0x08, 0x00, "average power bit without DDM is no DDM"},
      {0x04, 0x00, "address change alone is no DDM"},
      {0x40, 0x44, "DDM, OMA"},
      {0x48, 0x48, "DDM, average"},
      {0x58, 0x58, "DDM, externally calibrated, average"},
      {0x60, 0x64, "DDM, internally calibrated, OMA: not 'no diagnostics'"},
      {0x68, 0x68, "DDM, internally calibrated, average"},
      {0x70, 0x74, "DDM, both calibration bits, OMA"},
      {0x6C, 0x00, "DDM behind the address-change sequence: A2h not read"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message()
                 << "byte 92 = 0x" << std::hex << int(row.raw) << ": " << row.why);
    // Each row starts from a fresh module so no byte from an earlier row carries over.
    OpenModule m([](FakeBus& bus) { sfp10gLr(bus); });
    // Changing byte 92 changes the sum over 64..94, so the check byte at 95 is stored again before
    // init reads the page.
    Image(m.bus, kA0, 0).byte(92, row.raw).checksum(64, 94, 95);
    ASSERT_EQ(tcv_init(m.handle, 0), 0);
    uint8_t type = 0xEE;
    ASSERT_EQ(tcv_get_diagnostic_type(m.handle, &type), 0);
    EXPECT_EQ(type, row.handedOut);
    // Any non-zero handed-out type counts as usable diagnostics; a zero type must leave both masks
    // empty.
    const bool ddm = row.handedOut != 0;
    EXPECT_EQ(monitorsOn(m.handle, TCV_MODULE_LANE), ddm ? kModuleMonitors : 0U);
    // Lane 1 is the SFP's only lane.
    EXPECT_EQ(monitorsOn(m.handle, 1), ddm ? kLaneMonitors : 0U);
    uint16_t raw = 0;
    // Rows handed out as 0, including 0x6C whose DDM bit is set, must answer -ENOTSUP here.
    EXPECT_EQ(tcv_get_temp_high_alarm_threshold(m.handle, &raw), ddm ? 0 : -ENOTSUP)
        << "A2h is read only when usable";
  }
}

// Byte 220 on upper page 00h drives the masks, weighed against the revision byte. Worked case:
// 0x3C clears nothing; 0x38 clears bit 2, so lanes lose TX power; 0x1C clears bit 5 (temperature);
// 0x2C clears bit 4 (Vcc).
TEST(SupportedMonitors, Sff8636Byte220) {
  struct Row {
    const char* name;
    uint8_t revision; // lower byte 1
    uint8_t byte220;
    uint32_t module;
    uint32_t lane;
  };
  // Lane mask when byte 220 bit 2 is clear: bias and RX power only.
  constexpr uint32_t kNoTxPower = TCV_MONITOR_MASK_TX_BIAS | TCV_MONITOR_MASK_RX_POWER;
  const Row rows[] = {
      {"all named, rev 2.8", 0x08, 0x3C, kModuleMonitors, kLaneMonitors},
      {"TX power not measured", 0x08, 0x38, kModuleMonitors, kNoTxPower},
      {"no temperature monitor", 0x08, 0x1C, TCV_MONITOR_MASK_VCC, kLaneMonitors},
      {"no Vcc monitor", 0x08, 0x2C, TCV_MONITOR_MASK_TEMPERATURE, kLaneMonitors},
      // Bits 5-4 are reserved before revision 2.8: clear does not mean absent.
      {"rev 2.7, bits 5-4 clear", 0x07, 0x0C, kModuleMonitors, kLaneMonitors},
      {"SFF-8436, TX power clear", 0x00, 0x08, kModuleMonitors, kNoTxPower},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OpenModule m([](FakeBus& bus) { qsfp28Sr4(bus); });
    // The revision is written straight into the bus's lower page; byte 220 lies on page 00h, whose
    // sum over 192..222 is restored at 223.
    m.bus.lower()[1] = row.revision;
    Image(m.bus, kA0, 0x00).byte(220, row.byte220).checksum(192, 222, 223);
    ASSERT_EQ(tcv_init(m.handle, 1), 0);
    EXPECT_EQ(monitorsOn(m.handle, TCV_MODULE_LANE), row.module);
    // One byte 220 sets the mask for all four lanes alike.
    for (unsigned lane = 1; lane <= 4; ++lane)
      EXPECT_EQ(monitorsOn(m.handle, lane), row.lane) << "lane " << lane;
    // Lane 5 still answers 0, with an empty mask, while the Facts test below shows lane 9 on an
    // SFP refused with -EINVAL.
    EXPECT_EQ(monitorsOn(m.handle, 5), 0U) << "a QSFP has four lanes";
  }
}

// CMIS states module monitors in page 01h 159 and lane monitors in 160. From the rows: 159 = 0x01
// gives temperature alone, 160 = 0x04 gives RX power alone, and 0x03 with 0x07 gives everything.
TEST(SupportedMonitors, CmisAdvertisement) {
  struct Row {
    const char* name;
    uint8_t byte159;
    uint8_t byte160;
    uint32_t module;
    uint32_t lane;
  };
  const Row rows[] = {
      {"everything", 0x03, 0x07, kModuleMonitors, kLaneMonitors},
      {"no lane monitors", 0x03, 0x00, kModuleMonitors, 0},
      {"RX power only", 0x01, 0x04, TCV_MONITOR_MASK_TEMPERATURE, TCV_MONITOR_MASK_RX_POWER},
      {"nothing", 0x00, 0x00, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OpenModule m([](FakeBus& bus) { qsfpDdTunable(bus); });
    // Page 01h's check byte at 255 covers 130..254, so it is restored after both bytes change.
    Image(m.bus, kA0, 0x01).byte(159, row.byte159).byte(160, row.byte160).checksum(130, 254, 255);
    ASSERT_EQ(tcv_init(m.handle, 1), 0);
    EXPECT_EQ(monitorsOn(m.handle, TCV_MODULE_LANE), row.module);
    EXPECT_EQ(monitorsOn(m.handle, 1), row.lane);
  }
  // A flat-memory cable gets no tweak; its masks must come back empty from the canned image alone.
  OpenModule flat(cmisDirectAttach);
  ASSERT_EQ(flat.initResult, 0);
  EXPECT_EQ(monitorsOn(flat.handle, TCV_MODULE_LANE), 0U) << "flat memory advertises nothing";
  EXPECT_EQ(monitorsOn(flat.handle, 1), 0U);
}

TEST(SupportedMonitors, UnsupportedIsNotAReadingButTheLibraryGetterStays) {
  OpenModule m([](FakeBus& bus) { qsfp28Sr4(bus); });
  Image(m.bus, kA0, 0x00).byte(220, 0x08).checksum(192, 222, 223); // TX power not measured
  ASSERT_EQ(tcv_init(m.handle, 1), 0);
  double mw = 0;
  // A monitor the mask leaves out refuses both its reading and its thresholds with -ENOTSUP.
  EXPECT_EQ(tcv_ext_read_monitor(m.handle, TCV_MONITOR_TX_POWER, 1, &mw), -ENOTSUP);
  EXPECT_EQ(tcv_ext_read_threshold(m.handle, TCV_MONITOR_TX_POWER, TCV_THRESHOLD_HIGH_ALARM, &mw),
            -ENOTSUP);
  // Bit 3 is still set in 0x08, so lane 1's RX power reads normally.
  EXPECT_EQ(tcv_ext_read_monitor(m.handle, TCV_MONITOR_RX_POWER, 1, &mw), 0);
  // The library's records carry what they always did.
  uint16_t raw = 0;
  // The raw getter ignores the mask: it still answers 0 and returns the word the image holds.
  EXPECT_EQ(tcv_get_tx1_pwr(m.handle, &raw), 0);
  EXPECT_EQ(raw, 5000);
}

// Counts matches, overlapping ones included, by searching again one character after each hit.
size_t occurrences(const std::string& text, const std::string& word) {
  size_t count = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
    ++count;
  return count;
}

// Calls one of the library's 16-bit getters, expects 0, and returns the word it wrote; the start
// value makes an unwritten output visible.
uint16_t word(int (*getter)(tcv_t*, uint16_t*), tcv_t* t) {
  uint16_t raw = 0xBEEF;
  EXPECT_EQ(getter(t, &raw), 0);
  return raw;
}

/// Multiplier x4 (160 bits 4-3 = 10): lane 1 reads 30000 steps, 240 mA,
/// lane 2 5000 steps, 40 mA; the bias high alarm is 0xFFFF steps, 524.28 mA,
/// as coherent modules state it.
void coherentBias(FakeBus& bus) {
  qsfpDdTunable(bus);
  // 0x17 sets bits 4-3 to 10, the x4 multiplier, along with the low three bits that advertise the
  // lane monitors.
  Image(bus, kA0, 0x01).byte(160, 0x17).checksum(130, 254, 255);
  // Page 11h 170 and 172 hold lanes 1 and 2. Worked case: 30000 x 4 = 120000 steps of 2 uA, which
  // is 240 mA.
  Image(bus, kA0, 0x11).word(170, 30000).word(172, 5000);
  // Bias high alarm on page 02h; 0xFFFF x 4 steps of 2 uA is 524.28 mA.
  Image(bus, kA0, 0x02).word(184, 0xFFFF);
}

// The record text that must appear once per module, however many reads or handles there are.
constexpr const char* kBeyondTheWord = "TX bias range exceeds the interface";

TEST(FullRange, CmisBiasAboveTheWordReadsAsTheWordsTopAndInFull) {
  // The capture is set up before the module is opened, so records written during init are caught
  // too.
  const ReportCapture capture;
  ASSERT_TRUE(capture.ok());
  OpenModule m(coherentBias, 1);
  ASSERT_EQ(m.initResult, 0);
  // The word counts 2 uA steps up to 0xFFFF, 131.07 mA, so 240 mA is answered as its top.
  EXPECT_EQ(word(tcv_get_tx1_cur, m.handle), 0xFFFF) << "240 mA: the word's top, 131.07 mA";
  // 40 mA is 20000 steps of 2 uA, inside the word, so it is returned exact.
  EXPECT_EQ(word(tcv_get_tx2_cur, m.handle), 20000) << "40 mA fits";
  EXPECT_EQ(word(tcv_get_current_bias_high_alarm_threshold, m.handle), 0xFFFF);
  EXPECT_EQ(word(tcv_get_current_bias_low_alarm_threshold, m.handle), 4000) << "8 mA fits";
  double ma = 0;
  ASSERT_EQ(tcv_ext_read_monitor(m.handle, TCV_MONITOR_TX_BIAS, 1, &ma), 0);
  // The extended reading carries the full 240 mA that the word cannot hold.
  EXPECT_DOUBLE_EQ(ma, 240.0);
  ASSERT_EQ(tcv_ext_read_threshold(m.handle, TCV_MONITOR_TX_BIAS, TCV_THRESHOLD_HIGH_ALARM, &ma),
            0);
  EXPECT_DOUBLE_EQ(ma, 524.28);

  // An answer, not a refusal: the handle keeps none, the record says it once.
  tcv_refusal_t refusal{};
  ASSERT_EQ(tcv_ext_last_refusal(m.handle, &refusal), 0);
  // Sequence 0 means the handle holds no refusal; the clamp is an answer, not a refusal.
  EXPECT_EQ(refusal.sequence, 0u);
  const std::string records = capture.records();
  EXPECT_EQ(occurrences(records, kBeyondTheWord), 1U) << records;
  // The records must begin with the WARN level prefix.
  EXPECT_EQ(records.rfind("WARN ", 0), 0U) << records;
  EXPECT_NE(records.find("240.00 mA lies beyond the 16-bit word (0.00..131.07 mA), answered as "
                         "0xFFFF"),
            std::string::npos)
      << records;
  // The record names the bus path, which tells which module it is about.
  EXPECT_NE(records.find(m.bus.path()), std::string::npos) << records;
}

// Once per module: not per read, handle or tcv_init; again for the next
// module on the path.
TEST(FullRange, TheModuleIsRecordedOncePerInsertion) {
  const ReportCapture capture;
  ASSERT_TRUE(capture.ok());
  // One bus shared by every handle in this test, so they all see the same module.
  FakeBus bus;
  coherentBias(bus);
  const auto open = [&bus] {
    tcv_t* handle = tcv_create(bus.path(), FakeBus::read, FakeBus::write);
    EXPECT_EQ(tcv_init(handle, 1), 0);
    return handle;
  };
  // Two handles on the same path: the once-only record must hold across handles, not per handle.
  tcv_t* host = open();
  tcv_t* tool = open();
  for (int poll = 0; poll < 3; ++poll) {
    for (tcv_t* handle : {host, tool}) {
      EXPECT_EQ(word(tcv_get_tx1_cur, handle), 0xFFFF);
      EXPECT_EQ(word(tcv_get_current_bias_high_alarm_threshold, handle), 0xFFFF);
    }
    // Running init again on the host does not count as a new module.
    EXPECT_EQ(tcv_init(host, 1), 0) << "the host opens the same module again";
  }
  EXPECT_EQ(occurrences(capture.records(), kBeyondTheWord), 1U) << capture.records();

  // Taken out (every handle gone) and another put in.
  tcv_destroy(host);
  tcv_destroy(tool);
  // Different 16-character text at page 00h 166, with the check byte at 222 restored, is what
  // makes the next open a different module.
  Image(bus, kA0, 0x00).text(166, "ZR0000002", 16).checksum(128, 221, 222);
  tcv_t* next = open();
  EXPECT_EQ(word(tcv_get_current_bias_high_alarm_threshold, next), 0xFFFF);
  // The new module earns one record of its own, two in all.
  EXPECT_EQ(occurrences(capture.records(), kBeyondTheWord), 2U) << capture.records();
  tcv_destroy(next);
}

// A null handle answers -ENODEV before any argument is checked; on an open SFP, bad arguments
// answer -EINVAL and a lane the module lacks answers -ENOTSUP.
TEST(Facts, ArgumentsAndClosedHandles) {
  tcv_medium_t medium{};
  size_t count = 0;
  uint32_t mask = 0;
  double value = 0;
  EXPECT_EQ(tcv_ext_get_medium(nullptr, &medium), -ENODEV);
  EXPECT_EQ(tcv_ext_get_lengths(nullptr, nullptr, 0, &count), -ENODEV);
  EXPECT_EQ(tcv_ext_get_supported_monitors(nullptr, 0, &mask), -ENODEV);
  EXPECT_EQ(tcv_ext_read_monitor(nullptr, TCV_MONITOR_VCC, 0, &value), -ENODEV);
  OpenModule m(sfp10gLr);
  ASSERT_EQ(m.initResult, 0);
  EXPECT_EQ(tcv_ext_get_medium(m.handle, nullptr), -EINVAL);
  // A null array with a count pointer only counts; the SFP states one length.
  EXPECT_EQ(tcv_ext_get_lengths(m.handle, nullptr, 0, &count), 0) << "counting only";
  EXPECT_EQ(count, 1U);
  EXPECT_EQ(tcv_ext_get_supported_monitors(m.handle, 9, &mask), -EINVAL);
  // Lane 0 is the module lane, and TX bias is a lane monitor, so it is refused as an argument.
  EXPECT_EQ(tcv_ext_read_monitor(m.handle, TCV_MONITOR_TX_BIAS, 0, &value), -EINVAL);
  EXPECT_EQ(tcv_ext_read_monitor(m.handle, static_cast<tcv_monitor_t>(7), 1, &value), -EINVAL);
  EXPECT_EQ(tcv_ext_read_monitor(m.handle, TCV_MONITOR_TX_BIAS, 2, &value), -ENOTSUP)
      << "an SFP has one lane";
}

} // namespace
} // namespace tcvtest
