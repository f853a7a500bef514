// The simulated cages' IntL as the access library's IntL source (see
// host_intl.h). Like the clock, it goes into the access library by name.
#include "haltcv/sim/host_intl.h"

#include <cstdint>
#include <exception>

#include "haltcv/tcv/intl.h"

namespace haltcv::sim {

namespace {

// Nothing may unwind into the access library: a failure reads as "unknown",
// which makes it read the module.
int chassisIntL(void* context, const char* i2c_path) {
  try {
    const std::optional<bool> asserted = static_cast<Chassis*>(context)->intL(i2c_path);
    return asserted ? (*asserted ? 1 : 0) : -1;
  } catch (const std::exception&) {
    return -1;
  }
}

int64_t chassisIntLKey(void* context, const char* i2c_path) {
  try {
    const std::optional<uint64_t> key = static_cast<Chassis*>(context)->intLKey(i2c_path);
    return key && *key <= uint64_t{INT64_MAX} ? static_cast<int64_t>(*key) : -1;
  } catch (const std::exception&) {
    return -1;
  }
}

int chassisIntLAt(void* context, int64_t key) {
  try {
    const std::optional<bool> asserted =
        static_cast<Chassis*>(context)->intLAt(static_cast<uint64_t>(key));
    return asserted ? (*asserted ? 1 : 0) : -1;
  } catch (const std::exception&) {
    return -1;
  }
}

} // namespace

void useChassisIntL(Chassis& chassis) {
  const tcv_intl_source_t source{chassisIntL, &chassis, chassisIntLKey, chassisIntLAt};
  tcv_ext_set_intl_source(&source);
}

void useNoIntL() {
  tcv_ext_set_intl_source(nullptr);
}

} // namespace haltcv::sim
