// Fuzz target: the transceiver library and the access library together, through
// their public interfaces only. The module's memory comes from the input and
// is served through the host's I2C callbacks to a line card with a 1G, a 10G
// and a 100G cage; the bus fails where the input says. Each input inserts the
// card, polls, plugs and swaps, calls every library operation on every port
// and every access-library function on every cage, and removes the card.
//
// Input: a 32-byte header, then module memory laid out as a dump holds it
// (haltcv/sim/profile.h): SFF-8472 A0h at 0, A2h at 256, A2h page p at
// 384 + 128 p; SFF-8636 and CMIS lower memory at 0, page p of bank b at
// 128 + 128 (p + 256 b). Bytes past the input read as zero.
//   0      cages holding the module: bit 0 the 1G cage, 1 the 10G, 2 the 100G
//   1      bit 0 the bus fails by the error mask, 1 bus economy off, 2 the
//          first poll is forced, 3 copper SFPs sleep, 4 the card has the QSFP
//          wait-until-ready operation, 5 which says "not ready", 6 the PHY
//          finishes its resets, 7 the local card is an MPU
//   2      bit 0 cages report TX fault, 1 LOS; bits 4-5 polls before the
//          queries, less one; bit 6 the DWDM configuration goes out before the
//          module is plugged
//   3-5    DWDM configuration: grid, channel, transmit power in 0.1 dBm
//          (signed bytes)
//   6      after this many polls the module is pulled and plugged again (0: never)
//   7      grid spacing in GHz for tcv_set_dwdm_channel
//   8-15   bus error mask: transaction n fails when bit n % 64 is set
//   16-31  copper PHY registers 0 to 7, big-endian
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <streambuf>
#include <string>
#include <vector>

#include "hal_tcv_ll.h"
#include "hal_tcv_platform.h"
#include "haltcv/chassis/chassis_model.h"
#include "tcv_clock.h"
#include "zlog.h"

namespace chassis = haltcv::chassis;

namespace {

constexpr std::size_t kHeaderBytes = 32;
constexpr std::size_t kCageCount = 3;
constexpr uint8_t kA0 = 0x50, kA2 = 0x51, kPhy = 0x56;

struct Header {
  uint8_t cages, host, signals;
  int8_t grid, channel, power_tenths;
  uint8_t swap_after_polls, spacing_ghz;
  uint64_t error_mask;
  std::array<uint16_t, 8> phy;
};

struct Cage {
  Cage(fm_port_type port_type, const char* name) : type(port_type), i2c_name(name) {}
  fm_port_type type;
  const char* i2c_name;
  bool present = false;
  bool presence_changed = false;
  uint8_t page_a0 = 0, bank = 0, page_a2 = 0;
  std::map<std::size_t, uint8_t> written; // what the host wrote, over the input's bytes
  std::array<uint16_t, 32> phy{};
};

Header g_header;
const uint8_t* g_memory = nullptr;
std::size_t g_memory_size = 0;
std::array<Cage, kCageCount> g_cages = {Cage(FM_PORT_TYPE_GIGABIT_ETHERNET, "i2c-1g"),
                                        Cage(FM_PORT_TYPE_TEN_GIGABIT_ETHERNET, "i2c-10g"),
                                        Cage(FM_PORT_TYPE_HUNDRED_GIGABIT_ETHERNET, "i2c-100g")};
uint64_t g_transactions = 0;

bool sff8472() {
  return g_memory_size > 0 && (g_memory[0] == 0x03 || g_memory[0] == 0x0B);
}

// The cage a device path names; MPU paths carry a line-card prefix.
Cage* cageOnPath(const char* path) {
  if (path == nullptr)
    return nullptr;
  const std::string text(path);
  for (Cage& cage : g_cages) {
    const std::string tail = std::string("/") + cage.i2c_name;
    if (text.size() >= tail.size() &&
        text.compare(text.size() - tail.size(), tail.size(), tail) == 0)
      return &cage;
  }
  return nullptr;
}

// Linear offset of a register as the cage's page selects stand, or -1 for a
// device that does not answer.
long linear(const Cage& cage, uint8_t device, unsigned reg) {
  if (device == kA0) {
    if (reg < 128 || sff8472())
      return reg;
    return 128 + 128 * (static_cast<long>(cage.page_a0) + 256 * cage.bank) + (reg - 128);
  }
  if (device == kA2 && sff8472())
    return reg < 128 ? 256 + reg : 384 + 128 * static_cast<long>(cage.page_a2) + (reg - 128);
  return -1;
}

bool busFails() {
  const uint64_t n = g_transactions++;
  return (g_header.host & 0x01) != 0 && ((g_header.error_mask >> (n % 64)) & 1) != 0;
}

int phyTransfer(Cage& cage, uint8_t reg, uint8_t* read_buf, const uint8_t* write_buf,
                uint32_t len) {
  // Two bytes per register, high byte first.
  for (uint32_t i = 0; i < len; ++i) {
    uint16_t& value = cage.phy[(reg + i / 2) % cage.phy.size()];
    const unsigned shift = i % 2 == 0 ? 8 : 0;
    if (read_buf != nullptr) {
      read_buf[i] = static_cast<uint8_t>(value >> shift);
    } else {
      value = static_cast<uint16_t>((value & ~(0xFF << shift)) | write_buf[i] << shift);
      // Bit 15 of the control register is the soft reset; a PHY that
      // finishes clears it at once.
      if ((reg + i / 2) % cage.phy.size() == 0 && (g_header.host & 0x40) != 0)
        value &= 0x7FFF;
    }
  }
  return 0;
}

} // namespace

