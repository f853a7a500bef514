// Transceiver ports: names, identities and device paths derived from the
// feature model, the two device-map searches and their failures.
#include <gmock/gmock.h>

#include "hal_fixture.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

using TransceiverPortTest = HalTest;

// One card role per row: lc_num and slot fill the card double's slot pair, type and port fill its
// single port, and the three strings are the names the built port must carry.
struct NamingCase {
  const char* label;
  bool mpu;
  uint8_t lc_num;
  uint8_t slot;
  fm_port_type type;
  uint8_t port;
  const char* intf_name;
  const char* ctrl_dev_name;
  const char* i2c_devname;
};

class PortNaming : public HalTest, public ::testing::WithParamInterface<NamingCase> {};

// Each row builds a one-port card and checks every field the constructor derives from the feature
// model and the device map.
TEST_P(PortNaming, NamesFollowTheCardRole) {
  const NamingCase& c = GetParam();
  // Picks the naming rule. The MPU rows show the middle of the name as slot minus 2 (5 gives 3, 1
  // gives -1), and device paths under lc<lc_num - 1> (3 gives lc2, 1 gives lc0).
  platform().local_is_mpu = c.mpu;
  doubles::Card card;
  card.chassis = 1;
  card.slot = {c.lc_num, c.slot};
  card.ports = {{c.type, c.port, "LC"}};
  // Row arguments as the assertions below read them: control device name, port, control device
  // index 7, i2c device, port type and sff index 11. Port and type are copied from the case so the
  // row always matches.
  card.devmap = {doubles::row("sfp-ctrl", c.port, 7, "i2c-5", static_cast<uint8_t>(c.type), 11)};

  TransceiverPort* port = insert(card);
  ASSERT_NE(port, nullptr);
  // The type word, a blank, then chassis/slot/port, with the chassis 1 set above.
  EXPECT_EQ(port->intf_name_, c.intf_name);
  EXPECT_EQ(port->limid_, doubles::limid_of(c.intf_name));
  EXPECT_EQ(port->ctrl_dev_name_, c.ctrl_dev_name);
  // The row's i2c-5 gains a /dev/ prefix, and on an MPU also the lcN/ directory.
  EXPECT_EQ(port->i2c_devname_, c.i2c_devname);
  EXPECT_EQ(port->slot_lim_, c.slot); // never MPU-adjusted
  EXPECT_EQ(port->chassis_, 1u);
  EXPECT_EQ(port->port_type_, static_cast<uint32_t>(c.type));
  EXPECT_EQ(port->idx_lim_, c.port);
  EXPECT_EQ(port->ctrl_dev_idx_, 7u);
  EXPECT_EQ(port->sfft_index_, 11u);
  // A new port has no open module handle yet, 30 initialisation retries, and its init state
  // machine already built.
  EXPECT_EQ(port->tcv_, nullptr);
  EXPECT_EQ(port->init_retries_, 30);
  EXPECT_NE(port->init_fsm_, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PortNaming,
    ::testing::Values(NamingCase{"line card", false, 1, 3, FM_PORT_TYPE_TEN_GIGABIT_ETHERNET, 5,
                                 "ten-gigabit-ethernet 1/3/5", "sfp-ctrl", "/dev/i2c-5"},
                      NamingCase{"mpu", true, 3, 5, FM_PORT_TYPE_TEN_GIGABIT_ETHERNET, 5,
                                 "ten-gigabit-ethernet 1/3/5", "lc2/lc2-sfp-ctrl",
                                 "/dev/lc2/i2c-5"},
                      NamingCase{"mpu negative slot", true, 1, 1, FM_PORT_TYPE_GPON, 2,
                                 "gpon 1/-1/2", "lc0/lc0-sfp-ctrl", "/dev/lc0/i2c-5"},
                      NamingCase{"xgspon", false, 1, 3, FM_PORT_TYPE_XGSPON, 16, "xgspon 1/3/16",
                                 "sfp-ctrl", "/dev/i2c-5"},
                      NamingCase{"hundred gig", false, 1, 3, FM_PORT_TYPE_HUNDRED_GIGABIT_ETHERNET,
                                 1, "hundred-gigabit-ethernet 1/3/1", "sfp-ctrl", "/dev/i2c-5"}),
    [](const auto& info) {
      // gtest parameter names may hold only letters, digits and underscores, so blanks in the
      // labels become underscores, e.g. mpu_negative_slot.
      std::string name = info.param.label;
      for (char& ch : name)
        if (ch == ' ')
          ch = '_';
      return name;
    });

// The control and i2c paths come from different records. The control directory follows the card's
// lc_num (3 gives lc2), while the i2c directory follows the first field of the slot record looked
// up for the slot (6 gives lc5).
TEST_F(TransceiverPortTest, MpuPathUsesTheLineCardOfTheSlotRecordOfTheSlot) {
  platform().local_is_mpu = true;
  doubles::Card card = ten_gig_card();
  card.slot = {3, 5};
  card.slot_record_of_slot = fm_slot_info{6, 5};
  TransceiverPort* port = insert(card);
  EXPECT_EQ(port->ctrl_dev_name_, "lc2/lc2-sfp-ctrl");
  EXPECT_EQ(port->i2c_devname_, "/dev/lc5/i2c-5");
}

TEST_F(TransceiverPortTest, ConstructionCallsThePlatformInOrder) {
  TransceiverPort* port = insert(ten_gig_card());
  ASSERT_NE(port, nullptr);
  // ElementsAre fixes both order and count. The local-slot and is-MPU pair appears three times,
  // the slot's own device map is fetched after container_id_build_slot(1,3), and the last call,
  // LpMode(sfp-ctrl,7,1), puts the module into low power.
  EXPECT_THAT(calls(),
              ElementsAre("fm_table_card_hal_tcv_map_tcv_devices(card 3)",
                          "container_id_get_chassis_index()", "fm_ports_total()",
                          "fm_ports_info(0)", "fm_get_slot_info_from_slot_id(card 3)",
                          "fm_local_slot()", "fm_scalar_card_identification_is_mpu(254)",
                          "limid_from_intfname(ten-gigabit-ethernet 1/3/5)", "fm_local_slot()",
                          "fm_scalar_card_identification_is_mpu(254)",
                          "container_id_build_slot(1,3)",
                          "fm_table_card_hal_tcv_map_tcv_devices(slot 3)", "fm_local_slot()",
                          "fm_scalar_card_identification_is_mpu(254)", "LpMode(sfp-ctrl,7,1)"));
}

TEST_F(TransceiverPortTest, ConstructionRecordsThePortAndItsStateMachine) {
  insert(ten_gig_card());
  const auto& records = platform().records;
  // Three records in order: the port, then its state machine naming it type:port ('2:5' for
  // ten-gigabit port 5, type 2 as the first record shows), then the low-power step.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].text,
            "Added 'ten-gigabit-ethernet 1/3/5', idx_lim=5, type=2, i2c_devname='/dev/i2c-5'.");
  EXPECT_EQ(records[0].function, "TransceiverPort");
  EXPECT_EQ(records[0].file, "src/hal_tcv_ll_impl.cpp");
  EXPECT_EQ(records[0].level, 10);
  EXPECT_EQ(records[1].text, "added 1/3/5, aka '2:5'");
  EXPECT_EQ(records[1].function, "TcvInitFsm");
  EXPECT_EQ(records[1].file, "src/tcv_init_fsm.cpp");
  EXPECT_EQ(records[2].text, "[2:5] low power applied, lingering on APPLY_LOW_POWER.");
  EXPECT_EQ(records[2].function, "apply_low_power");
}

