// The library's implementation of HalTcvLL: the singleton, its port registry
// and the transceiver ports it holds.
#ifndef HAL_TCV_LL_IMPL_H
#define HAL_TCV_LL_IMPL_H

#include <string>
#include <utility>
#include <vector>

#include "hal_tcv_ll.h"
#include "raw_units.h"
#include "zlog.h"

class TcvInitFsm;

/// Number of tcv_init attempts before a present module is given up.
constexpr int kTcvInitRetries = 30;

// HalTcvLLImpl, TransceiverPort, TcvInitFsm and FsmDwdmConfig are exported
// classes of the library's binary interface, used across its boundary; every
// free function below stays inside the library.

/// One transceiver cage of a card. Its fields are read and written directly by
/// the registry, the status poll and the queries; it lives on the heap because
/// its state machine keeps the address of tcv_.
class HAL_TCV_LL_API TransceiverPort {
public:
  TransceiverPort(unsigned int chassis, container_id_t& card, const fm_port_info* info,
                  const hal_tcv_map_tcv_devices* devmap, zlog_category_s* zc);
  virtual ~TransceiverPort();

  TransceiverPort(const TransceiverPort&) = delete;
  TransceiverPort& operator=(const TransceiverPort&) = delete;

  /// True when the cage has no wait-until-ready operation or it reports ready.
  bool WaitTransceiverReady();

  uint32_t chassis_ = 0;
  uint32_t slot_lim_ = 0; // slot number from the slot record, not MPU-adjusted
  uint32_t port_type_ = 0;
  uint32_t idx_lim_ = 0; // port number on the card
  limid_t limid_ = 0;
  uint32_t ctrl_dev_idx_ = 0;
  std::string ctrl_dev_name_;
  uint32_t sfft_index_ = 0;
  std::string i2c_devname_;
  tcv_t* tcv_ = nullptr; // closed by whoever removes the port, never here
  uint8_t tcv_status_flags_ = 0;
  Transceiver_status_t last_status_;
  int32_t tcv_init_result_ = 0;
  int32_t init_retries_ = kTcvInitRetries;
  std::string intf_name_;
  TcvInitFsm* init_fsm_ = nullptr; // owned
  zlog_category_s* zc_ = nullptr;
  fm_wait_ready_fn wait_ready_ = nullptr; // 40 and 100 Gb/s ports only
};

/// Both compliance bytes of a module, decoded.
struct Tcv_compliance_t {
  Eth_10g_compliance_t compliance10g;
  Eth_compliance_t complianceEth;
};

/// True when the limid is of the 40 or 100 Gb/s Ethernet type (four-lane paths).
bool is_40g_or_100g(const limid_t& limid);
/// Diagnostic monitoring type of the module as 0, 1 or 2.
int diagnostic_type(tcv_t* tcv);
/// Reads and decodes the Ethernet and 10G compliance bytes; a byte that cannot
/// be read decodes as all false.
Tcv_compliance_t getTcvComplianceCodes(tcv_t* tcv);
/// Sets or clears the power-down bit of a copper SFP's PHY; 0 or -1.
int set_phy_power_down(const char* i2c_devname, bool power_down);

class HAL_TCV_LL_API HalTcvLLImpl : public HalTcvLL {
public:
  static HalTcvLLImpl* GetInstance();

  HalTcvLLImpl();
  ~HalTcvLLImpl() override;

  HalTcvLLImpl(const HalTcvLLImpl&) = delete;
  HalTcvLLImpl& operator=(const HalTcvLLImpl&) = delete;

  void cardPhysInserted(container_id_t const& card) override;
  void cardPhysRemoved(container_id_t const& card) override;
  void setTxDis(limid_t const& limid, bool disable) override;
  Transceiver_info_t getTcvInfo(limid_t const& limid) const override;
  Transceiver_status_t getTcvStatus(limid_t const& limid) const override;
  Transceiver_diagnostics_t getTcvDigitalDiagnostics(limid_t const& limid) const override;
  Eth_available_cfg_t getTcvEthAvailableCfg(limid_t const& limid) override;
  std::vector<limid_t> getTransceiverLimidList() const override;
  std::vector<std::pair<limid_t, Transceiver_status_t>> UpdateTcvStatusAll(bool force) override;
  void setDwdmConfig(limid_t const& limid, Dwdm_config_t const& config) override;
  Transceiver_temperature_t GetTcvTemperature(limid_t const& limid) const override;

  /// First registered port with this limid, or null.
  TransceiverPort* getTransceiverPort(limid_t const& limid) const;

  std::vector<TransceiverPort*> ports_; // the registry, in order of creation; owns the ports

private:
  /// Closes, opens or re-opens the port's module; appends what the host must hear.
  void reopen(TransceiverPort* port,
              std::vector<std::pair<limid_t, Transceiver_status_t>>& changes) const;
};

/// The instance while it exists, else null; never builds it (the inspection
/// functions must not).
HalTcvLLImpl* existing_instance();

#endif // HAL_TCV_LL_IMPL_H
