// Shorthands that keep the three memory-map tables one row per field.
#ifndef HALTCV_TCV_MAP_ROWS_H
#define HALTCV_TCV_MAP_ROWS_H

#include "memory_map.h"

namespace haltcv::tcv::rows {

/// Device and page a row lives on.
struct At {
  uint8_t device;
  int16_t page;
};

/// A byte, or some of its bits.
constexpr FieldDef bits(Field f, At at, uint8_t offset, uint8_t mask = 0xFF,
                        Kind kind = Kind::Static) {
  return {f, at.device, at.page, offset, 1, kind, Decode::Bits, mask, Quantity::None, 1};
}

/// A byte counting steps of `scale` (metres, Mb/s, ...).
constexpr FieldDef count(Field f, At at, uint8_t offset, uint16_t scale) {
  return {f,    at.device,      at.page, offset, 1, Kind::Static, Decode::Bits,
          0xFF, Quantity::None, scale};
}

/// A 16-bit number; thresholds name the quantity they belong to.
constexpr FieldDef u16(Field f, At at, uint8_t offset, Quantity q = Quantity::None,
                       uint16_t scale = 1) {
  return {f, at.device, at.page, offset, 2, Kind::Static, Decode::U16, 0xFF, q, scale};
}

constexpr FieldDef s16(Field f, At at, uint8_t offset, Quantity q = Quantity::None,
                       Kind kind = Kind::Static) {
  return {f, at.device, at.page, offset, 2, kind, Decode::S16, 0xFF, q, 1};
}

constexpr FieldDef f32(Field f, At at, uint8_t offset) {
  return {f, at.device, at.page, offset, 4, Kind::Static, Decode::F32, 0xFF, Quantity::None, 1};
}

constexpr FieldDef text(Field f, At at, uint8_t offset, uint8_t length) {
  return {f,    at.device,      at.page, offset, length, Kind::Static, Decode::Text,
          0xFF, Quantity::None, 1};
}

/// Raw bytes a caller decodes itself.
constexpr FieldDef raw(Field f, At at, uint8_t offset, uint8_t length, Kind kind = Kind::Static) {
  return {f, at.device, at.page, offset, length, kind, Decode::Bytes, 0xFF, Quantity::None, 1};
}

/// A live monitor word; temperature is the signed one.
constexpr FieldDef monitor(Field f, At at, uint8_t offset, Quantity q) {
  return {f,
          at.device,
          at.page,
          offset,
          2,
          Kind::Live,
          q == Quantity::Temperature ? Decode::S16 : Decode::U16,
          0xFF,
          q,
          1};
}

constexpr PageDef page(At at, Presence presence) {
  return {at.device, at.page, presence};
}

constexpr Range block(At at, uint8_t first, uint8_t last) {
  return {at.device, at.page, first, static_cast<uint8_t>(last - first + 1)};
}

constexpr ChecksumDef checksum(const char* name, At at, uint8_t first, uint8_t last,
                               uint8_t where) {
  return {name, at.device, at.page, first, last, where};
}

} // namespace haltcv::tcv::rows

#endif // HALTCV_TCV_MAP_ROWS_H