extern "C" {

uint8_t UpdateTcvStatus(std::string*, uint32_t ctrl_dev_idx) {
  if (ctrl_dev_idx >= kCageCount)
    return 0;
  Cage& cage = g_cages[ctrl_dev_idx];
  uint8_t flags = 0;
  if (cage.present) {
    flags |= TCV_STATUS_PRESENT;
    if (g_header.signals & 0x01)
      flags |= TCV_STATUS_TX_FAULT;
    if (g_header.signals & 0x02)
      flags |= TCV_STATUS_RX_LOS;
  }
  if (cage.presence_changed)
    flags |= TCV_STATUS_PRESENCE_CHANGED;
  cage.presence_changed = false;
  return flags;
}

int TxDis(std::string*, uint32_t, bool) {
  return 0;
}

int LpMode(std::string*, uint32_t, int) {
  return 0;
}

int I2cReadCb(const char* path, uint8_t dev_addr, uint8_t reg, uint8_t* buf, uint32_t len) {
  Cage* cage = cageOnPath(path);
  if (cage == nullptr || !cage->present || buf == nullptr)
    return -ENXIO;
  if (busFails())
    return -EIO;
  if (dev_addr == kPhy)
    return sff8472() ? phyTransfer(*cage, reg, buf, nullptr, len) : -ENXIO;
  for (uint32_t i = 0; i < len; ++i) {
    const unsigned r = (reg + i) % 256;
    const long at = linear(*cage, dev_addr, r);
    if (at < 0)
      return -ENXIO;
    if (!sff8472() && dev_addr == kA0 && r == 126) {
      buf[i] = cage->bank;
    } else if (!sff8472() && dev_addr == kA0 && r == 127) {
      buf[i] = cage->page_a0;
    } else if (dev_addr == kA2 && r == 127) {
      buf[i] = cage->page_a2;
    } else {
      const auto written = cage->written.find(static_cast<std::size_t>(at));
      buf[i] = written != cage->written.end()                 ? written->second
               : static_cast<std::size_t>(at) < g_memory_size ? g_memory[at]
                                                              : 0;
    }
  }
  return 0;
}

int I2cWriteCb(const char* path, uint8_t dev_addr, uint8_t reg, uint8_t* buf, uint32_t len) {
  Cage* cage = cageOnPath(path);
  if (cage == nullptr || !cage->present || buf == nullptr)
    return -ENXIO;
  if (busFails())
    return -EIO;
  if (dev_addr == kPhy)
    return sff8472() ? phyTransfer(*cage, reg, nullptr, buf, len) : -ENXIO;
  for (uint32_t i = 0; i < len; ++i) {
    const unsigned r = (reg + i) % 256;
    const long at = linear(*cage, dev_addr, r);
    if (at < 0)
      return -ENXIO;
    if (!sff8472() && dev_addr == kA0 && r == 126)
      cage->bank = buf[i];
    else if (!sff8472() && dev_addr == kA0 && r == 127)
      cage->page_a0 = buf[i];
    else if (dev_addr == kA2 && r == 127)
      cage->page_a2 = buf[i];
    else
      cage->written[static_cast<std::size_t>(at)] = buf[i];
  }
  return 0;
}

// The library waits 300 ms before it enables a copper SFP's transmitter: a
// fuzzing host does not wait.
int usleep(useconds_t) {
  return 0;
}

} // extern "C"

