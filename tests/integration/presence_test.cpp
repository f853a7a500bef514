// Modules coming and going, and modules that answer badly or not at all: what
// the host hears from the poll, and what the library then holds.
#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "hal_sim_fixture.h"
#include "profile_facts.h"

namespace integ {
namespace {

/// A profile and a port type that takes it.
struct Plugged {
  const char* profile;
  fm_port_type port;
};

// Each constant pairs a profile with a port type whose cage takes it. The QSFP28 and QSFP-DD
// profiles share the hundred-gigabit port type, so only the profile tells them apart.
const Plugged kSfp{"10gbase-lr-sfp-plus", FM_PORT_TYPE_TEN_GIGABIT_ETHERNET};
const Plugged kQsfp{"100gbase-lr4-qsfp28", FM_PORT_TYPE_HUNDRED_GIGABIT_ETHERNET};
const Plugged kQsfpDd{"100g-dwdm-tunable-qsfp-dd", FM_PORT_TYPE_HUNDRED_GIGABIT_ETHERNET};

void PrintTo(const Plugged& p, std::ostream* out) {
  *out << p.profile;
}

// Makes a test-name suffix by turning each hyphen into an underscore, because gtest parameter
// names allow only letters, digits and underscores; "10gbase-lr-sfp-plus" becomes
// "10gbase_lr_sfp_plus".
std::string labelOf(const char* profile) {
  std::string label = profile;
  for (char& ch : label)
    if (ch == '-')
      ch = '_';
  return label;
}

class PresenceTest : public HalOnSimulator {
protected:
  // Checks that the library holds nothing for the cage: the identifier is 0, and info, digital
  // diagnostics and temperature are all marked invalid.
  static void expectNothingOpen(const HalTcvLL& hal, limid_t limid) {
    EXPECT_EQ(hal.getTcvInfo(limid).identifier, 0);
    EXPECT_FALSE(hal.getTcvInfo(limid).valid);
    EXPECT_FALSE(hal.getTcvDigitalDiagnostics(limid).valid);
    EXPECT_FALSE(hal.GetTcvTemperature(limid).valid);
  }
};

/* ---- removal and swap ----------------------------------------------------------------- */

class Removal : public PresenceTest, public ::testing::WithParamInterface<Plugged> {};

// The clock does not move between the unplug and the poll, so that one poll alone must both report
// the module absent and clear what the library held. The later poll, one second on, must stay
// silent, which shows the removal is reported only once.
TEST_P(Removal, IsReportedOnceAndTheModuleForgotten) {
  const Cage cage = insertCage(GetParam().port);
  plugAndBringUp(cage, GetParam().profile);

  chassis().unplug(cage.id);
  const auto reports = reportsFor(poll(), cage.limid);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].presence, TCV_PRESENCE_ABSENT);
  EXPECT_EQ(reports[0].diagnosticType, 0u);
  EXPECT_FALSE(inspect(cage).module_open);
  expectNothingOpen(*hal_, cage.limid);
  EXPECT_EQ(hal_->getTcvStatus(cage.limid).presence, TCV_PRESENCE_ABSENT);

  chassis().advance(1s);
  EXPECT_TRUE(reportsFor(poll(), cage.limid).empty());
}

INSTANTIATE_TEST_SUITE_P(Modules, Removal, ::testing::Values(kSfp, kQsfp, kQsfpDd),
                         [](const auto& info) { return labelOf(info.param.profile); });

struct SwapCase {
  const char* label;
  fm_port_type port;
  const char* before;
  const char* after;
};

void PrintTo(const SwapCase& c, std::ostream* out) {
  *out << c.label;
}

class Swap : public PresenceTest, public ::testing::WithParamInterface<SwapCase> {};

