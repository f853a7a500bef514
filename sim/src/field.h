// A named run of bytes in a module's memory, and the accessors every memory
// map shares. Field tables name each place once; code reads fields, not offsets.
#ifndef HALTCV_SIM_FIELD_H
#define HALTCV_SIM_FIELD_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "haltcv/sim/image.h"

namespace haltcv::sim {

struct Field {
  uint8_t device;
  uint8_t page; // upper page; ignored below byte 128
  uint8_t offset;
  uint8_t length;

  ByteAddress at(unsigned index = 0, uint8_t bank = 0) const {
    return {device, page, static_cast<uint8_t>(offset + index), bank};
  }
  /// The same field repeated per lane, `stride` bytes apart.
  Field lane(std::size_t lane, unsigned stride) const {
    return {device, page, static_cast<uint8_t>(offset + lane * stride), length};
  }
};

constexpr Field lowerField(uint8_t offset, uint8_t length = 1) {
  return {kModuleAddress, 0, offset, length};
}
constexpr Field pageField(uint8_t page, uint8_t offset, uint8_t length = 1) {
  return {kModuleAddress, page, offset, length};
}

inline uint8_t getByte(const ModuleImage& image, const Field& field) {
  return image.get(field.at());
}
inline void putByte(ModuleImage& image, const Field& field, uint8_t value) {
  image.set(field.at(), value);
}
inline uint16_t get16(const ModuleImage& image, const Field& field, unsigned index = 0) {
  return image.get16(field.at(index));
}
inline void put16(ModuleImage& image, const Field& field, uint16_t value, unsigned index = 0) {
  image.set16(field.at(index), value);
}
void putBytes(ModuleImage& image, const Field& field, const std::vector<uint8_t>& bytes);
/// ASCII, space padded; std::invalid_argument when longer than the field.
void putText(ModuleImage& image, const Field& field, std::string_view text);
void setBits(ModuleImage& image, const Field& field, uint8_t mask, bool on);

} // namespace haltcv::sim

#endif // HALTCV_SIM_FIELD_H
