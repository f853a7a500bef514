// Refusals as data (haltcv/tcv/refusal.h). Each C function that can refuse
// runs its work inside a RefusalScope on the handle's module; report.cpp
// hands every refusal reported meanwhile on the same thread to the innermost
// scope, which keeps the last one in the module with the call's result. The
// places that decide to refuse (tunable.cpp, module.cpp) only report.
#ifndef HALTCV_TCV_REFUSALS_H
#define HALTCV_TCV_REFUSALS_H

#include <cstdarg>

#include "haltcv/tcv/refusal.h"

namespace haltcv::tcv {

class Module;

class RefusalScope {
public:
  /// `operation` names the refusing C function: by default, the caller.
  explicit RefusalScope(Module& module, const char* operation = __builtin_FUNCTION());
  ~RefusalScope();
  RefusalScope(const RefusalScope&) = delete;
  RefusalScope& operator=(const RefusalScope&) = delete;

  /// The call's result: a refusal reported within the scope is kept in the
  /// module with it. Returns `rc`.
  int result(int rc);

private:
  friend void noteRefusal(const char* format, va_list args);

  Module& module_;
  const char* operation_;
  RefusalScope* outer_;
  bool refused_ = false;
  char reason_[sizeof(tcv_refusal_t::reason)] = {};
};

/// A refusal as report.cpp formats it ("tcv PATH: reason"), for the innermost
/// scope of this thread; nothing when none is open.
void noteRefusal(const char* format, va_list args);

} // namespace haltcv::tcv

#endif // HALTCV_TCV_REFUSALS_H