namespace {

using RawGetter = int (*)(tcv_t*, uint16_t*);
constexpr RawGetter kRawGetters[] = {
    tcv_get_temperature,
    tcv_get_voltage,
    tcv_get_rx_pwr,
    tcv_get_tx_pwr,
    tcv_get_tx_cur,
    tcv_get_rx1_pwr,
    tcv_get_rx2_pwr,
    tcv_get_rx3_pwr,
    tcv_get_rx4_pwr,
    tcv_get_tx1_pwr,
    tcv_get_tx2_pwr,
    tcv_get_tx3_pwr,
    tcv_get_tx4_pwr,
    tcv_get_tx1_cur,
    tcv_get_tx2_cur,
    tcv_get_tx3_cur,
    tcv_get_tx4_cur,
    tcv_get_temp_low_alarm_threshold,
    tcv_get_temp_high_alarm_threshold,
    tcv_get_temp_low_warning_threshold,
    tcv_get_temp_high_warning_threshold,
    tcv_get_rx_power_low_alarm_threshold,
    tcv_get_rx_power_high_alarm_threshold,
    tcv_get_rx_power_low_warning_threshold,
    tcv_get_rx_power_high_warning_threshold,
    tcv_get_tx_power_low_alarm_threshold,
    tcv_get_tx_power_high_alarm_threshold,
    tcv_get_tx_power_low_warning_threshold,
    tcv_get_tx_power_high_warning_threshold,
    tcv_get_voltage_low_alarm_threshold,
    tcv_get_voltage_high_alarm_threshold,
    tcv_get_voltage_low_warning_threshold,
    tcv_get_voltage_high_warning_threshold,
    tcv_get_current_bias_low_alarm_threshold,
    tcv_get_current_bias_high_alarm_threshold,
    tcv_get_current_bias_low_warning_threshold,
    tcv_get_current_bias_high_warning_threshold,
};

using ByteGetter = int (*)(tcv_t*, uint8_t*);
constexpr ByteGetter kByteGetters[] = {tcv_get_diagnostic_type, tcv_get_eth_compliance_codes,
                                       tcv_get_10g_compliance_codes, tcv_get_module_state};

using TextGetter = int (*)(tcv_t*, char*);
constexpr TextGetter kTextGetters[] = {tcv_get_vendor_name, tcv_get_vendor_sn,
                                       tcv_get_vendor_part_number};

using ValueGetter = int (*)(tcv_t*);
constexpr ValueGetter kValueGetters[] = {
    tcv_get_identifier,       tcv_get_connector,         tcv_get_extended_compliance_codes,
    tcv_get_nominal_bit_rate, tcv_get_wavelength,        tcv_get_wavelength_fraction,
    tcv_get_sm_length,        tcv_get_om1_length,        tcv_get_om2_length,
    tcv_get_om3_length,       tcv_get_om4_copper_length, tcv_get_tx_fault,
    tcv_get_rx_los,
};

using Question = bool (*)(tcv_t*);
constexpr Question kQuestions[] = {sfft_transceiver_is_datacom, sfft_tcv_is_optical,
                                   sfft_transceiver_has_optical_connector};

// Every access-library function on one handle; a null handle too.
void callAccessLibrary(tcv_t* tcv, uint8_t multi_lane) {
  tcv_init(tcv, multi_lane);
  for (const RawGetter get : kRawGetters) {
    uint16_t raw = 0;
    get(tcv, &raw);
    get(tcv, nullptr);
  }
  for (const ByteGetter get : kByteGetters) {
    uint8_t byte = 0;
    get(tcv, &byte);
    get(tcv, nullptr);
  }
  for (const TextGetter get : kTextGetters) {
    char text[17];
    get(tcv, text);
    get(tcv, nullptr);
  }
  for (int datapath = 0; datapath <= 9; ++datapath) {
    uint8_t state = 0;
    tcv_get_datapath_state(tcv, datapath, &state);
  }
  for (const ValueGetter get : kValueGetters)
    get(tcv);
  tcv_get_wavelength_float(tcv);
  for (const Question ask : kQuestions)
    ask(tcv);
  tcv_set_tx_disable(tcv, 1);
  tcv_set_tx_disable(tcv, 0);
  tcv_set_dwdm_channel(tcv, g_header.spacing_ghz, g_header.channel);
  tcv_set_dwdm_channel(tcv, 100, static_cast<float>(g_header.channel) / 2);
  tcv_set_dwdm_tx_power(tcv, static_cast<float>(g_header.power_tenths) / 10);
  sfft_phy_init(tcv);
  sfft_copper_sfp_enable_sleep(tcv);
  // Read afresh, as after a swap the host did not see.
  tcv_init(tcv, multi_lane);
  tcv_get_identifier(tcv);
}

// Every library operation on one port.
void callLibrary(HalTcvLL& hal, limid_t limid, const Dwdm_config_t& dwdm) {
  hal.getTcvStatus(limid);
  hal.getTcvInfo(limid);
  hal.getTcvDigitalDiagnostics(limid);
  hal.GetTcvTemperature(limid);
  hal.getTcvEthAvailableCfg(limid);
  hal.setTxDis(limid, true);
  hal.setTxDis(limid, false);
  hal.setDwdmConfig(limid, dwdm);
}

void plug(bool present) {
  for (std::size_t i = 0; i < kCageCount; ++i) {
    Cage& cage = g_cages[i];
    const bool holds = present && (g_header.cages >> i & 1) != 0;
    if (cage.present != holds) {
      cage.present = holds;
      cage.presence_changed = true;
      cage.page_a0 = cage.bank = cage.page_a2 = 0;
      cage.written.clear();
      for (std::size_t r = 0; r < g_header.phy.size(); ++r)
        cage.phy[r] = g_header.phy[r];
    }
  }
}

// The library's messages on the standard error stream are not what is
// being tested, and writing them would slow every input down.
class NullBuffer : public std::streambuf {
protected:
  int overflow(int c) override { return c == EOF ? 0 : c; }
};

// The access library's clock: waits (a resetting PHY is polled every 20 ms)
// only move it on.
int64_t g_now_ns = 0;

int64_t fuzzNow(void*) {
  return g_now_ns;
}

void fuzzWait(void*, int64_t ns) {
  g_now_ns += ns > 0 ? ns : 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const tcv_clock_t clock{fuzzNow, fuzzWait, nullptr};
  tcv_set_clock(&clock);
  static NullBuffer null_buffer;
  static std::streambuf* const saved = std::cerr.rdbuf(&null_buffer);
  // Back before null_buffer goes: the stream is flushed once more at exit.
  std::atexit([] { std::cerr.rdbuf(saved); });
  // zlog before the library's first use, so it takes this configuration:
  // both of the library's levels, built and written, to nowhere.
  char path[] = "/tmp/module-memory-fuzz-zlog-XXXXXX";
  const int fd = ::mkstemp(path);
  const char config[] = "[levels]\nTRACE = 10\nFAIL = 12\n[rules]\nhal-tcv-ll.* \"/dev/null\"\n";
  if (fd < 0 || ::write(fd, config, sizeof config - 1) != sizeof config - 1) {
    std::perror("zlog configuration");
    std::abort();
  }
  ::close(fd);
  const int initialised = zlog_init(path);
  ::unlink(path);
  if (initialised != 0)
    std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeaderBytes)
    return -1;
  Header& h = g_header;
  h.cages = data[0];
  h.host = data[1];
  h.signals = data[2];
  h.grid = static_cast<int8_t>(data[3]);
  h.channel = static_cast<int8_t>(data[4]);
  h.power_tenths = static_cast<int8_t>(data[5]);
  h.swap_after_polls = data[6];
  h.spacing_ghz = data[7];
  std::memcpy(&h.error_mask, data + 8, sizeof h.error_mask);
  for (std::size_t r = 0; r < h.phy.size(); ++r)
    h.phy[r] = static_cast<uint16_t>(data[16 + 2 * r] << 8 | data[17 + 2 * r]);
  g_memory = data + kHeaderBytes;
  g_memory_size = size - kHeaderBytes;
  g_transactions = 0;
  g_now_ns = 0;
  if ((h.host & 0x02) != 0)
    ::setenv("HALTCV_TCV_BUS_ECONOMY", "off", 1);
  else
    ::unsetenv("HALTCV_TCV_BUS_ECONOMY");

