// What a CMIS module states about itself beyond its identity: the firmware
// and hardware revisions, where its application list ends, and the monitors
// a copper cable advertises.
#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "haltcv/tcv/facts.h"
#include "haltcv/tcv/readings.h"
#include "support.h"

namespace tcvtest {
namespace {

// ---- firmware and hardware revisions ------------------------------------------

struct Revision {
  // Whether major and minor mean a version: the cases below keep the raw FFh bytes when the state
  // is INVALID, but expect 0.0 when it is NO_INACTIVE, NO_FIRMWARE or NO_PAGE.
  tcv_revision_state_t state;
  uint8_t major, minor;
};

// Checks all three fields even after one differs, and tags each failure with `what`, so a failing
// case names which of the three revisions went wrong.
void expectRevision(const tcv_revision_t& got, const Revision& want, const char* what) {
  EXPECT_EQ(got.state, want.state) << what;
  EXPECT_EQ(got.major, want.major) << what;
  EXPECT_EQ(got.minor, want.minor) << what;
}

// Active firmware comes from lower bytes 39-40, inactive firmware from page 01h 128-129 and
// hardware from 130-131, and the state is chosen from the bytes themselves: 00h 00h active gives
// NO_FIRMWARE, 00h 00h inactive gives NO_INACTIVE, FFh FFh gives INVALID.
TEST(Revisions, PagedModuleAsTheBytesSay) {
  struct Case {
    const char* name;
    uint8_t active[2];   // lower 39-40
    uint8_t inactive[2]; // page 01h 128-129
    uint8_t hardware[2]; // page 01h 130-131
    // Hardware has none of those special states in these cases: in "no firmware" its 0.0 is still
    // STATED, and in the last case its FFh FFh is still STATED.
    Revision wantActive, wantInactive, wantHardware;
  };
  // A case is judged on its own bytes: an INVALID active load leaves the inactive 2.0 reported as
  // STATED.
  const Case cases[] = {
      {"two loads",
       {3, 2},
       {3, 1},
       {1, 0},
       {TCV_REVISION_STATED, 3, 2},
       {TCV_REVISION_STATED, 3, 1},
       {TCV_REVISION_STATED, 1, 0}},
      {"no inactive load",
       {61, 11},
       {0, 0},
       {1, 2},
       {TCV_REVISION_STATED, 61, 11},
       {TCV_REVISION_NO_INACTIVE, 0, 0},
       {TCV_REVISION_STATED, 1, 2}},
      {"no firmware",
       {0, 0},
       {0, 0},
       {0, 0},
       {TCV_REVISION_NO_FIRMWARE, 0, 0},
       {TCV_REVISION_NO_INACTIVE, 0, 0},
       {TCV_REVISION_STATED, 0, 0}},
      {"active load invalid, the other one kept",
       {0xFF, 0xFF},
       {2, 0},
       {1, 1},
       {TCV_REVISION_INVALID, 0xFF, 0xFF},
       {TCV_REVISION_STATED, 2, 0},
       {TCV_REVISION_STATED, 1, 1}},
      // Only both bytes FFh mark an invalid load; a minor 0 is a version.
      {"major FFh alone is a version",
       {0xFF, 0x00},
       {0x00, 0x01},
       {0xFF, 0xFF},
       {TCV_REVISION_STATED, 0xFF, 0x00},
       {TCV_REVISION_STATED, 0, 1},
       {TCV_REVISION_STATED, 0xFF, 0xFF}},
  };
  // Each case builds a fresh module, so bytes written for one case never carry into the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The module is opened without being initialised; the bytes are written first and tcv_init
    // runs only afterwards, so anything read at init already sees them.
    OpenModule m(qsfpDdTunable);
    Image(m.bus, kA0, 0).byte(39, c.active[0]).byte(40, c.active[1]);
    // The checksum call is chained last, after the hardware bytes at 130-131, which lie inside its
    // 130..254 span.
    Image(m.bus, kA0, 0x01)
        .byte(128, c.inactive[0])
        .byte(129, c.inactive[1])
        .byte(130, c.hardware[0])
        .byte(131, c.hardware[1])
        .checksum(130, 254, 255);
    ASSERT_EQ(tcv_init(m.handle, 1), 0);
    tcv_revisions_t got{};
    ASSERT_EQ(tcv_ext_get_revisions(m.handle, &got), 0);
    expectRevision(got.active_firmware, c.wantActive, "active");
    expectRevision(got.inactive_firmware, c.wantInactive, "inactive");
    expectRevision(got.hardware, c.wantHardware, "hardware");
  }
}

// cmisDirectAttach is the flat-memory builder: the active load is still read from lower bytes
// 39-40 (1.4), but the two page 01h revisions report NO_PAGE with zero bytes rather than the 9s
// written there.
TEST(Revisions, FlatMemoryStatesTheActiveFirmwareOnly) {
  OpenModule m(cmisDirectAttach);
  Image(m.bus, kA0, 0).byte(39, 1).byte(40, 4);
  // What an absent page would hold is never read as a revision.
  Image(m.bus, kA0, 0x01).byte(128, 9).byte(130, 9);
  ASSERT_EQ(tcv_init(m.handle, 1), 0);
  tcv_revisions_t got{};
  ASSERT_EQ(tcv_ext_get_revisions(m.handle, &got), 0);
  expectRevision(got.active_firmware, {TCV_REVISION_STATED, 1, 4}, "active");
  expectRevision(got.inactive_firmware, {TCV_REVISION_NO_PAGE, 0, 0}, "inactive");
  expectRevision(got.hardware, {TCV_REVISION_NO_PAGE, 0, 0}, "hardware");
}

// The error codes separate three refusals: a null handle gives -ENODEV, an SFF-8636 QSFP28 gives
// -ENOTSUP, and a CMIS module with a null output gives -EINVAL.
TEST(Revisions, OnlyCmisStatesThem) {
  tcv_revisions_t got{};
  EXPECT_EQ(tcv_ext_get_revisions(nullptr, &got), -ENODEV);
  OpenModule qsfp(qsfp28Sr4, 1);
  ASSERT_EQ(qsfp.initResult, 0);
  EXPECT_EQ(tcv_ext_get_revisions(qsfp.handle, &got), -ENOTSUP);
  OpenModule cmis(qsfpDdTunable, 1);
  ASSERT_EQ(cmis.initResult, 0);
  EXPECT_EQ(tcv_ext_get_revisions(cmis.handle, nullptr), -EINVAL);
}

// ---- where the application list ends ------------------------------------------

struct Descriptor {
  // One application descriptor, in the byte order writeDescriptors lays it out: host code, media
  // code, lane counts, host lane assignment.
  uint8_t host, media, lanes, assignment;
};

/// Writes descriptors 1.. from lower 86 on, 9.. from page 01h 223 on.
void writeDescriptors(FakeBus& bus, const std::vector<Descriptor>& descriptors) {
  for (size_t i = 0; i < descriptors.size(); ++i) {
    const Descriptor& d = descriptors[i];
    // The first eight descriptors belong in lower memory and the rest in page 01h.
    const bool lower = i < 8;
    // Index 0 lands at 86 and index 7 at 114; index 8 restarts at 223 and index 14, the fifteenth,
    // at 247, so its last byte is 250 and still fits in uint8_t.
    const auto at = static_cast<uint8_t>(lower ? 86 + 4 * i : 223 + 4 * (i - 8));
    // A new Image per descriptor, since consecutive descriptors may sit on different pages.
    Image image(bus, kA0, lower ? 0 : 0x01);
    image.byte(at, d.host).byte(at + 1, d.media).byte(at + 2, d.lanes).byte(at + 3, d.assignment);
  }
}

// Collects the decoded list through a 16-entry buffer; clamping with min keeps a reported count
// above 16 from reading past the array.
std::vector<tcv_application_t> applications(tcv_t* t) {
  tcv_application_t apps[16];
  size_t count = 0;
  // EXPECT rather than ASSERT, so a failing call still yields a vector for the caller's size
  // check.
  EXPECT_EQ(tcv_ext_get_applications(t, apps, 16, &count), 0);
  return std::vector<tcv_application_t>(apps, apps + std::min<size_t>(count, 16));
}

// The list stops at the first host code of FFh or 00h, and page 01h only continues it when all
// eight lower descriptors were used and the memory is paged.
TEST(Applications, TheListEndsAtTheFirstUnusedOrUndefinedHostCode) {
  constexpr Descriptor kApp{0x0B, 0x0D, 0x44, 0x01};       // CAUI-4 / 100GBASE-LR4
  constexpr Descriptor kUnused{0xFF, 0x0D, 0x44, 0x01};    // host FFh: the end
  constexpr Descriptor kUndefined{0x00, 0x0D, 0x44, 0x01}; // host 00h: no application
  struct Case {
    const char* name;
    bool flat;
    std::vector<Descriptor> descriptors;
    size_t count;
  };
  // Eight valid descriptors fill lower memory, so whatever `more` appends lands at page 01h 223
  // onwards.
  const std::vector<Descriptor> eight(8, kApp);
  auto more = [&](std::vector<Descriptor> tail) {
    std::vector<Descriptor> all = eight;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  // Worked counts: eight lower plus two before FFh gives 10; eight plus seven gives 15 with no
  // terminator at all; a full lower list followed by 00h at 223 stops at 8; a flat module stops at
  // 8 even with two more valid entries written to page 01h.
  const Case cases[] = {
      {"FFh after two", false, {kApp, kApp, kUnused, kApp}, 2},
      {"00h after one", false, {kApp, kUndefined, kApp}, 1},
      {"00h first: none", false, {kUndefined, kApp}, 0},
      {"page 01h continues the list", false, more({kApp, kApp, kUnused, kApp}), 10},
      {"page 01h continues to fifteen", false, more(std::vector<Descriptor>(7, kApp)), 15},
      {"page 01h starting with 00h", false, more({kUndefined, kApp}), 8},
      {"page 01h is not read after the end",
       false,
       {kApp, kUnused, kApp, kApp, kApp, kApp, kApp, kApp, kApp, kApp},
       1},
      {"flat memory has no page 01h", true, more({kApp, kApp}), 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenModule m(qsfpDdTunable);
    // Bit 7 of lower byte 2 selects the case: 0x80 for a flat module, 0x00 for a paged one.
    m.bus.lower()[2] = c.flat ? 0x80 : 0x00;
    writeDescriptors(m.bus, c.descriptors);
    // Run after writeDescriptors, so the page 01h descriptors from 223 on fall inside the
    // checksummed 130..254 span.
    Image(m.bus, kA0, 0x01).checksum(130, 254, 255);
    ASSERT_EQ(tcv_init(m.handle, 1), 0);
    const std::vector<tcv_application_t> apps = applications(m.handle);
    ASSERT_EQ(apps.size(), c.count);
    for (size_t i = 0; i < apps.size(); ++i) {
      // Numbers are 1-based and follow list position; every counted entry is kApp, so each must
      // decode to the same host and media.
      EXPECT_EQ(apps[i].number, i + 1);
      EXPECT_EQ(apps[i].host_interface, 0x0B);
      EXPECT_STREQ(apps[i].media_interface_name, "100GBASE-LR4");
    }
  }
}

// The ninth descriptor is the first one read from page 01h, at 223..226, and must decode as fully
// as one from lower memory.
TEST(Applications, NinthToFifteenthFromPage01h) {
  OpenModule m(qsfpDdTunable);
  std::vector<Descriptor> all(8, Descriptor{0x0B, 0x0D, 0x44, 0x01});
  all.push_back({0x4F, 0x43, 0x44, 0x11}); // 400GAUI-4-S / 400GBASE-LR4-6
  writeDescriptors(m.bus, all);
  Image(m.bus, kA0, 0x01).byte(184, 0x11).checksum(130, 254, 255); // its media lanes
  ASSERT_EQ(tcv_init(m.handle, 1), 0);
  const std::vector<tcv_application_t> apps = applications(m.handle);
  ASSERT_EQ(apps.size(), 9U);
  const tcv_application_t& ninth = apps[8];
  EXPECT_EQ(ninth.number, 9);
  EXPECT_STREQ(ninth.host_interface_name, "400GAUI-4-S C2M");
  EXPECT_STREQ(ninth.media_interface_name, "400GBASE-LR4-6");
  // The lanes byte 0x44 decodes to four host lanes and four media lanes.
  EXPECT_EQ(ninth.host_lane_count, 4);
  EXPECT_EQ(ninth.media_lane_count, 4);
  // The host assignment is the descriptor's fourth byte (0x11), while the media assignment is
  // expected to match the 0x11 written to page 01h 184.
  EXPECT_EQ(ninth.host_lane_assignment, 0x11);
  EXPECT_EQ(ninth.media_lane_assignment, 0x11);
}

// ---- a copper cable's monitors --------------------------------------------------

// A passive copper cable may carry a temperature sensor (and even lane
// monitors); page 01h 159 and 160 say so, whatever the medium.
TEST(CopperCable, MonitorsFollowTheAdvertisement) {
  // byte159 and byte160 are what page 01h advertises; module and lane are the masks expected back
  // for the module as a whole and for lane 1.
  struct Case {
    const char* name;
    uint8_t byte159, byte160;
    uint32_t module, lane;
  };
  // Bit 0 of byte 159 advertises temperature and bit 1 Vcc (0x03 gives both); byte 160 stays 0, so
  // no lane monitor is ever expected.
  const Case cases[] = {
      {"temperature only", 0x01, 0x00, TCV_MONITOR_MASK_TEMPERATURE, 0},
      {"temperature and Vcc", 0x03, 0x00, TCV_MONITOR_MASK_TEMPERATURE | TCV_MONITOR_MASK_VCC, 0},
      {"nothing", 0x00, 0x00, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built as a flat copper module, then switched to paged memory below so that its page 01h
    // advertisement is read.
    OpenModule m(cmisDirectAttach);
    m.bus.lower()[2] = 0x00;                             // paged: page 01h advertises
    m.bus.lower().at(14) = 0x1A;                         // 26 degrees C
    writeDescriptors(m.bus, {{0x11, 0x01, 0x80, 0x01}}); // 400GAUI-8 / copper cable
    Image(m.bus, kA0, 0x01).byte(159, c.byte159).byte(160, c.byte160).checksum(130, 254, 255);
    ASSERT_EQ(tcv_init(m.handle, 1), 0);
    tcv_medium_t medium{};
    ASSERT_EQ(tcv_ext_get_medium(m.handle, &medium), 0);
    EXPECT_EQ(medium, TCV_MEDIUM_PASSIVE_COPPER_CABLE);
    uint32_t mask = 0;
    // TCV_MODULE_LANE asks for the module-level mask; lane 1 is then asked separately.
    ASSERT_EQ(tcv_ext_get_supported_monitors(m.handle, TCV_MODULE_LANE, &mask), 0);
    EXPECT_EQ(mask, c.module);
    ASSERT_EQ(tcv_ext_get_supported_monitors(m.handle, 1, &mask), 0);
    EXPECT_EQ(mask, c.lane);
    double celsius = 0;
    // Reading temperature succeeds only where it is advertised; in the "nothing" case the call
    // gives -ENOTSUP even though byte 14 holds 0x1A, and where it succeeds 0x1A reads back as
    // 26.0.
    EXPECT_EQ(tcv_ext_read_monitor(m.handle, TCV_MONITOR_TEMPERATURE, 0, &celsius),
              (c.module & TCV_MONITOR_MASK_TEMPERATURE) != 0 ? 0 : -ENOTSUP);
    if ((c.module & TCV_MONITOR_MASK_TEMPERATURE) != 0) {
      EXPECT_DOUBLE_EQ(celsius, 26.0);
    }
  }
}

} // namespace
} // namespace tcvtest
