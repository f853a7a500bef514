// The module side of CDB: triggering, the in-progress states, check codes,
// replies, the completion flag and the bus hold-off, on the virtual clock.
// The commands themselves are rows of tables (cdb_command.h).
//
// A triggered command runs in three phases (CdbStatus 81h, 82h, 83h) whose
// sum is the command's time (capture and checking take 1 ms each, less for
// very short commands). Checks happen at the end of checking: CdbChkCode
// (45h), the command ID (41h), the lengths (42h), then the command's own
// (42h, 47h, 6xh); a command failing them completes there. Foreground mode
// refuses every access from the trigger to the result, background mode only
// during the capture.
//
// A command triggered while its instance is busy is ignored (its bytes stay
// in the page; the running command goes on, its result is the one reported),
// except 0004h Abort Processing with a correct check code: it stops the
// running command without its effects and reports 03h.
#ifndef HALTCV_SIM_CDB_ENGINE_H
#define HALTCV_SIM_CDB_ENGINE_H

#include <array>
#include <optional>
#include <string>

#include "cdb_command.h"
#include "haltcv/sim/image.h"

namespace haltcv::sim {

class CdbEngine {
public:
  /// `image` is the module's memory, which the engine reads and writes.
  CdbEngine(const CdbDefinition& definition, ModuleImage& image);

  /// Adds page 9Fh and the EPL pages of every instance to a memory.
  static void addPages(const CdbDefinition& definition, ModuleImage& image);

  const FirmwareBanks& banks() const { return firmware_.banks; }

  /// After a reset restored the memory: commands and the download are gone,
  /// the flash starts the bank it should (see FirmwareState::boot).
  void restart();
  /// A host write of `len` bytes from `first` (already in the memory).
  void afterWrite(const ByteAddress& first, uint32_t len, Duration now);
  bool holdsBus(Duration now) const;
  std::optional<Duration> nextEvent() const;
  /// Moves every command whose phase ended by `now` on; true when one did.
  bool step(Duration now);
  /// A Run's reset is due; takeRun() then picks the bank to start and clears it.
  bool resetDue(Duration now) const { return run_at_ && now >= *run_at_; }
  void takeRun();

  /// CDB page or EPL page of an advertised instance.
  bool owns(const PageKey& key) const;
  uint32_t writeLimit(const PageKey& key) const;
  std::optional<PageKey> pageAfter(const PageKey& key) const;
  /// The CDB completion bits of lower byte 8 that may assert IntL (not masked).
  uint8_t unmaskedFlags() const;

private:
  enum class Phase { Idle, Capture, Check, Execute };
  struct Instance {
    Phase phase = Phase::Idle;
    Duration phase_end{};
    Duration done_at{};
    CdbCommand command;
    const CdbCommandRule* rule = nullptr;
    bool aborting = false; // a 0004h that stopped the command before it
  };

  CdbCommand capture(unsigned instance) const;
  void trigger(unsigned instance, Duration now);
  void startPhases(Instance& in, Duration now, Duration total);
  bool stepInstance(unsigned instance, Duration now);
  /// 0, or the status the command fails its checks with.
  uint8_t check(Instance& in);
  void complete(unsigned instance, CdbOutcome outcome, Duration now);
  void setStatus(unsigned instance, uint8_t status);
  void syncVersions();

  CdbDefinition definition_;
  ModuleImage& image_;
  std::string part_number_;
  FirmwareState firmware_;
  std::array<Instance, 2> instances_;
  uint8_t password_ = 0;
  std::optional<Duration> run_at_;
  unsigned run_bank_ = 0;
};

} // namespace haltcv::sim

#endif // HALTCV_SIM_CDB_ENGINE_H
