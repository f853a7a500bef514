/*
 * Serves the bus callbacks from a captured ModuleImage: the constructor publishes the bus in a
 * file-scope pointer, the static read and write find it there, and the destructor clears it. Each
 * byte's address is worked out afresh from the device's lower page, so a write to byte 127 or 126
 * redirects later bytes.
 */
#include "image_bus.h"

#include <cerrno>
#include <utility>

namespace tcvtest {
namespace {

// Holds the most recently constructed bus; destroying any bus clears it.
ImageBus* current = nullptr;

} // namespace

ImageBus::ImageBus(haltcv::sim::ModuleImage image)
    : image_(std::move(image)),
      sff8472_(image_.standard() == haltcv::sim::MemoryStandard::Sff8472) {
  current = this;
}

ImageBus::~ImageBus() {
  current = nullptr;
}

haltcv::sim::ByteAddress ImageBus::addressOf(uint8_t device, uint8_t offset) const {
  const haltcv::sim::PageKey lower = haltcv::sim::PageKey::lower(device);
  const haltcv::sim::PageBytes& bytes = *image_.find(lower);
  // SFF-8472 A0h has no page register: its byte 127 is data.
  const bool paged = !(sff8472_ && device == haltcv::sim::kModuleAddress);
  const uint8_t page = paged ? bytes[127] : 0;
  // Banks apply only outside SFF-8472 and from page 10h up: page 11h takes bank byte 126, page 03h
  // bank 0.
  const uint8_t bank = !sff8472_ && page >= 0x10 ? bytes[126] : 0;
  return {device, page, offset, bank};
}

int ImageBus::read(const char*, uint8_t dev, uint8_t reg, uint8_t* buf, uint32_t len) {
  if (current == nullptr || !current->image_.has(haltcv::sim::PageKey::lower(dev)))
    return -ENXIO;
  for (uint32_t i = 0; i < len; ++i) {
    // The offset wraps like the register: reg 250 with len 10 reads 250..255 then 0..3.
    const auto offset = static_cast<uint8_t>(reg + i);
    const haltcv::sim::ByteAddress at = current->addressOf(dev, offset);
    // Upper-half bytes need their page in the image; bytes before a failure stay in buf.
    if (offset >= 128 && !current->image_.has(at.key()))
      return -EIO;
    buf[i] = current->image_.get(at);
  }
  return 0;
}

int ImageBus::write(const char*, uint8_t dev, uint8_t reg, uint8_t* buf, uint32_t len) {
  if (current == nullptr || !current->image_.has(haltcv::sim::PageKey::lower(dev)))
    return -ENXIO;
  for (uint32_t i = 0; i < len; ++i)
    current->image_.set(current->addressOf(dev, static_cast<uint8_t>(reg + i)), buf[i]);
  return 0;
}

} // namespace tcvtest
