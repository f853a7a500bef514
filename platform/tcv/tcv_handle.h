// What a tcv_t is: one module behind the callbacks given to tcv_create.
#ifndef HALTCV_TCV_HANDLE_H
#define HALTCV_TCV_HANDLE_H

#include "module.h"

struct tcv {
  tcv(const char* path, tcv_i2c_read_fn read, tcv_i2c_write_fn write, bool economy)
      : module(path, read, write, economy) {}

  haltcv::tcv::Module module;
};

#endif // HALTCV_TCV_HANDLE_H
