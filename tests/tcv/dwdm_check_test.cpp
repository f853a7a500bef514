// The DWDM acceptance check (haltcv/tcv/dwdm.h): each refusal with its errno
// and reason, the same verdict from a handle, from what tcv_ext_get_tunable
// reported and from the setters themselves, and the refusal records the
// setters have always written.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "haltcv/tcv/dwdm.h"
#include "report_capture.h"
#include "support.h"

namespace tcvtest {
namespace {

// Channels and powers that are no number at all: NaN and both infinities must be refused by every
// form of the check.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The three numbers a setter takes: the grid as a whole number of GHz (33 stands for the 100/3 GHz
// grid), the channel on that grid, and the output power in dBm.
struct Setting {
  int grid;
  float channel;
  float dBm;
};

// What one check returned: the errno-style code (0 when taken) and the text it left in the reason
// buffer.
struct Verdict {
  int rc;
  std::string reason;
};

// Checks against a tcv_tunable_t as tcv_ext_get_tunable fills it; a null pointer stands for a
// module that is not tunable.
Verdict checkAdvertised(const tcv_tunable_t* tunable, const Setting& s) {
  // The buffer starts non-empty, so a check that leaves it alone fails every accepted case, which
  // expects an empty reason.
  char reason[160] = "untouched";
  const int rc =
      tcv_ext_check_dwdm_advertised(tunable, s.grid, s.channel, s.dBm, reason, sizeof reason);
  return {rc, reason};
}

// The same check through an open handle, answered from what the handle already holds.
Verdict checkHandle(tcv_t* handle, const Setting& s) {
  char reason[160] = "untouched";
  const int rc = tcv_ext_check_dwdm(handle, s.grid, s.channel, s.dBm, reason, sizeof reason);
  return {rc, reason};
}

// The module-less check: it only decides whether the numbers can be a setting at all.
Verdict checkSetting(const Setting& s) {
  char reason[160] = "untouched";
  const int rc = tcv_ext_check_dwdm_setting(s.grid, s.channel, s.dBm, reason, sizeof reason);
  return {rc, reason};
}

/// A grid as tcv_ext_get_tunable reports it; the check reads these three.
tcv_grid_t grid(double spacingGhz, int16_t low, int16_t high) {
  // Value-initialised, so every field the check does not read is zero.
  tcv_grid_t g{};
  g.spacing_ghz = spacingGhz;
  g.low_channel = low;
  g.high_channel = high;
  return g;
}

/// What qsfpDdTunable advertises: 50 GHz channels -40..60, 100 GHz -20..30,
/// output power -10.00..3.00 dBm.
tcv_tunable_t advertisement() {
  // grid_count says how many entries of grids[] count. With two, a 75 or 33 GHz setting matches no
  // entry and is refused with -ENOTSUP.
  tcv_tunable_t t{};
  t.grid_count = 2;
  t.grids[0] = grid(50.0, -40, 60);
  t.grids[1] = grid(100.0, -20, 30);
  t.power_programmable = true;
  t.min_power_dbm = -10.0;
  t.max_power_dbm = 3.0;
  return t;
}

// One expectation: a trace name, the setting, and the exact code and reason the check must give.
struct Case {
  const char* name;
  Setting setting;
  int rc;
  const char* reason;
};

// Numbers that are no setting at all: refused alike before any module and
// by a module that could take a setting.
const Case kNoSettingAtAll[] = {
    {"unknown grid",
     {40, 1.0F, 0.0F},
     -EINVAL,
     "no grid of 40 GHz (the grids are 25, 33, 50, 75 and 100 GHz)"},
    {"150 GHz: read from modules, not set",
     {150, 0.0F, 0.0F},
     -EINVAL,
     "no grid of 150 GHz (the grids are 25, 33, 50, 75 and 100 GHz)"},
    {"NaN channel", {50, kNaN, 0.0F}, -EINVAL, "channel is not a number (NaN)"},
    {"infinite channel", {50, kInf, 0.0F}, -EINVAL, "channel infinity is not a channel"},
    {"-infinite channel", {100, -kInf, 0.0F}, -EINVAL, "channel -infinity is not a channel"},
    {"fraction", {100, 12.5F, 0.0F}, -EINVAL, "channel 12.5 is not a whole number"},
    {"tiny fraction", {100, 0.25F, 0.0F}, -EINVAL, "channel 0.25 is not a whole number"},
    {"75 GHz channels count 25 GHz steps",
     {75, 4.0F, 0.0F},
     -EINVAL,
     "channel 4 is not a channel of the 75 GHz grid (multiples of 3)"},
    {"NaN power", {100, 12.0F, kNaN}, -EINVAL, "power is not a number (NaN)"},
    {"infinite power", {50, 1.0F, kInf}, -EINVAL, "power infinity dBm is not a power"},
    {"-infinite power", {100, 12.0F, -kInf}, -EINVAL, "power -infinity dBm is not a power"},
};

// Settings a module decides on, with what qsfpDdTunable advertises.
const Case kOnTheModule[] = {
    {"taken", {100, 12.0F, 0.0F}, 0, ""},
    {"lowest 50 GHz channel, lowest power", {50, -40.0F, -10.0F}, 0, ""},
    {"highest 100 GHz channel, highest power", {100, 30.0F, 3.0F}, 0, ""},
    {"power rounds onto the lowest step", {50, 0.0F, -10.004F}, 0, ""},
    {"grid not advertised",
     {75, 3.0F, 0.0F},
     -ENOTSUP,
     "the module does not advertise the 75 GHz grid"},
    {"33 GHz grid not advertised",
     {33, 3.0F, 0.0F},
     -ENOTSUP,
     "the module does not advertise the 33 GHz grid"},
    {"above the 50 GHz channels",
     {50, 61.0F, 0.0F},
     -ERANGE,
     "channel 61 outside -40..60 on the 50 GHz grid"},
    {"below the 100 GHz channels",
     {100, -21.0F, 0.0F},
     -ERANGE,
     "channel -21 outside -20..30 on the 100 GHz grid"},
    {"a channel no register holds",
     {50, 1e30F, 0.0F},
     -ERANGE,
     "channel 1e+30 outside -40..60 on the 50 GHz grid"},
    {"power above", {100, 12.0F, 3.01F}, -ERANGE, "power 3.01 dBm above the module's maximum 3.0"},
    {"power below",
     {100, 12.0F, -10.01F},
     -ERANGE,
     "power -10.01 dBm below the module's minimum -10.0"},
    {"channel refused before power",
     {100, 31.0F, 99.0F},
     -ERANGE,
     "channel 31 outside -20..30 on the 100 GHz grid"},
};

// Every on-module case, then every no-setting case. The second loop shows that numbers refused
// without a module get the same code and words once a module advertises what it takes.
TEST(DwdmCheck, WhatTheModuleAdvertisesDecides) {
  const tcv_tunable_t tunable = advertisement();
  const auto expect = [&](const Case& c) {
    SCOPED_TRACE(c.name);
    const Verdict v = checkAdvertised(&tunable, c.setting);
    EXPECT_EQ(v.rc, c.rc);
    EXPECT_EQ(v.reason, c.reason);
  };
  for (const Case& c : kOnTheModule)
    expect(c);
  for (const Case& c : kNoSettingAtAll)
    expect(c);
}

// A null advertisement refuses with -ENOTSUP before the numbers are looked at. Even a NaN channel
// gets "not a tunable module", not the NaN reason.
TEST(DwdmCheck, ModulesThatCannotTakeTheSetting) {
  const Setting taken{100, 12.0F, 0.0F};
  EXPECT_EQ(checkAdvertised(nullptr, taken).rc, -ENOTSUP);
  EXPECT_EQ(checkAdvertised(nullptr, taken).reason, "not a tunable module");
  EXPECT_EQ(checkAdvertised(nullptr, {100, kNaN, 0.0F}).reason, "not a tunable module")
      << "a module that is not tunable takes no channel at all";

  // Everything but power_programmable is as advertised. A setting inside every range is still
  // refused, so this refusal does not depend on the power limits.
  tcv_tunable_t fixedPower = advertisement();
  fixedPower.power_programmable = false;
  EXPECT_EQ(checkAdvertised(&fixedPower, taken).rc, -ENOTSUP);
  EXPECT_EQ(checkAdvertised(&fixedPower, taken).reason,
            "the module's output power is not programmable");

  // Matched by spacing: the 33 GHz grid is 100/3 GHz apart.
  tcv_tunable_t narrow{};
  narrow.grid_count = 1;
  // The grid is matched by its spacing, so 100/3 GHz must be taken as the 33 GHz grid. Its power
  // limits stay 0.0..0.0 from value-initialisation, so 0 dBm passes: channel 90, the top, is taken
  // and 91 is refused.
  narrow.grids[0] = grid(100.0 / 3.0, -60, 90);
  narrow.power_programmable = true;
  EXPECT_EQ(checkAdvertised(&narrow, {33, 90.0F, 0.0F}).rc, 0);
  EXPECT_EQ(checkAdvertised(&narrow, {33, 91.0F, 0.0F}).reason,
            "channel 91 outside -60..90 on the 33 GHz grid");
}

// Before any module is there: only what makes the numbers no setting at all.
TEST(DwdmCheck, NumbersThatAreNoSettingAtAll) {
  // Without a module only the limits named in the reasons apply: channels -32768..32767 and power
  // -327.68..327.67 dBm. 327.674 dBm is within half a hundredth of 327.67 and is taken; 327.68 is
  // refused.
  const Case cases[] = {
      {"taken", {100, 12.0F, 0.0F}, 0, ""},
      {"any channel a register holds", {25, -32768.0F, -327.68F}, 0, ""},
      {"highest register values", {33, 32767.0F, 327.67F}, 0, ""},
      {"power rounds onto the highest step", {75, 0.0F, 327.674F}, 0, ""},
      {"3.125 GHz has no whole name",
       {3, 1.0F, 0.0F},
       -EINVAL,
       "no grid of 3 GHz (the grids are 25, 33, 50, 75 and 100 GHz)"},
      {"beyond the register",
       {50, 32768.0F, 0.0F},
       -ERANGE,
       "channel 32768 outside the channel numbers a module holds (-32768..32767)"},
      {"far beyond the register",
       {100, 1e12F, 0.0F},
       -ERANGE,
       "channel 1e+12 outside the channel numbers a module holds (-32768..32767)"},
      {"power beyond the register",
       {50, 1.0F, 327.68F},
       -ERANGE,
       "power 327.68 dBm outside what a module can be set to (-327.68..327.67 dBm)"},
      {"power below the register",
       {50, 1.0F, -400.0F},
       -ERANGE,
       "power -400 dBm outside what a module can be set to (-327.68..327.67 dBm)"},
      // Whether a module takes these is the module's to say.
      {"outside any module's channels", {100, 999.0F, 0.0F}, 0, ""},
      {"beyond any module's power", {100, 12.0F, 50.0F}, 0, ""},
  };
  // Each local case, then the shared table through the module-less check, so both paths refuse
  // those numbers with the same words.
  const auto expect = [](const Case& c) {
    SCOPED_TRACE(c.name);
    const Verdict v = checkSetting(c.setting);
    EXPECT_EQ(v.rc, c.rc);
    EXPECT_EQ(v.reason, c.reason);
  };
  for (const Case& c : cases)
    expect(c);
  for (const Case& c : kNoSettingAtAll)
    expect(c);
}

// The reason is cut to the buffer and always terminated. Eight bytes hold "channel", seven
// characters and the terminator, of the longer fraction reason.
TEST(DwdmCheck, TheReasonIsCutToTheBuffer) {
  char reason[8];
  // Filling with 'x' makes a missing terminator show up as a failed string compare.
  std::memset(reason, 'x', sizeof reason);
  EXPECT_EQ(tcv_ext_check_dwdm_setting(50, 12.5F, 0.0F, reason, sizeof reason), -EINVAL);
  EXPECT_STREQ(reason, "channel");
  // No buffer at all still gives the code; the reason is only dropped.
  EXPECT_EQ(tcv_ext_check_dwdm_setting(50, 12.5F, 0.0F, nullptr, 0), -EINVAL);
  EXPECT_EQ(tcv_ext_check_dwdm_setting(50, 12.0F, 0.0F, reason, 0), 0);
  // A null handle is refused with -ENODEV, an errno neither table uses.
  EXPECT_EQ(tcv_ext_check_dwdm(nullptr, 50, 12.0F, 0.0F, reason, sizeof reason), -ENODEV);
}

/// Both setters, as the HAL's state machine calls them: the first refusal.
int bothSetters(tcv_t* handle, const Setting& s) {
  // Channel first, then power, stopping at the first nonzero code. This order is why "channel
  // refused before power" expects the channel's -ERANGE although its 99 dBm is out of range too.
  if (const int rc = tcv_set_dwdm_channel(handle, s.grid, s.channel); rc != 0)
    return rc;
  return tcv_set_dwdm_tx_power(handle, s.dBm);
}

// One check: a handle, what tcv_ext_get_tunable reported and the setters
// themselves give the same verdict, on modules that take the setting and on
// modules that cannot.
TEST(DwdmCheck, TheHandleTheReportAndTheSettersAgree) {
  // page04Byte196 is -1 to keep the module as built. Otherwise it is the value written to byte 196
  // of page 04h before initialising again; 0x00 is the row labelled fixed power.
  struct Module {
    const char* name;
    void (*build)(FakeBus&);
    int page04Byte196; // -1: as built
  };
  const Module modules[] = {
      {"tunable", qsfpDdTunable, -1},
      {"tunable, fixed power", qsfpDdTunable, 0x00},
      {"QSFP28", qsfp28Sr4, -1},
      {"SFP", sfp10gLr, -1},
  };
  const auto agree = [](const Module& module, const Case& c) {
    SCOPED_TRACE(testing::Message() << module.name << ": " << c.name);
    OpenModule m(module.build, 1);
    if (module.page04Byte196 >= 0) {
      m.bus.at(kA0, 0x04, 196) = static_cast<uint8_t>(module.page04Byte196);
      // Initialising again makes the handle take in the patched byte; without it the handle would
      // still hold what the first init read.
      ASSERT_EQ(tcv_init(m.handle, 1), 0);
    }
    tcv_tunable_t tunable{};
    // A module that tcv_ext_get_tunable refuses is checked with a null advertisement. Its report
    // then reads "not a tunable module", which the handle must match.
    const bool tunableModule = tcv_ext_get_tunable(m.handle, &tunable) == 0;
    // The log is cleared here, so the count below covers only the handle check.
    m.bus.clearLog();
    const Verdict onHandle = checkHandle(m.handle, c.setting);
    EXPECT_EQ(m.bus.count(), 0U) << "the check reads what tcv_init read";
    const Verdict reported = checkAdvertised(tunableModule ? &tunable : nullptr, c.setting);
    EXPECT_EQ(onHandle.rc, reported.rc);
    EXPECT_EQ(onHandle.reason, reported.reason);
    // The setters must refuse or take exactly as the check did, with the same code.
    EXPECT_EQ(bothSetters(m.handle, c.setting), onHandle.rc);
  };
  for (const Module& module : modules) {
    for (const Case& c : kOnTheModule)
      agree(module, c);
    for (const Case& c : kNoSettingAtAll)
      agree(module, c);
  }
}

// The setters' refusal records keep their words; the finer reasons are the
// check's callers'.
TEST(DwdmCheck, TheSettersRecordTheirRefusals) {
  // A module builder, the setting handed to one setter, and the one NOTICE text that setter must
  // record.
  struct Record {
    void (*build)(FakeBus&);
    Setting setting;
    const char* text;
  };
  // The setters keep coarser words than the check. NaN, fractions, an unknown grid and a 75 GHz
  // channel that is not a multiple of 3 all read "not a channel number". A well-formed 75 GHz
  // channel names the grid that is not advertised.
  const Record channelRecords[] = {
      {qsfp28Sr4, {100, 1.0F, 0.0F}, "channel 1 refused: not a tunable module"},
      {qsfpDdTunable,
       {50, kNaN, 0.0F},
       "channel nan on a 50 GHz grid refused: not a channel number"},
      {qsfpDdTunable,
       {100, 1.5F, 0.0F},
       "channel 1.5 on a 100 GHz grid refused: not a channel number"},
      {qsfpDdTunable, {40, 1.0F, 0.0F}, "channel 1 on a 40 GHz grid refused: not a channel number"},
      {qsfpDdTunable, {75, 3.0F, 0.0F}, "channel 3 refused: the 75 GHz grid is not advertised"},
      {qsfpDdTunable,
       {75, -4.0F, 0.0F},
       "channel -4 on a 75 GHz grid refused: not a channel number"},
      {qsfpDdTunable, {50, 61.0F, 0.0F}, "channel 61 outside -40..60 on the 50 GHz grid"},
  };
  const Record powerRecords[] = {
      {qsfp28Sr4, {100, 1.0F, 1.5F}, "power 1.5 dBm refused: output power not programmable"},
      {qsfpDdTunable, {100, 1.0F, -kInf}, "power -inf dBm refused: not a number"},
      {qsfpDdTunable, {100, 1.0F, 3.01F}, "power 3.01 dBm outside the module's -10.00..3.00 dBm"},
  };
  // One setter call per record: power selects the power setter, otherwise the channel setter. Any
  // refusal counts, since only the recorded text is compared.
  const auto recorded = [](const Record& r, bool power) {
    SCOPED_TRACE(r.text);
    OpenModule m(r.build, 1);
    const ReportCapture capture;
    ASSERT_TRUE(capture.ok());
    const int rc = power ? tcv_set_dwdm_tx_power(m.handle, r.setting.dBm)
                         : tcv_set_dwdm_channel(m.handle, r.setting.grid, r.setting.channel);
    EXPECT_NE(rc, 0);
    // Exactly one record, "NOTICE tcv ", the bus path, ": " and the text, ending in a newline; a
    // second record would fail the compare.
    EXPECT_EQ(capture.records(), std::string("NOTICE tcv ") + m.bus.path() + ": " + r.text + "\n");
  };
  for (const Record& r : channelRecords)
    recorded(r, false);
  for (const Record& r : powerRecords)
    recorded(r, true);
}

} // namespace
} // namespace tcvtest
