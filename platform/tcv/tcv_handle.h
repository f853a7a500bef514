// What a tcv_t is: one module behind the callbacks given to tcv_create.
#ifndef HALTCV_TCV_HANDLE_H
#define HALTCV_TCV_HANDLE_H

#include "module.h"

struct tcv {
  tcv(const char* path, tcv_i2c_read_fn read, tcv_i2c_write_fn write, bool economy)
      : module(path, read, write, economy) {}

  haltcv::tcv::Module module;
};

namespace haltcv::tcv {

/// The module of an open handle, or null.
inline Module* openModule(tcv_t* t) {
  return t != nullptr && t->module.isOpen() ? &t->module : nullptr;
}

} // namespace haltcv::tcv

#endif // HALTCV_TCV_HANDLE_H
