// Feature-model and container-id services as the HAL reads them.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "hal_tcv_platform.h"
#include "haltcv/chassis/chassis_model.h"

namespace chassis = haltcv::chassis;

namespace {

// A line card with one port of each kind the HAL treats differently: an
// optical SFP, an electrical port without a cage and a 100G QSFP.
chassis::CardConfig line_card(uint32_t chassis_index, uint8_t slot) {
  // Each row of `ports` is type, port number and medium. Only ports 1 and 3 get a device-map row,
  // so the electrical port 2 has a port record but no cage.
  chassis::CardConfig card;
  card.chassis = chassis_index;
  card.slot = slot;
  // The line-card number is the slot plus one. So slot 6 gives lc_num 7, which
  // SlotRecordHasLineCardAndSlotNumbers checks.
  card.line_card = static_cast<uint8_t>(slot + 1);
  card.ports = {{FM_PORT_TYPE_TEN_GIGABIT_ETHERNET, 1, "Optical"},
                {FM_PORT_TYPE_GIGABIT_ETHERNET, 2, "Electrical"},
                {FM_PORT_TYPE_HUNDRED_GIGABIT_ETHERNET, 3, "Optical"}};
  // Row fields, in order, are controller device name, port number, controller index, I2C device
  // name, port type and SFF index. DeviceMapRowsCarryTheCardsCages compares them field by field in
  // that order.
  card.device_map = {{"cpld0", 1, 0, "i2c-11", FM_PORT_TYPE_TEN_GIGABIT_ETHERNET, 4},
                     {"cpld1", 3, 2, "i2c-13", FM_PORT_TYPE_HUNDRED_GIGABIT_ETHERNET, 5}};
  return card;
}

container_id_t built_slot(uint32_t chassis_index, uint32_t slot) {
  container_id_t id;
  // The id is filled with 0xAA first, so later lookups succeed only through bytes that
  // container_id_build_slot wrote.
  std::memset(&id, 0xAA, sizeof id);
  // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
  // returning void.
  EXPECT_EQ(container_id_build_slot(chassis_index, slot, &id), 0);
  return id;
}

class ChassisModel : public testing::Test {
protected:
  // The chassis model is global: cards, local card, wait-ready hook and call counters. Resetting
  // on both sides keeps one test's cards and hooks out of the next.
  void SetUp() override { chassis::reset(); }
  void TearDown() override { chassis::reset(); }
};

// ---- container ids -------------------------------------------------------

TEST_F(ChassisModel, CardIdAndBuiltSlotIdFindTheSameCard) {
  // The id from add_card and one built from chassis 2, slot 5 must reach the same stored card.
  container_id_t card = chassis::add_card(line_card(2, 5));
  container_id_t slot = built_slot(2, 5);

  const hal_tcv_map_tcv_devices* card_rows = nullptr;
  const hal_tcv_map_tcv_devices* slot_rows = nullptr;
  uint64_t card_count = 0;
  uint64_t slot_count = 0;
  ASSERT_EQ(fm_table_card_hal_tcv_map_tcv_devices(&card, &card_rows, &card_count), 0);
  ASSERT_EQ(fm_table_card_hal_tcv_map_tcv_devices(&slot, &slot_rows, &slot_count), 0);
  // Pointer equality, not just equal contents: both ids resolve to the very same row array held by
  // the model.
  EXPECT_EQ(card_rows, slot_rows);
  EXPECT_EQ(card_count, slot_count);

  const fm_slot_info* card_info = nullptr;
  const fm_slot_info* slot_info = nullptr;
  ASSERT_EQ(fm_get_slot_info_from_slot_id(&card, &card_info), 0);
  ASSERT_EQ(fm_get_slot_info_from_slot_id(&slot, &slot_info), 0);
  EXPECT_EQ(card_info, slot_info);

  // Both forms of id must also decode to chassis 2 without any table lookup.
  for (container_id_t* id : {&card, &slot}) {
    uint32_t chassis_index = 0;
    ASSERT_EQ(container_id_get_chassis_index(id, &chassis_index), 0);
    EXPECT_EQ(chassis_index, 2u);
  }
}

TEST_F(ChassisModel, SlotIdsTellChassisAndSlotApart) {
  chassis::add_card(line_card(1, 3));
  // The five ids are the real slot, chassis and slot swapped, the next slot, the next chassis, and
  // 3 + 256. The last differs from slot 3 only above the low byte, so it catches an id that keeps
  // just 8 bits of the slot.
  const std::vector<container_id_t> ids = {chassis::slot_id(1, 3), chassis::slot_id(3, 1),
                                           chassis::slot_id(1, 4), chassis::slot_id(2, 3),
                                           chassis::slot_id(1, 3 + 256)};
  for (std::size_t i = 0; i < ids.size(); ++i) {
    for (std::size_t j = 0; j < ids.size(); ++j) {
      // Each pair is compared over the whole container_id_t; only an id compared with itself may
      // match.
      EXPECT_EQ(std::memcmp(&ids[i], &ids[j], sizeof(container_id_t)) == 0, i == j);
    }
  }
  // Only the first names the card's slot.
  for (std::size_t i = 0; i < ids.size(); ++i) {
    container_id_t id = ids[i];
    uint32_t total = 0;
    // Only ids[0] is (1, 3), the slot that holds the card, so only it gives a ports total. The
    // index is streamed into the failure message to name the failing id.
    EXPECT_EQ(fm_ports_total(&id, &total) == 0, i == 0) << i;
  }
}

TEST_F(ChassisModel, ChassisIndexOfAnEmptySlotIsStillKnown) {
  // No card is added for chassis 9, slot 4. The chassis index still comes out, because it is
  // decoded from the id alone.
  container_id_t slot = built_slot(9, 4);
  uint32_t chassis_index = 0;
  EXPECT_EQ(container_id_get_chassis_index(&slot, &chassis_index), 0);
  EXPECT_EQ(chassis_index, 9u);
  // A null output pointer makes building fail with a negative result.
  EXPECT_LT(container_id_build_slot(1, 1, nullptr), 0);
}

// ---- card contents -------------------------------------------------------

TEST_F(ChassisModel, DeviceMapRowsCarryTheCardsCages) {
  const chassis::CardConfig config = line_card(1, 4);
  container_id_t card = chassis::add_card(config);

  const hal_tcv_map_tcv_devices* rows = nullptr;
  uint64_t count = 0;
  ASSERT_EQ(fm_table_card_hal_tcv_map_tcv_devices(&card, &rows, &count), 0);
  // Two rows here, one per device_map entry.
  ASSERT_EQ(count, config.device_map.size());
  for (std::size_t i = 0; i < count; ++i) {
    const chassis::DeviceMapRow& want = config.device_map[i];
    // Failures inside the loop are tagged with the row index.
    SCOPED_TRACE(i);
    EXPECT_STREQ(rows[i].ctrl_dev_name, want.ctrl_dev_name.c_str());
    EXPECT_EQ(rows[i].port_num, want.port_number);
    EXPECT_EQ(rows[i].ctrl_dev_idx, want.ctrl_dev_index);
    EXPECT_STREQ(rows[i].i2c_dev_name, want.i2c_dev_name.c_str());
    EXPECT_EQ(rows[i].port_type, want.port_type);
    EXPECT_EQ(rows[i].sfft_index, want.sff_index);
  }
}

TEST_F(ChassisModel, CardWithoutCagesHasAnEmptyDeviceMap) {
  chassis::CardConfig config = line_card(1, 4);
  config.device_map.clear();
  container_id_t card = chassis::add_card(config);
  const hal_tcv_map_tcv_devices* rows = nullptr;
  // The count starts at 7 so the test sees the call write 0. A card with no cages still succeeds,
  // unlike an unknown container.
  uint64_t count = 7;
  EXPECT_EQ(fm_table_card_hal_tcv_map_tcv_devices(&card, &rows, &count), 0);
  EXPECT_EQ(count, 0u);
}

TEST_F(ChassisModel, PortsReportTypeNumberAndMedium) {
  const chassis::CardConfig config = line_card(1, 4);
  container_id_t card = chassis::add_card(config);

  uint32_t total = 0;
  ASSERT_EQ(fm_ports_total(&card, &total), 0);
  // The total counts every port, electrical ones included: three for line_card.
  ASSERT_EQ(total, config.ports.size());
  for (uint32_t i = 0; i < total; ++i) {
    const fm_port_info* info = nullptr;
    ASSERT_EQ(fm_ports_info(&card, i, &info), 0);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->port_type, config.ports[i].type);
    EXPECT_EQ(info->port_num, config.ports[i].number);
    EXPECT_STREQ(info->medium, config.ports[i].medium.c_str());
  }
  // past_end starts as a non-null pointer (the address of total) so the check can see the failing
  // call clear it. Index `total` is one past the last port.
  const fm_port_info* past_end = reinterpret_cast<const fm_port_info*>(&total);
  EXPECT_LT(fm_ports_info(&card, total, &past_end), 0);
  EXPECT_EQ(past_end, nullptr);
}

