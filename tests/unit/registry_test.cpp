// The instance and its port registry: insertion, removal, look-up, teardown.
#include <gmock/gmock.h>

#include "hal_fixture.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using RegistryTest = HalTest;

// Builds a card in chassis 1 at the given slot with one device-map row per port, keyed by the port
// number in both index fields, so erasing a row leaves exactly that port without a row.
doubles::Card card_with_ports(uint8_t slot, std::vector<fm_port_info> ports) {
  doubles::Card card;
  card.chassis = 1;
  card.slot = {1, slot};
  card.ports = std::move(ports);
  for (const fm_port_info& port : card.ports)
    card.devmap.push_back(doubles::row("ctrl", port.port_num, port.port_num, "i2c-x",
                                       static_cast<uint8_t>(port.port_type), port.port_num));
  return card;
}

// A ten-gigabit port named "LC"; only the exact name "Electrical" keeps a port out of the
// registry, so these ports are always registered.
fm_port_info optical(uint8_t number) {
  return {FM_PORT_TYPE_TEN_GIGABIT_ETHERNET, number, "LC"};
}

// Encodes each registered port as slot * 100 + index (slot 3, port 2 gives 302), so one
// ElementsAre checks both identity and registry order; this holds while indices stay below 100.
std::vector<uint32_t> registered_ports(const HalTcvLLImpl* hal) {
  std::vector<uint32_t> ports;
  for (const TransceiverPort* port : hal->ports_)
    ports.push_back(port->slot_lim_ * 100 + port->idx_lim_);
  return ports;
}

TEST_F(RegistryTest, BothInterfacesReturnTheOneInstance) {
  HalTcvLL* first = HalTcvLL::GetInstance();
  EXPECT_EQ(first, HalTcvLL::GetInstance());
  EXPECT_EQ(first, static_cast<HalTcvLL*>(HalTcvLLImpl::GetInstance()));
}

// The length is zeroed first so the check proves insertion copied devmap_len (9), not the row
// count (1), even though the card has no ports to register.
TEST_F(RegistryTest, CardWithoutPortsStillFetchesItsDeviceMap) {
  doubles::Card card = card_with_ports(3, {});
  card.devmap = {doubles::row("ctrl", 1, 1, "i2c-1", 2, 1)};
  card.devmap_len = 9;
  hal_tcv_map_len = 0;
  insert(card);
  EXPECT_THAT(hal_->ports_, IsEmpty());
  EXPECT_EQ(hal_tcv_map_len, 9u);
  EXPECT_THAT(doubles::calls_starting_with({"fm_"}),
              ElementsAre("fm_table_card_hal_tcv_map_tcv_devices(card 3)", "fm_ports_total()"));
}

// Ports 3 and 4 stay because the skip needs the exact, case-sensitive name, giving 300, 302, 303,
// 304.
TEST_F(RegistryTest, ElectricalPortsAreSkippedByExactName) {
  insert(card_with_ports(3, {optical(0),
                             {FM_PORT_TYPE_GIGABIT_ETHERNET, 1, "Electrical"},
                             optical(2),
                             {FM_PORT_TYPE_GIGABIT_ETHERNET, 3, "Electrical2"},
                             {FM_PORT_TYPE_GIGABIT_ETHERNET, 4, "electrical"}}));
  EXPECT_THAT(registered_ports(hal_), ElementsAre(300, 302, 303, 304));
}

TEST_F(RegistryTest, CardsAppendTheirPortsInFeatureModelOrder) {
  insert(card_with_ports(3, {optical(2), optical(1)}));
  insert(card_with_ports(5, {optical(0)}));
  EXPECT_THAT(registered_ports(hal_), ElementsAre(302, 301, 500));
}

// Insertion does not check for duplicates, so the same port appears once per insertion.
TEST_F(RegistryTest, SameCardTwiceRegistersItsPortsTwice) {
  const doubles::Card card = card_with_ports(3, {optical(1)});
  insert(card);
  insert(card);
  EXPECT_THAT(registered_ports(hal_), ElementsAre(301, 301));
}

// Insertion throws on port 2's missing row; ports 0 and 1 stay registered, and port 3 is never
// asked for.
TEST_F(RegistryTest, FailingPortStopsTheCardButKeepsEarlierPorts) {
  doubles::Card card = card_with_ports(3, {optical(0), optical(1), optical(2), optical(3)});
  card.devmap.erase(card.devmap.begin() + 2); // port 2 has no device-map row
  const container_id_t id = doubles::add_card(card);

  EXPECT_THROW(hal_->cardPhysInserted(id), std::runtime_error);
  EXPECT_THAT(registered_ports(hal_), ElementsAre(300, 301));
  EXPECT_THAT(doubles::calls_starting_with({"fm_ports_info"}),
              ElementsAre("fm_ports_info(0)", "fm_ports_info(1)", "fm_ports_info(2)"));
}

