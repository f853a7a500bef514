// Several handles open on one i2c path, as a host's and a tool's beside it:
// they talk to one module, so they share what belongs to the module. A page
// one of them selected is known to all (no wrong page, no select the module
// does not need), and a latched flag one of them read (clearing it in the
// module) reaches every other handle's getter once, also a handle that opens
// later, but not a handle that opens another module.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "haltcv/tcv/flags.h"
#include "haltcv/tcv/readings.h"
#include "path_state.h"
#include "support.h"

namespace tcvtest {
namespace {

using haltcv::tcv::Field;
using haltcv::tcv::FieldDef;
using haltcv::tcv::PathState;

/// Handles on the bus of one module, with one clock, and the cage's IntL as a
/// module drives it: asserted while a latched byte is set.
class OnePath {
public:
  explicit OnePath(void (*build)(FakeBus&)) { build(bus); }
  ~OnePath() {
    for (tcv_t* h : handles_)
      tcv_destroy(h);
  }
  OnePath(const OnePath&) = delete;
  OnePath& operator=(const OnePath&) = delete;

  /// A new handle, opened (tcv_init).
  tcv_t* open() {
    tcv_t* h = tcv_create(bus.path(), FakeBus::read, FakeBus::write);
    h->module.hooks().now = [this] { return now; };
    h->module.hooks().intl = [this](const char*) { return bus.latchedFlagSet() ? 1 : 0; };
    EXPECT_EQ(tcv_init(h, 1), 0);
    handles_.push_back(h);
    return h;
  }
  void destroy(tcv_t* h) {
    handles_.erase(std::find(handles_.begin(), handles_.end(), h));
    tcv_destroy(h);
  }
  /// Past the window in which values read together are handed out.
  void later() { now += milliseconds(1000); }
  template <typename Operation> size_t transactionsOf(Operation operation) {
    const size_t before = bus.count();
    operation();
    return bus.count() - before;
  }
  /// Another module of the same kind in the cage: only its serial number differs.
  void replaceModule(tcv_t* any) {
    const FieldDef& serial = *any->module.map().find(Field::VendorSerialNumber);
    ++bus.at(serial.device, serial.page, serial.offset);
  }

