// Cards as the element sees them: its own line card, or a line card seen from
// the MPU (which names the card's slots two lower and reaches its devices under
// "lc<n>/" paths), and cards leaving.
#include <ostream>
#include <string>
#include <vector>

#include "hal_sim_fixture.h"

namespace integ {
namespace {

// Module profiles plugged into the 10G and the 100G cage.
constexpr const char* kSfp = "10gbase-lr-sfp-plus";
constexpr const char* kQsfp = "100gbase-lr4-qsfp28";

// Gives "?" when printing fails, so a bad limid shows as a name mismatch rather than stale buffer
// text.
std::string nameOf(limid_t limid) {
  char name[64] = {};
  return limid_to_intfname(limid, name, sizeof name) == 0 ? name : "?";
}

struct ViewCase {
  const char* label;
  // True puts the software on an MPU in slot 1, which reaches the card's devices under "lc<n>/"
  // paths.
  bool seen_from_mpu;
  uint8_t slot;
  // The fixture reaches the card's devices under "lc" plus this number minus one, so 3 gives
  // "lc2/".
  uint8_t line_card;
  std::vector<std::string> names; // of the card's two ports
};

void PrintTo(const ViewCase& c, std::ostream* out) {
  *out << c.label;
}

class CardView : public HalOnSimulator, public ::testing::WithParamInterface<ViewCase> {};

// The card is built with a 10G and a 100G port. Both are named and both modules are read and
// driven, so a cage wired to the wrong port fails here.
TEST_P(CardView, CagesAreNamedAndReachedAsThePlatformMountsThem) {
  const ViewCase& c = GetParam();
  CardOptions options;
  options.slot = c.slot;
  options.line_card = c.line_card;
  options.seen_from_mpu = c.seen_from_mpu;
  const std::vector<Cage> cages = insertCard(
      {FM_PORT_TYPE_TEN_GIGABIT_ETHERNET, FM_PORT_TYPE_HUNDRED_GIGABIT_ETHERNET}, options);
  ASSERT_EQ(cages.size(), 2u);
  EXPECT_EQ(nameOf(cages[0].limid), c.names[0]);
  EXPECT_EQ(nameOf(cages[1].limid), c.names[1]);

  chassis().plug(cages[0].id, kSfp);
  chassis().plug(cages[1].id, kQsfp);
  // Each poll that is not done advances the virtual clock, giving the modules time to come up.
  ASSERT_TRUE(pollUntil([&] { return idle(cages[0]) && idle(cages[1]); }));
  EXPECT_STREQ(hal_->getTcvInfo(cages[0].limid).vendorPN, "HT-SFPP-10G-LR");
  EXPECT_STREQ(hal_->getTcvInfo(cages[1].limid).vendorPN, "HT-QSFP28-LR4");
  // Cage signals reach the right cages too.
  EXPECT_FALSE(chassis().lpModeAsserted(cages[1].id));
  // Asserting TX disable on the first port must reach only the first cage.
  hal_->setTxDis(cages[0].limid, true);
  EXPECT_TRUE(chassis().txDisableAsserted(cages[0].id));
  EXPECT_FALSE(chassis().txDisableAsserted(cages[1].id));
}

// Both views expect the same names. The own card in slot 3 shows slot 3, and slot 5 seen from the
// MPU shows 5 - 2 = 3.
INSTANTIATE_TEST_SUITE_P(
    Views, CardView,
    ::testing::Values(ViewCase{"own_card",
                               false,
                               3,
                               1,
                               {"ten-gigabit-ethernet 1/3/1", "hundred-gigabit-ethernet 1/3/2"}},
                      ViewCase{"from_mpu",
                               true,
                               5,
                               3,
                               {"ten-gigabit-ethernet 1/3/1", "hundred-gigabit-ethernet 1/3/2"}}),
    [](const auto& info) { return std::string(info.param.label); });

// The first card takes the default slot 3 and the second takes slot 4. Only the slot-3 card is
// removed.
TEST_F(HalOnSimulator, CardRemovalForgetsOnlyItsOwnPorts) {
  CardOptions second;
  second.slot = 4;
  const Cage gone = insertCage(FM_PORT_TYPE_TEN_GIGABIT_ETHERNET);
  const Cage kept = insertCage(FM_PORT_TYPE_TEN_GIGABIT_ETHERNET, second);
  chassis().plug(gone.id, kSfp);
  chassis().plug(kept.id, kSfp);
  ASSERT_TRUE(pollUntil([&] { return idle(gone) && idle(kept); }));

  // Chassis 1, slot 3: the card that holds the gone cage.
  hal_->cardPhysRemoved(haltcv::chassis::slot_id(1, 3));
  // The registry keeps exactly the other card's single port.
  EXPECT_EQ(hal_->getTransceiverLimidList(), std::vector<limid_t>{kept.limid});
  EXPECT_EQ(hal_->getTcvStatus(gone.limid).presence, TCV_PRESENCE_UNKNOWN_PORT);
  EXPECT_FALSE(hal_->getTcvInfo(gone.limid).valid);
  EXPECT_FALSE(hal_->getTcvDigitalDiagnostics(gone.limid).valid);

  // The other card's module stays open and quiet.
  EXPECT_TRUE(poll().empty());
  EXPECT_STREQ(hal_->getTcvInfo(kept.limid).vendorPN, "HT-SFPP-10G-LR");
}

} // namespace
} // namespace integ