TEST_F(ChassisModel, SlotRecordHasLineCardAndSlotNumbers) {
  container_id_t card = chassis::add_card(line_card(1, 6));
  const fm_slot_info* info = nullptr;
  ASSERT_EQ(fm_get_slot_info_from_slot_id(&card, &info), 0);
  // Slot 6 plus one gives line card 7.
  EXPECT_EQ(info->lc_num, 7);
  EXPECT_EQ(info->slot_num, 6);
}

// The HAL keeps these pointers for as long as the card is inserted, while
// other cards come and go.
TEST_F(ChassisModel, HandedOutRecordsSurviveChangesToOtherCards) {
  // Pointers to this card's rows and first port are taken before anything else changes.
  container_id_t card = chassis::add_card(line_card(1, 1));
  const hal_tcv_map_tcv_devices* rows = nullptr;
  uint64_t count = 0;
  const fm_port_info* port = nullptr;
  ASSERT_EQ(fm_table_card_hal_tcv_map_tcv_devices(&card, &rows, &count), 0);
  ASSERT_EQ(fm_ports_info(&card, 0, &port), 0);

  // Adding 38 cards (slots 2 to 39) and then removing the 19 even ones would move records kept in
  // storage that reallocates or compacts.
  for (uint8_t slot = 2; slot < 40; ++slot) {
    chassis::add_card(line_card(1, slot));
  }
  for (uint8_t slot = 2; slot < 40; slot += 2) {
    ASSERT_TRUE(chassis::remove_card(1, slot));
  }

  const hal_tcv_map_tcv_devices* rows_again = nullptr;
  ASSERT_EQ(fm_table_card_hal_tcv_map_tcv_devices(&card, &rows_again, &count), 0);
  EXPECT_EQ(rows_again, rows);
  // These reads go through the pointers taken before the churn, not through rows_again.
  EXPECT_STREQ(rows[0].ctrl_dev_name, "cpld0");
  EXPECT_STREQ(rows[1].i2c_dev_name, "i2c-13");
  EXPECT_STREQ(port->medium, "Optical");
}

