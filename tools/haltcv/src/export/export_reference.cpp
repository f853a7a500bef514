/*
 * Writes the metric and field tables either as Markdown tables for the manual or as aligned plain
 * text. Both forms come from prometheusFamilies and openconfigFields.
 */
#include "export/export_reference.h"

#include <fmt/format.h>

#include "export/openconfig_json.h"
#include "export/prometheus_text.h"

namespace haltcv::tool {

std::string exportReference(bool markdown) {
  std::string out;
  if (markdown) {
    out += "### `export` metrics\n\n";
    out += "| Metric | Type | Labels | Help |\n|---|---|---|---|\n";
    for (const PrometheusFamily& f : prometheusFamilies())
      out += fmt::format("| `{}` | {} | {} | {} |\n", f.name, f.type, f.labels, f.help);
    out += "\n### `export` OpenConfig fields\n\n";
    out += "| Field | Unit | Meaning |\n|---|---|---|\n";
    for (const OpenconfigField& f : openconfigFields())
      out += fmt::format("| `{}` | {} | {} |\n", f.path, f.unit, f.meaning);
    return out + "\n";
  }
  out += "export metrics (/metrics):\n";
  for (const PrometheusFamily& f : prometheusFamilies())
    out += fmt::format("  {:<38} {:<8} {}\n", f.name, f.type, f.help);
  out += "\nexport OpenConfig fields (/openconfig):\n";
  for (const OpenconfigField& f : openconfigFields())
    out += fmt::format("  {:<40} {}\n", f.path, f.meaning);
  return out + "\n";
}

} // namespace haltcv::tool
