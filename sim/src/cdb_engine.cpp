/*
 * Runs the module side of CDB on the shared ModuleImage. A host write that covers the command ID
 * triggers a capture of the message in page 9Fh and the EPL pages. Each instance then moves from
 * Capture to Check to Execute as step() reaches the end of each phase. The checks and the effects
 * come from the command table rows. Completion writes the reply, the status and the flag bit in
 * that order. Firmware banks survive restart(), while commands, the password and a pending Run do
 * not. A Run's reset is signalled through resetDue() and handled by takeRun().
 */
#include "cdb_engine.h"

#include <algorithm>

#include "cmis_map.h"

namespace haltcv::sim {

namespace {

using namespace cmis;
using std::chrono::milliseconds;

// Used for the capture phase and again for the checking phase.
constexpr Duration kPhaseTime = milliseconds(1); // capture, and checking

// Instance 1 is bank 0 of page 9Fh.
ByteAddress messageByte(unsigned instance, unsigned offset) {
  return pageByte(kCdbPage, static_cast<uint8_t>(offset), static_cast<uint8_t>(instance - 1));
}

// For an all-blank string, find_last_not_of returns npos and npos + 1 wraps to 0, so the whole
// string is erased.
std::string trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

} // namespace

// The part number is copied once, so the vendor PN must already be in the image when the engine is
// built.
CdbEngine::CdbEngine(const CdbDefinition& definition, ModuleImage& image)
    : definition_(definition), image_(image) {
  for (unsigned i = 0; i < kVendorPn.length; ++i)
    part_number_.push_back(static_cast<char>(image.get(kVendorPn.at(i))));
  part_number_ = trimmed(part_number_);
  firmware_.banks = definition.banks;
}

void CdbEngine::addPages(const CdbDefinition& definition, ModuleImage& image) {
  for (unsigned bank = 0; bank < definition.instances; ++bank) {
    image.page(PageKey::upperPage(kCdbPage, kModuleAddress, static_cast<uint8_t>(bank)));
    for (unsigned n = 0; n < eplPageCount(definition.epl_pages); ++n)
      image.page(PageKey::upperPage(static_cast<uint8_t>(kFirstEplPage + n), kModuleAddress,
                                    static_cast<uint8_t>(bank)));
  }
}

// Clears both instances, the password and any pending Run. Booting may change the running bank, so
// the version bytes are written again afterwards.
void CdbEngine::restart() {
  instances_ = {};
  password_ = 0; // locked again after MgmtInit
  run_at_.reset();
  firmware_.boot();
  syncVersions();
}

// ---- pages ----

bool CdbEngine::owns(const PageKey& key) const {
  if (!key.upper || key.device != kModuleAddress || key.bank >= definition_.instances)
    return false;
  return key.page == kCdbPage || (key.page >= kFirstEplPage &&
                                  key.page < kFirstEplPage + eplPageCount(definition_.epl_pages));
}

uint32_t CdbEngine::writeLimit(const PageKey& key) const {
  return key.page == kCdbPage ? cdbPageWriteLimit(definition_) : eplWriteLimit(definition_);
}

// The CDB page has no successor. With auto paging, an EPL page moves to the next one and the last
// wraps to the first. Without it, the same page is returned, so a long access stays on one page.
std::optional<PageKey> CdbEngine::pageAfter(const PageKey& key) const {
  if (!owns(key) || key.page == kCdbPage)
    return std::nullopt;
  PageKey next = key;
  if (definition_.auto_paging) {
    const unsigned last = kFirstEplPage + eplPageCount(definition_.epl_pages) - 1;
    next.page = key.page == last ? kFirstEplPage : static_cast<uint8_t>(key.page + 1);
  }
  return next;
}

uint8_t CdbEngine::unmaskedFlags() const {
  const uint8_t flags = image_.get(kModuleFlags.at()) & ~image_.get(kModuleMasks.at());
  // With two instances both completion bits count (C0h). Otherwise only instance 1's bit counts.
  const uint8_t cdb_bits = definition_.instances == 2 ? 0xC0 : kCdbCompleteFlag1;
  return flags & cdb_bits;
}

// ---- triggering ----

void CdbEngine::afterWrite(const ByteAddress& first, uint32_t len, Duration now) {
  if (first.page != kCdbPage || first.offset < 128 || first.bank >= definition_.instances)
    return;
  const unsigned id_low = kCdbCommandId.offset + 1;
  // Method 1 triggers on any write that covers the ID's low byte. The other method triggers only
  // on a one-byte write of that byte or a two-byte write of both ID bytes. An 8-byte write
  // starting at the ID triggers only under method 1.
  const bool triggers =
      definition_.trigger_method == 1
          ? first.offset <= id_low && id_low < first.offset + len
          : (first.offset == id_low && len == 1) || (first.offset == id_low - 1 && len == 2);
  if (triggers)
    trigger(first.bank + 1u, now);
}

// Both lengths are clamped to what the buffers hold. Oversized lengths are still rejected later in
// check().
CdbCommand CdbEngine::capture(unsigned instance) const {
  CdbCommand command;
  command.instance = instance;
  command.id = image_.get16(messageByte(instance, kCdbCommandId.offset));
  command.epl_length = image_.get16(messageByte(instance, kCdbEplLength.offset));
  command.lpl_length = image_.get(messageByte(instance, kCdbLplLength.offset));
  command.check_code = image_.get(messageByte(instance, kCdbCheckCode.offset));
  const unsigned lpl = std::min<unsigned>(command.lpl_length, kLplBytes);
  for (unsigned i = 0; i < lpl; ++i)
    command.lpl[i] = image_.get(messageByte(instance, kCdbLpl.offset + i));
  const unsigned epl = std::min<unsigned>(command.epl_length, eplBytes(definition_));
  for (unsigned i = 0; i < epl; ++i)
    command.epl.push_back(image_.get(pageByte(static_cast<uint8_t>(kFirstEplPage + i / 128),
                                              static_cast<uint8_t>(128 + i % 128),
                                              static_cast<uint8_t>(instance - 1))));
  return command;
}

void CdbEngine::trigger(unsigned instance, Duration now) {
  Instance& in = instances_[instance - 1];
  CdbCommand command = capture(instance);
  if (in.phase != Phase::Idle) {
    // While busy, only a correctly checked Abort Processing replaces the running command.
    if (command.id != cdb_command::kAbortProcessing || command.check_code != cdbCheckCode(command))
      return; // one command at a time: the running one goes on
    in.command = command;
    // Without a rule, the Execute phase reports Aborted and never calls finish.
    in.rule = nullptr;
    in.aborting = true;
    startPhases(in, now, kQuickCommand);
    setStatus(instance, cdb_status::kCapturing);
    return;
  }
  in.command = command;
  in.rule = findCommand(definition_, command.id);
  in.aborting = false;
  // An unknown ID still passes through the phases at the quick time and fails at the end of
  // checking.
  startPhases(in, now, in.rule ? in.rule->duration(definition_, command) : kQuickCommand);
  setStatus(instance, cdb_status::kCapturing);
}

void CdbEngine::startPhases(Instance& in, Duration now, Duration total) {
  // For a 2 ms command, capture ends at 0.67 ms, checking at min(2, 1.67) = 1.67 ms, and execution
  // at 2 ms.
  const Duration phase = std::min(kPhaseTime, total / 3);
  in.phase = Phase::Capture;
  in.phase_end = now + phase;
  in.done_at = now + total;
}

// ---- time ----

bool CdbEngine::holdsBus(Duration now) const {
  // In foreground mode, any busy instance holds the bus. In background mode, only an instance
  // still in capture does.
  return std::any_of(instances_.begin(), instances_.end(), [&](const Instance& in) {
    return in.phase != Phase::Idle &&
           (!definition_.background || (in.phase == Phase::Capture && now < in.phase_end));
  });
}

// The earliest of a pending Run and each busy instance's phase end. The result is empty when
// nothing is pending.
std::optional<Duration> CdbEngine::nextEvent() const {
  std::optional<Duration> next = run_at_;
  for (const Instance& in : instances_)
    if (in.phase != Phase::Idle)
      next = next ? std::min(*next, in.phase_end) : in.phase_end;
  return next;
}

bool CdbEngine::step(Duration now) {
  bool changed = false;
  // The loop repeats, so every phase that ended by now is passed in one call, even a whole short
  // command.
  for (unsigned instance = 1; instance <= definition_.instances; ++instance)
    while (stepInstance(instance, now))
      changed = true;
  return changed;
}

bool CdbEngine::stepInstance(unsigned instance, Duration now) {
  Instance& in = instances_[instance - 1];
  if (in.phase == Phase::Idle || now < in.phase_end)
    return false;
  switch (in.phase) {
  case Phase::Capture:
    in.phase = Phase::Check;
    in.phase_end = std::min(in.done_at, in.phase_end + kPhaseTime);
    setStatus(instance, cdb_status::kChecking);
    return true;
  case Phase::Check:
    if (in.aborting) {
      in.phase = Phase::Execute;
      in.phase_end = in.done_at;
      setStatus(instance, cdb_status::kExecuting);
      return true;
    }
    // A failed check completes right away with an empty reply.
    if (const uint8_t failure = check(in)) {
      complete(instance, {failure, {}}, now);
      return true;
    }
    in.phase = Phase::Execute;
    in.phase_end = in.done_at;
    setStatus(instance, cdb_status::kExecuting);
    syncVersions(); // a Start invalidates its bank as it begins
    return true;
  case Phase::Execute: {
    if (in.aborting) {
      complete(instance, {cdb_status::kAborted, {}}, now);
      return true;
    }
    // The context starts with no Run. If finish requests one, the reset is scheduled after the
    // command completes.
    CdbContext context{definition_, firmware_, part_number_, password_, std::nullopt};
    CdbOutcome outcome = in.rule->finish(context, in.command);
    complete(instance, std::move(outcome), now);
    if (context.run) {
      run_at_ = now + context.run->delay;
      run_bank_ = context.run->bank;
    }
    return true;
  }
  case Phase::Idle:
    break;
  }
  return false;
}

// The check code comes first, then whether the command is supported, then the lengths, and last
// the command's own begin.
uint8_t CdbEngine::check(Instance& in) {
  const CdbCommand& command = in.command;
  if (command.check_code != cdbCheckCode(command))
    return cdb_status::kBadCheckCode;
  if (!in.rule)
    return cdb_status::kUnknownCommand;
  if (command.lpl_length > kLplBytes || command.epl_length > eplBytes(definition_))
    return cdb_status::kBadParameter;
  CdbContext context{definition_, firmware_, part_number_, password_, std::nullopt};
  return in.rule->begin(context, command);
}

// The reply is cut to 120 bytes. An empty reply gets check code 0, and any other gets the NOT of
// the byte sum. The flag is ORed in so the other instance's bit stays set.
void CdbEngine::complete(unsigned instance, CdbOutcome outcome, Duration) {
  Instance& in = instances_[instance - 1];
  in.phase = Phase::Idle;
  // Reply, then status, then the flag.
  const std::vector<uint8_t>& reply = outcome.reply;
  const auto length = static_cast<uint8_t>(std::min<std::size_t>(reply.size(), kLplBytes));
  unsigned sum = 0;
  for (unsigned i = 0; i < length; ++i) {
    image_.set(messageByte(instance, kCdbLpl.offset + i), reply[i]);
    sum += reply[i];
  }
  image_.set(messageByte(instance, kCdbReplyLength.offset), length);
  image_.set(messageByte(instance, kCdbReplyCheckCode.offset),
             length == 0 ? 0 : static_cast<uint8_t>(~sum));
  setStatus(instance, outcome.status);
  const auto flag = static_cast<uint8_t>(kCdbCompleteFlag1 << (instance - 1));
  image_.set(kModuleFlags.at(), static_cast<uint8_t>(image_.get(kModuleFlags.at()) | flag));
  syncVersions();
}

// Records the bank the Run chose for FirmwareState::boot and clears the pending reset.
void CdbEngine::takeRun() {
  firmware_.next_boot = run_bank_;
  run_at_.reset();
}

void CdbEngine::setStatus(unsigned instance, uint8_t status) {
  image_.set(kCdbStatus.at(instance - 1), status);
}

// With no running bank, the active version reads 0.0 and the inactive one is taken from bank 0, or
// 0.0 if bank 0 is invalid.
void CdbEngine::syncVersions() {
  const auto running = firmware_.runningBank();
  const FirmwareBank none{{}, false, false, false};
  const FirmwareBank& active = running ? firmware_.banks[*running] : none;
  const FirmwareBank& inactive = running ? firmware_.banks[1 - *running] : firmware_.banks[0];
  image_.set(kActiveFirmware.at(0), active.version.major);
  image_.set(kActiveFirmware.at(1), active.version.minor);
  image_.set(kInactiveFirmware.at(0), inactive.valid ? inactive.version.major : 0);
  image_.set(kInactiveFirmware.at(1), inactive.valid ? inactive.version.minor : 0);
}

} // namespace haltcv::sim