// ---- filling the model ---------------------------------------------------

TEST_F(ChassisModel, RejectsCardsTheModelCannotHold) {
  chassis::add_card(line_card(1, 4));
  // A second card in an occupied slot is rejected.
  EXPECT_THROW(chassis::add_card(line_card(1, 4)), std::invalid_argument);

  chassis::CardConfig bad_port = line_card(1, 5);
  // Port type 8 is past the last index of the name table used in the insertion walk below, which
  // runs 0 to 7.
  bad_port.ports[0].type = static_cast<fm_port_type>(8);
  EXPECT_THROW(chassis::add_card(bad_port), std::invalid_argument);

  chassis::CardConfig bad_row = line_card(1, 6);
  bad_row.device_map[0].port_type = static_cast<fm_port_type>(200);
  EXPECT_THROW(chassis::add_card(bad_row), std::invalid_argument);

  // Rejected cards leave nothing behind, and the earlier card in slot 4 stays.
  EXPECT_TRUE(chassis::has_card(1, 4));
  EXPECT_FALSE(chassis::has_card(1, 5));
  EXPECT_FALSE(chassis::has_card(1, 6));
}

TEST_F(ChassisModel, RemovedCardIsGoneAndItsSlotFree) {
  container_id_t card = chassis::add_card(line_card(1, 4));
  chassis::add_card(line_card(1, 5));
  // Once removed, the card cannot be removed again, whether by id or by chassis and slot.
  ASSERT_TRUE(chassis::remove_card(card));
  EXPECT_FALSE(chassis::remove_card(card));
  EXPECT_FALSE(chassis::remove_card(1, 4));

  uint32_t total = 99;
  // The failed lookup still clears total from 99 to 0.
  EXPECT_LT(fm_ports_total(&card, &total), 0);
  EXPECT_EQ(total, 0u);
  EXPECT_TRUE(chassis::has_card(1, 5));

  // The slot takes a new card, reached through the same id.
  chassis::CardConfig replacement = line_card(1, 4);
  // The replacement keeps only the first port, so a total of 1 shows the id now reaches the new
  // card, not the removed one.
  replacement.ports.resize(1);
  EXPECT_NO_THROW(chassis::add_card(replacement));
  ASSERT_EQ(fm_ports_total(&card, &total), 0);
  EXPECT_EQ(total, 1u);
}

