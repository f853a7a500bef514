// The suggestion behind "unknown ... (did you mean ...?)" messages.
#include <gtest/gtest.h>

#include "core/nearest.h"

namespace haltcv::tool {
namespace {

const std::vector<std::string> kCommands = {"dwdm", "fault", "help",  "plug",   "poll", "set",
                                            "show", "swap",  "txdis", "unplug", "wait"};
const std::vector<std::string> kProfiles = {"1000base-lx-sfp", "10gbase-lr-sfp-plus",
                                            "100gbase-lr4-qsfp28", "40gbase-lr4-qsfp-plus"};

TEST(NearestName, SuggestsTheCloseNameAndNothingForStrangers) {
  struct Case {
    const char* word;
    const std::vector<std::string>* names;
    const char* expected;
  };
  const Case cases[] = {
      {"shwo", &kCommands, "show"},                             // neighbours swapped: one edit
      {"SHOW", &kCommands, "show"},                             // case ignored
      {"show", &kCommands, "show"},                             // exact
      {"unplg", &kCommands, "unplug"},                          // a letter missing
      {"txdiss", &kCommands, "txdis"},                          // a letter too many
      {"pol", &kCommands, "poll"},                              // nearer poll than plug
      {"x", &kCommands, ""},                                    // one letter resembles nothing
      {"", &kCommands, ""},                                     //
      {"quux", &kCommands, ""},                                 // too far from everything
      {"100gbase-lr4-qsfp", &kProfiles, "100gbase-lr4-qsfp28"}, // two letters short
      {"1000base-lx-spf", &kProfiles, "1000base-lx-sfp"},
      {"gpon", &kProfiles, ""},
      {"show", nullptr, ""},
  };
  const std::vector<std::string> none;
  for (const Case& c : cases)
    EXPECT_EQ(nearestName(c.word, c.names ? *c.names : none), c.expected) << c.word;
}

TEST(NearestName, TheEarliestCandidateWinsATie) {
  EXPECT_EQ(nearestName("sat", {"set", "sit"}), "set");
  EXPECT_EQ(nearestName("sat", {"sit", "set"}), "sit");
}

} // namespace
} // namespace haltcv::tool
