// What every metric of /metrics and every field of /openconfig means, for
// `haltcv columns export` and the manual, made from the same tables the
// renderers use.
#ifndef HALTCV_TOOL_EXPORT_REFERENCE_H
#define HALTCV_TOOL_EXPORT_REFERENCE_H

#include <string>

namespace haltcv::tool {

std::string exportReference(bool markdown);

} // namespace haltcv::tool

#endif // HALTCV_TOOL_EXPORT_REFERENCE_H
