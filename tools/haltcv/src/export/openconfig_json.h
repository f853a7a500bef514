// A snapshot as JSON shaped like OpenConfig's platform and platform-transceiver
// models: one component per cage, named by its interface, with the
// transceiver's state (form factor, connector, vendor texts, date code), the
// firmware version in the component's state, one physical channel per lane
// with its instant readings, and the module's thresholds by severity. A value
// the look could not read is left out. tools/haltcv/doc/openconfig.schema.json
// describes the document; tools/haltcv/doc/haltcv.md each field.
#ifndef HALTCV_TOOL_EXPORT_OPENCONFIG_JSON_H
#define HALTCV_TOOL_EXPORT_OPENCONFIG_JSON_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "export/snapshot.h"

namespace haltcv::tool {

/// OpenConfig's TRANSCEIVER_FORM_FACTOR_TYPE of an SFF-8024 identifier
/// ("SFP", "QSFP28", "OSFP", ...; "OTHER" for the rest).
const char* openconfigFormFactor(uint8_t identifier);
/// OpenConfig's FIBER_CONNECTOR_TYPE of an SFF-8024 connector code; none for a
/// connector the model has no name for.
std::optional<const char*> openconfigConnector(uint8_t connector);

/// One field of the document, for the reference (export_reference.h).
struct OpenconfigField {
  const char* path; // under a component
  const char* unit;
  const char* meaning;
};
const std::vector<OpenconfigField>& openconfigFields();

nlohmann::ordered_json openconfigJson(const Snapshot& snapshot);

} // namespace haltcv::tool

#endif // HALTCV_TOOL_EXPORT_OPENCONFIG_JSON_H