// Slot 3 ends up at registry positions 0, 2 and 3, and only position 2 gets a handle, so the
// destroy calls show registry order with the null handles included.
TEST_F(RegistryTest, RemovalTakesEveryPortOfTheSlotAndKeepsTheOrderOfTheRest) {
  insert(card_with_ports(3, {optical(0)}));
  insert(card_with_ports(5, {optical(1)}));
  insert(card_with_ports(3, {optical(2), optical(3)}));
  hal_->ports_[2]->tcv_ = tcv_create("/dev/open-module", I2cReadCb, I2cWriteCb);
  forget_calls();

  hal_->cardPhysRemoved(doubles::card_id(1, 3));

  EXPECT_THAT(registered_ports(hal_), ElementsAre(501));
  // Every removed port's handle is released, null or not.
  EXPECT_THAT(
      doubles::calls_starting_with({"tcv_destroy"}),
      ElementsAre("tcv_destroy(null)", "tcv_destroy(/dev/open-module)", "tcv_destroy(null)"));
}

// The chassis-2 port goes because only the slot number is compared; add_card lets card_id(1, 3)
// resolve even though no port of that card is registered.
TEST_F(RegistryTest, RemovalComparesTheSlotNumberOnly) {
  doubles::Card other_chassis = card_with_ports(3, {optical(0)});
  other_chassis.chassis = 2;
  insert(other_chassis);
  insert(card_with_ports(6, {optical(1)}));
  doubles::add_card(card_with_ports(3, {})); // slot 3 of chassis 1, known to the feature model only

  hal_->cardPhysRemoved(doubles::card_id(1, 3));
  EXPECT_THAT(registered_ports(hal_), ElementsAre(601));

  hal_->cardPhysRemoved(doubles::card_id(1, 9)); // a slot without ports changes nothing
  EXPECT_THAT(registered_ports(hal_), ElementsAre(601));
}

TEST_F(RegistryTest, UnknownCardRemovalChangesNothing) {
  insert(card_with_ports(3, {optical(0)}));
  hal_->cardPhysRemoved(doubles::card_id(7, 7));
  EXPECT_THAT(registered_ports(hal_), ElementsAre(300));
}

// Limids come from the platform's name map in registry order, so port 2 (42) comes before port 1
// (17).
TEST_F(RegistryTest, LimidListFollowsTheRegistry) {
  EXPECT_THAT(hal_->getTransceiverLimidList(), IsEmpty());
  platform().limid_by_name = {{"ten-gigabit-ethernet 1/3/2", 42},
                              {"ten-gigabit-ethernet 1/3/1", 17}};
  insert(card_with_ports(3, {optical(2), optical(1)}));
  EXPECT_THAT(hal_->getTransceiverLimidList(), ElementsAre(42, 17));
}

// Both ports map to 17; the search stops at the first match, and an unmatched limid gives nullptr.
TEST_F(RegistryTest, LookUpReturnsTheFirstPortWithTheLimid) {
  platform().limid_by_name = {{"ten-gigabit-ethernet 1/3/1", 17},
                              {"ten-gigabit-ethernet 1/3/2", 17}};
  insert(card_with_ports(3, {optical(1), optical(2)}));
  EXPECT_EQ(hal_->getTransceiverPort(17), hal_->ports_[0]);
  EXPECT_EQ(hal_->getTransceiverPort(18), nullptr);
}

// forget_calls drops the insertion's calls, so only the destructor's tcv_destroy calls remain, one
// per port in registry order.
TEST_F(RegistryTest, DestroyingAnInstanceClosesEveryHandleInRegistryOrder) {
  {
    HalTcvLLImpl instance;
    const container_id_t id = doubles::add_card(card_with_ports(3, {optical(0), optical(1)}));
    instance.cardPhysInserted(id);
    instance.ports_[1]->tcv_ = tcv_create("/dev/second", I2cReadCb, I2cWriteCb);
    forget_calls();
  }
  EXPECT_THAT(doubles::calls_starting_with({"tcv_destroy"}),
              ElementsAre("tcv_destroy(null)", "tcv_destroy(/dev/second)"));
}

} // namespace
