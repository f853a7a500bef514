// A host of the library whose five host functions serve a module image: one
// SFP cage holding a 1000BASE-LX SFP whose memory (SFF-8472, identification at
// 0x50, diagnostics at 0x51) is two arrays of this program. A real host does
// the same over its control device and its I2C buses.
//
// It describes one line card in the chassis model, reports it inserted, polls
// once (the poll finds the module and opens it) and asks for the module's
// identity and diagnostics; it prints the vendor name first.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "hal_tcv_ll.h"
#include "haltcv/chassis/chassis_model.h"
#include "zlog.h"

namespace {

// The card's one cage: control device "cpld" index 0, I2C device "i2c-10".
// The library names the bus "/dev/" + the device map's I2C device.
const char* const kControlDevice = "cpld";
const char* const kBusPath = "/dev/i2c-10";

// What the module holds, as a real one would: bytes 0-95 at 0x50 (identity,
// with its checksums), thresholds and live values at 0x51.
uint8_t a0[256] = {
    0x03, 0x04, 0x07, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x01, 0x0d, 0x00, 0x0a, 0x64,
    0x00, 0x00, 0x00, 0x00, 0x48, 0x41, 0x4c, 0x54, 0x43, 0x56, 0x20, 0x4f, 0x50, 0x54, 0x49, 0x43,
    0x53, 0x20, 0x20, 0x20, 0x00, 0x00, 0x1b, 0x21, 0x48, 0x54, 0x2d, 0x53, 0x46, 0x50, 0x2d, 0x31,
    0x47, 0x2d, 0x4c, 0x58, 0x20, 0x20, 0x20, 0x20, 0x31, 0x2e, 0x30, 0x20, 0x05, 0x1e, 0x00, 0x56,
    0x00, 0x1a, 0x00, 0x00, 0x48, 0x54, 0x32, 0x33, 0x4c, 0x58, 0x30, 0x30, 0x30, 0x34, 0x34, 0x31,
    0x31, 0x20, 0x20, 0x20, 0x32, 0x33, 0x30, 0x39, 0x30, 0x34, 0x20, 0x20, 0x68, 0x80, 0x08, 0xdb};
uint8_t a2[256] = {
    0x55, 0x00, 0xf6, 0x00, 0x50, 0x00, 0xfb, 0x00, 0x8c, 0xa0, 0x75, 0x30, 0x88, 0xb8, 0x79, 0x18,
    0x75, 0x30, 0x03, 0xe8, 0x61, 0xa8, 0x07, 0xd0, 0x1f, 0x07, 0x02, 0x77, 0x13, 0x94, 0x04, 0x62,
    0x1f, 0x07, 0x00, 0x32, 0x13, 0x94, 0x00, 0x64, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xb7,
    0x29, 0x00, 0x81, 0x4c, 0x1b, 0xbc, 0x0a, 0x46, 0x02, 0xd4};

bool presence_reported = false;

// The memory at a device address of the cage's bus; null where nothing answers.
uint8_t* memoryAt(const char* path, uint8_t dev_addr) {
  if (path == nullptr || std::strcmp(path, kBusPath) != 0)
    return nullptr;
  return dev_addr == 0x50 ? a0 : dev_addr == 0x51 ? a2 : nullptr;
}

} // namespace

// The five host functions (hal_tcv_platform.h), found by the library by name.
extern "C" {
uint8_t UpdateTcvStatus(std::string* ctrl_dev_name, uint32_t ctrl_dev_idx) {
  if (ctrl_dev_name == nullptr || *ctrl_dev_name != kControlDevice || ctrl_dev_idx != 0)
    return 0; // no such cage: empty
  uint8_t flags = TCV_STATUS_PRESENT;
  if (!presence_reported) // the module came since the previous call
    flags |= TCV_STATUS_PRESENCE_CHANGED;
  presence_reported = true;
  return flags;
}
int TxDis(std::string*, uint32_t, bool) {
  return 0; // the cage's TX disable pin would be driven here
}
int LpMode(std::string*, uint32_t, int) {
  return 0; // single-lane cages have no low-power pin
}
// A transfer stays within one half of the memory (0-127 or 128-255), so at
// most 128 bytes; 0 when it was done whole, a negative errno otherwise.
int I2cReadCb(const char* path, uint8_t dev_addr, uint8_t reg, uint8_t* buf, uint32_t len) {
  const uint8_t* memory = memoryAt(path, dev_addr);
  if (memory == nullptr)
    return -ENXIO;
  if (reg + len > 256u)
    return -EINVAL;
  std::memcpy(buf, memory + reg, len);
  return 0;
}
int I2cWriteCb(const char* path, uint8_t dev_addr, uint8_t reg, uint8_t* buf, uint32_t len) {
  uint8_t* memory = memoryAt(path, dev_addr);
  if (memory == nullptr)
    return -ENXIO;
  if (reg + len > 256u)
    return -EINVAL;
  // Only the 0x51 page select and controls (bytes 110 onwards, 127) are writable.
  if (dev_addr != 0x51 || reg < 110)
    return -EACCES;
  std::memcpy(memory + reg, buf, len);
  return 0;
}
}

int main() {
  // Logging is set up before the library's first use, so the library takes
  // this configuration instead of looking for /etc/zlog.conf.
  zlog_init(HALTCV_SAMPLE_ZLOG_CONF);

  // The card, as the platform's feature model would describe it.
  haltcv::chassis::CardConfig card;
  card.slot = 3;
  card.line_card = 1;
  card.ports = {{FM_PORT_TYPE_GIGABIT_ETHERNET, 1, "Optical"}};
  card.device_map = {{kControlDevice, 1, 0, "i2c-10", FM_PORT_TYPE_GIGABIT_ETHERNET, 1}};
  const container_id_t id = haltcv::chassis::add_card(card);
  haltcv::chassis::set_local_card(id);

  HalTcvLL* hal = HalTcvLL::GetInstance();
  hal->cardPhysInserted(id);
  const limid_t port = hal->getTransceiverLimidList().at(0);
  for (const auto& [limid, status] : hal->UpdateTcvStatusAll(false)) {
    if (limid == port && status.presence != TCV_PRESENCE_PRESENT)
      return 1;
  }
  const Transceiver_info_t info = hal->getTcvInfo(port);
  const Transceiver_diagnostics_t dom = hal->getTcvDigitalDiagnostics(port);
  std::printf("%s\n", info.vendorName);
  std::fprintf(stderr, "part %s, %.1f C, %.2f V\n", info.vendorPN, dom.temperature, dom.voltage);
  hal->cardPhysRemoved(id);
  return 0;
}
