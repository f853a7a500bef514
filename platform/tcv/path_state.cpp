/*
 * Keeps one PathState per i2c path in a process-wide registry of weak pointers, so handles on one
 * path share it and it goes with the last of them. attach finds or creates the state under the
 * registry mutex, and its deleter release drops the registry entry before deleting. Each handle
 * joins as a FlagReader; latched bytes one handle reads are ORed into the other readers' inboxes
 * and into a since-insertion inbox that seeds later joiners. A module counter, bumped when another
 * identity joins, keeps handles on a replaced module from sharing flags or notices.
 */
#include "path_state.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace haltcv::tcv {
namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, std::weak_ptr<PathState>> paths;
};

Registry& registry() {
  static Registry* const instance = new Registry; // outlives handles destroyed at exit
  return *instance;
}

} // namespace

void FlagInbox::put(Field f, const uint8_t* bytes, size_t len) {
  // Bytes past kLatchedFieldBytes are dropped, and repeated puts OR together, so a flag set by any
  // read stays set until it is taken.
  const auto i = static_cast<size_t>(f);
  const size_t n = std::min(len, kLatchedFieldBytes);
  for (size_t b = 0; b < n; ++b)
    bytes_[i][b] = static_cast<uint8_t>(bytes_[i][b] | bytes[b]);
  waiting_.set(i);
}

void FlagInbox::takeWaiting(size_t i, uint8_t* out, size_t len) {
  const size_t n = std::min(len, kLatchedFieldBytes);
  for (size_t b = 0; b < n; ++b)
    out[b] = static_cast<uint8_t>(out[b] | bytes_[i][b]);
  // A slot's bytes are nonzero only while its waiting bit is set; clear relies on this by zeroing
  // only the waiting slots.
  bytes_[i].fill(0);
  waiting_.reset(i);
}

void FlagInbox::peekInto(Field f, uint8_t* out, size_t len) const {
  const auto i = static_cast<size_t>(f);
  if (!waiting_.test(i))
    return;
  const size_t n = std::min(len, kLatchedFieldBytes);
  for (size_t b = 0; b < n; ++b)
    out[b] = static_cast<uint8_t>(out[b] | bytes_[i][b]);
}

void FlagInbox::clear() {
  for (size_t i = 0; i < kFieldCount; ++i)
    if (waiting_.test(i))
      bytes_[i].fill(0);
  waiting_.reset();
}

std::shared_ptr<PathState> PathState::attach(const std::string& path) {
  Registry& r = registry();
  const std::lock_guard<std::mutex> lock(r.mutex);
  // operator[] inserts an empty weak pointer for a new path; locking it, or an expired one, gives
  // null, so a fresh state is made and stored below.
  std::weak_ptr<PathState>& known = r.paths[path];
  if (std::shared_ptr<PathState> state = known.lock())
    return state;
  // release is the deleter, so destroying the last shared_ptr removes the entry from the registry.
  std::shared_ptr<PathState> state(new PathState(path), release);
  known = state;
  return state;
}

// The last handle went. A handle created meanwhile on the same path found the
// entry expired and made a new state, which stays.
void PathState::release(PathState* state) {
  {
    Registry& r = registry();
    const std::lock_guard<std::mutex> lock(r.mutex);
    const auto it = r.paths.find(state->path_);
    if (it != r.paths.end() && it->second.expired())
      r.paths.erase(it);
  }
  delete state;
}

PathState::~PathState() = default;

size_t PathState::paths() {
  Registry& r = registry();
  const std::lock_guard<std::mutex> lock(r.mutex);
  return r.paths.size();
}

bool PathState::takeReset(const std::string& path) {
  std::shared_ptr<PathState> state;
  {
    Registry& r = registry();
    const std::lock_guard<std::mutex> lock(r.mutex);
    const auto it = r.paths.find(path);
    if (it == r.paths.end())
      return false;
    state = it->second.lock();
  }
  // Released outside the registry's lock: the last holder's release takes it.
  return state != nullptr && state->resetWatch_.take();
}

void PathState::join(FlagReader& reader, const std::string& identity) {
  // Leaving first keeps a handle that opens again from being listed twice in readers_.
  leave(reader);
  // A module number of 0 means none yet. A new identity gets the next number and drops the
  // since-insertion flags, the beyond-word notices and the reset watch. Readers that still hold
  // the old number then fail the module_ checks in latchedRead, firstBeyondWord and resetWatch.
  if (module_ == 0 || identity != identity_) {
    ++module_;
    identity_ = identity;
    sinceInsertion_.clear();
    beyondWordTold_.reset();
    resetWatch_.forget();
  }
  readers_.push_back(&reader);
  // A reader opening the same module again starts empty; one new to it (e.g. module 0 when module_
  // is 2) gets a copy of every flag read since insertion.
  if (reader.module == module_) {
    reader.inbox.clear();
    return;
  }
  reader.module = module_;
  reader.inbox = sinceInsertion_;
}

bool PathState::firstBeyondWord(const FlagReader& from, uint8_t quantity) {
  // A handle still on a module another handle has found replaced tells nothing.
  if (from.module != module_ || quantity >= beyondWordTold_.size() ||
      beyondWordTold_.test(quantity))
    return false;
  beyondWordTold_.set(quantity);
  return true;
}

void PathState::leave(FlagReader& reader) {
  readers_.erase(std::remove(readers_.begin(), readers_.end(), &reader), readers_.end());
}

void PathState::latchedRead(const FlagReader& from, Field f, const uint8_t* bytes, size_t len) {
  // Reads that are all zero are dropped before any copying.
  if (std::all_of(bytes, bytes + len, [](uint8_t b) { return b == 0; }))
    return;
  // A handle still on a module that another handle has since found replaced
  // reads for itself alone.
  if (from.module != module_)
    return;
  sinceInsertion_.put(f, bytes, len);
  // The reading handle's own inbox is skipped, since that read returned the bytes to it directly.
  for (FlagReader* reader : readers_)
    if (reader != &from)
      reader->inbox.put(f, bytes, len);
}

} // namespace haltcv::tcv