// ---- local card ----------------------------------------------------------

struct LocalCase {
  bool is_mpu;
  bool copper_sfp_sleep;
};

// gtest picks up this overload to name each parameter in test output and failure messages.
void PrintTo(const LocalCase& c, std::ostream* os) {
  *os << (c.is_mpu ? "mpu" : "line card") << (c.copper_sfp_sleep ? ", sleep" : ", awake");
}

class LocalCardSettings : public ChassisModel, public testing::WithParamInterface<LocalCase> {};

TEST_P(LocalCardSettings, AreReadThroughTheLocalSlot) {
  // A second card in slot 2 is added first, so reading through the local slot has to pick slot 1
  // rather than whichever card came first.
  chassis::add_card(line_card(1, 2));
  chassis::CardConfig config = line_card(1, 1);
  config.is_mpu = GetParam().is_mpu;
  config.copper_sfp_sleep = GetParam().copper_sfp_sleep;
  chassis::add_card(config);
  ASSERT_TRUE(chassis::set_local_card(1, 1));

  container_id_t local;
  ASSERT_EQ(fm_local_slot(&local), 0);
  // Both outputs start as the opposite of the expected value, so the checks prove the calls wrote
  // them.
  bool is_mpu = !GetParam().is_mpu;
  bool sleep = !GetParam().copper_sfp_sleep;
  ASSERT_EQ(fm_scalar_card_identification_is_mpu(&local, &is_mpu), 0);
  ASSERT_EQ(fm_scalar_card_hal_tcv_giga_copper_sfp_sleep_mode(&local, &sleep), 0);
  EXPECT_EQ(is_mpu, GetParam().is_mpu);
  EXPECT_EQ(sleep, GetParam().copper_sfp_sleep);
}

// All four combinations of is_mpu and copper_sfp_sleep.
INSTANTIATE_TEST_SUITE_P(AllCombinations, LocalCardSettings,
                         testing::Values(LocalCase{false, false}, LocalCase{false, true},
                                         LocalCase{true, false}, LocalCase{true, true}));

