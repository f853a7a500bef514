// A host of the installed library, built outside the project's tree: one line
// card with one SFP cage, a simulated 1000BASE-LX SFP in it. It prints the
// module's vendor name.
#include <cstdio>

#include "hal_tcv_ll.h"
#include "haltcv/chassis/chassis_model.h"
#include "haltcv/sim/chassis.h"

int main() {
  // The cage and its module, in the simulator that the host functions of
  // libhaltcv_simhost serve.
  haltcv::sim::Chassis& sim = haltcv::sim::processChassis();
  const haltcv::sim::CageId cage = sim.addCage({"cpld", 0, "/dev/i2c-10"});
  sim.plug(cage, "1000base-lx-sfp");

  // The card as the platform's feature model describes it.
  haltcv::chassis::CardConfig card;
  card.slot = 3;
  card.line_card = 1;
  card.ports = {{FM_PORT_TYPE_GIGABIT_ETHERNET, 1, "Optical"}};
  card.device_map = {{"cpld", 1, 0, "i2c-10", FM_PORT_TYPE_GIGABIT_ETHERNET, 1}};
  const container_id_t id = haltcv::chassis::add_card(card);
  haltcv::chassis::set_local_card(id);

  HalTcvLL* hal = HalTcvLL::GetInstance();
  hal->cardPhysInserted(id);
  const limid_t port = hal->getTransceiverLimidList().at(0);
  hal->UpdateTcvStatusAll(false); // the first poll finds the module
  std::printf("%s\n", hal->getTcvInfo(port).vendorName);
  hal->cardPhysRemoved(id);
  return 0;
}
