// What the handles open on one i2c path share. One module sits behind a path,
// however many handles talk to it (a host's, and a tool's beside it), and two
// of its facts belong to the module rather than to a handle:
//   - the upper page selected at each device address (byte 127): a select
//     made through one handle is known to all, and one that failed leaves the
//     page unknown for all;
//   - the latched (clear-on-read) flags: the first read clears them in the
//     module, so the bytes that read took are kept here for every other
//     handle, and a handle that opens later gets what was read since the
//     module came. Each handle sees each flag once;
//   - what tells that the module reset itself (reset_watch.h), whichever
//     handle's read shows it, until the host asks (tcv_ext_take_module_reset).
// The state is found by path at tcv_create only; a handle keeps it, so no
// getter looks anything up. It goes with the last handle on the path.
//
// Threads: the handles of one path take turns, as the module requires anyway
// (a page select and the access it prepares must not be split). Only the
// registry of paths is shared between threads, behind its mutex.
#ifndef HALTCV_TCV_PATH_STATE_H
#define HALTCV_TCV_PATH_STATE_H

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bus.h"
#include "memory_map.h"
#include "reset_watch.h"

namespace haltcv::tcv {

/// Room for the longest latched field (CMIS lane flags: twenty bytes).
constexpr size_t kLatchedFieldBytes = 20;

/// Latched flag bytes waiting for one handle's getters, per field, ORed
/// together until taken.
class FlagInbox {
public:
  void put(Field f, const uint8_t* bytes, size_t len);
  /// ORs what waits for the field into `out` and forgets it.
  void takeInto(Field f, uint8_t* out, size_t len) {
    const auto i = static_cast<size_t>(f);
    if (waiting_.test(i))
      takeWaiting(i, out, len);
  }
  void clear();
  /// ORs what waits for the field into `out`, and keeps it.
  void peekInto(Field f, uint8_t* out, size_t len) const;

private:
  void takeWaiting(size_t i, uint8_t* out, size_t len);

  std::array<std::array<uint8_t, kLatchedFieldBytes>, kFieldCount> bytes_{};
  std::bitset<kFieldCount> waiting_;
};

/// One handle as a reader of the module behind its path.
struct FlagReader {
  FlagInbox inbox;
  /// The module it holds open, numbered per path (0: none yet).
  uint64_t module = 0;
};

class PathState {
public:
  /// The state of `path`, made for its first handle and kept while any holds it.
  static std::shared_ptr<PathState> attach(const std::string& path);
  ~PathState();
  PathState(const PathState&) = delete;
  PathState& operator=(const PathState&) = delete;

  PageSelection& pages() { return pages_; }

  /// A handle has opened the module (tcv_init) and reads its flags from now
  /// on. `identity` tells one module from another (identifier, vendor, part
  /// and serial number): another than the path knows is a new module, and
  /// what the path kept is dropped. (A module taken out and put back, or one
  /// of the same identity, while a handle stays on the path is the same to
  /// it.) A handle new to the module finds in its inbox every flag read from
  /// the module since it came; one that opens the module again starts with an
  /// empty inbox, as it drops its own slots: a host opens a handle again when
  /// the module may have been replaced.
  void join(FlagReader& reader, const std::string& identity);
  /// The handle closed, or opens again: it stops receiving flags.
  void leave(FlagReader& reader);
  /// `from` read latched bytes of `f` from the module (which cleared them):
  /// every other reader of the same module gets them, and so does a reader
  /// that joins later. Bytes all zero carry nothing and cost nothing.
  void latchedRead(const FlagReader& from, Field f, const uint8_t* bytes, size_t len);
  /// ORs into `out` every latched byte of `f` read from the module since it
  /// came, by any handle: what a one-shot flag (SFF-8636 initialization
  /// complete) has said since insertion.
  void seenSinceInsertion(Field f, uint8_t* out, size_t len) const {
    sinceInsertion_.peekInto(f, out, len);
  }

  /// Whether `from` is the first handle to find, on the module it holds, a
  /// value of the quantity (memory_map.h Quantity) beyond the 16-bit word of
  /// the interface: a module is told of that once per insertion, however
  /// many handles read it and however often.
  bool firstBeyondWord(const FlagReader& from, uint8_t quantity);

  /// The reset watch of the module, for a reader that holds it; null for a
  /// handle still on a module another handle has found replaced.
  ResetWatch* resetWatch(const FlagReader& from) {
    return from.module == module_ ? &resetWatch_ : nullptr;
  }
  /// Whether the module on `path` was seen to reset since the last call; the
  /// notice is taken. False for a path without a handle.
  static bool takeReset(const std::string& path);

  /// Paths that have a state now: those with a handle.
  static size_t paths();

private:
  explicit PathState(std::string path) : path_(std::move(path)) {}
  static void release(PathState* state);

  std::string path_;
  PageSelection pages_;
  std::vector<FlagReader*> readers_;
  uint64_t module_ = 0; // the module the readers hold open, numbered per path
  std::string identity_;
  FlagInbox sinceInsertion_;      // every flag read from module_, for late joiners
  std::bitset<8> beyondWordTold_; // quantities of module_ found beyond the word
  ResetWatch resetWatch_;         // of module_
};

} // namespace haltcv::tcv

#endif // HALTCV_TCV_PATH_STATE_H
