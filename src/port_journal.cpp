#include "port_journal.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>

#include "haltcv/tcv/refusal.h"
#include "tcv_clock.h"
#include "tcv_init_fsm.h"

// Both belong to the access library that ships with this library, beyond the
// calls every access library has: weak, so a host with another one still
// loads this library, which then dates nothing and finds no refusals.
#pragma weak tcv_ext_last_refusal
#pragma weak tcv_clock_now_ns

namespace port_journal {
namespace {

struct Journal {
  hal_tcv_failure failure{};
  hal_tcv_transition kept[HAL_TCV_TRANSITIONS_KEPT]{}; // a ring
  size_t count = 0;          // transitions ever recorded; the ring holds the latest
  uint64_t refusal_seen = 0; // the latest refusal a failure took its reason from
  char cause[sizeof(hal_tcv_transition::cause)] = {};
};

std::map<const TcvInitFsm*, Journal>& journals() {
  static std::map<const TcvInitFsm*, Journal> all;
  return all;
}

uint64_t poll_count = 0;
uint64_t failure_count = 0;

Journal* find(const TcvInitFsm* fsm) {
  auto& all = journals();
  const auto it = all.find(fsm);
  return it != all.end() ? &it->second : nullptr;
}

// Cut to the field, always terminated.
template <size_t N> void copy_text(char (&to)[N], const char* from) {
  const size_t n = strnlen(from, N - 1);
  std::memcpy(to, from, n);
  to[n] = '\0';
}

int64_t now_ns() {
  return tcv_clock_now_ns != nullptr ? tcv_clock_now_ns() : 0;
}

// The handle's refusal when it is this call's: same operation and result,
// and newer than the one the port's last failure carried.
bool refusal_of(tcv_t* tcv, const char* operation, int status, uint64_t seen,
                tcv_refusal_t& refusal) {
  if (tcv == nullptr || tcv_ext_last_refusal == nullptr)
    return false;
  if (tcv_ext_last_refusal(tcv, &refusal) != 0)
    return false;
  return refusal.sequence > seen && refusal.error == status &&
         std::strncmp(refusal.operation, operation, sizeof refusal.operation) == 0;
}

void name_state(int32_t state, char (&name)[24]) {
  if (state == HAL_TCV_FSM_NONE)
    return;
  const char* known = fsm_state_name(static_cast<TcvInitFsmSt_t>(state));
  if (known != nullptr)
    copy_text(name, known);
  else
    std::snprintf(name, sizeof name, "UNKNOWN(%d)", static_cast<int>(state));
}

} // namespace

void open(const TcvInitFsm* fsm) {
  journals()[fsm] = Journal{};
}

void close(const TcvInitFsm* fsm) {
  journals().erase(fsm);
}

void count_poll() {
  ++poll_count;
}

uint64_t polls() {
  return poll_count;
}

void failed(const TcvInitFsm* fsm, const char* operation, int status, tcv_t* tcv, const char* what,
            ...) {
  Journal* journal = find(fsm);
  if (journal == nullptr)
    return;
  hal_tcv_failure& failure = journal->failure;
  failure = hal_tcv_failure{};
  failure.sequence = ++failure_count;
  failure.poll = poll_count;
  failure.time_ns = now_ns();
  failure.status = status;
  copy_text(failure.operation, operation);
  tcv_refusal_t refusal{};
  if (refusal_of(tcv, operation, status, journal->refusal_seen, refusal)) {
    copy_text(failure.reason, refusal.reason);
    failure.refusal_sequence = refusal.sequence;
    journal->refusal_seen = refusal.sequence;
    return;
  }
  va_list args;
  va_start(args, what);
  std::vsnprintf(failure.reason, sizeof failure.reason, what, args);
  va_end(args);
}

void cause(const TcvInitFsm* fsm, const char* text) {
  if (Journal* journal = find(fsm); journal != nullptr)
    copy_text(journal->cause, text);
}

void moved(const TcvInitFsm* fsm, int32_t from, int32_t to, bool restart) {
  Journal* journal = find(fsm);
  if (journal == nullptr)
    return;
  if (from != to || restart) {
    hal_tcv_transition& t = journal->kept[journal->count % HAL_TCV_TRANSITIONS_KEPT];
    t = hal_tcv_transition{};
    t.poll = poll_count;
    t.time_ns = now_ns();
    t.from = static_cast<hal_tcv_fsm_state>(from);
    t.to = static_cast<hal_tcv_fsm_state>(to);
    name_state(from, t.from_name);
    name_state(to, t.to_name);
    std::memcpy(t.cause, journal->cause, sizeof t.cause);
    ++journal->count;
  }
  journal->cause[0] = '\0';
}

bool last_failure(const TcvInitFsm* fsm, hal_tcv_failure* failure) {
  const Journal* journal = find(fsm);
  if (journal == nullptr)
    return false;
  *failure = journal->failure;
  return true;
}

size_t transitions(const TcvInitFsm* fsm, hal_tcv_transition* out, size_t capacity) {
  const Journal* journal = find(fsm);
  if (journal == nullptr)
    return 0;
  constexpr size_t kKept = HAL_TCV_TRANSITIONS_KEPT;
  const size_t held = journal->count < kKept ? journal->count : kKept;
  const size_t n = capacity < held ? capacity : held;
  for (size_t i = 0; i < n; ++i)
    out[i] = journal->kept[(journal->count - n + i) % HAL_TCV_TRANSITIONS_KEPT];
  return n;
}

} // namespace port_journal
