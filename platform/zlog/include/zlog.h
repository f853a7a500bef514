/* Logging interface of the platform, call-compatible with zlog 1.2.18.
 *
 * Where the system ships zlog (libzlog-dev), the build uses its zlog.h and
 * library instead and this project adds only zlog_initialized(). */
#ifndef HALTCV_ZLOG_H
#define HALTCV_ZLOG_H

#include <stdarg.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct zlog_category_s zlog_category_t;

/* Predefined levels; configuration files may add their own ([levels]). */
typedef enum {
  ZLOG_LEVEL_DEBUG = 20,
  ZLOG_LEVEL_INFO = 40,
  ZLOG_LEVEL_NOTICE = 60,
  ZLOG_LEVEL_WARN = 80,
  ZLOG_LEVEL_ERROR = 100,
  ZLOG_LEVEL_FATAL = 120
} zlog_level;

/* 0 on success; -1 for a missing or malformed file, or when already initialised. */
int zlog_init(const char* config);
void zlog_fini(void);

/* Null before a successful zlog_init; afterwards the same category for the same name. */
zlog_category_t* zlog_get_category(const char* cname);

/* Non-zero when a record of `level` would be written; 0 for a null category. */
int zlog_level_enabled(zlog_category_t* category, const int level);

void zlog(zlog_category_t* category, const char* file, size_t filelen, const char* func,
          size_t funclen, long line, const int level, const char* format, ...)
    __attribute__((format(printf, 8, 9)));

void vzlog(zlog_category_t* category, const char* file, size_t filelen, const char* func,
           size_t funclen, long line, const int level, const char* format, va_list args);

/* Shorthands of upstream zlog: the record names the calling file, function and line. */
#define ZLOG_AT_CALLER(cat, level, ...)                                                            \
  zlog(cat, __FILE__, sizeof(__FILE__) - 1, __func__, sizeof(__func__) - 1, __LINE__, level,       \
       __VA_ARGS__)
#define zlog_fatal(cat, ...) ZLOG_AT_CALLER(cat, ZLOG_LEVEL_FATAL, __VA_ARGS__)
#define zlog_error(cat, ...) ZLOG_AT_CALLER(cat, ZLOG_LEVEL_ERROR, __VA_ARGS__)
#define zlog_warn(cat, ...) ZLOG_AT_CALLER(cat, ZLOG_LEVEL_WARN, __VA_ARGS__)
#define zlog_notice(cat, ...) ZLOG_AT_CALLER(cat, ZLOG_LEVEL_NOTICE, __VA_ARGS__)
#define zlog_info(cat, ...) ZLOG_AT_CALLER(cat, ZLOG_LEVEL_INFO, __VA_ARGS__)
#define zlog_debug(cat, ...) ZLOG_AT_CALLER(cat, ZLOG_LEVEL_DEBUG, __VA_ARGS__)

/* User-defined outputs, as upstream: a rule whose output is `$name` or
 * `$name, "path pattern"` hands each record to the function registered under
 * that name, with `buf` the record in the rule's format and `path` the
 * rendered pattern (empty without one). Register after zlog_init (zlog_fini
 * forgets every registration); records for a name nobody registered are
 * dropped. The function runs while zlog holds its lock: it must not log. */
typedef struct zlog_msg_s {
  char* buf;
  size_t len;
  char* path;
} zlog_msg_t;

typedef int (*zlog_record_fn)(zlog_msg_t* msg);

/* 0 on success; -1 before zlog_init, or for a null or empty name or a null function. */
int zlog_set_record(const char* rname, zlog_record_fn record);

/* Not in upstream zlog: 1 when zlog_init has succeeded in this process and
 * zlog_fini has not been called since, else 0. */
int zlog_initialized(void);

#ifdef __cplusplus
}
#endif

#endif /* HALTCV_ZLOG_H */
