// Test support: a module image served as the module presented it when it was
// captured. Unlike the simulator's modules, nothing here runs: the module
// state, data-path states, live readings and latched flags read back exactly
// as the image holds them. Page select (byte 127) and CMIS bank select (byte
// 126) work; other writes land in the image.
#ifndef HALTCV_TESTS_TCV_IMAGE_BUS_H
#define HALTCV_TESTS_TCV_IMAGE_BUS_H

#include <cstdint>

#include "haltcv/sim/image.h"

namespace tcvtest {

class ImageBus {
public:
  /// One at a time: the callbacks find the bus through a process-wide slot.
  explicit ImageBus(haltcv::sim::ModuleImage image);
  ~ImageBus();
  ImageBus(const ImageBus&) = delete;
  ImageBus& operator=(const ImageBus&) = delete;

  static const char* path() { return "/dev/image-bus"; }
  static int read(const char* path, uint8_t dev, uint8_t reg, uint8_t* buf, uint32_t len);
  static int write(const char* path, uint8_t dev, uint8_t reg, uint8_t* buf, uint32_t len);

private:
  haltcv::sim::ByteAddress addressOf(uint8_t device, uint8_t offset) const;

  haltcv::sim::ModuleImage image_;
  bool sff8472_;
};

} // namespace tcvtest

#endif // HALTCV_TESTS_TCV_IMAGE_BUS_H