TEST_P(Swap, BetweenTwoPollsIsReportedAsRemovalThenArrival) {
  const SwapCase& c = GetParam();
  const Cage cage = insertCage(c.port);
  plugAndBringUp(cage, c.before);
  // For a tunable target, the host's DWDM configuration is set from the profile's starting tuning
  // before the new module goes in.
  const ProfileFacts after = readProfile(c.after);
  if (after.tunable_initial)
    hal_->setDwdmConfig(cage.limid, *after.tunable_initial);

  // Plugging into an occupied cage replaces its module with no poll in between. The single poll
  // must therefore report the old module gone and then the new one present, in that order.
  chassis().plug(cage.id, c.after);
  const auto reports = reportsFor(poll(), cage.limid);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].presence, TCV_PRESENCE_ABSENT);
  EXPECT_EQ(reports[1].presence, TCV_PRESENCE_PRESENT);
  // The copper flag follows the profile's connector code: it is 1 exactly when that code is 0x22.
  EXPECT_EQ(reports[1].copper, after.connector == 0x22 ? 1 : 0);

  ASSERT_TRUE(pollUntilIdle(cage));
  const Transceiver_info_t info = hal_->getTcvInfo(cage.limid);
  EXPECT_EQ(info.identifier, after.identifier);
  EXPECT_STREQ(info.vendorPN, after.vendor_pn.c_str());
  EXPECT_STREQ(info.vendorSN, after.vendor_sn.c_str());
  // After bring-up the new module's identity must match its profile, and LPMode must end up
  // released.
  EXPECT_FALSE(chassis().lpModeAsserted(cage.id));
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, Swap,
    ::testing::Values(SwapCase{"fibre_to_copper", FM_PORT_TYPE_GIGABIT_ETHERNET, "1000base-lx-sfp",
                               "1000base-t-copper-sfp"},
                      SwapCase{"copper_to_fibre", FM_PORT_TYPE_GIGABIT_ETHERNET,
                               "1000base-t-copper-sfp", "no-diagnostics-sfp"},
                      SwapCase{"qsfp28_to_tunable", FM_PORT_TYPE_HUNDRED_GIGABIT_ETHERNET,
                               "100gbase-lr4-qsfp28", "100g-dwdm-tunable-qsfp-dd"},
                      SwapCase{"tunable_to_qsfp28", FM_PORT_TYPE_HUNDRED_GIGABIT_ETHERNET,
                               "100g-dwdm-tunable-qsfp-dd", "100gbase-lr4-qsfp28"}),
    [](const auto& info) { return std::string(info.param.label); });

/* ---- bus errors and silent modules ----------------------------------------------------- */

class NoisyBus : public PresenceTest, public ::testing::WithParamInterface<Plugged> {};

TEST_P(NoisyBus, ModulesStillComeUp) {
  // A card full of the same module, each cage failing a tenth of its
  // transactions in its own pattern.
  constexpr int kCages = 8;
  const std::vector<Cage> cages = insertCard(std::vector<fm_port_type>(kCages, GetParam().port));
  const ProfileFacts facts = readProfile(GetParam().profile);
  for (const Cage& cage : cages) {
    // Each cage fails a tenth of its transactions, and each gets its own seed, 1000 plus its id,
    // so failures fall at different points on each cage.
    chassis().setI2cErrorRate(cage.id, 0.1, 1000 + cage.id);
    if (facts.tunable_initial)
      hal_->setDwdmConfig(cage.limid, *facts.tunable_initial);
    chassis().plug(cage.id, GetParam().profile);
  }
  pollUntil([&] {
    return std::all_of(cages.begin(), cages.end(), [](const Cage& c) { return idle(c); });
  });

  int refused_opens = 0;
  for (const Cage& cage : cages) {
    SCOPED_TRACE("cage " + std::to_string(cage.id));
    ASSERT_TRUE(idle(cage)) << describe(cage);
    // Every cage starts with 30 open attempts, so this sums the refused opens across the card. For
    // example, cages left at 30, 28 and 29 add 0 + 2 + 1 = 3.
    refused_opens += 30 - inspect(cage).open_attempts_left;
    EXPECT_EQ(hal_->getTcvStatus(cage.limid).presence, TCV_PRESENCE_PRESENT);
    const Transceiver_info_t info = hal_->getTcvInfo(cage.limid);
    EXPECT_TRUE(info.valid);
    EXPECT_EQ(info.identifier, facts.identifier);
    EXPECT_STREQ(info.vendorPN, facts.vendor_pn.c_str());
    EXPECT_STREQ(info.vendorSN, facts.vendor_sn.c_str());
  }
  // The errors did reach the opens.
  EXPECT_GT(chassis().totalStats().failed, 0u);
  EXPECT_GT(refused_opens, 0);
}

