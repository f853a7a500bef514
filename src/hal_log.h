// zlog records of the library. Both levels lie below zlog's DEBUG (20):
// progress at 10, failures at 12. A progress record is formatted (and its
// arguments evaluated) only when the category has level 10 enabled; a failure
// record is always handed to zlog.
#ifndef HAL_LOG_H
#define HAL_LOG_H

#include "zlog.h"

// The source file a record names; a file may name another before including
// this header.
#ifndef HAL_LOG_SOURCE
#define HAL_LOG_SOURCE __FILE__
#endif

enum : int {
  HAL_LOG_PROGRESS = 10,
  HAL_LOG_FAILURE = 12,
};

#define HAL_ZLOG(zc, level, ...)                                                                   \
  zlog((zc), HAL_LOG_SOURCE, sizeof(HAL_LOG_SOURCE) - 1, __func__, sizeof(__func__) - 1, __LINE__, \
       (level), __VA_ARGS__)

#define HAL_LOG_PROGRESS_RECORD(zc, ...)                                                           \
  do {                                                                                             \
    if (zlog_level_enabled((zc), HAL_LOG_PROGRESS))                                                \
      HAL_ZLOG((zc), HAL_LOG_PROGRESS, __VA_ARGS__);                                               \
  } while (0)

#define HAL_LOG_FAILURE_RECORD(zc, ...) HAL_ZLOG((zc), HAL_LOG_FAILURE, __VA_ARGS__)

#endif // HAL_LOG_H
