// The per-port commands: transmitter disable, with the PHY power sequence of
// copper SFPs, and the DWDM configuration handed to the port's state machine.
#include <unistd.h>

#include <cstring>
#include <iostream>

#include "hal_internal.h"
#include "hal_tcv_ll_impl.h"
#include "tcv_init_fsm.h"

// Its records have always named the library's main source file, and hosts'
// log filters may match on it.
#define HAL_LOG_SOURCE "src/hal_tcv_ll_impl.cpp"
#include "hal_log.h"

namespace {

// Copper SFP PHY: clause-22 control register at I2C address 0x56.
constexpr uint8_t kPhyI2cAddress = 86;
constexpr uint8_t kPhyControlRegister = 0;
constexpr uint8_t kPhyPowerDownHighByteBit = 0x08; // register bit 11
constexpr useconds_t kCopperTxEnableSettleUs = 300000;

} // namespace

int set_phy_power_down(const char* i2c_devname, bool power_down) {
  // The PHY's 16-bit control register is addressed one byte at a time: high byte, then low byte.
  uint8_t reg[2] = {0, 0};
  if (I2cReadCb(i2c_devname, kPhyI2cAddress, kPhyControlRegister, &reg[0], 1) < 0 ||
      I2cReadCb(i2c_devname, kPhyI2cAddress, kPhyControlRegister, &reg[1], 1) < 0) {
    std::cerr << "haltcv: failed to read i2c phy reg" << std::endl;
    return -1;
  }
  if (power_down)
    reg[0] |= kPhyPowerDownHighByteBit;
  else
    reg[0] &= static_cast<uint8_t>(~kPhyPowerDownHighByteBit);
  if (I2cWriteCb(i2c_devname, kPhyI2cAddress, kPhyControlRegister, &reg[0], 1) < 0 ||
      I2cWriteCb(i2c_devname, kPhyI2cAddress, kPhyControlRegister, &reg[1], 1) < 0) {
    std::cerr << "haltcv: failed to write i2c phy reg" << std::endl;
    return -1;
  }
  return 0;
}

/* ---- transmitter disable ------------------------------------------------------ */

void HalTcvLLImpl::setTxDis(limid_t const& limid, bool disable) {
  TransceiverPort* port = getTransceiverPort(limid);
  if (port == nullptr) {
    char intf_name[64];
    std::memset(intf_name, 0, sizeof intf_name);
    limid_to_intfname(limid, intf_name, sizeof intf_name);
    intf_name[sizeof intf_name - 1] = '\0'; // whatever the identifier service wrote
    HAL_LOG_FAILURE_RECORD(hal_zc, "%s::invalid limid '%s'", "setTxDis", intf_name);
    return;
  }

  if (is_40g_or_100g(port->limid_)) {
    if (port->tcv_ != nullptr)
      tcv_set_tx_disable(port->tcv_, disable ? 1 : 0);
    else
      TxDis(&port->ctrl_dev_name_, port->ctrl_dev_idx_, disable);
    return;
  }

  if (port->last_status_.copper == 0 || port->tcv_ == nullptr) {
    TxDis(&port->ctrl_dev_name_, port->ctrl_dev_idx_, disable);
    return;
  }

  // Copper SFP: its PHY is powered down before the transmitter goes off, and
  // powered up, re-initialised and possibly put to sleep after it comes on.
  if (disable) {
    if (set_phy_power_down(port->i2c_devname_.c_str(), true) < 0)
      std::cerr << "haltcv: failed to set PHY power down or feature not available" << std::endl;
    TxDis(&port->ctrl_dev_name_, port->ctrl_dev_idx_, true);
    return;
  }

  TxDis(&port->ctrl_dev_name_, port->ctrl_dev_idx_, false);
  usleep(kCopperTxEnableSettleUs);
  if (set_phy_power_down(port->i2c_devname_.c_str(), false) < 0)
    std::cerr << "haltcv: failed to set PHY power down or feature not available" << std::endl;
  if (sfft_phy_init(port->tcv_) != 0)
    std::cerr << "haltcv: failed when attempted to initialize the SFP PHY" << std::endl;

  container_id_t local;
  std::memset(&local, 0, sizeof local);
  bool sleep_mode = false;
  fm_local_slot(&local);
  fm_scalar_card_hal_tcv_giga_copper_sfp_sleep_mode(&local, &sleep_mode);
  if (!sleep_mode)
    return;
  if (sfft_copper_sfp_enable_sleep(port->tcv_) != 0)
    std::cerr << "haltcv: failed to enable sleep mode on SFP PHY" << std::endl;
}

/* ---- DWDM configuration ------------------------------------------------------- */

void HalTcvLLImpl::setDwdmConfig(limid_t const& limid, Dwdm_config_t const& config) {
  TransceiverPort* port = getTransceiverPort(limid);
  if (port == nullptr) {
    std::cerr << "setDwdmConfig" << kInvalidLimid << std::endl;
    return;
  }
  port->init_fsm_->init(config);
}