  chassis::reset();
  chassis::CardConfig card;
  card.chassis = 1;
  card.slot = 3;
  card.line_card = 1;
  card.is_mpu = (h.host & 0x80) != 0;
  card.copper_sfp_sleep = (h.host & 0x08) != 0;
  card.has_qsfp_wait_ready = (h.host & 0x10) != 0;
  const bool ready = (h.host & 0x20) == 0;
  chassis::set_qsfp_wait_ready_hook([ready](const char*, unsigned) { return ready; });
  for (std::size_t i = 0; i < kCageCount; ++i) {
    const auto port = static_cast<uint8_t>(i + 1);
    card.ports.push_back({g_cages[i].type, port, "Optical"});
    card.device_map.push_back(
        {"fuzz-cpld", port, static_cast<uint32_t>(i), g_cages[i].i2c_name, g_cages[i].type, port});
  }
  const container_id_t id = chassis::add_card(card);
  chassis::set_local_card(id);
  plug(false);

  const Dwdm_config_t dwdm{static_cast<Dwdm_grid_t>(h.grid), static_cast<float>(h.channel),
                           static_cast<float>(h.power_tenths) / 10};
  HalTcvLL& hal = *HalTcvLL::GetInstance();
  hal.cardPhysInserted(id);
  const std::vector<limid_t> limids = hal.getTransceiverLimidList();
  if ((h.signals & 0x40) != 0)
    for (const limid_t limid : limids)
      hal.setDwdmConfig(limid, dwdm);
  plug(true);
  const unsigned polls = 1 + (h.signals >> 4 & 0x03);
  for (unsigned poll = 0; poll < polls + 2; ++poll) {
    if (h.swap_after_polls != 0 && poll == h.swap_after_polls)
      plug(false);
    else if (h.swap_after_polls != 0 && poll == h.swap_after_polls + 1u)
      plug(true);
    hal.UpdateTcvStatusAll(poll == 0 && (h.host & 0x04) != 0);
    if (poll + 1 == polls)
      for (const limid_t limid : limids)
        callLibrary(hal, limid, dwdm);
  }
  hal.getTcvStatus(0); // no port has limid 0
  hal.cardPhysRemoved(id);

  for (const Cage& cage : g_cages) {
    const std::string path = std::string("/dev/") + cage.i2c_name;
    tcv_t* tcv = tcv_create(path.c_str(), I2cReadCb, I2cWriteCb);
    const bool four_lanes = cage.type == FM_PORT_TYPE_HUNDRED_GIGABIT_ETHERNET;
    callAccessLibrary(tcv, four_lanes ? 1 : 0);
    tcv_destroy(tcv);
  }
  callAccessLibrary(nullptr, 0);
  tcv_create(nullptr, I2cReadCb, I2cWriteCb);
  plug(false);
  chassis::reset();
  return 0;
}
