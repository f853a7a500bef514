// The `vdm` view's columns (see view_registry.h and view_parts.h): one row
// per VDM observable of a CMIS module (pages 20h-2Fh), from one look of the
// access library (haltcv/tcv/vdm.h) per cage and view.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/monitor_names.h"
#include "haltcv/vdm_types.h"
#include "views/view_parts.h"

namespace haltcv::tool::view_parts {

namespace {

/// The observable of the row (1-based), or null with the look's error.
const tcv_vdm_observable_t* observableOf(Row& r, int& error) {
  const std::vector<tcv_vdm_observable_t>* all = nullptr;
  // On success `all` points at the port's observable list. Rows are 1-based, so index 0 or an
  // index past the end gives null while `error` stays 0.
  error = r.port.vdm(all);
  if (error != 0 || r.index == 0 || r.index > all->size())
    return nullptr;
  return &(*all)[r.index - 1];
}

Value withObservable(Row& r, const std::function<Value(const tcv_vdm_observable_t&)>& pick) {
  int error = 0;
  const tcv_vdm_observable_t* o = observableOf(r, error);
  // A null observable with no error (a row outside the list) is reported as -EIO.
  if (o == nullptr)
    return unavailable(error != 0 ? error : -EIO);
  return pick(*o);
}

std::vector<unsigned> observableRows(PortView& port) {
  const std::vector<tcv_vdm_observable_t>* all = nullptr;
  std::vector<unsigned> rows;
  // Rows are numbered 1..size, one per observable. A failed look yields no rows at all for the
  // cage.
  if (port.vdm(all) == 0)
    for (unsigned i = 1; i <= all->size(); ++i)
      rows.push_back(i);
  return rows;
}

/// Decimals of a value of this type: its scale's power of ten (1/256 dB and
/// 100/65535 % to 0.01, 0.1 dB to 0.1), whole numbers from a scale of 1 up.
int decimalsOf(const tcv_vdm_observable_t& o) {
  const vdm::ObservableType* type = vdm::findObservableType(o.type_id);
  // A type id unknown to vdm::findObservableType is treated as scale 1, which means whole numbers.
  const double scale = type != nullptr ? type->scale : 1.0;
  // decimals is floor(-log10(scale)), capped at 6. The 1e-9 lets a scale of 0.1 give 1 even if
  // log10 falls just short. 1/256 gives floor(2.41) = 2 and 100/65535 gives floor(2.82) = 2.
  return scale >= 1 ? 0 : std::min(6, static_cast<int>(std::floor(-std::log10(scale) + 1e-9)));
}

/// A decoded number: F16 in scientific notation (BER 1.50e-04), others to
/// their scale's step; unknown types as their raw word.
Value quantity(const tcv_vdm_observable_t& o, double value) {
  // An unknown type's value is shown as its integer raw word, truncated toward zero.
  if (!o.known)
    return integer(static_cast<int64_t>(value));
  // F16 values keep full precision in JSON and show two decimals in scientific notation in the
  // table.
  if (o.data_type == TCV_VDM_F16)
    return jsonValue(value, Cell(fmt::format("{:.2e}", value)));
  const int decimals = decimalsOf(o);
  const double scale = std::pow(10.0, decimals);
  // For example, a scale of 1/256 gives 2 decimals, so 3.14453125 becomes 3.14.
  return number(std::round(value * scale) / scale, decimals);
}

Value unavailableVdm(int error, const char* what) {
  // Two codes get their own text, both shown as "unavailable": -ENODATA (page missing from the
  // file) and -ENOTSUP (page not supported). Any other code goes to unavailable.
  if (error == -ENODATA)
    return absent("unavailable", fmt::format("{} page not in the file", what));
  if (error == -ENOTSUP)
    return absent("unavailable", fmt::format("{} page not supported", what));
  return unavailable(error);
}

C thresholdColumn(std::string_view header, std::string_view key, unsigned which,
                  std::string_view meaning) {
  // `which` is both the bit in thresholds_set and the index into thresholds, and both lambdas
  // capture it by value.
  return C(header, key, meaning,
           [which](Row& r) {
             return withObservable(r, [which](const tcv_vdm_observable_t& o) {
               // A threshold read error is checked first, then whether the module set this
               // threshold at all. Only then is the number decoded.
               if (o.thresholds_error != 0)
                 return unavailableVdm(o.thresholds_error, "threshold");
               if ((o.thresholds_set & (1u << which)) == 0)
                 return absent("none", "no threshold");
               return quantity(o, o.thresholds[which]);
             });
           })
      .perRow()
      .right();
}

ViewDef vdm() {
  ViewDef v;
  v.name = "vdm";
  v.summary = "Versatile Diagnostics Monitoring (CMIS pages 20h-2Fh): every observable the "
              "module describes, its value, its thresholds and the flags it latched since the "
              "last look";
  v.needs = Needs::Vdm;
  v.condition_column = 1;
  v.columns = with(
      head({}),
      {
          C("", "vdm_groups",
            "groups of 64 instances the module has (page 2Fh byte 128, or the descriptor pages "
            "present where a capture lacks page 2Fh)",
            [](Row& r) {
              // The group count comes from the module's facts rather than from an observable row.
              return fromFacts(r, [](const ModuleFacts& f) { return integer(f.vdm.groups); });
            }).needs(Needs::Vdm),
          C("", "vdm_frozen",
            "true: each look froze the statistics (page 2Fh answers), so minimum, maximum and "
            "average cover the time since the last look; false: page 2Fh is missing and "
            "statistics are as captured",
            [](Row& r) {
              return fromFacts(r, [](const ModuleFacts& f) {
                // Any nonzero freezable is true.
                return flag(f.vdm.freezable != 0, Cell("yes"), Cell("no"));
              });
            }).needs(Needs::Vdm),
          C("#", "instance", "the VDM instance (1-256; 64 to a group)",
            [](Row& r) {
              return withObservable(
                  r, [](const tcv_vdm_observable_t& o) { return integer(o.instance); });
            })
              .perRow()
              .right(),
          C("Type", "type", "the observable type ID of the descriptor",
            [](Row& r) {
              return withObservable(
                  r, [](const tcv_vdm_observable_t& o) { return integer(o.type_id); });
            }).perRow(),
          C("Observable", "observable",
            "what is observed (\"pre-FEC BER media\", \"OSNR\"); a type this tool does not "
            "know is \"type N\", with its raw words",
            [](Row& r) {
              return withObservable(r, [](const tcv_vdm_observable_t& o) {
                return o.known ? text(o.name) : text(fmt::format("type {}", o.type_id));
              });
            }).perRow(),
          C("", "statistic",
            "true for a minimum, maximum, average or total over the interval since the last "
            "look; false for the current value",
            [](Row& r) {
              return withObservable(r, [](const tcv_vdm_observable_t& o) {
                return flag(o.statistic != 0, Cell("yes"), Cell("no"));
              });
            }).perRow(),
          C("Lane", "lane",
            "the lane (1-8) the descriptor names, or the data path starting there; \"module\" "
            "for a module-level observable",
            [](Row& r) {
              return withObservable(r, [](const tcv_vdm_observable_t& o) {
                // The module-level marker is checked first. Locations 0-7 map to lanes 1-8, and
                // anything higher is shown as "?" with the raw location.
                if (o.location == TCV_VDM_MODULE_LOCATION)
                  return text("module");
                if (o.location > 7)
                  return absent("?", fmt::format("location {} is not defined", o.location));
                return integer(o.location + 1);
              });
            })
              .perRow()
              .right(),
          C("Value", "value",
            "the sample in the unit (pre-FEC BER and FERC as F16 numbers); the raw word for a "
            "type this tool does not know; \"unavailable\" where the sample page is missing (a "
            "capture without pages 24h-27h): never 0",
            [](Row& r) {
              return withObservable(r, [](const tcv_vdm_observable_t& o) {
                // A sample read error is shown as unavailable before decoding, so a missing sample
                // never appears as a decoded 0.
                if (o.value_error != 0)
                  return unavailableVdm(o.value_error, "sample");
                return quantity(o, o.value);
              });
            })
              .perRow()
              .right(),
          C("Unit", "unit", "the unit of the value and thresholds; empty for a ratio",
            [](Row& r) {
              return withObservable(r, [](const tcv_vdm_observable_t& o) {
                // An unknown type has no unit, so the unit column reads "raw", matching quantity
                // showing its raw word.
                return o.known ? text(o.unit) : text("raw");
              });
            }).perRow(),
          C("", "raw", "the sample word as read (null where unavailable)",
            [](Row& r) {
              return withObservable(r, [](const tcv_vdm_observable_t& o) {
                // This uses the same sample-error check as the value column, so value and raw are
                // both present or both unavailable.
                if (o.value_error != 0)
                  return unavailableVdm(o.value_error, "sample");
                return integer(o.raw);
              });
            }).perRow(),
          thresholdColumn("High alarm", "high_alarm", TCV_VDM_HIGH_ALARM,
                          "the high alarm threshold; \"none\" (null) where the module codes "
                          "none: the type's largest value, or a raw FFFFh / 0000h high / low pair"),
          thresholdColumn("Low alarm", "low_alarm", TCV_VDM_LOW_ALARM,
                          "the low alarm threshold; \"none\" as above (the type's smallest value)"),
          thresholdColumn("High warn", "high_warning", TCV_VDM_HIGH_WARNING,
                          "the high warning threshold; \"none\" as above"),
          thresholdColumn("Low warn", "low_warning", TCV_VDM_LOW_WARNING,
                          "the low warning threshold; \"none\" as above"),
          C("Flags", "flags",
            "the threshold crossings the module latched since the last look (page 2Ch, clear "
            "on read): high-alarm, low-alarm, high-warning, low-warning",
            [](Row& r) {
              return withObservable(r, [](const tcv_vdm_observable_t& o) {
                if (o.flags_error != 0)
                  return unavailableVdm(o.flags_error, "flag");
                // The latched flag bits are listed by name through flagNames.
                return list(flagNames(o.flags));
              });
            }).perRow(),
      });
  // Every row is an observable of a module with VDM.
  for (Column& column : v.columns)
    if (column.scope == Scope::Row)
      column.needs = Needs::Vdm;
  // Rows come from observableRows, numbered 1..n in the order the access library lists the
  // observables.
  v.group = Group{"observables",
                  Group::Shape::Array,
                  observableRows,
                  {},
                  "Rows are the module's VDM instances in order. Cages whose module has no VDM "
                  "show \"no VDM\"."};
  return v;
}

} // namespace

ViewDef vdmView() {
  return vdm();
}

} // namespace haltcv::tool::view_parts
