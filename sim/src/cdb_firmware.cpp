// CDB firmware management (0100h-010Ah) over the module's two flash banks.
//
// Choices where the standard leaves room:
//   - A download goes to the bank not running; Start marks it invalid as soon
//     as it begins (erasing), so an aborted or cut-off download, a failed
//     Complete and a reset or power loss meanwhile all leave it invalid.
//   - Writes and Complete outside transfer mode, or on another instance than
//     the Start's, fail with 47h; a block beyond the image with 42h.
//   - Start checks the vendor header: format, checksum method or image size
//     not as the module expects -> 61h; another part number -> 64h.
//   - Complete verifies the body (unwritten bytes read as the erased byte)
//     with the module's checksum method: a mismatch -> 62h, the bank invalid.
//   - Run of an invalid bank, or during a download, fails with 47h; the
//     hitless modes (01h, 03h) fall back to the resets of 00h and 02h (the
//     module advertises no hitless restart); modes from 04h on -> 42h.
//   - Commit when nothing runs from A or B fails with 47h; Copy onto the
//     running bank or from an invalid one fails with 47h.
#include <algorithm>
#include <cstring>

#include "cdb_command.h"
#include "firmware_file.h"

namespace haltcv::sim {

namespace {

constexpr uint8_t kCopyAToB = 0xAB;
constexpr uint8_t kCopyBToA = 0xBA;
// A body this large is no firmware image of a pluggable module.
constexpr uint32_t kMaxBodyBytes = 64u << 20;

bool always(const CdbDefinition&) {
  return true;
}

bool writesLpl(const CdbDefinition& d) {
  return static_cast<uint8_t>(d.write_mechanism) & static_cast<uint8_t>(CdbWriteMechanism::Lpl);
}

bool writesEpl(const CdbDefinition& d) {
  return static_cast<uint8_t>(d.write_mechanism) & static_cast<uint8_t>(CdbWriteMechanism::Epl);
}

bool aborts(const CdbDefinition& d) {
  return d.abort_supported;
}

bool copies(const CdbDefinition& d) {
  return d.durations.copy > Duration{};
}

Duration quick(const CdbDefinition&, const CdbCommand&) {
  return kQuickCommand;
}

unsigned otherBank(unsigned bank) {
  return 1 - bank;
}

/// The bank a download or a Run of the inactive image goes to.
unsigned inactiveBank(const FirmwareState& firmware) {
  auto running = firmware.runningBank();
  return running ? otherBank(*running) : 0;
}

bool downloadOn(const CdbContext& context, const CdbCommand& command) {
  return context.firmware.download && context.firmware.download->instance == command.instance;
}

// ---- 0100h Get Firmware Info ----

CdbOutcome firmwareInfo(CdbContext& context, const CdbCommand&) {
  std::vector<uint8_t> reply(110, 0);
  const FirmwareBanks& banks = context.firmware.banks;
  for (unsigned n = 0; n < 2; ++n) {
    const FirmwareBank& bank = banks[n];
    const auto nibble = static_cast<uint8_t>((bank.running ? 1 : 0) | (bank.committed ? 2 : 0) |
                                             (bank.valid ? 0 : 4));
    reply[0] |= static_cast<uint8_t>(nibble << (4 * n));
    if (!bank.valid)
      continue;
    reply[1] |= static_cast<uint8_t>(1u << n);
    uint8_t* fields = reply.data() + 2 + 36 * n;
    fields[0] = bank.version.major;
    fields[1] = bank.version.minor;
    fields[2] = static_cast<uint8_t>(bank.version.build >> 8);
    fields[3] = static_cast<uint8_t>(bank.version.build);
    const std::string text = "HTFW " + toString(bank.version);
    std::memcpy(fields + 4, text.data(), std::min<std::size_t>(text.size(), 32));
  }
  return {cdb_status::kSuccess, reply};
}

// ---- 0101h Start Firmware Download ----

uint8_t beginStart(CdbContext& context, const CdbCommand& command) {
  FirmwareState& firmware = context.firmware;
  if (firmware.download && firmware.download->instance != command.instance)
    return cdb_status::kNotNow;
  const CdbDefinition& d = context.definition;
  const auto header = parseFirmwareHeader(command.lpl.data() + 8, d.header_bytes);
  const uint32_t image_size = command.at32(136);
  if (!header || header->checksum != d.checksum || header->body_bytes > kMaxBodyBytes ||
      image_size != uint64_t{d.header_bytes} + header->body_bytes)
    return cdb_status::kBadLoadFormat;
  if (header->part_number != context.part_number)
    return cdb_status::kWrongLoadTarget;
  firmware.download.reset(); // a Start on the same instance begins anew
  FirmwareBank& target = firmware.banks[inactiveBank(firmware)];
  target.valid = false; // erasing from now on
  return 0;
}

Duration startTime(const CdbDefinition& d, const CdbCommand&) {
  return d.durations.start;
}

CdbOutcome finishStart(CdbContext& context, const CdbCommand& command) {
  const auto header = parseFirmwareHeader(command.lpl.data() + 8, context.definition.header_bytes);
  FirmwareState::Download download;
  download.instance = command.instance;
  download.bank = inactiveBank(context.firmware);
  download.image_size = command.at32(136);
  download.version = header->version;
  download.body_checksum = header->body_checksum;
  download.body.assign(header->body_bytes, context.definition.erased_byte);
  context.firmware.download = std::move(download);
  return {};
}

// ---- 0102h Abort Firmware Download ----

uint8_t mayRun(CdbContext&, const CdbCommand&) {
  return 0;
}

Duration abortTime(const CdbDefinition& d, const CdbCommand&) {
  return d.durations.abort;
}

CdbOutcome finishAbort(CdbContext& context, const CdbCommand& command) {
  if (downloadOn(context, command))
    context.firmware.download.reset(); // the bank stays invalid
  return {};
}

// ---- 0103h / 0104h Write Firmware Block ----

uint8_t checkBlock(CdbContext& context, const CdbCommand& command, std::size_t length) {
  if (!downloadOn(context, command))
    return cdb_status::kNotNow;
  const uint64_t address = command.at32(136);
  return address + length > context.firmware.download->body.size() ? cdb_status::kBadParameter : 0;
}

std::size_t lplBlockLength(const CdbCommand& command) {
  return command.lpl_length >= 4 ? std::min<std::size_t>(command.lpl_length, kLplBytes) - 4 : 0;
}

uint8_t beginWriteLpl(CdbContext& context, const CdbCommand& command) {
  if (command.lpl_length < 4)
    return cdb_status::kBadParameter;
  return checkBlock(context, command, lplBlockLength(command));
}

uint8_t beginWriteEpl(CdbContext& context, const CdbCommand& command) {
  return checkBlock(context, command, command.epl.size());
}

Duration writeTime(const CdbDefinition& d, const CdbCommand&) {
  return d.durations.write;
}

CdbOutcome storeBlock(CdbContext& context, const CdbCommand& command, const uint8_t* bytes,
                      std::size_t length) {
  if (checkBlock(context, command, length) != 0)
    return {cdb_status::kNotNow, {}}; // the download ended meanwhile
  std::copy_n(bytes, length, context.firmware.download->body.begin() + command.at32(136));
  return {};
}

CdbOutcome finishWriteLpl(CdbContext& context, const CdbCommand& command) {
  return storeBlock(context, command, command.lpl.data() + 4, lplBlockLength(command));
}

CdbOutcome finishWriteEpl(CdbContext& context, const CdbCommand& command) {
  return storeBlock(context, command, command.epl.data(), command.epl.size());
}

// ---- 0107h Complete Firmware Download ----

uint8_t beginComplete(CdbContext& context, const CdbCommand& command) {
  return downloadOn(context, command) ? 0 : cdb_status::kNotNow;
}

Duration completeTime(const CdbDefinition& d, const CdbCommand&) {
  return d.durations.complete;
}

CdbOutcome finishComplete(CdbContext& context, const CdbCommand& command) {
  if (!downloadOn(context, command))
    return {cdb_status::kNotNow, {}};
  FirmwareState::Download download = std::move(*context.firmware.download);
  context.firmware.download.reset();
  const std::vector<uint8_t>& body = download.body;
  if (firmwareChecksum(context.definition.checksum, body.data(), body.size()) !=
      download.body_checksum)
    return {cdb_status::kBadLoadChecksum, {}};
  FirmwareBank& bank = context.firmware.banks[download.bank];
  bank.version = download.version;
  bank.valid = true;
  bank.running = false;
  return {};
}

// ---- 0108h Copy Firmware Image ----

uint8_t beginCopy(CdbContext& context, const CdbCommand& command) {
  const uint8_t direction = command.at(136);
  if (direction != kCopyAToB && direction != kCopyBToA)
    return cdb_status::kBadParameter;
  const FirmwareState& firmware = context.firmware;
  const unsigned from = direction == kCopyAToB ? 0 : 1;
  if (firmware.download || !firmware.banks[from].valid || firmware.banks[otherBank(from)].running)
    return cdb_status::kNotNow;
  return 0;
}

Duration copyTime(const CdbDefinition& d, const CdbCommand&) {
  return d.durations.copy;
}

CdbOutcome finishCopy(CdbContext& context, const CdbCommand& command) {
  const uint8_t direction = command.at(136);
  const unsigned from = direction == kCopyAToB ? 0 : 1;
  FirmwareBank& target = context.firmware.banks[otherBank(from)];
  target.version = context.firmware.banks[from].version;
  target.valid = true;
  // Bytes copied (the simulated banks hold versions, not images), direction, success.
  return {cdb_status::kSuccess, {0, 0, 0, 0, direction, 0x00}};
}

// ---- 0109h Run Firmware Image ----

std::optional<unsigned> runTarget(const CdbContext& context, const CdbCommand& command) {
  const uint8_t mode = command.at(137);
  const FirmwareState& firmware = context.firmware;
  if (mode <= 0x01)
    return inactiveBank(firmware);
  return firmware.runningBank();
}

uint8_t beginRun(CdbContext& context, const CdbCommand& command) {
  if (command.at(137) > 0x03)
    return cdb_status::kBadParameter;
  if (context.firmware.download)
    return cdb_status::kNotNow;
  auto target = runTarget(context, command);
  return target && context.firmware.banks[*target].valid ? 0 : cdb_status::kNotNow;
}

CdbOutcome finishRun(CdbContext& context, const CdbCommand& command) {
  context.run =
      RunRequest{*runTarget(context, command), std::chrono::milliseconds(command.at16(138))};
  return {};
}

// ---- 010Ah Commit Firmware Image ----

uint8_t beginCommit(CdbContext& context, const CdbCommand&) {
  return context.firmware.runningBank() ? 0 : cdb_status::kNotNow;
}

Duration commitTime(const CdbDefinition&, const CdbCommand&) {
  return kCommitTime;
}

CdbOutcome finishCommit(CdbContext& context, const CdbCommand&) {
  for (FirmwareBank& bank : context.firmware.banks)
    bank.committed = bank.running;
  return {};
}

} // namespace

std::optional<unsigned> FirmwareState::runningBank() const {
  for (unsigned n = 0; n < 2; ++n)
    if (banks[n].running)
      return n;
  return std::nullopt;
}

void FirmwareState::boot() {
  download.reset();
  std::optional<unsigned> start;
  if (next_boot && banks[*next_boot].valid)
    start = next_boot;
  for (unsigned n = 0; n < 2 && !start; ++n)
    if (banks[n].committed && banks[n].valid)
      start = n;
  for (unsigned n = 0; n < 2 && !start; ++n)
    if (banks[n].valid)
      start = n;
  for (unsigned n = 0; n < 2; ++n)
    banks[n].running = start == n;
  next_boot.reset();
}

const std::vector<CdbCommandRule>& firmwareCommands() {
  static const std::vector<CdbCommandRule> kRules = {
      {cdb_command::kFirmwareInfo, always, mayRun, quick, firmwareInfo},
      {cdb_command::kStartDownload, always, beginStart, startTime, finishStart},
      {cdb_command::kAbortDownload, aborts, mayRun, abortTime, finishAbort},
      {cdb_command::kWriteBlockLpl, writesLpl, beginWriteLpl, writeTime, finishWriteLpl},
      {cdb_command::kWriteBlockEpl, writesEpl, beginWriteEpl, writeTime, finishWriteEpl},
      {cdb_command::kCompleteDownload, always, beginComplete, completeTime, finishComplete},
      {cdb_command::kCopyImage, copies, beginCopy, copyTime, finishCopy},
      {cdb_command::kRunImage, always, beginRun, quick, finishRun},
      {cdb_command::kCommitImage, always, beginCommit, commitTime, finishCommit},
  };
  return kRules;
}

} // namespace haltcv::sim
