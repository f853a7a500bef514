// The clause-22 PHY of a 1000BASE-T copper SFP, reached at I2C address 0x56.
//
// Framing, as copper SFPs bridge it:
//   - a 2-byte access at register R reads or writes the 16-bit register, MSB
//     first; longer even accesses continue with R+1, R+2, ...
//   - single-byte accesses to one register are taken as its high byte, then
//     its low byte. A read snapshots the register at the high byte; a write
//     commits after the low byte. Any other access in between (another
//     register, another direction, a multi-byte access) drops the half-done
//     one, so a lone high-byte write never changes the register.
//   - odd accesses longer than one byte are refused.
//
// Registers follow the Marvell 88E1111 that most of these modules carry:
//   0  control: bit 15 soft reset (self-clearing after the configured reset
//      time), 11 power down, 9 restart auto-negotiation (self-clearing)
//   1  status: bit 2 link, bit 5 auto-negotiation complete (with a link partner)
//   2/3 PHY identifier
//   16 copper control: bits 9-8 energy-detect mode
//   22 page select (registers other than 2, 3, 22 and 27 are per page)
//   27 extended status: bits 3-0 hardware configuration mode
// Energy-detect and mode changes take effect at the next soft reset, as on the
// real part; power down takes effect at once.
#ifndef HALTCV_SIM_COPPER_PHY_H
#define HALTCV_SIM_COPPER_PHY_H

#include <cstdint>
#include <map>
#include <optional>
#include <utility>

#include "haltcv/sim/types.h"

namespace haltcv::sim {

struct PhyConfig {
  uint16_t id1 = 0x0141;       // register 2
  uint16_t id2 = 0x0CC2;       // register 3
  uint8_t hardware_mode = 0x8; // register 27 bits 3-0 at power-on
  Duration reset_time{};       // how long register 0 bit 15 stays set
};

class CopperPhy {
public:
  explicit CopperPhy(const PhyConfig& config);

  /// One bus transaction; 0, or -EIO for a framing the bridge refuses.
  int read(uint8_t reg, uint8_t* buf, uint32_t len);
  int write(uint8_t reg, const uint8_t* buf, uint32_t len);
  void advance(Duration elapsed);

  /// Register value as a host would read it, on the given page.
  uint16_t peek(uint8_t reg, uint8_t page = 0) const;

  bool poweredDown() const;
  bool resetInProgress() const { return reset_left_.has_value(); }
  unsigned softResets() const { return soft_resets_; }
  /// Register 27 bits 3-0 in effect.
  uint8_t hardwareMode() const { return mode_in_effect_; }
  /// Register 16 bits 9-8 in effect: 0/1 off, 2 sense only, 3 sense and send pulses.
  uint8_t energyDetectMode() const { return energy_detect_in_effect_; }
  /// Energy detect in effect, no link partner and not powered down.
  bool sleeping() const;
  void setLinkPartner(bool present) { link_partner_ = present; }

private:
  struct HalfAccess {
    uint8_t reg;
    bool write;
    uint16_t value; // read: snapshot; write: high byte in bits 15-8
  };

  uint8_t currentPage() const;
  uint16_t readRegister(uint8_t reg) const;
  void writeRegister(uint8_t reg, uint16_t value);
  uint16_t& storage(uint8_t reg, uint8_t page);
  void finishReset();

  PhyConfig config_;
  std::map<std::pair<uint8_t, uint8_t>, uint16_t> registers_; // (page, register)
  std::optional<HalfAccess> half_;
  std::optional<Duration> reset_left_;
  unsigned soft_resets_ = 0;
  uint8_t mode_in_effect_;
  uint8_t energy_detect_in_effect_ = 0;
  bool link_partner_ = false;
};

} // namespace haltcv::sim

#endif // HALTCV_SIM_COPPER_PHY_H