INSTANTIATE_TEST_SUITE_P(TenPercent, NoisyBus, ::testing::Values(kSfp, kQsfp, kQsfpDd),
                         [](const auto& info) { return labelOf(info.param.profile); });

class SilentModule : public PresenceTest, public ::testing::WithParamInterface<Plugged> {};

TEST_P(SilentModule, IsTriedThirtyTimesAndReportedOnce) {
  constexpr int kAttempts = 30;
  const Cage cage = insertCage(GetParam().port);
  // This poll takes the empty cage's one report before the module arrives, so every report counted
  // in the loop belongs to the silent module.
  poll(); // the empty cage is reported once
  chassis().plug(cage.id, GetParam().profile);
  onModule(cage, [](sim::Module& module) { module.setUnresponsive(true); });
  // Resetting the counters here means the transaction count below holds only the identifier reads
  // of the open attempts.
  chassis().resetStats();

  std::vector<int> reported_at;
  // Forty polls one second apart, ten more than the attempt limit. The single present report must
  // come at poll 30, when the last attempt is given up, and polls 31 to 40 must add no report and
  // no transaction.
  for (int n = 1; n <= kAttempts + 10; ++n) {
    for (const Transceiver_status_t& status : reportsFor(poll(), cage.limid)) {
      reported_at.push_back(n);
      EXPECT_EQ(status.presence, TCV_PRESENCE_PRESENT);
    }
    chassis().advance(1s);
  }
  EXPECT_EQ(reported_at, std::vector<int>{kAttempts});
  // One identifier read per attempt, and none once given up.
  EXPECT_EQ(chassis().stats(cage.id).transactions, static_cast<uint64_t>(kAttempts));
  EXPECT_FALSE(inspect(cage).module_open);
  expectNothingOpen(*hal_, cage.limid);

  // Answering again changes nothing until the module is reseated.
  onModule(cage, [](sim::Module& module) { module.setUnresponsive(false); });
  chassis().resetStats();
  for (int n = 0; n < 5; ++n)
    EXPECT_TRUE(reportsFor(poll(), cage.limid).empty());
  EXPECT_EQ(chassis().stats(cage.id).transactions, 0u);

  // Only reseating starts the attempts over: an unplug seen by a poll, followed by a fresh plug
  // and bring-up.
  chassis().unplug(cage.id);
  poll();
  plugAndBringUp(cage, GetParam().profile);
  EXPECT_TRUE(hal_->getTcvInfo(cage.limid).valid);
}

INSTANTIATE_TEST_SUITE_P(Modules, SilentModule, ::testing::Values(kSfp, kQsfp),
                         [](const auto& info) { return labelOf(info.param.profile); });

class SlowModule : public PresenceTest, public ::testing::WithParamInterface<Plugged> {};

TEST_P(SlowModule, IsOpenedAndReportedOnceItsDataIsReady) {
  const Cage cage = insertCage(GetParam().port);
  poll();
  chassis().plug(cage.id, GetParam().profile);
  onModule(cage, [](sim::Module& module) { module.holdDataNotReady(2s); });

  std::vector<Transceiver_status_t> reports;
  // Twenty-five polls 200 ms apart cover five simulated seconds against the two-second hold. The
  // loop stops as soon as the cage goes idle.
  for (int n = 0; n < 25 && !idle(cage); ++n) {
    for (const Transceiver_status_t& status : reportsFor(poll(), cage.limid))
      reports.push_back(status);
    chassis().advance(200ms);
  }
  ASSERT_TRUE(idle(cage));
  // Refused opens while the data is not ready must not produce extra reports; only the final open
  // is reported.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].presence, TCV_PRESENCE_PRESENT);
  // Refused while not ready, without using up the attempts.
  EXPECT_LT(inspect(cage).open_attempts_left, 30);
  EXPECT_GT(inspect(cage).open_attempts_left, 0);
  EXPECT_TRUE(hal_->getTcvInfo(cage.limid).valid);
}

INSTANTIATE_TEST_SUITE_P(Modules, SlowModule, ::testing::Values(kSfp, kQsfp),
                         [](const auto& info) { return labelOf(info.param.profile); });

} // namespace
} // namespace integ