TEST_F(TransceiverPortTest, NoRecordIsFormattedWithoutLevel10) {
  // With the level off nothing is formatted, yet the low-power call still happens, so the log
  // level does not gate the hardware step.
  platform().zlog_level10_enabled = false;
  insert(ten_gig_card());
  EXPECT_TRUE(platform().records.empty());
  EXPECT_THAT(doubles::calls_starting_with({"LpMode"}), ElementsAre("LpMode(sfp-ctrl,7,1)"));
}

TEST_F(TransceiverPortTest, FirstMatchingRowWinsAndTheTypeMustMatchToo) {
  doubles::Card card = ten_gig_card();
  // The first row matches the port number but not the type, so it is skipped. Of the two rows
  // matching both, the earlier one supplies name, index and i2c device.
  card.devmap = {doubles::row("wrong-type", 5, 1, "i2c-1", FM_PORT_TYPE_GIGABIT_ETHERNET, 1),
                 doubles::row("first", 5, 2, "i2c-2", FM_PORT_TYPE_TEN_GIGABIT_ETHERNET, 2),
                 doubles::row("second", 5, 3, "i2c-3", FM_PORT_TYPE_TEN_GIGABIT_ETHERNET, 3)};
  TransceiverPort* port = insert(card);
  EXPECT_EQ(port->ctrl_dev_name_, "first");
  EXPECT_EQ(port->ctrl_dev_idx_, 2u);
  EXPECT_EQ(port->i2c_devname_, "/dev/i2c-2");
}

