// What the library keeps of each port for the inspection functions
// (hal_tcv_inspect.h): its last failure and its state machine's last
// transitions with their causes, and the count of polls they are dated by.
//
// A journal belongs to a port's state machine, which lives and dies with the
// port: the machine's constructor opens it and its destructor closes it, so a
// removed card takes its ports' journals along. Kept here, beside the
// exported classes rather than in them, so their layout stays as it is.
// Writing never allocates once a journal is open and never throws.
#ifndef PORT_JOURNAL_H
#define PORT_JOURNAL_H

#include <cstddef>
#include <cstdint>

#include "hal_tcv_inspect.h"

class TcvInitFsm;

namespace port_journal {

void open(const TcvInitFsm* fsm);
void close(const TcvInitFsm* fsm);

/// Counts one UpdateTcvStatusAll; what is recorded meanwhile carries its number.
void count_poll();
uint64_t polls();

/// A call that failed. The reason is the handle's refusal of this very call
/// when the access library kept one (haltcv/tcv/refusal.h), else `what`.
void failed(const TcvInitFsm* fsm, const char* operation, int status, tcv_t* tcv, const char* what,
            ...) __attribute__((format(printf, 5, 6)));

/// Why the machine goes where it goes next: the state handlers know, init()
/// and execute() store the state (moved()).
void cause(const TcvInitFsm* fsm, const char* text);
/// The machine's state is stored: a change, or a start over (`restart`),
/// is a transition with the cause given last. Either way the cause is used up.
void moved(const TcvInitFsm* fsm, int32_t from, int32_t to, bool restart);

/// Copies what the journal holds; false (and nothing copied) without one.
bool last_failure(const TcvInitFsm* fsm, hal_tcv_failure* failure);
/// The latest transitions, oldest first, at most `capacity`; how many.
size_t transitions(const TcvInitFsm* fsm, hal_tcv_transition* out, size_t capacity);

} // namespace port_journal

#endif // PORT_JOURNAL_H
