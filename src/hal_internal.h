// What the library's operations share inside it: the logging category, the
// text of an unknown interface, and the zero-filled records they start from.
// Nothing here is exported.
#ifndef HAL_INTERNAL_H
#define HAL_INTERNAL_H

#include <cstring>
#include <utility>
#include <vector>

#include "hal_tcv_ll.h"
#include "zlog.h"

/// The library's logging category; null when zlog has no "hal-tcv-ll".
extern zlog_category_s* hal_zc;

/// Follows an operation's name on the standard error stream when no port has
/// the limid it was given.
inline constexpr const char* kInvalidLimid = "::invalid limid";

inline Transceiver_status_t zero_status() {
  Transceiver_status_t status;
  std::memset(&status, 0, sizeof status);
  return status;
}

inline void append_status(std::vector<std::pair<limid_t, Transceiver_status_t>>& changes,
                          limid_t limid, const Transceiver_status_t& status) {
  changes.emplace_back(limid, zero_status());
  std::memcpy(&changes.back().second, &status, sizeof status);
}

inline bool bit(unsigned value, unsigned n) {
  return ((value >> n) & 1u) != 0;
}

#endif // HAL_INTERNAL_H