TEST_F(TransceiverPortTest, TheI2cDeviceIsFoundBySffIndexInTheSlotMap) {
  doubles::Card card = ten_gig_card();
  // Neither slot-map row matches the port by port number or index. Only the second row's sff index
  // 11 equals the card row's, and that row alone supplies the i2c device.
  card.slot_devmap =
      std::vector<hal_tcv_map_tcv_devices>{doubles::row("other", 9, 9, "i2c-9", 0, 10),
                                           doubles::row("other", 8, 8, "i2c-by-index", 0, 11)};
  TransceiverPort* port = insert(card);
  EXPECT_EQ(port->ctrl_dev_name_, "sfp-ctrl"); // from the card's row
  EXPECT_EQ(port->i2c_devname_, "/dev/i2c-by-index");
}

struct MapFailureCase {
  const char* label;
  // When set, replaces the row count that the card's device-map fetch reports. Unset keeps the
  // real count.
  std::optional<uint64_t> devmap_len;
  // Replaces the slot map with one row whose sff index 12 does not match the port's 11.
  bool drop_slot_row;
  const char* message;
};

class DeviceMapFailure : public HalTest, public ::testing::WithParamInterface<MapFailureCase> {};

TEST_P(DeviceMapFailure, ConstructorThrowsWithTheTextAndPrintsNothing) {
  const MapFailureCase& c = GetParam();
  platform().local_is_mpu = true; // the slot in the message is the unadjusted one
  doubles::Card card = ten_gig_card();
  card.slot = {3, 5};
  card.devmap_len = c.devmap_len;
  if (c.drop_slot_row)
    card.slot_devmap = std::vector<hal_tcv_map_tcv_devices>{
        doubles::row("x", 5, 7, "i2c-5", FM_PORT_TYPE_TEN_GIGABIT_ETHERNET, 12)};
  // Added without inserting, so the throw is observed from cardPhysInserted itself.
  const container_id_t id = doubles::add_card(card);
  try {
    hal_->cardPhysInserted(id);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), c.message);
  }
  // The failed port is not kept, and the failure reaches the caller only as the exception text,
  // with nothing on the error stream.
  EXPECT_TRUE(hal_->ports_.empty());
  EXPECT_EQ(errors(), "");
}

