// A CMIS module with a command data block, scripted on the fake bus: it
// takes commands as a module does (on the write that covers 9Fh:129), checks
// the check code, is busy for as long as the script says (CdbStatus 83h in
// background mode; every access refused in foreground mode), then writes its
// reply and status. Time moves when the library sleeps.
#ifndef HALTCV_TESTS_TCV_CDB_MODULE_H
#define HALTCV_TESTS_TCV_CDB_MODULE_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "support.h"

namespace tcvtest {

struct CdbCommandSeen {
  uint16_t command;
  std::vector<uint8_t> lpl;
  std::vector<uint8_t> epl;
};

class CdbModule : public OpenModule {
public:
  struct Options {
    bool background = true;
    bool autoPaging = false;
    uint8_t eplPagesCode = 7; // A0h..AFh
    uint8_t lengthCode = 0xFF;
    uint8_t writeMechanism = 0x11;
    bool abortSupported = true;
    uint8_t headerBytes = 16;
  };

  explicit CdbModule(Options options);
  CdbModule() : CdbModule(Options{}) {}

  Options options;
  std::vector<CdbCommandSeen> seen;
  /// Status a command ends with (01h when not named).
  std::map<uint16_t, uint8_t> failWith;
  /// How long a command keeps the module busy.
  std::map<uint16_t, milliseconds> takes;
  /// Commands that never end.
  std::set<uint16_t> neverEnds;
  /// The body the blocks wrote, by BlockAddress.
  std::vector<uint8_t> image;
  /// The module answers no more (pulled out) once this many blocks are in.
  int removedAfterBlocks = -1;
  /// How long a Run's reset keeps the module silent after the delay.
  milliseconds resetTime{500};

  /// Called on each of the library's sleeps, before time moves on: what
  /// another handle does while a command runs.
  std::function<void()> duringSleep;

  std::vector<uint16_t> commands() const;

private:
  void trigger();
  void complete();
  void tick();

  bool busy_ = false;
  Clock::time_point doneAt_{};
  uint8_t result_ = 0;
  std::vector<uint8_t> reply_;
  bool removed_ = false;
  int blocks_ = 0;
  // A Run's reset: silent from resetAt_ until resetDoneAt_.
  bool resetting_ = false;
  Clock::time_point resetAt_{}, resetDoneAt_{};
};

} // namespace tcvtest

#endif // HALTCV_TESTS_TCV_CDB_MODULE_H
