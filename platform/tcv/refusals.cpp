#include "refusals.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "module.h"

namespace haltcv::tcv {
namespace {

thread_local RefusalScope* innermost = nullptr;

// Process-wide, so a reader tells a new refusal from a seen one across handles.
std::atomic<uint64_t> refusals{0};

// Cut to the field, always terminated.
template <size_t N> void copyText(char (&to)[N], const char* from) {
  const size_t n = strnlen(from, N - 1);
  std::memcpy(to, from, n);
  to[n] = '\0';
}

// The record opens with "tcv PATH: " for people; the handle is the module.
const char* withoutPath(const char* text, const std::string& path) {
  constexpr std::string_view kTcv = "tcv ";
  constexpr std::string_view kColon = ": ";
  std::string_view rest(text);
  if (rest.substr(0, kTcv.size()) != kTcv)
    return text;
  rest.remove_prefix(kTcv.size());
  if (rest.substr(0, path.size()) != path)
    return text;
  rest.remove_prefix(path.size());
  if (rest.substr(0, kColon.size()) != kColon)
    return text;
  return rest.data() + kColon.size();
}

} // namespace

RefusalScope::RefusalScope(Module& module, const char* operation)
    : module_(module), operation_(operation), outer_(innermost) {
  innermost = this;
}

RefusalScope::~RefusalScope() {
  innermost = outer_;
}

int RefusalScope::result(int rc) {
  if (!refused_)
    return rc;
  refused_ = false;
  tcv_refusal_t refusal{};
  refusal.sequence = ++refusals;
  refusal.error = rc;
  copyText(refusal.operation, operation_);
  std::memcpy(refusal.reason, reason_, sizeof refusal.reason);
  module_.setLastRefusal(refusal);
  return rc;
}

void noteRefusal(const char* format, va_list args) {
  RefusalScope* scope = innermost;
  if (scope == nullptr)
    return;
  char text[sizeof scope->reason_ + 128];
  std::vsnprintf(text, sizeof text, format, args);
  copyText(scope->reason_, withoutPath(text, scope->module_.path()));
  scope->refused_ = true;
}

} // namespace haltcv::tcv
