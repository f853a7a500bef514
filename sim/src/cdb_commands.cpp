// The generic CDB commands: 0000h Query Status, 0001h Enter Password, 0004h
// Abort Processing (when idle; while busy the engine handles it), 0040h
// Module Features and 0041h Firmware Management Features.
//
// Passwords: the host password is the factory default 0000 1011h (the module
// offers no 0002h to change it) and no module password is known; nothing the
// module does needs one, 0000h only reports it.
#include <algorithm>

#include "cdb_command.h"

namespace haltcv::sim {

namespace {

using std::chrono::milliseconds;

bool always(const CdbDefinition&) {
  return true;
}

uint8_t mayRun(CdbContext&, const CdbCommand&) {
  return 0;
}

Duration quick(const CdbDefinition&, const CdbCommand&) {
  return kQuickCommand;
}

CdbOutcome succeed(CdbContext&, const CdbCommand&) {
  return {};
}

// 0000h: ResponseDelay (136-137) holds the command in progress that much longer.
Duration queryStatusTime(const CdbDefinition&, const CdbCommand& command) {
  return kQuickCommand + milliseconds(command.at16(136));
}

CdbOutcome queryStatus(CdbContext& context, const CdbCommand&) {
  // Length (counting itself), then the password accepted since the last reset.
  return {cdb_status::kSuccess, {0x02, context.password}};
}

constexpr uint32_t kHostPassword = 0x00001011;

CdbOutcome enterPassword(CdbContext& context, const CdbCommand& command) {
  // A wrong password locks again.
  context.password = command.at32(136) == kHostPassword ? 0x01 : 0x00;
  return {context.password ? cdb_status::kSuccess : cdb_status::kPasswordRefused, {}};
}

/// Whole milliseconds, rounded up; in tens of them when `tenfold`.
uint16_t milliseconds16(Duration duration, bool tenfold = false) {
  long long ms = std::chrono::ceil<milliseconds>(duration).count();
  if (tenfold)
    ms = (ms + 9) / 10;
  return static_cast<uint16_t>(std::clamp<long long>(ms, 0, 0xFFFF));
}

CdbOutcome moduleFeatures(CdbContext& context, const CdbCommand&) {
  std::vector<uint8_t> reply(36, 0);
  for (const CdbCommandRule& rule : genericCommands())
    if (rule.id < 0x100 && rule.supported(context.definition))
      reply[2 + rule.id / 8] |= static_cast<uint8_t>(1u << (rule.id % 8));
  const uint16_t max_time = milliseconds16(maxCompletionTime(context.definition));
  reply[34] = static_cast<uint8_t>(max_time >> 8);
  reply[35] = static_cast<uint8_t>(max_time);
  return {cdb_status::kSuccess, reply};
}

CdbOutcome firmwareFeatures(CdbContext& context, const CdbCommand&) {
  const CdbDefinition& d = context.definition;
  const Duration durations[] = {d.durations.start, d.durations.abort, d.durations.write,
                                d.durations.complete, d.durations.copy};
  // Durations are U16 x M ms; M = 10 once one of them needs it.
  const bool tenfold = std::any_of(std::begin(durations), std::end(durations),
                                   [](Duration t) { return t > milliseconds(0xFFFF); });
  std::vector<uint8_t> reply(18, 0);
  // A download starts on an erased bank, so blocks of nothing but the erased
  // byte may be skipped.
  reply[1] = static_cast<uint8_t>((tenfold ? 0x08 : 0) | 0x04 |
                                  (d.durations.copy > Duration{} ? 0x02 : 0) |
                                  (d.abort_supported ? 0x01 : 0));
  reply[2] = d.header_bytes;
  reply[3] = d.erased_byte;
  reply[4] = d.rw_length_ext;
  reply[5] = static_cast<uint8_t>(d.write_mechanism);
  reply[6] = 0x00; // no readback
  reply[7] = 0x00; // Run resets, traffic hit
  for (std::size_t i = 0; i < std::size(durations); ++i) {
    const uint16_t value = milliseconds16(durations[i], tenfold);
    reply[8 + 2 * i] = static_cast<uint8_t>(value >> 8);
    reply[9 + 2 * i] = static_cast<uint8_t>(value);
  }
  return {cdb_status::kSuccess, reply};
}

} // namespace

uint8_t cdbCheckCode(const CdbCommand& command) {
  unsigned sum = (command.id >> 8) + (command.id & 0xFF) + (command.epl_length >> 8) +
                 (command.epl_length & 0xFF) + command.lpl_length;
  const unsigned lpl = std::min<unsigned>(command.lpl_length, kLplBytes);
  for (unsigned i = 0; i < lpl; ++i)
    sum += command.lpl[i];
  return static_cast<uint8_t>(~sum);
}

const std::vector<CdbCommandRule>& genericCommands() {
  static const std::vector<CdbCommandRule> kRules = {
      {cdb_command::kQueryStatus, always, mayRun, queryStatusTime, queryStatus},
      {cdb_command::kEnterPassword, always, mayRun, quick, enterPassword},
      {cdb_command::kAbortProcessing, always, mayRun, quick, succeed},
      {cdb_command::kModuleFeatures, always, mayRun, quick, moduleFeatures},
      {cdb_command::kFirmwareFeatures, always, mayRun, quick, firmwareFeatures},
  };
  return kRules;
}

const CdbCommandRule* findCommand(const CdbDefinition& definition, uint16_t id) {
  for (const auto* rules : {&genericCommands(), &firmwareCommands()})
    for (const CdbCommandRule& rule : *rules)
      if (rule.id == id)
        return rule.supported(definition) ? &rule : nullptr;
  return nullptr;
}

Duration maxCompletionTime(const CdbDefinition& definition) {
  Duration longest{};
  const CdbCommand none;
  for (const auto* rules : {&genericCommands(), &firmwareCommands()})
    for (const CdbCommandRule& rule : *rules)
      if (rule.supported(definition))
        longest = std::max(longest, rule.duration(definition, none));
  return longest;
}

unsigned eplPageCount(uint8_t code) {
  static constexpr unsigned kPages[] = {0, 1, 2, 3, 4, 8, 12, 16};
  return code < std::size(kPages) ? kPages[code] : 0;
}

unsigned eplBytes(const CdbDefinition& definition) {
  return 128 * eplPageCount(definition.epl_pages);
}

unsigned cdbPageWriteLimit(const CdbDefinition& definition) {
  return 8 * (1 + std::min<unsigned>(definition.rw_length_ext, 15));
}

unsigned eplWriteLimit(const CdbDefinition& definition) {
  return std::min(2048u, 8 * (1 + unsigned{definition.rw_length_ext}));
}

} // namespace haltcv::sim