TEST_F(ChassisModel, LocalCardFollowsTheChoice) {
  container_id_t first = chassis::add_card(line_card(1, 1));
  container_id_t second = chassis::add_card(line_card(1, 2));
  container_id_t local;
  ASSERT_TRUE(chassis::set_local_card(first));
  ASSERT_EQ(fm_local_slot(&local), 0);
  // fm_local_slot hands back the same id bytes that add_card returned for the chosen card.
  EXPECT_EQ(std::memcmp(&local, &first, sizeof local), 0);
  ASSERT_TRUE(chassis::set_local_card(second));
  ASSERT_EQ(fm_local_slot(&local), 0);
  EXPECT_EQ(std::memcmp(&local, &second, sizeof local), 0);

  // An empty slot cannot be chosen and leaves the choice as it was.
  EXPECT_FALSE(chassis::set_local_card(1, 3));
  ASSERT_EQ(fm_local_slot(&local), 0);
  EXPECT_EQ(std::memcmp(&local, &second, sizeof local), 0);
}

TEST_F(ChassisModel, NoLocalCardUntilChosenAndAfterItsRemoval) {
  // Value-initialised, so every byte is zero.
  const container_id_t zero{};
  container_id_t local;
  // The 0xAA fill lets the check below see fm_local_slot write zeros when no card is chosen.
  std::memset(&local, 0xAA, sizeof local);
  EXPECT_LT(fm_local_slot(&local), 0);
  EXPECT_EQ(std::memcmp(&local, &zero, sizeof local), 0);

  chassis::add_card(line_card(1, 1));
  ASSERT_TRUE(chassis::set_local_card(1, 1));
  // Putting a card back into the same slot does not restore the local choice; it must be set
  // again.
  ASSERT_TRUE(chassis::remove_card(1, 1));
  chassis::add_card(line_card(1, 1));
  EXPECT_LT(fm_local_slot(&local), 0);
  EXPECT_LT(fm_local_slot(nullptr), 0);
}

// ---- QSFP wait-until-ready -------------------------------------------------

TEST_F(ChassisModel, WaitReadyOperationOnlyOnCardsThatOfferIt) {
  container_id_t without = chassis::add_card(line_card(1, 1));
  chassis::CardConfig config = line_card(1, 2);
  config.has_qsfp_wait_ready = true;
  container_id_t with = chassis::add_card(config);

  // A card without has_qsfp_wait_ready yields a null function pointer.
  EXPECT_EQ(fm_oper_card_hal_tcv_wait_qsfp_ready(&without), nullptr);
  const fm_wait_ready_fn wait = fm_oper_card_hal_tcv_wait_qsfp_ready(&with);
  ASSERT_NE(wait, nullptr);
  EXPECT_TRUE(wait("cpld1", 2)) << "ready by default";
  // The call counter counts calls made through the returned function.
  EXPECT_EQ(chassis::qsfp_wait_ready_calls(), 1u);
}

TEST_F(ChassisModel, WaitReadyHookSeesTheCageAndAnswers) {
  chassis::CardConfig config = line_card(1, 2);
  config.has_qsfp_wait_ready = true;
  container_id_t card = chassis::add_card(config);
  const fm_wait_ready_fn wait = fm_oper_card_hal_tcv_wait_qsfp_ready(&card);
  ASSERT_NE(wait, nullptr);

  std::vector<std::string> asked;
  // The hook fills `asked`, captured by reference, and answers false only for index 2.
  chassis::set_qsfp_wait_ready_hook([&](const char* name, unsigned index) {
    asked.push_back(std::string(name) + "#" + std::to_string(index));
    return index != 2;
  });
  EXPECT_TRUE(wait("cpld1", 1));
  EXPECT_FALSE(wait("cpld1", 2));
  EXPECT_EQ(asked, (std::vector<std::string>{"cpld1#1", "cpld1#2"}));
  EXPECT_EQ(chassis::qsfp_wait_ready_calls(), 2u);

  // A null hook brings back the default answer. The counter keeps counting, reaching 3.
  chassis::set_qsfp_wait_ready_hook(nullptr);
  EXPECT_TRUE(wait("cpld1", 2));
  EXPECT_EQ(chassis::qsfp_wait_ready_calls(), 3u);
}

