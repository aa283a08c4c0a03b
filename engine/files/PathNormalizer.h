#pragma once
// Text-only path folding for file lookups: nothing here touches the file
// system, so symbolic links are not followed. Any thread.

#include <string>
#include <string_view>

namespace engine::PathNormalizer {

// Replaces each "/./" with "/" in one left-to-right pass, drops a final "/.",
// then folds "<segment>/.." pairs from the left. ".." counts only as a whole
// segment, so "/dir/file..png" is left alone; a ".." that starts before index
// 3 or has no '/' two places before it stops the folding ("a/../b" stays).
std::string normalize(std::string_view path);

// Folds a path meant to stay under some root: empty and "." segments are
// dropped and each ".." removes the segment before it. False when a ".." has
// nothing left to remove, that is when the path would leave its root.
bool foldBelowRoot(std::string_view path, std::string& folded);

} // namespace engine::PathNormalizer
