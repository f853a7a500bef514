// The documentation's lists that follow the sim/profiles folder hold what the
// tool says now, so a profile added to the folder is added to them too.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tool_runner.h"

namespace haltcv::test {
namespace {

TEST(ProfileList, TheDocumentationHoldsWhatTheToolSays) {
  const ToolRun run = runTool({"profiles"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  ASSERT_NE(run.out.find("1000base-lx-sfp "), std::string::npos) << run.out;
  std::ifstream in(HALTCV_TOOL_DOC);
  std::stringstream doc;
  doc << in.rdbuf();
  EXPECT_NE(doc.str().find("```\n" + run.out + "```\n"), std::string::npos)
      << "the profile list in tools/haltcv/doc/haltcv.md differs from `haltcv profiles`; paste "
         "the output of `./build/default/tools/haltcv/haltcv profiles` over it:\n"
      << run.out;
}

} // namespace
} // namespace haltcv::test