// ---- unknown containers ----------------------------------------------------

container_id_t filled(uint8_t byte) {
  container_id_t id;
  std::memset(&id, byte, sizeof id);
  return id;
}

container_id_t tagged_with_junk() {
  container_id_t id = haltcv::chassis::slot_id(1, 4);
  // Byte 31 is set on an otherwise valid id for slot (1, 4), the slot the fixture fills. A service
  // that ignores that byte would wrongly find the card.
  id.bytes[31] = 1;
  return id;
}

struct UnknownCase {
  const char* what;
  container_id_t id;
};

void PrintTo(const UnknownCase& c, std::ostream* os) {
  *os << c.what;
}

class UnknownContainer : public ChassisModel, public testing::WithParamInterface<UnknownCase> {
protected:
  // The fixture card in chassis 1, slot 4 has the wait-ready operation. So EmptySlot and
  // OtherChassis each differ from a real card in one field, and TrailingJunk in one byte.
  void SetUp() override {
    ChassisModel::SetUp();
    chassis::CardConfig config = line_card(1, 4);
    config.has_qsfp_wait_ready = true;
    chassis::add_card(config);
  }
};

TEST_P(UnknownContainer, EveryServiceFailsAndClearsItsOutputs) {
  container_id_t id = GetParam().id;
  // Every output pointer below starts as the address of id, which is not null. The checks can then
  // see each failing call write nullptr.
  const void* junk = &id;

  uint32_t total = 99;
  EXPECT_LT(fm_ports_total(&id, &total), 0);
  EXPECT_EQ(total, 0u);

  auto info = static_cast<const fm_port_info*>(junk);
  EXPECT_LT(fm_ports_info(&id, 0, &info), 0);
  EXPECT_EQ(info, nullptr);

  auto rows = static_cast<const hal_tcv_map_tcv_devices*>(junk);
  uint64_t count = 99;
  EXPECT_LT(fm_table_card_hal_tcv_map_tcv_devices(&id, &rows, &count), 0);
  EXPECT_EQ(rows, nullptr);
  EXPECT_EQ(count, 0u);

  auto slot = static_cast<const fm_slot_info*>(junk);
  EXPECT_LT(fm_get_slot_info_from_slot_id(&id, &slot), 0);
  EXPECT_EQ(slot, nullptr);

  bool flag = true;
  EXPECT_LT(fm_scalar_card_identification_is_mpu(&id, &flag), 0);
  EXPECT_FALSE(flag);
  flag = true;
  EXPECT_LT(fm_scalar_card_hal_tcv_giga_copper_sfp_sleep_mode(&id, &flag), 0);
  EXPECT_FALSE(flag);

  EXPECT_EQ(fm_oper_card_hal_tcv_wait_qsfp_ready(&id), nullptr);
}

// These cover an empty slot, a chassis without the card, an all-zero id, a 0xAA fill and a valid
// id with one extra byte set.
INSTANTIATE_TEST_SUITE_P(
    Ids, UnknownContainer,
    testing::Values(UnknownCase{"EmptySlot", haltcv::chassis::slot_id(1, 5)},
                    UnknownCase{"OtherChassis", haltcv::chassis::slot_id(2, 4)},
                    UnknownCase{"Zeroed", filled(0)}, UnknownCase{"Garbage", filled(0xAA)},
                    UnknownCase{"TrailingJunk", tagged_with_junk()}));

