// The `inventory` view's columns (see view_registry.h and view_parts.h).
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/monitor_names.h"
#include "haltcv/cmis_codes.h"
#include "haltcv/sff8024.h"
#include "haltcv/tcv/compliance_names.h"
#include "views/view_parts.h"

namespace haltcv::tool::view_parts {

namespace {
// Maps each length kind to the JSON key of its reach; a kind outside the listed cases falls
// through to "unknown_m".
std::string lengthKey(tcv_length_kind_t kind) {
  switch (kind) {
  case TCV_LENGTH_SMF:
    return "smf_m";
  case TCV_LENGTH_OM1:
    return "om1_m";
  case TCV_LENGTH_OM2:
    return "om2_m";
  case TCV_LENGTH_OM3:
    return "om3_m";
  case TCV_LENGTH_OM4:
    return "om4_m";
  case TCV_LENGTH_OM5:
    return "om5_m";
  case TCV_LENGTH_CABLE_ASSEMBLY:
    return "cable_assembly_m";
  case TCV_LENGTH_COPPER_LINK:
    return "copper_link_m";
  }
  return "unknown_m";
}

// Whole kilometres read as km and everything else as metres; {:g} drops trailing zeros, so 2000
// gives "2 km", 1500 gives "1500 m" (not a whole km) and 500 gives "500 m".
std::string metresText(double metres) {
  if (metres >= 1000 && std::fmod(metres, 1000) == 0)
    return fmt::format("{:g} km", metres / 1000);
  return fmt::format("{:g} m", metres);
}

// Builds two renderings in one pass: a JSON object keyed by lengthKey and a comma-joined table
// text, e.g. SMF 10000 and OM3 300 give "10 km <smf name>, 300 m <om3 name>". Two lengths of the
// same kind both appear in the text, but the later one overwrites the JSON key.
Value lengthsValue(Row& r) {
  return fromFacts(r, [](const ModuleFacts& f) {
    ojson keys = ojson::object();
    std::string shown;
    for (const tcv_length_t& length : f.lengths) {
      keys[lengthKey(length.kind)] = length.metres;
      shown += fmt::format("{}{} {}", shown.empty() ? "" : ", ", metresText(length.metres),
                           tcv_ext_length_name(length.kind));
    }
    // No stated lengths yield an empty JSON object and "-" in the table.
    return jsonValue(keys, shown.empty() ? "-" : shown);
  });
}

// A wavelength of zero or less counts as not stated; the reason then tells whether an optical
// module simply left it out or the medium has no wavelength.
Value wavelengthValue(Row& r) {
  return fromFacts(r, [](const ModuleFacts& f) {
    if (f.wavelength_nm <= 0)
      return absent("-", f.medium == TCV_MEDIUM_OPTICAL ? "not stated by the module"
                                                        : "not an optical module");
    // The value itself keeps the column's two decimals in JSON; only the table cell is replaced
    // below, so 1310.0 shows "1310" while 1550.12 stays "1550.12".
    Value v = number(f.wavelength_nm);
    // Whole nanometres read better without decimals.
    if (std::fabs(f.wavelength_nm - std::round(f.wavelength_nm)) < 0.005)
      v.shown = Cell(fmt::format("{:.0f}", f.wavelength_nm));
    return v;
  });
}

// The rate is optional; its error code picks the reason, -ENOTSUP meaning a CMIS module, any other
// error that the field was left unspecified.
Value signallingRateValue(Row& r) {
  return fromFacts(r, [](const ModuleFacts& f) {
    if (f.signalling_rate_mbd)
      return integer(*f.signalling_rate_mbd);
    return absent("-", f.signalling_rate_error == -ENOTSUP
                           ? "CMIS modules advertise applications instead"
                           : "not specified by the module");
  });
}

// No advertised applications gives a None value, so the JSON key is left out. The media interface
// is named from the module's media type, or from table 0 when that type is unknown.
Value applicationsValue(Row& r) {
  return fromFacts(r, [](const ModuleFacts& f) {
    if (f.applications.empty())
      return Value();
    ojson all = ojson::array();
    for (const tcv_application_t& a : f.applications) {
      all.push_back({{"number", a.number},
                     {"name", applicationName(a, f.media_type.value_or(0))},
                     {"host_interface_code", a.host_interface},
                     {"media_interface_code", a.media_interface},
                     {"host_lanes", a.host_lane_count},
                     {"media_lanes", a.media_lane_count}});
    }
    return jsonValue(all);
  });
}

/// Why a CMIS revision field holds no revision.
const char* revisionReason(tcv_revision_state_t state) {
  // Only called for non-stated states; TCV_REVISION_STATED and any unlisted state give an empty
  // string.
  switch (state) {
  case TCV_REVISION_NO_FIRMWARE:
    return "the module has no firmware";
  case TCV_REVISION_INVALID:
    return "the active firmware load is invalid";
  case TCV_REVISION_NO_INACTIVE:
    return "no inactive firmware";
  case TCV_REVISION_NO_PAGE:
    return "flat memory: no page 01h";
  case TCV_REVISION_STATED:
    break;
  }
  return "";
}

/// One revision as "major.minor" (the vendor's integers), or null and why.
Value revisionValue(Row& r, tcv_revision_t tcv_revisions_t::*field) {
  // `field` is a member pointer, so one function serves the active firmware, inactive firmware and
  // hardware columns. Missing revisions mean "not a CMIS module" for -ENOTSUP; any other error
  // goes through unavailable.
  return fromFacts(r, [field](const ModuleFacts& f) {
    if (!f.revisions)
      return f.revisions_error == -ENOTSUP ? absent("-", "not a CMIS module")
                                           : unavailable(f.revisions_error);
    const tcv_revision_t& revision = (*f.revisions).*field;
    if (revision.state != TCV_REVISION_STATED)
      return absent("-", revisionReason(revision.state));
    // Major 3 and minor 1 give "3.1"; the integers are printed as stated, without padding.
    return text(fmt::format("{}.{}", revision.major, revision.minor));
  });
}

// The reason shared by every vendor field that holds nothing.
const char* const kNotStated = "not stated";

/// A text the module leaves blank (blanks or NULs only) states nothing.
Value statedText(std::string_view field) {
  // The view is copied into a std::string so vendorText receives a terminated C string; an empty
  // result from vendorText is reported as not stated.
  const std::string shown = vendorText(std::string(field).c_str());
  if (shown.empty())
    return absent("-", kNotStated);
  return text(shown);
}

// True for an empty view as well, so callers check the length first.
bool digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

/// The date code's YYMMDD as the module states it (the lot apart).
Value dateCodeValue(std::string_view code) {
  // Only the first six characters must be digits; "190723AB" gives "190723", and the lot
  // characters are left to lotValue.
  if (code.size() < 6 || !digits(code.substr(0, 6)))
    return absent("-", kNotStated);
  return text(std::string(code.substr(0, 6)));
}

/// The date of a date code: "2019-07-23".
Value manufactureDateValue(std::string_view code) {
  // stoi cannot fail below because all six characters were checked to be digits.
  if (code.size() < 6 || !digits(code.substr(0, 6)))
    return absent("-", kNotStated);
  const int month = std::stoi(std::string(code.substr(2, 2)));
  const int day = std::stoi(std::string(code.substr(4, 2)));
  // Only the ranges 1–12 and 1–31 are checked, e.g. "191323" has month 13 and gives "not a date".
  if (month < 1 || month > 12 || day < 1 || day > 31)
    return absent("-", "not a date");
  // YY: date codes came with these interfaces, all after 2000.
  return text(fmt::format("20{}-{}-{}", code.substr(0, 2), code.substr(2, 2), code.substr(4, 2)));
}

/// The vendor's lot code: the two characters after the date; blanks state none.
Value lotValue(std::string_view code) {
  // The lot starts at offset 6; a 7-character code yields a one-character lot, and a code of six
  // characters or fewer states none.
  return code.size() > 6 ? statedText(code.substr(6, 2)) : absent("-", kNotStated);
}

/// A vendor detail from the tool's facts of the module.
template <typename Pick> Value vendorDetail(Row& r, Pick pick) {
  // No facts at all (the tool's handle did not open) report -EIO as a read error; facts without
  // vendor details report their own vendor_error.
  const ModuleFacts* facts = r.port.facts();
  if (facts == nullptr || !facts->vendor)
    return unavailable(facts == nullptr ? -EIO : facts->vendor_error);
  return pick(*facts->vendor);
}

// Assembles the inventory view; condition_column 2 puts an empty or unreadable cage's condition
// after the first two table columns.
ViewDef inventory() {
  ViewDef v;
  v.name = "inventory";
  v.summary = "what each cage holds: identity, medium, wavelength, signalling rate, lanes, "
              "lengths and compliance";
  v.needs = Needs::Module;
  v.condition_column = 2;
  v.columns = with(
      head({"Cage"}),
      {
          C("Module", "", "identifier and connector, in SFF-8024 words",
            [](Row& r) {
              // Both codes are cast to uint8_t because the SFF-8024 name tables are looked up by
              // byte.
              const Transceiver_info_t& i = r.port.info;
              return text(fmt::format("{} {}",
                                      sff8024::identifierName(static_cast<uint8_t>(i.identifier)),
                                      sff8024::connectorName(static_cast<uint8_t>(i.connector))));
            }),
          C("", "identifier", "the module's SFF-8024 identifier, named",
            [](Row& r) {
              return text(sff8024::identifierName(static_cast<uint8_t>(r.port.info.identifier)));
            }),
          C("", "identifier_code", "the identifier code (byte 0)",
            [](Row& r) { return integer(r.port.info.identifier); }),
          C("", "connector", "the SFF-8024 connector, named",
            [](Row& r) {
              return text(sff8024::connectorName(static_cast<uint8_t>(r.port.info.connector)));
            }),
          C("", "connector_code", "the connector code",
            [](Row& r) { return integer(r.port.info.connector); }),
          C("Vendor", "vendor_name",
            "vendor name; null (reason \"not stated\") when blanks or NULs only, as are the "
            "other vendor texts",
            [](Row& r) { return statedText(r.port.info.vendorName); }),
          C("Part number", "vendor_part_number", "vendor part number",
            [](Row& r) { return statedText(r.port.info.vendorPN); }),
          C("Serial", "vendor_serial_number", "vendor serial number",
            [](Row& r) { return statedText(r.port.info.vendorSN); }),
          C("Rev", "vendor_revision", "vendor revision",
            [](Row& r) {
              // Vendor revision, unlike name, part number and serial, comes from the vendor
              // details, so it can be a read error as well as not stated.
              return vendorDetail(
                  r, [](const tcv_vendor_details_t& d) { return statedText(d.revision); });
            }),
          C("OUI", "vendor_oui",
            "the vendor's IEEE company id, as xx:xx:xx; null (\"not stated\") when all zero",
            [](Row& r) {
              return vendorDetail(r, [](const tcv_vendor_details_t& d) {
                // An OUI of three zero bytes counts as not stated; bytes 0a 1b 2c print as
                // "0a:1b:2c".
                if (d.oui[0] == 0 && d.oui[1] == 0 && d.oui[2] == 0)
                  return absent("-", kNotStated);
                return text(fmt::format("{:02x}:{:02x}:{:02x}", d.oui[0], d.oui[1], d.oui[2]));
              });
            }),
          C("Date", "manufacture_date",
            "the date of the vendor's date code as YYYY-MM-DD; null (\"not stated\") when "
            "its YYMMDD is not digits, \"not a date\" for a month or day out of range",
            [](Row& r) {
              // The date, the raw date code and the lot all parse the same date_code field of the
              // vendor details.
              return vendorDetail(r, [](const tcv_vendor_details_t& d) {
                return manufactureDateValue(d.date_code);
              });
            }),
          C("", "date_code",
            "the vendor's date code as the module states it, YYMMDD (SFF-8472 A0h 84-89, "
            "SFF-8636 212-217, CMIS page 00h 182-187), its lot apart; null (\"not stated\") "
            "when not digits",
            [](Row& r) {
              return vendorDetail(
                  r, [](const tcv_vendor_details_t& d) { return dateCodeValue(d.date_code); });
            }),
          C("Lot", "lot_code",
            "the vendor's lot code, the two characters after the date (A0h 90-91, 218-219, "
            "page 00h 188-189); null (\"not stated\") when blank",
            [](Row& r) {
              return vendorDetail(
                  r, [](const tcv_vendor_details_t& d) { return lotValue(d.date_code); });
            }),
          C("Firmware", "firmware",
            "CMIS: the active firmware as major.minor (lower 39-40); null when the module has "
            "none (0.0) or its active load is invalid (FFh.FFh)",
            [](Row& r) { return revisionValue(r, &tcv_revisions_t::active_firmware); }),
          C("FW inactive", "firmware_inactive",
            "CMIS: the inactive (second) firmware load as major.minor (page 01h 128-129); null "
            "when there is none (0.0) or the module has no page 01h",
            [](Row& r) { return revisionValue(r, &tcv_revisions_t::inactive_firmware); }),
          C("HW rev", "hardware_revision",
            "CMIS: the hardware revision as major.minor (page 01h 130-131); null when the "
            "module has no page 01h",
            [](Row& r) { return revisionValue(r, &tcv_revisions_t::hardware); }),
          C("Medium", "medium",
            "optical, passive copper cable, active copper cable, active optical cable, "
            "BASE-T or unknown, decided from the module's codes as the standards say",
            mediumValue),
          C("Wavelength nm", "wavelength_nm", "nominal wavelength; none for copper and cables",
            wavelengthValue)
              .unit("nm")
              .decimals(2),
          C("Rate MBd", "nominal_signalling_rate_mbd",
            "nominal signalling rate in MBd (SFF-8472 A0h 12, or 66 when 12 is 0xFF; "
            "SFF-8636 140 or 222); a 1000BASE-LX module states 1300; none on CMIS",
            signallingRateValue)
              .unit("MBd")
              .right(),
          C("Lanes", "lane_count", "media lanes of the module (not of the cage)",
            [](Row& r) {
              // laneCount gives the module's media lanes, while host_lanes below reads the host
              // side of the same lane facts.
              return fromFacts(r, [](const ModuleFacts& f) { return integer(f.laneCount()); });
            }).right(),
          C("", "host_lanes", "electrical lanes toward the host",
            [](Row& r) {
              return fromFacts(r, [](const ModuleFacts& f) { return integer(f.lanes.host); });
            }),
          C("Length", "lengths",
            "the lengths the module states, each with what it measures: JSON keys smf_m, "
            "om1_m .. om5_m (reach over that fibre), cable_assembly_m (the cable's own "
            "length), copper_link_m (BASE-T reach)",
            lengthsValue)
              .unit("m"),
          C("DDM", "diagnostic_type",
            "the library's diagnostic type: 0 none, 1 monitors with average RX power, 2 with "
            "OMA RX power",
            [](Row& r) {
              // Read straight from the library's info, so it has a value even when the tool's own
              // facts are missing.
              return integer(r.port.info.diagnosticType);
            }).right(),
          C("Compliance", "compliance",
            "compliance codes by name (SFF-8024 extended code, 10G/40G Ethernet and "
            "InfiniBand, gigabit Ethernet, SFP+ cable); on CMIS the advertised applications, "
            "host / media interface",
            complianceValue),
          C("", "applications", "CMIS: the advertised applications with their codes and lanes",
            applicationsValue),
          C("", "datacom", "the library's datacom flag (sfft_transceiver_is_datacom)",
            [](Row& r) { return flag(r.port.info.datacom != 0, Cell(), Cell()); }),
          C("", "valid", "the library read every identity text of the module",
            [](Row& r) { return flag(r.port.info.valid != 0, Cell(), Cell()); }),
      });
  // Columns keep this order in both the table and JSON, after the head.
  return v;
}

} // namespace

// The public entry to this view; its definition stays in the anonymous namespace.
ViewDef inventoryView() {
  return inventory();
}

} // namespace haltcv::tool::view_parts