// 0xFFFFFFFF reads as -1 in 32 bits, and 0x100000000 keeps 0 in its low 32 bits, so both fail like
// an empty map. The last message names sff index 11 and the unadjusted slot 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceMapFailure,
    ::testing::Values(
        MapFailureCase{"no_rows", 0, false,
                       "Failed to initialize transceiver port ten-gigabit-ethernet 1/3/5\n"},
        MapFailureCase{"negative_row_count", 0xFFFFFFFFull, false,
                       "Failed to initialize transceiver port ten-gigabit-ethernet 1/3/5\n"},
        MapFailureCase{"count_from_the_low_half", 0x100000000ull, false,
                       "Failed to initialize transceiver port ten-gigabit-ethernet 1/3/5\n"},
        MapFailureCase{"sff_index_missing", std::nullopt, true,
                       "haltcv: couldn't find i2c device for port 11 (sfft_index) on slot 5 "
                       "(slot_lim)\n"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(TransceiverPortTest, RowCountLeftByThePreviousPortBoundsTheNextSearch) {
  // The first search of the second port covers only the row count that the
  // slot map fetched for the first port left behind.
  doubles::Card card = ten_gig_card();
  // Port 6 gets a card-map row (index 8, sff 12), but the slot map holds only the first port's
  // row.
  card.ports.push_back({FM_PORT_TYPE_TEN_GIGABIT_ETHERNET, 6, "LC"});
  card.devmap.push_back(doubles::row("sfp-ctrl", 6, 8, "i2c-6", 2, 12));
  card.slot_devmap = std::vector<hal_tcv_map_tcv_devices>{card.devmap[0]};
  const container_id_t id = doubles::add_card(card);
  // The first port is built and kept; the second throws, leaving exactly one port in ports_.
  EXPECT_THROW(hal_->cardPhysInserted(id), std::runtime_error);
  EXPECT_EQ(hal_->ports_.size(), 1u);
}

TEST_F(TransceiverPortTest, UnnamedPortTypeGivesANameStartingWithTheBlank) {
  doubles::Card card = ten_gig_card();
  card.ports = {{FM_PORT_TYPE_UNNAMED, 5, "LC"}};
  card.devmap = {doubles::row("sfp-ctrl", 5, 7, "i2c-5", FM_PORT_TYPE_UNNAMED, 11)};
  // The lookup adds an entry for the unknown type holding an empty word, so the name begins with
  // the blank separator.
  const size_t names_before = port_type_name_map.size();
  TransceiverPort* port = insert(card);
  EXPECT_EQ(port->intf_name_, " 1/3/5");
  EXPECT_EQ(port_type_name_map.size(), names_before + 1);
  EXPECT_EQ(port_type_name_map.at(FM_PORT_TYPE_UNNAMED), "");
  port_type_name_map.erase(FM_PORT_TYPE_UNNAMED); // the table outlives this test
}

// The table must hold exactly these seven entries. The unnamed-type test removes the entry its
// lookup adds so that this still holds.
TEST_F(TransceiverPortTest, PortTypeNamesAreTheSevenTypeWords) {
  std::map<fm_port_type, std::string> expected = {
      {FM_PORT_TYPE_GPON, "gpon"},
      {FM_PORT_TYPE_GIGABIT_ETHERNET, "gigabit-ethernet"},
      {FM_PORT_TYPE_TEN_GIGABIT_ETHERNET, "ten-gigabit-ethernet"},
      {FM_PORT_TYPE_TWENTY_FIVE_G_ETHERNET, "twenty-five-g-ethernet"},
      {FM_PORT_TYPE_FORTY_GIGABIT_ETHERNET, "forty-gigabit-ethernet"},
      {FM_PORT_TYPE_HUNDRED_GIGABIT_ETHERNET, "hundred-gigabit-ethernet"},
      {FM_PORT_TYPE_XGSPON, "xgspon"}};
  EXPECT_EQ(port_type_name_map, expected);
}

TEST_F(TransceiverPortTest, SingleLanePortsHaveNoWaitReadyOperation) {
  TransceiverPort* port = insert(ten_gig_card());
  // Ten-gigabit ports get no wait operation, and WaitTransceiverReady then answers true without
  // any platform call.
  EXPECT_EQ(port->wait_ready_, nullptr);
  EXPECT_TRUE(port->WaitTransceiverReady());
  EXPECT_TRUE(doubles::calls_starting_with({"fm_oper", "wait_ready"}).empty());
}

TEST_F(TransceiverPortTest, FourLanePortsAskThePlatformWhetherTheCageIsReady) {
  TransceiverPort* port = insert(hundred_gig_card());
  // The wait operation is fetched once while the port is built. Each WaitTransceiverReady then
  // calls it with the port's control device and index, and returns its answer unchanged.
  EXPECT_THAT(doubles::calls_starting_with({"fm_oper"}),
              ElementsAre("fm_oper_card_hal_tcv_wait_qsfp_ready()"));
  platform().wait_ready_answer = false;
  EXPECT_FALSE(port->WaitTransceiverReady());
  platform().wait_ready_answer = true;
  EXPECT_TRUE(port->WaitTransceiverReady());
  EXPECT_THAT(doubles::calls_starting_with({"wait_ready"}),
              ElementsAre("wait_ready(qsfp-ctrl,2)", "wait_ready(qsfp-ctrl,2)"));
}

TEST_F(TransceiverPortTest, FourLanePortWithoutWaitOperationCountsAsReady) {
  doubles::Card card = hundred_gig_card();
  // The platform offers no wait operation even for a four-lane port, which is then treated as
  // ready.
  card.supplies_wait_ready = false;
  TransceiverPort* port = insert(card);
  EXPECT_TRUE(port->WaitTransceiverReady());
}

TEST_F(TransceiverPortTest, DeletingAPortLeavesItsHandleToTheCaller) {
  TransceiverPort* port = insert(ten_gig_card());
  // Dropped from ports_ first so the HAL holds no pointer to the port once it is deleted.
  hal_->ports_.clear();
  port->tcv_ = tcv_create("/dev/kept", I2cReadCb, I2cWriteCb);
  tcv_t* handle = port->tcv_;
  // Only calls made by the destructor remain to be checked.
  forget_calls();
  delete port;
  // The destructor neither destroys the module handle nor touches the low-power switch, so the
  // handle stays valid for the caller to free.
  EXPECT_TRUE(doubles::calls_starting_with({"tcv_destroy", "LpMode"}).empty());
  tcv_destroy(handle);
}

} // namespace
