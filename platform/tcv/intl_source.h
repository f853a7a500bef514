// The host's IntL source behind haltcv/tcv/intl.h: none until a host installs one.
// Header-only; the C entry point is in tcv_api.cpp.
#ifndef HALTCV_TCV_INTL_SOURCE_H
#define HALTCV_TCV_INTL_SOURCE_H

#include "exports.h" // haltcv/tcv/intl.h, exported

namespace haltcv::tcv {

/// The installed source; its function is null while there is none.
inline tcv_intl_source_t& installedIntlSource() {
  static tcv_intl_source_t source{};
  return source;
}

/// 1: IntL asserted, 0: released, negative: not known (no source, or the
/// source does not know the path).
inline int intlOf(const char* i2c_path) {
  const tcv_intl_source_t& source = installedIntlSource();
  return source.intl == nullptr ? -1 : source.intl(source.context, i2c_path);
}

} // namespace haltcv::tcv

#endif // HALTCV_TCV_INTL_SOURCE_H
