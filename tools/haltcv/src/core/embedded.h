// Files the tool carries inside itself, so it runs with no file beside it.
// The build generates their definitions from tools/haltcv/data/.
#ifndef HALTCV_TOOL_EMBEDDED_H
#define HALTCV_TOOL_EMBEDDED_H

#include <string_view>

namespace haltcv::tool::embedded {

extern const std::string_view kDefaultChassis; // data/default-chassis.yaml
extern const std::string_view kDemoScenario;   // data/demo-scenario.yaml
extern const std::string_view kZlogConf;       // data/zlog.conf

} // namespace haltcv::tool::embedded

#endif // HALTCV_TOOL_EMBEDDED_H