TEST_F(ChassisModel, MalformedIdHasNoChassisIndex) {
  // EmptySlot and OtherChassis are absent here, because well-formed ids decode even without a card
  // (see ChassisIndexOfAnEmptySlotIsStillKnown).
  for (container_id_t id : {filled(0), filled(0xAA), tagged_with_junk()}) {
    uint32_t chassis_index = 99;
    EXPECT_LT(container_id_get_chassis_index(&id, &chassis_index), 0);
    EXPECT_EQ(chassis_index, 0u);
  }
}

TEST_F(ChassisModel, NullArgumentsFailWithoutCrashing) {
  container_id_t card = chassis::add_card(line_card(1, 4));
  uint32_t total = 99;
  uint64_t count = 99;
  bool flag = true;
  const fm_port_info* info = nullptr;
  const fm_slot_info* slot = nullptr;
  const hal_tcv_map_tcv_devices* rows = nullptr;

  EXPECT_LT(fm_ports_total(nullptr, &total), 0);
  // With a null id, the output is still cleared from 99 to 0.
  EXPECT_EQ(total, 0u);
  EXPECT_LT(fm_ports_total(&card, nullptr), 0);
  EXPECT_LT(fm_ports_info(nullptr, 0, &info), 0);
  EXPECT_LT(fm_ports_info(&card, 0, nullptr), 0);
  EXPECT_LT(fm_table_card_hal_tcv_map_tcv_devices(nullptr, &rows, &count), 0);
  // Likewise the row count is cleared when the id is null.
  EXPECT_EQ(count, 0u);
  EXPECT_LT(fm_table_card_hal_tcv_map_tcv_devices(&card, nullptr, &count), 0);
  EXPECT_LT(fm_table_card_hal_tcv_map_tcv_devices(&card, &rows, nullptr), 0);
  EXPECT_LT(fm_get_slot_info_from_slot_id(nullptr, &slot), 0);
  EXPECT_LT(fm_get_slot_info_from_slot_id(&card, nullptr), 0);
  EXPECT_LT(fm_scalar_card_identification_is_mpu(nullptr, &flag), 0);
  EXPECT_LT(fm_scalar_card_identification_is_mpu(&card, nullptr), 0);
  EXPECT_LT(fm_scalar_card_hal_tcv_giga_copper_sfp_sleep_mode(nullptr, &flag), 0);
  EXPECT_LT(fm_scalar_card_hal_tcv_giga_copper_sfp_sleep_mode(&card, nullptr), 0);
  EXPECT_EQ(fm_oper_card_hal_tcv_wait_qsfp_ready(nullptr), nullptr);
  EXPECT_LT(container_id_get_chassis_index(nullptr, &total), 0);
  EXPECT_LT(container_id_get_chassis_index(&card, nullptr), 0);
}

// ---- reset and init ------------------------------------------------------

TEST_F(ChassisModel, ResetEmptiesEverything) {
  chassis::CardConfig config = line_card(1, 1);
  config.has_qsfp_wait_ready = true;
  container_id_t card = chassis::add_card(config);
  ASSERT_TRUE(chassis::set_local_card(card));
  // This hook answers false for every cage, so wait below returns false until reset restores the
  // default.
  chassis::set_qsfp_wait_ready_hook([](const char*, unsigned) { return false; });
  const fm_wait_ready_fn wait = fm_oper_card_hal_tcv_wait_qsfp_ready(&card);
  ASSERT_NE(wait, nullptr);
  EXPECT_FALSE(wait("cpld1", 2));
  // fm_init succeeds and is counted; reset below must zero that count too.
  EXPECT_EQ(fm_init(), 0);

  chassis::reset();

  EXPECT_FALSE(chassis::has_card(1, 1));
  container_id_t local;
  EXPECT_LT(fm_local_slot(&local), 0);
  EXPECT_EQ(chassis::qsfp_wait_ready_calls(), 0u);
  EXPECT_EQ(chassis::fm_init_calls(), 0u);
  // A function pointer fetched before reset still works afterwards, and answers with the default
  // hook.
  EXPECT_TRUE(wait("cpld1", 2)) << "hook back to the default";
}