  FakeBus bus;
  Clock::time_point now = Clock::time_point{} + std::chrono::hours(1);

private:
  std::vector<tcv_t*> handles_;
};

// ---- pages -------------------------------------------------------------------

double rxPower(tcv_t* h) {
  double mw = 0;
  EXPECT_EQ(tcv_ext_read_monitor(h, TCV_MONITOR_RX_POWER, 1, &mw), 0);
  return mw;
}

int16_t channel(tcv_t* h) {
  tcv_tuning_t tuning{};
  EXPECT_EQ(tcv_ext_read_tuning(h, &tuning), 0);
  return tuning.channel;
}

TEST(SharedPath, HandlesTakingTurnsOnUpperPagesReadTheRightPageWithNoNeedlessSelect) {
  OnePath path(qsfpDdTunable);
  path.bus.at(kA0, 0x12, 136) = 0; // channel 12 on page 12h
  path.bus.at(kA0, 0x12, 137) = 12;
  tcv_t* a = path.open();
  tcv_t* b = path.open(); // both opened, page 11h (where the lane monitors are) in view

  enum What { RxPower, Channel };
  struct Step {
    tcv_t* handle;
    What what;
    size_t selects; // page selects the module needs for it
  };
  const Step steps[] = {
      {a, RxPower, 0}, {b, Channel, 1}, {a, RxPower, 1},
      {b, RxPower, 0}, {a, Channel, 1}, {b, Channel, 0},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    const Step& s = steps[i];
    SCOPED_TRACE(testing::Message() << "step " << i + 1);
    path.later();
    path.bus.clearLog();
    if (s.what == RxPower)
      EXPECT_DOUBLE_EQ(rxPower(s.handle), 0.7) << "page 11h 186: 7000 x 0.1 uW";
    else
      EXPECT_EQ(channel(s.handle), 12) << "page 12h 136";
    EXPECT_EQ(path.bus.pageSelects(), s.selects);
  }
}

TEST(SharedPath, AFailedTransferOnOneHandleLeavesThePageUnknownForAll) {
  OnePath path(qsfpDdTunable);
  tcv_t* a = path.open();
  tcv_t* b = path.open();
  path.later();
  path.bus.failNext = 1;
  tcv_tuning_t tuning{};
  EXPECT_NE(tcv_ext_read_tuning(b, &tuning), 0) << "the select of page 12h failed";
  path.later();
  path.bus.clearLog();
  EXPECT_DOUBLE_EQ(rxPower(a), 0.7);
  EXPECT_EQ(path.bus.pageSelects(), 1U) << "the page in view is not known: selected again";
}

// A handle opening may face another module, on whatever page it was left:
// the page is unknown to every handle, even when the opening fails.
TEST(SharedPath, AHandleOpeningMakesThePageUnknownForAll) {
  OnePath path(qsfpDdTunable);
  path.bus.at(kA0, 0x12, 137) = 12; // channel 12
  tcv_t* a = path.open();
  path.later();
  EXPECT_EQ(channel(a), 12);            // page 12h selected, and known
  path.bus.at(kA0, kLower, 127) = 0x11; // the module in the cage shows another page

  tcv_t* b = tcv_create(path.bus.path(), FakeBus::read, FakeBus::write);
  path.bus.failNext = 1;
  EXPECT_NE(tcv_init(b, 1), 0);
  tcv_destroy(b);

  path.later();
  path.bus.clearLog();
  EXPECT_EQ(channel(a), 12);
  EXPECT_EQ(path.bus.pageSelects(), 1U);
  EXPECT_EQ(path.bus.log.back().selectedPage, 0x12) << "read from page 12h";
}

// ---- latched flags -----------------------------------------------------------

struct Map {
  const char* name;
  void (*build)(FakeBus&);
  int losPage; // where the RX LOS byte is
  uint8_t rxLosAt;
  // A flag of the module's own monitors, read by the sweep of a handle whose
  // LOS and fault getters find nothing, and by tcv_ext_read_monitor_flags.
  uint8_t monitorFlagAt; // lower memory
  uint8_t monitorFlagBit;
  tcv_monitor_t monitor;
  unsigned lane;
  uint8_t flag;
};

/// The tunable QSFP-DD, advertising its temperature and Vcc monitors.
void cmisWithModuleMonitors(FakeBus& bus) {
  qsfpDdTunable(bus);
  Image(bus, kA0, 0x01).byte(159, 0x03).checksum(130, 254, 255);
}

const Map kMaps[] = {
    // Lower byte 9 bit 7: RX power high alarm, lane 1.
    {"Sff8636", qsfp28Sr4, 0, 3, 9, 7, TCV_MONITOR_RX_POWER, 1, TCV_FLAG_HIGH_ALARM},
    // Lower byte 9 bit 0: temperature high alarm.
    {"Cmis", cmisWithModuleMonitors, 0x11, 147, 9, 0, TCV_MONITOR_TEMPERATURE, 0,
     TCV_FLAG_HIGH_ALARM},
};

void PrintTo(const Map& m, std::ostream* os) {
  *os << m.name;
}

/// How the first handle comes to read a flag, and what a getter of another
/// handle then shows.
enum class Read {
  ByGetter, // its RX LOS getter reads the LOS byte
  BySweep,  // its LOS getter finds nothing, IntL says more: it sweeps the monitor flags
};

class SharedFlags : public ::testing::TestWithParam<Map> {
protected:
  SharedFlags() : path(GetParam().build) {}

