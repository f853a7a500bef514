/*
 * Writes byte runs, space-padded text and bit masks into a module image through Field descriptors,
 * refusing data longer than the field.
 */
#include "field.h"

#include <stdexcept>

namespace haltcv::sim {

// A shorter run leaves the rest of the field as it was.
void putBytes(ModuleImage& image, const Field& field, const std::vector<uint8_t>& bytes) {
  if (bytes.size() > field.length)
    throw std::invalid_argument("field of " + std::to_string(field.length) + " bytes given " +
                                std::to_string(bytes.size()));
  for (std::size_t i = 0; i < bytes.size(); ++i)
    image.set(field.at(static_cast<unsigned>(i)), bytes[i]);
}

// Pads through the full field: "AB" in four bytes stores 'A', 'B', ' ', ' '.
void putText(ModuleImage& image, const Field& field, std::string_view text) {
  if (text.size() > field.length)
    throw std::invalid_argument("text '" + std::string(text) + "' longer than " +
                                std::to_string(field.length) + " bytes");
  for (unsigned i = 0; i < field.length; ++i)
    image.set(field.at(i), i < text.size() ? static_cast<uint8_t>(text[i]) : ' ');
}

// Read-modify-write of the field's first byte; bits outside the mask keep their values.
void setBits(ModuleImage& image, const Field& field, uint8_t mask, bool on) {
  uint8_t value = image.get(field.at());
  image.set(field.at(),
            on ? static_cast<uint8_t>(value | mask) : static_cast<uint8_t>(value & ~mask));
}

} // namespace haltcv::sim
