// The simulator's only randomness: SplitMix64, so a seed names one sequence of
// failures on every platform and standard library.
#ifndef HALTCV_SIM_PRNG_H
#define HALTCV_SIM_PRNG_H

#include <cstdint>

namespace haltcv::sim {

class SplitMix64 {
public:
  explicit SplitMix64(uint64_t seed = 0) : state_(seed) {}

  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  /// Uniform in [0, 1).
  double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

private:
  uint64_t state_;
};

} // namespace haltcv::sim

#endif // HALTCV_SIM_PRNG_H