  void raise(Read how) {
    const Map& m = GetParam();
    if (how == Read::ByGetter)
      path.bus.at(kA0, m.losPage, m.rxLosAt) = 0x02;
    else
      path.bus.at(kA0, kLower, m.monitorFlagAt) = static_cast<uint8_t>(1U << m.monitorFlagBit);
  }
  /// The first handle reads what raise() set, and the module forgets it.
  void readBy(tcv_t* h, Read how) {
    path.later();
    const int los = tcv_get_rx_los(h);
    EXPECT_EQ(los, how == Read::ByGetter ? 0x02 : 0);
    EXPECT_FALSE(path.bus.latchedFlagSet()) << "read, so cleared in the module";
  }
  /// What another handle's getter shows of it: true when it sees the flag.
  bool seenBy(tcv_t* h, Read how) {
    path.later();
    if (how == Read::ByGetter)
      return tcv_get_rx_los(h) == 0x02;
    tcv_monitor_flags_t flags{};
    EXPECT_EQ(tcv_ext_read_monitor_flags(h, &flags), 0);
    return flags.flags[GetParam().lane][GetParam().monitor] == GetParam().flag;
  }

  OnePath path;
};

TEST_P(SharedFlags, AFlagOneHandleReadReachesEveryOtherHandleOnce) {
  for (const Read how : {Read::ByGetter, Read::BySweep}) {
    SCOPED_TRACE(how == Read::ByGetter ? "read by a getter" : "read by a sweep");
    tcv_t* first = path.open();
    tcv_t* second = path.open();
    tcv_t* third = path.open();
    raise(how);
    readBy(first, how);
    EXPECT_TRUE(seenBy(second, how));
    EXPECT_FALSE(seenBy(second, how)) << "once";
    EXPECT_TRUE(seenBy(third, how));
    if (how == Read::ByGetter) {
      EXPECT_EQ(path.transactionsOf([&] { EXPECT_FALSE(seenBy(first, how)); }), 0U)
          << "its own read handed out, IntL released: nothing more";
    }
    for (tcv_t* h : {first, second, third})
      path.destroy(h);
  }
}

TEST_P(SharedFlags, AHandleThatOpensAfterTheFlagsWereReadGetsThemOnce) {
  for (const Read how : {Read::ByGetter, Read::BySweep}) {
    SCOPED_TRACE(how == Read::ByGetter ? "read by a getter" : "read by a sweep");
    tcv_t* first = path.open();
    raise(how);
    readBy(first, how);
    tcv_t* late = path.open();
    EXPECT_TRUE(seenBy(late, how));
    EXPECT_FALSE(seenBy(late, how)) << "once";
    tcv_t* later = path.open();
    EXPECT_TRUE(seenBy(later, how)) << "every handle that opens gets them";
    for (tcv_t* h : {first, late, later})
      path.destroy(h);
  }
}

TEST_P(SharedFlags, AnotherModuleOnThePathInheritsNoFlags) {
  for (const Read how : {Read::ByGetter, Read::BySweep}) {
    SCOPED_TRACE(how == Read::ByGetter ? "read by a getter" : "read by a sweep");
    tcv_t* first = path.open();
    raise(how);
    readBy(first, how);
    path.replaceModule(first);
    tcv_t* next = path.open(); // finds the new module
    EXPECT_FALSE(seenBy(next, how));
    ASSERT_EQ(tcv_init(first, 1), 0); // the first handle finds it too
    EXPECT_FALSE(seenBy(first, how));
    for (tcv_t* h : {first, next})
      path.destroy(h);
  }
}

// A host opens a handle again when the module may be another: like the flags
// it read itself, those waiting for it are dropped. Not for the others.
TEST_P(SharedFlags, AHandleOpeningAgainDropsWhatWaitedForItAlone) {
  for (const Read how : {Read::ByGetter, Read::BySweep}) {
    SCOPED_TRACE(how == Read::ByGetter ? "read by a getter" : "read by a sweep");
    tcv_t* first = path.open();
    tcv_t* second = path.open();
    tcv_t* third = path.open();
    raise(how);
    readBy(first, how);
    ASSERT_EQ(tcv_init(second, 1), 0);
    EXPECT_FALSE(seenBy(second, how));
    EXPECT_TRUE(seenBy(third, how));
    for (tcv_t* h : {first, second, third})
      path.destroy(h);
  }
}

TEST_P(SharedFlags, AHandleClosingLosesNoFlagForTheOthers) {
  for (const Read how : {Read::ByGetter, Read::BySweep}) {
    SCOPED_TRACE(how == Read::ByGetter ? "read by a getter" : "read by a sweep");
    tcv_t* first = path.open();
    tcv_t* second = path.open();
    tcv_t* third = path.open();
    raise(how);
    readBy(first, how);
    path.destroy(first);  // the reader goes
    path.destroy(second); // and one that never looked
    EXPECT_TRUE(seenBy(third, how));
    tcv_t* late = path.open();
    EXPECT_TRUE(seenBy(late, how)) << "opened after the reader went";
    for (tcv_t* h : {third, late})
      path.destroy(h);
  }
}

TEST_P(SharedFlags, APathKeepsNothingOnceItsLastHandleIsGone) {
  const size_t before = PathState::paths();
  tcv_t* first = path.open();
  tcv_t* second = path.open();
  EXPECT_EQ(PathState::paths(), before + 1) << "one state for the path";
  raise(Read::ByGetter);
  readBy(first, Read::ByGetter);
  path.destroy(first);
  path.destroy(second);
  EXPECT_EQ(PathState::paths(), before);
  EXPECT_FALSE(seenBy(path.open(), Read::ByGetter));
}

// The sweep leaves the flags it read in the sweeping handle's own slots: its
// getter of them shows them too, though the module has forgotten them.
TEST_P(SharedFlags, TheHandleThatSweptShowsWhatItSwept) {
  tcv_t* only = path.open();
  raise(Read::BySweep);
  readBy(only, Read::BySweep);
  EXPECT_TRUE(seenBy(only, Read::BySweep));
  EXPECT_FALSE(seenBy(only, Read::BySweep)) << "once";
}

INSTANTIATE_TEST_SUITE_P(Maps, SharedFlags, ::testing::ValuesIn(kMaps),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- CMIS lane flags ------------------------------------------------------------

/// The HAL's RX LOS getter and the flags of page 11h read the same bytes
/// (134-153, one read): what one takes from the module the other still gets,
/// on the same handle and on another.
TEST(SharedLaneFlags, RxLosTheHalReadIsAmongTheLaneFlagsOfEveryHandle) {
  OnePath path(qsfpDdTunable);
  tcv_t* hal = path.open();
  tcv_t* tool = path.open();
  path.bus.at(kA0, 0x11, 147) = 0x02; // RX LOS lane 2
  path.bus.at(kA0, 0x11, 135) = 0x01; // TX fault lane 1
  path.later();
  EXPECT_EQ(tcv_get_rx_los(hal), 0x02);
  EXPECT_FALSE(path.bus.latchedFlagSet());
  for (tcv_t* h : {hal, tool}) {
    path.later();
    tcv_monitor_flags_t flags{};
    ASSERT_EQ(tcv_ext_read_monitor_flags(h, &flags), 0);
    EXPECT_EQ(flags.status[2], TCV_LANE_FLAG_RX_LOS);
    EXPECT_EQ(flags.status[1], TCV_LANE_FLAG_TX_FAULT);
    ASSERT_EQ(tcv_ext_read_monitor_flags(h, &flags), 0);
    EXPECT_EQ(flags.status[2], 0) << "once";
  }
  // And the other way round: the tool's read leaves TX fault for the HAL.
  path.bus.at(kA0, 0x11, 135) = 0x04;
  path.later();
  tcv_monitor_flags_t flags{};
  ASSERT_EQ(tcv_ext_read_monitor_flags(tool, &flags), 0);
  EXPECT_EQ(flags.status[3], TCV_LANE_FLAG_TX_FAULT);
  path.later();
  EXPECT_EQ(tcv_get_tx_fault(hal), 0x01 | 0x04) << "lane 1 from its own read, not yet taken";
}

} // namespace
} // namespace tcvtest
