// Image helpers the simulator needs but hosts have no use for.
#ifndef HALTCV_SIM_IMAGE_INTERNAL_H
#define HALTCV_SIM_IMAGE_INTERNAL_H

#include <optional>

#include "haltcv/sim/image.h"

namespace haltcv::sim {

/// Where the checksum is stored; empty when the image has none of that kind.
std::optional<ByteAddress> checksumByte(const ModuleImage& image, Checksum checksum);

} // namespace haltcv::sim

#endif // HALTCV_SIM_IMAGE_INTERNAL_H
