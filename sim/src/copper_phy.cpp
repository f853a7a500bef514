/*
 * Simulates a copper PHY's 16-bit register file behind a byte-wide bus, keyed by page and register
 * number, with the page register choosing which copy reads and writes reach. read and write turn
 * byte transfers into big-endian register accesses, and a single-byte transfer holds half a
 * register until its partner arrives. A control write with the soft-reset bit starts a countdown
 * that advance runs down. finishReset then clears the reset bits and latches the mode and
 * energy-detect settings. The status register's link bits are worked out on every read from the
 * link partner, power-down and reset state.
 */
#include "haltcv/sim/copper_phy.h"

#include <cerrno>

namespace haltcv::sim {

namespace {

constexpr uint8_t kControl = 0;
constexpr uint8_t kStatus = 1;
constexpr uint8_t kId1 = 2;
constexpr uint8_t kId2 = 3;
constexpr uint8_t kCopperControl = 16;
constexpr uint8_t kPage = 22;
constexpr uint8_t kExtendedStatus = 27;

// Control register bits first, then status bits; the energy-detect mask is bits 9..8 of copper
// control and the mode mask the low nibble of extended status.
constexpr uint16_t kSoftReset = 0x8000;
constexpr uint16_t kPowerDown = 0x0800;
constexpr uint16_t kRestartAutoNeg = 0x0200;
constexpr uint16_t kLinkUp = 0x0004;
constexpr uint16_t kAutoNegComplete = 0x0020;
constexpr uint16_t kEnergyDetectMask = 0x0300;
constexpr uint16_t kModeMask = 0x000F;

// These registers have one copy shared by all pages, mapped to page 0, so the page register reads
// the same whichever page is selected.
bool pageIndependent(uint8_t reg) {
  return reg == kId1 || reg == kId2 || reg == kPage || reg == kExtendedStatus;
}

} // namespace

// The low nibble of hardware_mode is both the mode in effect and the low bits of extended status,
// so a fresh PHY reports the mode it runs.
CopperPhy::CopperPhy(const PhyConfig& config)
    : config_(config), mode_in_effect_(config.hardware_mode & kModeMask) {
  // 88E1111 power-on values of the copper page.
  storage(kControl, 0) = 0x1140; // auto-negotiation on, full duplex, 1000 Mb/s
  storage(kStatus, 0) = 0x7949;
  storage(4, 0) = 0x01E1;
  storage(9, 0) = 0x0E00;
  storage(kCopperControl, 0) = 0x0068; // energy detect off
  storage(kExtendedStatus, 0) = static_cast<uint16_t>(0x8480 | mode_in_effect_);
}

// Creates a zero entry on first use, so a write needs no earlier setup.
uint16_t& CopperPhy::storage(uint8_t reg, uint8_t page) {
  return registers_[{pageIndependent(reg) ? uint8_t{0} : page, reg}];
}

// Page 0 is selected until the page register is written.
uint8_t CopperPhy::currentPage() const {
  auto it = registers_.find({0, kPage});
  return it == registers_.end() ? 0 : static_cast<uint8_t>(it->second);
}

// Neither changes state nor creates entries: unwritten registers read 0, and the ID registers
// always come from the config.
uint16_t CopperPhy::peek(uint8_t reg, uint8_t page) const {
  if (reg == kId1)
    return config_.id1;
  if (reg == kId2)
    return config_.id2;
  auto it = registers_.find({pageIndependent(reg) ? uint8_t{0} : page, reg});
  uint16_t value = it == registers_.end() ? 0 : it->second;
  // Stored link bits never show on page 0 status: both are cleared, then both set only with a
  // partner present, power up and no reset pending.
  if (reg == kStatus && page == 0) {
    value &= static_cast<uint16_t>(~(kLinkUp | kAutoNegComplete));
    if (link_partner_ && !poweredDown() && !resetInProgress())
      value |= kLinkUp | kAutoNegComplete;
  }
  return value;
}

uint16_t CopperPhy::readRegister(uint8_t reg) const {
  return peek(reg, currentPage());
}

void CopperPhy::writeRegister(uint8_t reg, uint16_t value) {
  if (reg == kId1 || reg == kId2 || reg == kStatus)
    return; // read-only
  if (reg == kControl) {
    // A new soft reset restarts the countdown even while one is pending; with a zero reset_time,
    // the check below finishes it inside this same write, after storing.
    if (value & kSoftReset) {
      ++soft_resets_;
      reset_left_ = config_.reset_time;
    }
    value &= static_cast<uint16_t>(~kRestartAutoNeg); // completes at once in the model
  }
  storage(reg, currentPage()) = value;
  if (reset_left_ && *reset_left_ == Duration{})
    finishReset();
}

// key.second is the register number, so the reset bit is cleared in the control register of every
// page.
void CopperPhy::finishReset() {
  reset_left_.reset();
  for (auto& [key, value] : registers_)
    if (key.second == kControl)
      value &= static_cast<uint16_t>(~kSoftReset);
  // Settings latched by a soft reset on the real part.
  mode_in_effect_ = static_cast<uint8_t>(storage(kExtendedStatus, 0) & kModeMask);
  // Bits 9..8 shifted down give 0..3; for example 0x0300 gives 3, and sleeping treats 2 or more as
  // sleep mode.
  energy_detect_in_effect_ =
      static_cast<uint8_t>((storage(kCopperControl, 0) & kEnergyDetectMask) >> 8);
}

// A step at least as long as the remaining time completes the reset; a shorter one only reduces
// it.
void CopperPhy::advance(Duration elapsed) {
  if (!reset_left_)
    return;
  if (elapsed >= *reset_left_)
    finishReset();
  else
    *reset_left_ -= elapsed;
}

bool CopperPhy::poweredDown() const {
  auto it = registers_.find({0, kControl});
  return it != registers_.end() && (it->second & kPowerDown);
}

bool CopperPhy::sleeping() const {
  return energy_detect_in_effect_ >= 2 && !link_partner_ && !poweredDown();
}

// A one-byte read returns the high byte and keeps the whole register, and the next one-byte read
// of that register returns the kept low byte, so both halves come from one value.
int CopperPhy::read(uint8_t reg, uint8_t* buf, uint32_t len) {
  if (len == 1) {
    if (half_ && !half_->write && half_->reg == reg) {
      buf[0] = static_cast<uint8_t>(half_->value);
      half_.reset();
    } else {
      half_ = HalfAccess{reg, false, readRegister(reg)};
      buf[0] = static_cast<uint8_t>(half_->value >> 8);
    }
    return 0;
  }
  // Any pending half is dropped; the register number wraps at 256 through the uint8_t cast.
  half_.reset();
  if (len % 2 != 0)
    return -EIO;
  for (uint32_t i = 0; i < len / 2; ++i) {
    uint16_t value = readRegister(static_cast<uint8_t>(reg + i));
    buf[2 * i] = static_cast<uint8_t>(value >> 8);
    buf[2 * i + 1] = static_cast<uint8_t>(value);
  }
  return 0;
}

// An empty write only cancels a pending half; one-byte writes of 0x12 then 0x34 to register 16
// store 0x1234.
int CopperPhy::write(uint8_t reg, const uint8_t* buf, uint32_t len) {
  if (len == 0) {
    half_.reset();
    return 0;
  }
  if (len == 1) {
    if (half_ && half_->write && half_->reg == reg) {
      uint16_t value = static_cast<uint16_t>(half_->value | buf[0]);
      half_.reset();
      writeRegister(reg, value);
    } else {
      half_ = HalfAccess{reg, true, static_cast<uint16_t>(buf[0] << 8)};
    }
    return 0;
  }
  half_.reset();
  if (len % 2 != 0)
    return -EIO;
  for (uint32_t i = 0; i < len / 2; ++i)
    writeRegister(static_cast<uint8_t>(reg + i),
                  static_cast<uint16_t>(buf[2 * i] << 8 | buf[2 * i + 1]));
  return 0;
}

} // namespace haltcv::sim
