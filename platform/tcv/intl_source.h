// The host's IntL source behind haltcv/tcv/intl.h: none until a host installs one.
// Header-only; the C entry point is in tcv_api.cpp.
#ifndef HALTCV_TCV_INTL_SOURCE_H
#define HALTCV_TCV_INTL_SOURCE_H

#include <cstdint>

#include "exports.h" // haltcv/tcv/intl.h, exported

namespace haltcv::tcv {

/// The installed source (its `intl` is null while there is none) and a count
/// of installations, by which a handle knows that the key it holds is of an
/// earlier source.
struct InstalledIntlSource {
  tcv_intl_source_t source{};
  uint64_t installation = 0;
};

inline InstalledIntlSource& installedIntlSource() {
  static InstalledIntlSource installed;
  return installed;
}

/// One handle's way to its cage's IntL: the key the source gave for the
/// handle's path, asked again only when another source is installed.
class IntlLine {
public:
  /// 1: IntL asserted, 0: released, negative: not known (no source, or the
  /// source does not know the path).
  int read(const char* i2c_path) {
    const InstalledIntlSource& installed = installedIntlSource();
    const tcv_intl_source_t& source = installed.source;
    if (source.intl == nullptr)
      return -1;
    if (source.key == nullptr)
      return source.intl(source.context, i2c_path);
    if (installation_ != installed.installation) {
      key_ = source.key(source.context, i2c_path);
      installation_ = installed.installation;
    }
    return key_ < 0 ? -1 : source.intl_at(source.context, key_);
  }

private:
  uint64_t installation_ = 0; // none yet: installations count from 1
  int64_t key_ = -1;
};

} // namespace haltcv::tcv

#endif // HALTCV_TCV_INTL_SOURCE_H
