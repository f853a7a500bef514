// The name a mistyped word most likely meant: for "unknown command 'shwo'",
// "no profile named '10gbase-lr-sfp'" and the like.
#ifndef HALTCV_TOOL_NEAREST_H
#define HALTCV_TOOL_NEAREST_H

#include <string>
#include <vector>

namespace haltcv::tool {

/// The candidate closest to `word` by edit distance (insertions, deletions,
/// substitutions and swaps of neighbours, case ignored), when it is close
/// enough to be what was meant: at most 2 edits, or a third of the longer
/// word's length, and fewer than the word has letters. The earliest candidate wins a tie; an exact
/// match is returned as it is. Empty when nothing is close.
std::string nearestName(const std::string& word, const std::vector<std::string>& candidates);

} // namespace haltcv::tool

#endif // HALTCV_TOOL_NEAREST_H
