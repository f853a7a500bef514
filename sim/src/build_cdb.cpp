// Profile section `cdb` to the module's CDB definition and its advertisement
// (page 01h bytes 163-166).
#include <algorithm>
#include <string>

#include "cdb_command.h"
#include "cmis_map.h"
#include "profile_builder.h"

namespace haltcv::sim {

using namespace cmis;

namespace {

using std::chrono::milliseconds;

// Foreground hold-off: up to 80 ms in byte 166, beyond in 160 ms steps up to 4960 ms.
constexpr Duration kShortBusyLimit = milliseconds(80);
// 160 ms is one step of the long hold-off, counted in byte 165. 4960 ms is 31 steps, so the step
// count stays in bits 4-0 of byte 165 and leaves bit 7 free for the trigger method.
constexpr Duration kBusyStep = milliseconds(160);
constexpr Duration kLongestBusy = milliseconds(4960);
// Durations are advertised as U16 x 10 ms at most.
constexpr Duration kLongestDuration = milliseconds(655350);

/// Bytes 165-166 for a hold-off, and the hold-off they say (rounded up).
struct BusyCoding {
  uint8_t byte165 = 0, byte166 = 0;
  Duration advertised{};
};

// Short hold-offs are rounded up to whole ms and stored as 80 minus ms in byte 166: 25.3 ms gives
// 26 ms and byte 166 = 54, and 0 ms gives 80. Longer ones set byte 166 to 0x80 and round up to 160
// ms steps in byte 165: 500 ms gives 4 steps and an advertised 640 ms.
BusyCoding codeMaxBusy(Duration max_busy) {
  BusyCoding coding;
  if (max_busy <= kShortBusyLimit) {
    const auto ms = std::chrono::ceil<milliseconds>(max_busy).count();
    coding.byte166 = static_cast<uint8_t>(80 - ms);
    coding.advertised = milliseconds(ms);
  } else {
    // Ceiling division in whole nanoseconds, so a value exactly on a step is not rounded up a
    // further step (480 ms stays 3 steps).
    const auto steps = (max_busy + kBusyStep - Duration(1)) / kBusyStep;
    coding.byte165 = static_cast<uint8_t>(steps);
    coding.byte166 = 0x80;
    coding.advertised = steps * kBusyStep;
  }
  return coding;
}

FirmwareBank readBank(Section& bank, const std::string& key) {
  FirmwareBank result;
  const std::string text = bank.text("version", "");
  auto version = parseFirmwareVersion(text);
  if (!version)
    bank.fail("version", "'" + text + "' is not a version MAJOR.MINOR[.BUILD]");
  result.version = *version;
  result.valid = bank.flag("valid", true);
  result.running = bank.flag("running", false);
  result.committed = bank.flag("committed", false);
  // A bank may be valid without running, but a running bank must be valid.
  if (result.running && !result.valid)
    bank.fail("running", "bank " + key + " cannot run an invalid image");
  bank.finish();
  return result;
}

/// Banks from `firmware`, or, without it, A running the identity's firmware
/// and B holding its inactive one.
FirmwareBanks readBanks(Section& cdb, const ModuleImage& image) {
  // Bank 0 is the profile's bank a and bank 1 is bank b. The identity bytes are read here, before
  // buildCdb overwrites them from the banks.
  FirmwareBanks banks;
  const FirmwareVersion active{image.get(kActiveFirmware.at(0)), image.get(kActiveFirmware.at(1)),
                               0};
  const FirmwareVersion inactive{image.get(kInactiveFirmware.at(0)),
                                 image.get(kInactiveFirmware.at(1)), 0};
  Section firmware = cdb.child("firmware");
  if (!cdb.has("firmware")) {
    // With no `firmware` section, bank A runs, is committed and holds the active version. Bank B
    // counts as valid only if the identity gave it a non-zero inactive version.
    banks[0] = {active, true, true, true};
    banks[1] = {inactive, inactive != FirmwareVersion{}, false, false};
    return banks;
  }
  for (unsigned n = 0; n < 2; ++n) {
    const std::string key = n == 0 ? "a" : "b";
    Section bank = firmware.child(key);
    if (!firmware.has(key))
      firmware.fail(key, "missing (both banks are needed)");
    banks[n] = readBank(bank, key);
  }
  // Both a and b must be present. At most one bank may run and at most one may be committed,
  // though neither is required.
  firmware.finish();
  if (banks[0].running && banks[1].running)
    firmware.fail("b", "only one bank runs");
  if (banks[0].committed && banks[1].committed)
    firmware.fail("b", "only one bank is committed");
  // 2 means no bank runs; then running_bank and other_bank are null, and agrees() passes only if
  // the identity's version is 0.0.
  const auto running = banks[0].running ? 0u : banks[1].running ? 1u : 2u;
  // The identity's firmware bytes say the same as the banks, when given.
  auto agrees = [](const FirmwareVersion& identity, const FirmwareBank* bank) {
    // An identity version of 0.0 sets no constraint. Otherwise the bank must be valid and match
    // major and minor; the build number is not compared.
    if (identity == FirmwareVersion{})
      return true;
    return bank && bank->valid && bank->version.major == identity.major &&
           bank->version.minor == identity.minor;
  };
  const FirmwareBank* running_bank = running < 2 ? &banks[running] : nullptr;
  const FirmwareBank* other_bank = running < 2 ? &banks[1 - running] : nullptr;
  if (!agrees(active, running_bank))
    firmware.fail("a", "the running bank differs from identity.firmware");
  if (!agrees(inactive, other_bank))
    firmware.fail("b", "the inactive bank differs from identity.firmware_inactive");
  return banks;
}

} // namespace

void buildCdb(Section& cdb, ModuleDefinition& definition) {
  ModuleImage& image = definition.image;
  // CDB is advertised on page 01h, so a flat-memory module is rejected before any key is read.
  if (getByte(image, kCharacteristics) & kFlatMemory)
    cdb.fail("instances", "a flat-memory module has no page 01h");
  CdbDefinition d;
  // Values not given in the profile keep the CdbDefinition defaults. The ranges keep each field
  // inside its bits: instances 1-2 sit in bits 7-6, and epl_pages 0-7 sits below auto_paging's
  // 0x10.
  d.instances = static_cast<unsigned>(cdb.integer("instances", 1, 1, 2));
  d.background = cdb.flag("background", d.background);
  d.auto_paging = cdb.flag("auto_paging", d.auto_paging);
  d.epl_pages = static_cast<uint8_t>(cdb.integer("epl_pages", d.epl_pages, 0, 7));
  d.rw_length_ext = static_cast<uint8_t>(cdb.integer("rw_length_ext", d.rw_length_ext, 0, 255));
  d.trigger_method = static_cast<uint8_t>(cdb.integer("trigger_method", d.trigger_method, 0, 1));
  d.max_busy = cdb.duration("max_busy", d.max_busy, kLongestBusy);
  const std::string mechanism = cdb.text("write_mechanism", "both");
  if (mechanism == "lpl")
    d.write_mechanism = CdbWriteMechanism::Lpl;
  else if (mechanism == "epl")
    d.write_mechanism = CdbWriteMechanism::Epl;
  else if (mechanism != "both")
    cdb.fail("write_mechanism", "expected lpl, epl or both");
  if (d.write_mechanism != CdbWriteMechanism::Lpl && d.epl_pages == 0)
    cdb.fail("write_mechanism", "EPL writes need EPL pages (epl_pages)");
  // The header rides in Start's LPL behind 8 bytes of image size.
  d.header_bytes = static_cast<uint8_t>(cdb.integer("header_bytes", d.header_bytes, 36, 112));
  d.erased_byte = static_cast<uint8_t>(cdb.integer("erased_byte", d.erased_byte, 0, 255));
  d.abort_supported = cdb.flag("abort_supported", d.abort_supported);
  Section durations = cdb.child("durations");
  d.durations.start = durations.duration("start", d.durations.start, kLongestDuration);
  d.durations.abort = durations.duration("abort", d.durations.abort, kLongestDuration);
  d.durations.write = durations.duration("write", d.durations.write, kLongestDuration);
  d.durations.complete = durations.duration("complete", d.durations.complete, kLongestDuration);
  d.durations.copy = durations.duration("copy", d.durations.copy, kLongestDuration);
  durations.finish();
  d.mgmt_init = cdb.duration("mgmt_init", d.mgmt_init, milliseconds(2000));
  const std::string checksum = cdb.text("checksum", "crc32");
  auto method = parseFirmwareChecksum(checksum);
  if (!method)
    cdb.fail("checksum", "expected crc32 or sum32");
  d.checksum = *method;
  d.banks = readBanks(cdb, image);

  // The check below compares against the rounded-up hold-off, not the profile value. max_busy 500
  // ms advertises 640 ms, so foreground commands of up to 640 ms pass.
  const BusyCoding busy = codeMaxBusy(d.max_busy);
  // In foreground mode every command holds the bus for its whole time.
  if (!d.background && maxCompletionTime(d) > busy.advertised)
    cdb.fail("max_busy",
             "foreground commands take up to " +
                 std::to_string(std::chrono::ceil<milliseconds>(maxCompletionTime(d)).count()) +
                 " ms, longer than the hold-off advertised");

  // Byte 163 example: 2 instances, background on, auto paging off and 4 EPL pages give 0x80 | 0x20
  // | 0x04 = 0xA4.
  image.set(kCdbAdvertisement.at(0),
            static_cast<uint8_t>(d.instances << 6 | (d.background ? 0x20 : 0) |
                                 (d.auto_paging ? 0x10 : 0) | d.epl_pages));
  image.set(kCdbAdvertisement.at(1), d.rw_length_ext);
  image.set(kCdbAdvertisement.at(2), static_cast<uint8_t>(d.trigger_method << 7 | busy.byte165));
  image.set(kCdbAdvertisement.at(3), busy.byte166);
  // The memory shows the running and the inactive bank's versions.
  for (unsigned n = 0; n < 2; ++n)
    if (d.banks[n].running) {
      const FirmwareBank& other = d.banks[1 - n];
      image.set(kActiveFirmware.at(0), d.banks[n].version.major);
      image.set(kActiveFirmware.at(1), d.banks[n].version.minor);
      image.set(kInactiveFirmware.at(0), other.valid ? other.version.major : 0);
      image.set(kInactiveFirmware.at(1), other.valid ? other.version.minor : 0);
    }
  definition.cdb = d;
}

} // namespace haltcv::sim
