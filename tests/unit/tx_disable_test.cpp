// Transmitter disable: which path each kind of port takes, and the copper SFP
// PHY power sequence with its register transfers, pause, re-initialisation,
// sleep mode and failures.
#include <gmock/gmock.h>

#include <optional>
#include <set>

#include "module_fixture.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

// Fixture for setTxDis. Each test builds one port in the state its path needs, then checks only
// the calls setTxDis makes.
class TxDisableTest : public ModuleTest {
protected:
  /// Inserts the card; gives its port an open module if asked, and the copper
  /// flag that the last poll would have recorded.
  TransceiverPort* prepare(const doubles::Card& card, bool module_open, uint8_t copper) {
    // open also gives the port an open module. For four-lane ports, that decides between the
    // module path and the TxDis switch.
    TransceiverPort* port = module_open ? open(card) : insert(card);
    // For an SFP with an open module, this stored flag is what selects the copper PHY sequence.
    port->last_status_.copper = copper;
    // Clears the construction calls so later assertions see setTxDis alone.
    forget_calls();
    return port;
  }
  // Ten-gigabit SFP with an open module flagged copper: the only setup in these tables that runs
  // the PHY power sequence.
  TransceiverPort* copper_sfp() { return prepare(ten_gig_card(), true, 1); }
};

/* ---- unknown limid -------------------------------------------------------------- */

struct InvalidLimidCase {
  const char* label;
  const char* known_name; // name the identifier services give the limid, if any
  const char* text;
};

class InvalidLimid : public TxDisableTest,
                     public ::testing::WithParamInterface<InvalidLimidCase> {};

