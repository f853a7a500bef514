/*
 * Groups words into port references. When portTypeFromWord accepts a word and another word
 * follows, the two are joined with a space; a type word at the end stands alone.
 */
#include "core/port_refs.h"

#include "core/chassis_file.h"

namespace haltcv::tool {

std::vector<std::string> portRefs(const std::vector<std::string>& words) {
  std::vector<std::string> refs;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (portTypeFromWord(words[i]) && i + 1 < words.size()) {
      refs.push_back(words[i] + " " + words[i + 1]);
      ++i;
    } else {
      refs.push_back(words[i]);
    }
  }
  return refs;
}

} // namespace haltcv::tool