TEST_F(ChassisModel, InitIsCountedAndKeepsTheModel) {
  chassis::add_card(line_card(1, 1));
  EXPECT_EQ(fm_init(), 0);
  // Repeated fm_init calls are each counted, and neither clears the model.
  EXPECT_EQ(fm_init(), 0);
  EXPECT_EQ(chassis::fm_init_calls(), 2u);
  EXPECT_TRUE(chassis::has_card(1, 1));
}

// ---- the HAL's insertion walk --------------------------------------------

// Port names as the HAL builds them: an MPU in slot 1 shows slot -1.
TEST_F(ChassisModel, InsertionWalkYieldsNamedLimidsForEveryCagedPort) {
  // Chassis 3, slot 1, marked as MPU and chosen as local. These are the inputs for the naming rule
  // in the comment above.
  chassis::CardConfig config = line_card(3, 1);
  config.is_mpu = true;
  container_id_t card = chassis::add_card(config);
  ASSERT_TRUE(chassis::set_local_card(card));

  uint32_t chassis_index = 0;
  ASSERT_EQ(container_id_get_chassis_index(&card, &chassis_index), 0);
  const fm_slot_info* slot = nullptr;
  ASSERT_EQ(fm_get_slot_info_from_slot_id(&card, &slot), 0);
  container_id_t local;
  ASSERT_EQ(fm_local_slot(&local), 0);
  bool is_mpu = false;
  ASSERT_EQ(fm_scalar_card_identification_is_mpu(&local, &is_mpu), 0);
  // For an MPU the shown slot is slot_num minus 2: slot 1 becomes -1. Otherwise it is slot_num
  // unchanged.
  const int shown_slot = is_mpu ? slot->slot_num - 2 : slot->slot_num;

  // The name table is indexed by port_type. Entry 6 is null, and line_card has no port of that
  // type.
  const char* words[] = {"gpon",
                         "gigabit-ethernet",
                         "ten-gigabit-ethernet",
                         "twenty-five-g-ethernet",
                         "forty-gigabit-ethernet",
                         "hundred-gigabit-ethernet",
                         nullptr,
                         "xgspon"};
  uint32_t total = 0;
  ASSERT_EQ(fm_ports_total(&card, &total), 0);
  std::vector<std::string> names;
  for (uint32_t i = 0; i < total; ++i) {
    const fm_port_info* info = nullptr;
    ASSERT_EQ(fm_ports_info(&card, i, &info), 0);
    // Electrical ports have no cage, so they get no interface name; port 2 is skipped.
    if (std::strcmp(info->medium, "Electrical") == 0) {
      continue;
    }
    // For example, port 1 (ten-gigabit, chassis 3, MPU slot 1) gives "ten-gigabit-ethernet
    // 3/-1/1".
    const std::string name = std::string(words[info->port_type]) + " " +
                             std::to_string(chassis_index) + "/" + std::to_string(shown_slot) +
                             "/" + std::to_string(info->port_num);
    limid_t limid = 0;
    // Each name must parse into a limid and convert back to text. The expected list below is
    // checked against that converted-back text.
    ASSERT_EQ(limid_from_intfname(&limid, name.c_str()), 0) << name;
    char back[64];
    ASSERT_EQ(limid_to_intfname(limid, back, sizeof back), 0);
    names.push_back(back);
  }
  // Only the two caged ports, 1 and 3, appear.
  EXPECT_EQ(names, (std::vector<std::string>{"ten-gigabit-ethernet 3/-1/1",
                                             "hundred-gigabit-ethernet 3/-1/3"}));
}

} // namespace
