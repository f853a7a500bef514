// A program of the access library alone (haltcv-platform without
// hal_tcv_ll): a handle needs a path and both bus functions.
#include <cstdio>

#include "hal_tcv_platform.h"

int main() {
  tcv_t* tcv = tcv_create("/dev/i2c-10", nullptr, nullptr);
  std::printf("%s\n", tcv == nullptr ? "refused" : "created");
  return tcv == nullptr ? 0 : 1;
}