TEST_P(InvalidLimid, OneFailureRecordAndNoCallback) {
  const InvalidLimidCase& c = GetParam();
  prepare(ten_gig_card(), true, 1);
  // 9999 belongs to no port. A named case overwrites it with the limid of 1/9/9, a slot no card
  // occupies, so setTxDis still finds no port.
  limid_t limid = 9999;
  if (c.known_name != nullptr)
    limid_from_intfname(&limid, c.known_name);
  // Drops the lookup made while building the case.
  forget_calls();

  hal_->setTxDis(limid, true);

  // The only call is the reverse lookup for the message; no switch or register is touched.
  EXPECT_THAT(calls(), ElementsAre("limid_to_intfname(" + std::to_string(limid) + ")"));
  ASSERT_EQ(platform().records.size(), 1u);
  const doubles::LogRecord& record = platform().records[0];
  // One record at level 12 quoting the name, or empty quotes when the limid has no name.
  EXPECT_EQ(record.level, 12);
  EXPECT_EQ(record.function, "setTxDis");
  EXPECT_EQ(record.text, c.text);
  EXPECT_EQ(errors(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Names, InvalidLimid,
    ::testing::Values(InvalidLimidCase{"named", "ten-gigabit-ethernet 1/9/9",
                                       "setTxDis::invalid limid 'ten-gigabit-ethernet 1/9/9'"},
                      InvalidLimidCase{"unnamed", nullptr, "setTxDis::invalid limid ''"}),
    [](const auto& info) { return std::string(info.param.label); });

/* ---- which path --------------------------------------------------------------- */

struct PathCase {
  const char* label;
  bool four_lane;
  bool module_open;
  uint8_t copper;
  bool disable;
  std::vector<std::string> calls;
};

class TxPath : public TxDisableTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(TxPath, OnlyTheExpectedSwitchIsUsed) {
  const PathCase& c = GetParam();
  // The row chooses card kind, module state and copper flag.
  TransceiverPort* port =
      prepare(c.four_lane ? hundred_gig_card() : ten_gig_card(), c.module_open, c.copper);

  hal_->setTxDis(port->limid_, c.disable);

  // Exactly one switch call per case, with no records and no error text.
  EXPECT_THAT(calls(), ElementsAreArray(c.calls));
  EXPECT_EQ(errors(), "");
  EXPECT_THAT(platform().records, IsEmpty());
}

// A four-lane port with an open module goes through tcv_set_tx_disable on the module's device,
// ignoring the copper flag. Without a module it uses TxDis on qsfp-ctrl index 2. An optical SFP,
// or a copper one without a module, uses TxDis on sfp-ctrl index 7.
INSTANTIATE_TEST_SUITE_P(
    Ports, TxPath,
    ::testing::Values(
        PathCase{
            "four_lane_module_off", true, true, 0, true, {"tcv_set_tx_disable(/dev/i2c-20,1)"}},
        PathCase{
            "four_lane_module_on", true, true, 0, false, {"tcv_set_tx_disable(/dev/i2c-20,0)"}},
        PathCase{"four_lane_ignores_copper_flag",
                 true,
                 true,
                 1,
                 false,
                 {"tcv_set_tx_disable(/dev/i2c-20,0)"}},
        PathCase{"four_lane_no_module_off", true, false, 0, true, {"TxDis(qsfp-ctrl,2,1)"}},
        PathCase{"four_lane_no_module_on", true, false, 0, false, {"TxDis(qsfp-ctrl,2,0)"}},
        PathCase{"optical_off", false, true, 0, true, {"TxDis(sfp-ctrl,7,1)"}},
        PathCase{"optical_on", false, true, 0, false, {"TxDis(sfp-ctrl,7,0)"}},
        PathCase{"copper_no_module_off", false, false, 1, true, {"TxDis(sfp-ctrl,7,1)"}},
        PathCase{"copper_no_module_on", false, false, 1, false, {"TxDis(sfp-ctrl,7,0)"}}),
    [](const auto& info) { return std::string(info.param.label); });

/* ---- copper PHY power-down bit --------------------------------------------------- */

struct PhyBitCase {
  const char* label;
  bool disable;
  std::vector<uint8_t> phy; // control register: high byte, low byte
  // Expected first write, the high byte, as '=' and two hex digits.
  const char* first_write;
  const char* second_write;
};

class PhyPowerDownBit : public TxDisableTest, public ::testing::WithParamInterface<PhyBitCase> {};

TEST_P(PhyPowerDownBit, OnlyBit11OfTheControlRegisterChanges) {
  const PhyBitCase& c = GetParam();
  TransceiverPort* port = copper_sfp();
  // Register bytes the I2C double returns for the module's device.
  platform().phy["/dev/i2c-5"] = c.phy;

  hal_->setTxDis(port->limid_, c.disable);

  // All four transfers use the same arguments: two reads, then the high byte written, then the low
  // byte.
  const std::string at = "(/dev/i2c-5,86,0,1)";
  EXPECT_THAT(doubles::calls_starting_with({"I2c"}),
              ElementsAre("I2cReadCb" + at, "I2cReadCb" + at, "I2cWriteCb" + at + c.first_write,
                          "I2cWriteCb" + at + c.second_write));
}

// Bit 11 of the 16-bit register is 0x08 of the high byte. Off turns 0x11 into 0x19 and 0xF7 into
// 0xFF; on turns 0x19 into 0x11 and 0xFF into 0xF7. The low byte is always written back as read.
INSTANTIATE_TEST_SUITE_P(
    Registers, PhyPowerDownBit,
    ::testing::Values(PhyBitCase{"off_sets_the_bit", true, {0x11, 0x40}, "=19", "=40"},
                      PhyBitCase{"off_keeps_a_set_bit", true, {0x19, 0x40}, "=19", "=40"},
                      PhyBitCase{"off_keeps_other_bits", true, {0xF7, 0xFF}, "=FF", "=FF"},
                      PhyBitCase{"on_clears_the_bit", false, {0x19, 0x40}, "=11", "=40"},
                      PhyBitCase{"on_keeps_a_clear_bit", false, {0x11, 0x40}, "=11", "=40"},
                      PhyBitCase{"on_leaves_the_low_byte", false, {0xFF, 0x08}, "=F7", "=08"}),
    [](const auto& info) { return std::string(info.param.label); });

/* ---- copper sequences ------------------------------------------------------------ */

const char* const kRead = "I2cReadCb(/dev/i2c-5,86,0,1)";
// Writes for the register read back as 0x19 0x40. Power-down set gives 19, cleared gives 11, and
// the low byte 40 is written back unchanged.
const char* const kWriteOff = "I2cWriteCb(/dev/i2c-5,86,0,1)=19";
const char* const kWriteOn = "I2cWriteCb(/dev/i2c-5,86,0,1)=11";
const char* const kWriteLow = "I2cWriteCb(/dev/i2c-5,86,0,1)=40";
const char* const kOff = "TxDis(sfp-ctrl,7,1)";
const char* const kOn = "TxDis(sfp-ctrl,7,0)";
// 300000 microseconds: the 300 ms pause, taken only when the transmitter is enabled.
const char* const kPause = "usleep(300000)";
const char* const kPhyInit = "sfft_phy_init(/dev/i2c-5)";
const char* const kLocal = "fm_local_slot()";
// Read only on the enable path, after PHY initialisation.
const char* const kSleepMode = "fm_scalar_card_hal_tcv_giga_copper_sfp_sleep_mode(254)";
const char* const kEnableSleep = "sfft_copper_sfp_enable_sleep(/dev/i2c-5)";

const char* const kReadFailed = "haltcv: failed to read i2c phy reg\n";
const char* const kWriteFailed = "haltcv: failed to write i2c phy reg\n";
// Added after any failed transfer, following the transfer's own message.
const char* const kPowerFailed = "haltcv: failed to set PHY power down or feature not available\n";
const char* const kInitFailed = "haltcv: failed when attempted to initialize the SFP PHY\n";
const char* const kSleepFailed = "haltcv: failed to enable sleep mode on SFP PHY\n";

struct CopperCase {
  const char* label;
  bool disable;
  std::set<int> i2c_failures; // ordinal numbers of the failing transfers
  // Any nonzero result counts as failure; 1 and -1 both produce the init message.
  int phy_init_result;
  int enable_sleep_result;
  // Unset means the sleep setting was never written. It behaves like false, so sleep is not
  // enabled.
  std::optional<bool> sleep_setting;
  std::vector<std::string> calls;
  std::string errors;
};

class CopperSequence : public TxDisableTest, public ::testing::WithParamInterface<CopperCase> {};

TEST_P(CopperSequence, StepsRunInOrderAndFailuresDoNotStopThem) {
  const CopperCase& c = GetParam();
  TransceiverPort* port = copper_sfp();
  doubles::Module& m = module(port);
  m.phy_init_result = c.phy_init_result;
  m.enable_sleep_result = c.enable_sleep_result;
  platform().copper_sleep = c.sleep_setting;
  // 0x19 has the power-down bit set, so the enable path has something to clear.
  platform().phy["/dev/i2c-5"] = {0x19, 0x40}; // powered down and auto-negotiating
  platform().i2c_failures = c.i2c_failures;

  hal_->setTxDis(port->limid_, c.disable);

  EXPECT_THAT(calls(), ElementsAreArray(c.calls));
  EXPECT_EQ(errors(), c.errors);
  // Only the enable path sleeps, once, for 300000 µs.
  EXPECT_EQ(platform().slept_us, c.disable ? 0 : 300000);
}

// Ordinals count reads and writes together: 1 and 2 are the reads, 3 and 4 the writes. A failed
// transfer ends the register step and skips later transfers, but TxDis, PHY init and the sleep
// steps still run. Disabling powers the PHY down before the switch; enabling switches on, pauses,
// powers up, re-initialises, then asks for the sleep setting.
INSTANTIATE_TEST_SUITE_P(
    Sequences, CopperSequence,
    ::testing::Values(
        CopperCase{"off", true, {}, 0, 0, true, {kRead, kRead, kWriteOff, kWriteLow, kOff}, ""},
        CopperCase{"off_first_read_fails",
                   true,
                   {1},
                   0,
                   0,
                   true,
                   {kRead, kOff},
                   std::string(kReadFailed) + kPowerFailed},
        CopperCase{"off_second_read_fails",
                   true,
                   {2},
                   0,
                   0,
                   true,
                   {kRead, kRead, kOff},
                   std::string(kReadFailed) + kPowerFailed},
        CopperCase{"off_first_write_fails",
                   true,
                   {3},
                   0,
                   0,
                   true,
                   {kRead, kRead, kWriteOff, kOff},
                   std::string(kWriteFailed) + kPowerFailed},
        CopperCase{"off_second_write_fails",
                   true,
                   {4},
                   0,
                   0,
                   true,
                   {kRead, kRead, kWriteOff, kWriteLow, kOff},
                   std::string(kWriteFailed) + kPowerFailed},
        CopperCase{"on_sleep_setting_not_written",
                   false,
                   {},
                   0,
                   0,
                   std::nullopt,
                   {kOn, kPause, kRead, kRead, kWriteOn, kWriteLow, kPhyInit, kLocal, kSleepMode},
                   ""},
        CopperCase{"on_sleep_off",
                   false,
                   {},
                   0,
                   0,
                   false,
                   {kOn, kPause, kRead, kRead, kWriteOn, kWriteLow, kPhyInit, kLocal, kSleepMode},
                   ""},
        CopperCase{"on_sleep_on",
                   false,
                   {},
                   0,
                   0,
                   true,
                   {kOn, kPause, kRead, kRead, kWriteOn, kWriteLow, kPhyInit, kLocal, kSleepMode,
                    kEnableSleep},
                   ""},
        CopperCase{"on_first_read_fails",
                   false,
                   {1},
                   0,
                   0,
                   true,
                   {kOn, kPause, kRead, kPhyInit, kLocal, kSleepMode, kEnableSleep},
                   std::string(kReadFailed) + kPowerFailed},
        CopperCase{"on_phy_init_fails",
                   false,
                   {},
                   1,
                   0,
                   false,
                   {kOn, kPause, kRead, kRead, kWriteOn, kWriteLow, kPhyInit, kLocal, kSleepMode},
                   kInitFailed},
        CopperCase{"on_enable_sleep_fails",
                   false,
                   {},
                   0,
                   1,
                   true,
                   {kOn, kPause, kRead, kRead, kWriteOn, kWriteLow, kPhyInit, kLocal, kSleepMode,
                    kEnableSleep},
                   kSleepFailed},
        CopperCase{
            "on_every_step_fails",
            false,
            {3},
            -1,
            -1,
            true,
            {kOn, kPause, kRead, kRead, kWriteOn, kPhyInit, kLocal, kSleepMode, kEnableSleep},
            std::string(kWriteFailed) + kPowerFailed + kInitFailed + kSleepFailed}),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace
