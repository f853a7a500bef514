// A minimal host of the library: it describes one line card in the in-memory
// chassis model, reports the card inserted, lists the transceiver ports the
// library created for it, polls once and reports the card removed.
//
// The cages of this host are empty, so no module is ever opened.
#include <cstdio>
#include <string>

#include "hal_tcv_ll.h"
#include "haltcv/chassis/chassis_model.h"
#include "zlog.h"

namespace chassis = haltcv::chassis;

extern "C" {
// Cage signals of the host: every cage is empty here.
uint8_t UpdateTcvStatus(std::string*, uint32_t) {
  return 0;
}
int TxDis(std::string*, uint32_t, bool) {
  return 0;
}
int LpMode(std::string* name, uint32_t idx, int low_power) {
  std::printf("  cage %s#%u: low-power mode %s\n", name->c_str(), idx, low_power ? "on" : "off");
  return 0;
}
int I2cReadCb(const char*, uint8_t, uint8_t, uint8_t*, uint32_t) {
  return -1;
}
int I2cWriteCb(const char*, uint8_t, uint8_t, uint8_t*, uint32_t) {
  return -1;
}
}

int main() {
  chassis::CardConfig card;
  card.chassis = 1;
  card.slot = 3;
  card.line_card = 1;
  card.ports = {{FM_PORT_TYPE_GPON, 1, "Optical"},
                {FM_PORT_TYPE_XGSPON, 2, "Optical"},
                {FM_PORT_TYPE_TEN_GIGABIT_ETHERNET, 3, "Optical"},
                {FM_PORT_TYPE_GIGABIT_ETHERNET, 4, "Electrical"}};
  card.device_map = {{"olt-cpld", 1, 0, "i2c-10", FM_PORT_TYPE_GPON, 1},
                     {"olt-cpld", 2, 1, "i2c-11", FM_PORT_TYPE_XGSPON, 2},
                     {"olt-cpld", 3, 2, "i2c-12", FM_PORT_TYPE_TEN_GIGABIT_ETHERNET, 3}};
  const container_id_t id = chassis::add_card(card);
  chassis::set_local_card(id);

  // The host sets up logging before the library's first use, so the library
  // takes the host's configuration instead of looking for /etc/zlog.conf.
  zlog_init(HALTCV_SAMPLE_ZLOG_CONF);

  HalTcvLL* hal = HalTcvLL::GetInstance();
  std::printf("card 1/%u inserted\n", card.slot);
  hal->cardPhysInserted(id);

  std::printf("transceiver ports:\n");
  for (const limid_t limid : hal->getTransceiverLimidList()) {
    char name[64] = {};
    limid_to_intfname(limid, name, sizeof name);
    std::printf("  0x%08x  %s\n", limid, name);
  }

  std::printf("first poll:\n");
  for (const auto& [limid, status] : hal->UpdateTcvStatusAll(false)) {
    char name[64] = {};
    limid_to_intfname(limid, name, sizeof name);
    std::printf("  %-28s %s\n", name,
                status.presence == TCV_PRESENCE_PRESENT ? "present" : "empty");
  }

  hal->cardPhysRemoved(id);
  std::printf("card removed, %zu ports left\n", hal->getTransceiverLimidList().size());
  return 0;
}
