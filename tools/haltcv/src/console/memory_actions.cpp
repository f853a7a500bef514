/*
 * Reads and writes a module's memory through the session's open handle, and drives the module
 * reset and low-power controls. A write is made in two calls: planWrite checks the bytes against
 * writeRefusal and records what they hold now, and applyWrite writes them, reads them back and
 * prints each byte before and after. planModuleControl turns a control into such a plan by
 * changing only the control bits of the one lower-memory register, and applyModuleControl writes
 * it, then advances and polls the session until the port's state settles. Every failure is a
 * CommandError naming the interface, with accessError putting the access library's negative errno
 * codes into words.
 */
#include "console/memory_actions.h"

#include <cerrno>

#include <fmt/format.h>

#include "core/command_error.h"
#include "core/json_text.h"
#include "core/register_rules.h"
#include "core/text.h"
#include "haltcv/cmis_codes.h"

namespace haltcv::tool {

namespace {

using S = MemoryStandard;

// The A2h device address: accessError uses it to tell a diagnostics read that failed apart from a
// page or bank one.
constexpr uint8_t kA2 = 0x51;

// The registers of the module controls, lower memory.
constexpr uint8_t kCmisGlobalControls = 26;
// Bits of CMIS byte 26: a software reset request, the software's low-power request, and the bit
// that lets the LPMode signal ask for low power.
constexpr uint8_t kCmisSoftwareReset = 0x08;
constexpr uint8_t kCmisLowPwrRequestSw = 0x10;
constexpr uint8_t kCmisLowPwrAllowRequestHw = 0x40;
// SFF-8636 byte 93 with its power override bit and, under that override, the bit that sets low
// power.
constexpr uint8_t kSff8636PowerControl = 93;
constexpr uint8_t kSff8636PowerOverride = 0x01;
constexpr uint8_t kSff8636PowerSetLow = 0x02;

// After a control, the polls stop once the state machine is IDLE and the
// port has looked the same this many times in a row, or after kMaxPolls.
constexpr unsigned kSteadyPolls = 3;
// The cap holds even when the state keeps changing or the state machine never reaches IDLE: at
// most 20 intervals are advanced.
constexpr unsigned kMaxPolls = 20;

// Callers get a reference, so none of them handles a null handle: a port with no open module is a
// CommandError here.
ModuleHandle& moduleOf(Session& session, PortState& port) {
  ModuleHandle* module = session.module(port);
  if (module == nullptr)
    throw CommandError(fmt::format("{}: no open module", port.names.interface));
  return *module;
}

// Looks the identifier byte up in the SFF-8024 table and takes its management standard; an
// identifier not in the table gives None, which planModuleControl refuses and the outputs name
// "unknown".
MemoryStandard standardOf(ModuleHandle& module) {
  const sff8024::Identifier* id = sff8024::findIdentifier(module.identifier());
  return id != nullptr ? id->management : S::None;
}

tcv_memory_place_t placeOf(const MemoryPlace& place) {
  return {place.device, place.page, place.bank};
}

// Why an access failed, in words.
std::string accessError(ModuleHandle& module, MemoryStandard standard, const MemoryRange& range,
                        int rc) {
  // -ENOTSUP is told apart by what the range asked for: A2h on a module other than SFF-8472, A2h
  // on an SFF-8472 module, a bank other than 0, and otherwise a page. For bank 2 on a module whose
  // memoryBanks() returns 4, the text is "banks 0-3". Any code not named below reads as no answer.
  switch (rc) {
  case -ENOTSUP: {
    if (range.place.device == kA2 && standard != S::Sff8472)
      return "only SFF-8472 modules answer at 0x51 (A2h)";
    if (range.place.device == kA2)
      return "the module has no diagnostics at 0x51 (A2h), or no such A2h page";
    if (range.place.bank != 0) {
      // A count of 1 means only bank 0, so any other bank is out of range.
      const int banks = module.memoryBanks();
      return banks == 1
                 ? std::string("the module advertises no banks (page 01h byte 142)")
                 : fmt::format("the module advertises banks 0-{} (page 01h byte 142)", banks - 1);
    }
    return standard == S::Sff8472 ? "SFF-8472 A0h has no pages (give --page a2 for the diagnostics)"
                                  : "the module has flat memory: no upper page but 00h";
  }
  case -EPERM:
    return "the page and bank select are the access library's to write";
  case -ENODATA:
    return "the replayed file does not hold these bytes";
  case -EBUSY:
    return "a CDB command holds the module";
  default:
    return "the module did not answer";
  }
}

// Space-separated, e.g. {0x10, 0x00} gives "0x10 0x00"; an empty vector gives an empty string.
std::string bytesText(const std::vector<uint8_t>& bytes) {
  std::string text;
  for (const uint8_t b : bytes)
    text += fmt::format("{}0x{:02x}", text.empty() ? "" : " ", b);
  return text;
}

// Reads exactly range.length bytes into a fresh vector; any nonzero return is a CommandError
// carrying the range and the reason, so a returned vector is always full.
std::vector<uint8_t> readRange(ModuleHandle& module, MemoryStandard standard,
                               const MemoryRange& range, const PortState& port) {
  std::vector<uint8_t> bytes(range.length);
  const int rc = module.readMemory(placeOf(range.place), range.offset, bytes.data(), bytes.size());
  if (rc != 0)
    throw CommandError(fmt::format("{}: {} not read: {}", port.names.interface, rangeText(range),
                                   accessError(module, standard, range, rc)));
  return bytes;
}

// One byte at `offset`, with the place left as MemoryRange's default.
MemoryRange lowerByte(uint8_t offset) {
  MemoryRange range;
  range.offset = offset;
  range.length = 1;
  return range;
}

// Byte 26 for CMIS and byte 93 for every other standard; planModuleControl lets only CMIS and
// SFF-8636 get this far.
uint8_t controlRegister(MemoryStandard standard) {
  return standard == S::Cmis ? kCmisGlobalControls : kSff8636PowerControl;
}

// "state machine IDLE, module ModuleReady, lower byte 26 0x00".
std::string portStateText(Session& session, PortState& port, MemoryStandard standard) {
  // applyModuleControl compares these texts between polls to see a change, so each part must stay
  // the same while nothing changes. The module state is read for CMIS only; a failed status read
  // or a state with no name shows as "not answering".
  const hal_tcv_port_state library = session.libraryState(port);
  std::string text = fmt::format("state machine {}",
                                 library.registered ? library.fsm_state_name : "not registered");
  ModuleHandle* module = session.module(port);
  if (module == nullptr)
    return text + ", no open module";
  if (standard == S::Cmis) {
    tcv_module_status_t status{};
    const char* name = nullptr;
    if (module->moduleStatus(status) == 0)
      name = cmis::stateName(cmis::kModuleStates, status.module_state);
    text += fmt::format(", module {}", name != nullptr ? name : "not answering");
  }
  const uint8_t at = controlRegister(standard);
  uint8_t value = 0;
  // The control byte is read at device 0x50 page 0 bank 0 directly, so a failed read adds "not
  // read" instead of throwing.
  const tcv_memory_place_t lower{0x50, 0, 0};
  if (module->readMemory(lower, at, &value, 1) == 0)
    text += fmt::format(", lower byte {} 0x{:02x}", at, value);
  else
    text += fmt::format(", lower byte {} not read", at);
  return text;
}

// The library holds a DWDM module in low power until it has written the
// configuration the host sent: that hold is the library's to end.
void checkLowPowerHold(Session& session, const PortState& port) {
  // Nothing is refused for a port the library has not registered or one that needs no DWDM
  // configuration; the hold stands while the state machine is not IDLE or a configuration is still
  // waiting.
  const hal_tcv_port_state library = session.libraryState(port);
  if (!library.registered || !library.dwdm_required)
    return;
  if (library.fsm_state != HAL_TCV_FSM_IDLE || library.dwdm_config_pending)
    throw CommandError(fmt::format(
        "{}: low-power off refused: the library holds this DWDM module in low power until it "
        "has written its configuration (state machine at {}{})",
        port.names.interface, library.fsm_state_name,
        library.dwdm_config_pending ? ", a configuration waiting" : ""));
}

} // namespace

void showMemory(Session& session, PortState& port, const MemoryRange& range, bool json,
                std::FILE* out) {
  ModuleHandle& module = moduleOf(session, port);
  const MemoryStandard standard = standardOf(module);
  const std::vector<uint8_t> bytes = readRange(module, standard, range, port);
  if (json) {
    // Page and bank matter only when the range reaches past byte 127: offset 120 with length 16
    // ends at 136 and gives both, while offset 0 with length 128 ends at 128 and gives null for
    // each.
    const bool upper = range.offset + range.length > 128;
    nlohmann::ordered_json doc = {{"interface", port.names.interface},
                                  {"standard", standardName(standard, "unknown")},
                                  {"device", range.place.device}};
    doc["page"] = upper ? nlohmann::ordered_json(range.place.page) : nullptr;
    doc["bank"] = upper ? nlohmann::ordered_json(range.place.bank) : nullptr;
    doc["offset"] = range.offset;
    doc["length"] = range.length;
    doc["bytes"] = bytes;
    fmt::print(out, "{}\n", jsonText(doc, 2));
    return;
  }
  fmt::print(out, "{}: {} {}\n{}", port.names.interface, standardName(standard, "unknown"),
             rangeText(range), hexdumpText(range.offset, bytes));
}

WritePlan planWrite(Session& session, PortState& port, MemoryRange range,
                    std::vector<uint8_t> values) {
  ModuleHandle& module = moduleOf(session, port);
  WritePlan plan;
  plan.standard = standardOf(module);
  // The length comes from the values, whatever length the caller's range held.
  range.length = static_cast<unsigned>(values.size());
  // Offset 250 with 7 values reaches 257 and is refused; with 6 values the last one lands on byte
  // 255 and passes.
  if (range.offset + values.size() > 256)
    throw CommandError(fmt::format("{}: {} values from byte {} run past byte 255",
                                   port.names.interface, values.size(), range.offset));
  plan.range = range;
  plan.values = std::move(values);
  // What the registers are decides first: nothing is read for a refused one.
  if (const auto refusal =
          writeRefusal(plan.standard, range.place, range.offset, plan.values, plan.values))
    throw CommandError(fmt::format("{}: refused: {}", port.names.interface, *refusal));
  // applyWrite prints these as the before values, one for each value, so both vectors have the
  // same length.
  plan.current = readRange(module, plan.standard, range, port);
  if (const auto refusal =
          writeRefusal(plan.standard, range.place, range.offset, plan.values, plan.current))
    throw CommandError(fmt::format("{}: refused: {}", port.names.interface, *refusal));
  return plan;
}

// For three values from byte 26 this gives "write 0x01 0x02 0x03 to ... and the 2 after it of
// ...".
std::string writeSummary(const PortState& port, const WritePlan& plan) {
  return fmt::format(
      "write {} to {}{} of {}", bytesText(plan.values),
      byteText(plan.standard, plan.range.place, plan.range.offset),
      plan.values.size() > 1 ? fmt::format(" and the {} after it", plan.values.size() - 1) : "",
      port.names.interface);
}

// Writes the plan as it stands, with no second check. A failed read-back does not throw: each line
// then ends in "not read back", and a byte that reads other than written shows what it reads.
void applyWrite(Session& session, PortState& port, const WritePlan& plan, std::FILE* out) {
  ModuleHandle& module = moduleOf(session, port);
  const int rc = module.writeMemory(placeOf(plan.range.place), plan.range.offset,
                                    plan.values.data(), plan.values.size());
  if (rc != 0)
    throw CommandError(fmt::format("{}: {} not written: {}", port.names.interface,
                                   rangeText(plan.range),
                                   accessError(module, plan.standard, plan.range, rc)));
  std::vector<uint8_t> now(plan.values.size());
  const bool read_back =
      module.readMemory(placeOf(plan.range.place), plan.range.offset, now.data(), now.size()) == 0;
  for (std::size_t i = 0; i < plan.values.size(); ++i) {
    // planWrite kept offset plus count at 256 or less, so each byte's offset fits in eight bits.
    const auto at = static_cast<uint8_t>(plan.range.offset + i);
    fmt::print(out, "{}: {}: 0x{:02x} -> 0x{:02x}{}\n", port.names.interface,
               byteText(plan.standard, plan.range.place, at), plan.current[i], plan.values[i],
               !read_back                 ? ", not read back"
               : now[i] == plan.values[i] ? ""
                                          : fmt::format(", reads 0x{:02x}", now[i]));
  }
}

// "reset" takes no on/off word and "low-power" needs one, so ("reset", "on") or ("low-power", "")
// give nullopt.
std::optional<ModuleControl> moduleControl(const std::string& action, const std::string& on_off) {
  if (action == "reset" && on_off.empty())
    return ModuleControl::Reset;
  if (action == "low-power" && on_off == "on")
    return ModuleControl::LowPowerOn;
  if (action == "low-power" && on_off == "off")
    return ModuleControl::LowPowerOff;
  return std::nullopt;
}

const char* moduleControlName(ModuleControl control) {
  switch (control) {
  case ModuleControl::Reset:
    return "reset";
  case ModuleControl::LowPowerOn:
    return "low-power on";
  case ModuleControl::LowPowerOff:
    return "low-power off";
  }
  // Reached only by a value outside the three enumerators.
  return "";
}

// Only CMIS and SFF-8636 have the register, and an SFF-8636 reset is refused. low-power off is
// checked against the library's hold before anything is read. Only the control bits change: CMIS
// byte 26 at 0x40 gives 0x50 for low-power on and back to 0x40 for off; SFF-8636 byte 93 at 0x04
// gives 0x07 for on and 0x04 for off.
WritePlan planModuleControl(Session& session, PortState& port, ModuleControl control) {
  ModuleHandle& module = moduleOf(session, port);
  const MemoryStandard standard = standardOf(module);
  const std::string& name = port.names.interface;
  if (standard != S::Cmis && standard != S::Sff8636)
    throw CommandError(fmt::format("{}: {} modules have no module reset or low-power register",
                                   name, standardName(standard, "unknown")));
  if (standard == S::Sff8636 && control == ModuleControl::Reset)
    throw CommandError(fmt::format(
        "{}: SFF-8636 has no software reset in the memory maps haltcv follows; the module is "
        "left alone",
        name));
  if (control == ModuleControl::LowPowerOff)
    checkLowPowerHold(session, port);
  const uint8_t at = controlRegister(standard);
  const std::vector<uint8_t> current = readRange(module, standard, lowerByte(at), port);
  uint8_t value = current.front();
  if (standard == S::Cmis) {
    switch (control) {
    case ModuleControl::Reset:
      value |= kCmisSoftwareReset;
      break;
    case ModuleControl::LowPowerOn:
      value |= kCmisLowPwrRequestSw;
      break;
    case ModuleControl::LowPowerOff:
      // Only the software's request goes: whether the LPMode signal may ask
      // for low power (bit 6) stays as it is.
      value &= static_cast<uint8_t>(~kCmisLowPwrRequestSw);
      break;
    }
  } else {
    // Power override with power set low; off gives the say back to LPMode.
    constexpr uint8_t kOverrideLow = kSff8636PowerOverride | kSff8636PowerSetLow;
    // Reset was refused for SFF-8636 above, so any control here but LowPowerOn is LowPowerOff and
    // clears both bits.
    value = control == ModuleControl::LowPowerOn ? static_cast<uint8_t>(value | kOverrideLow)
                                                 : static_cast<uint8_t>(value & ~kOverrideLow);
  }
  // Going through planWrite puts the control byte under the same write rules and records the byte
  // as read again for the before value.
  return planWrite(session, port, lowerByte(at), {value});
}

// Writes the byte computed when the plan was made; nothing is recomputed here.
void applyModuleControl(Session& session, PortState& port, ModuleControl control,
                        const WritePlan& plan, std::FILE* out) {
  const std::string& name = port.names.interface;
  std::string last = portStateText(session, port, plan.standard);
  fmt::print(out, "{}: before {}: {}\n", name, moduleControlName(control), last);
  ModuleHandle& module = moduleOf(session, port);
  const int rc = module.writeMemory(placeOf(plan.range.place), plan.range.offset,
                                    plan.values.data(), plan.values.size());
  if (rc != 0)
    throw CommandError(fmt::format("{}: {} not done: {}", name, moduleControlName(control),
                                   accessError(module, plan.standard, plan.range, rc)));
  fmt::print(out, "{}: {}: {} 0x{:02x} -> 0x{:02x}\n", name, moduleControlName(control),
             byteText(plan.standard, plan.range.place, plan.range.offset), plan.current.front(),
             plan.values.front());
  // The before and the write lines are out before the polls start advancing the session's clock.
  std::fflush(out);
  // Polled as watch polls; each change of the port's state is a note among
  // the library's own events.
  unsigned steady = 0;
  for (unsigned poll = 0; poll < kMaxPolls; ++poll) {
    session.advance(session.interval());
    session.poll();
    const std::string now = portStateText(session, port, plan.standard);
    if (now != last) {
      steady = 0;
      last = now;
      session.emit(Event::Kind::Note, name, now);
    } else if (++steady >= kSteadyPolls &&
               session.libraryState(port).fsm_state == HAL_TCV_FSM_IDLE) {
      break;
    }
  }
  fmt::print(out, "{}: after {}: {}\n", name, moduleControlName(control), last);
  // A CMIS low-power off that leaves bit 6 set in the byte written, and a final state still naming
  // ModuleLowPwr, means the LPMode signal may be what holds the module there.
  if (plan.standard == S::Cmis && control == ModuleControl::LowPowerOff &&
      (plan.values.front() & kCmisLowPwrAllowRequestHw) != 0 &&
      last.find("ModuleLowPwr") != std::string::npos)
    fmt::print(out,
               "{}: still in low power: LowPwrAllowRequestHW (lower byte 26 bit 6) lets the "
               "LPMode signal ask for it\n",
               name);
}

} // namespace haltcv::tool
