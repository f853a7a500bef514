// The `firmware` view's columns (see view_registry.h and view_parts.h): what
// a CMIS module offers for firmware management through its command data
// block, and its banks A and B. Read through the tool's own handle, once per
// module until a firmware operation changes them.
#include <fmt/format.h>

#include "core/firmware_text.h"
#include "views/view_parts.h"

namespace haltcv::tool::view_parts {

namespace {

// Indexed by the bank row (0 for A, 1 for B) that bankRows produces.
constexpr const char* kBankNames[] = {"A", "B"};

// Firmware facts come through the session's ModuleHandle for this port. The result is null when
// the tool's own handle is not open.
const FirmwareFacts* firmwareOf(Row& r) {
  ModuleHandle* module = r.port.session.module(r.port.port);
  return module != nullptr ? &module->firmware() : nullptr;
}

/// The part's value, or why it could not be had: "no CDB" for a module
/// without one, the failure in words for a command the module failed.
Value firmwareValue(Row& r, int FirmwareFacts::*error,
                    const std::function<Value(const FirmwareFacts&)>& pick) {
  // Checks run in a fixed order. A missing handle gives -EIO. Next, a module without CDB
  // (cdb_error -ENOTSUP) shows "no CDB" in every firmware column, whatever the part's own error.
  // Then the part's own error, chosen by the member pointer `error`, is checked.
  const FirmwareFacts* f = firmwareOf(r);
  if (f == nullptr)
    return unavailable(-EIO);
  if (f->cdb_error == -ENOTSUP)
    return absent("no CDB", "no CDB");
  if (f->*error != 0) {
    // A remote I/O error or a timeout means the module answered the command badly or too late. It
    // is shown as "failed", with words from firmwareErrorText and the info outcome; other errors
    // show as unavailable.
    if (f->*error == -EREMOTEIO || f->*error == -ETIMEDOUT)
      return absent("failed", firmwareErrorText(f->*error, f->info_outcome));
    return unavailable(f->*error);
  }
  return pick(*f);
}

// For example, 1 instance, background off, 4 EPL pages and auto-paging give "1 instance,
// foreground, 4 EPL pages auto-paged". The EPL part is left out when epl_pages is 0.
std::string cdbText(const tcv_cdb_advertisement_t& a) {
  std::string text = fmt::format("{} instance{}, {}", a.instances, a.instances == 1 ? "" : "s",
                                 a.background ? "background" : "foreground");
  if (a.epl_pages > 0)
    text += fmt::format(", {} EPL page{}{}", a.epl_pages, a.epl_pages == 1 ? "" : "s",
                        a.auto_paging ? " auto-paged" : "");
  return text;
}

std::string writesText(const tcv_fw_features_t& f) {
  if (f.write_epl && f.write_lpl)
    return "EPL, LPL";
  if (f.write_epl)
    return "EPL";
  return f.write_lpl ? "LPL" : "none";
}

// r.index is the bank (0 or 1), and the member pointer picks running, committed or valid. Each
// flag is gated on info_error, the Get Firmware Info result.
Value bankFlag(Row& r, bool tcv_fw_bank_t::*member) {
  return firmwareValue(r, &FirmwareFacts::info_error, [&](const FirmwareFacts& f) {
    return flag(f.info.bank[r.index].*member, Cell("yes"), Cell("no", Tone::Dim));
  });
}

// No handle, or a failed Get Firmware Info, gives no bank rows at all. Otherwise there are exactly
// two rows, A and B, which the per-bank columns index by r.index.
std::vector<unsigned> bankRows(PortView& port) {
  ModuleHandle* module = port.session.module(port.port);
  if (module == nullptr || module->firmware().info_error != 0)
    return {};
  return {0, 1};
}

ViewDef firmware() {
  ViewDef v;
  v.name = "firmware";
  v.summary = "CMIS firmware management: what the module's command data block offers, and "
              "which image runs, is committed and is valid in banks A and B, with their versions";
  v.needs = Needs::Module;
  v.condition_column = 1;
  v.columns = with(
      head({}),
      {
          C("CDB", "cdb",
            "the command data block the module advertises (page 01h 163-166): instances, "
            "background (status readable while a command runs), auto_paging, epl_pages, "
            "epl_access_bytes and lpl_access_bytes (the longest access), trigger_method, "
            "max_busy_ms (the foreground hold-off); null with \"no CDB\" for other modules",
            [](Row& r) {
              // Gated on cdb_error alone, so the advertisement shows even when the firmware
              // commands themselves failed.
              return firmwareValue(r, &FirmwareFacts::cdb_error, [](const FirmwareFacts& f) {
                const tcv_cdb_advertisement_t& a = f.cdb;
                return jsonValue({{"instances", a.instances},
                                  {"background", a.background},
                                  {"auto_paging", a.auto_paging},
                                  {"epl_pages", a.epl_pages},
                                  {"epl_access_bytes", a.epl_access_bytes},
                                  {"lpl_access_bytes", a.lpl_access_bytes},
                                  {"trigger_method", a.trigger_method},
                                  {"max_busy_ms", a.max_busy_ms}},
                                 Cell(cdbText(a)));
              });
            }),
          C("Writes", "download",
            "how a download goes (reply of 0041h): header_bytes sent with the start, "
            "erased_byte, write_lpl and write_epl (the block commands offered), "
            "abort_supported, copy_supported, and the longest time of each command in ms "
            "(start_ms, abort_ms, write_ms, complete_ms, copy_ms); the table shows the block "
            "commands",
            [](Row& r) {
              // Gated on features_error, the outcome of 0041h, separately from the bank info.
              return firmwareValue(r, &FirmwareFacts::features_error, [](const FirmwareFacts& f) {
                const tcv_fw_features_t& d = f.features;
                return jsonValue({{"header_bytes", d.header_bytes},
                                  {"erased_byte", d.erased_byte},
                                  {"write_lpl", d.write_lpl},
                                  {"write_epl", d.write_epl},
                                  {"abort_supported", d.abort_supported},
                                  {"copy_supported", d.copy_supported},
                                  {"start_ms", d.start_ms},
                                  {"abort_ms", d.abort_ms},
                                  {"write_ms", d.write_ms},
                                  {"complete_ms", d.complete_ms},
                                  {"copy_ms", d.copy_ms}},
                                 Cell(writesText(d)));
              });
            }),
          C("", "firmware_status",
            "the FirmwareStatus byte of 0100h as read (bank A in bits 3-0, B in bits 7-4)",
            [](Row& r) {
              // The raw byte as read, with both banks' nibbles, for JSON readers that decode it
              // themselves.
              return firmwareValue(r, &FirmwareFacts::info_error, [](const FirmwareFacts& f) {
                return integer(f.info.firmware_status);
              });
            }),
          C("Bank", "bank", "the image bank, A or B",
            [](Row& r) {
              return text(kBankNames[r.index]);
            }).perRow(),
          C("Running", "running", "the module runs this bank's image",
            [](Row& r) {
              return bankFlag(r, &tcv_fw_bank_t::running);
            }).perRow(),
          C("Committed", "committed", "the module starts this bank's image after a reset",
            [](Row& r) {
              return bankFlag(r, &tcv_fw_bank_t::committed);
            }).perRow(),
          C("Valid", "valid",
            "the bank holds a whole, verified image (false while a download to it runs, after "
            "one failed or was aborted)",
            [](Row& r) {
              return bankFlag(r, &tcv_fw_bank_t::valid);
            }).perRow(),
          C("Version", "version",
            "the image's version, major.minor.build; null when the module gives none",
            [](Row& r) {
              return firmwareValue(r, &FirmwareFacts::info_error, [&](const FirmwareFacts& f) {
                const tcv_fw_version_t& v = f.info.bank[r.index].version;
                // A bank whose version the module does not give shows "-" in the table and null in
                // JSON, rather than an empty version.
                return v.present ? text(versionText(v)) : absent("-", "not given");
              });
            }).perRow(),
          C("", "extra", "the vendor's text about the image",
            [](Row& r) {
              return firmwareValue(r, &FirmwareFacts::info_error, [&](const FirmwareFacts& f) {
                // Reads the same bank entry as Version, but shows extra even when no version is
                // present.
                return text(f.info.bank[r.index].version.extra);
              });
            }).perRow(),
      });
  v.group = Group{"banks",
                  Group::Shape::Array,
                  bankRows,
                  {},
                  "Banks are listed for modules that answer Get Firmware Info (0100h); the "
                  "firmware commands and their JSON lines are described under `firmware`."};
  return v;
}

} // namespace

ViewDef firmwareView() {
  return firmware();
}

} // namespace haltcv::tool::view_parts
