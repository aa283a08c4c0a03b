/*
 * Offers two foldings of path text. One edits the string in place and leaves what it cannot fold;
 * the other rebuilds it from a stack of segments and rejects a path that climbs too far.
 */
#include "engine/files/PathNormalizer.h"

#include <vector>

namespace engine::PathNormalizer {

namespace {

size_t findDotDotSegment(const std::string& path)
{
    for (size_t pos = path.find(".."); pos != std::string::npos; pos = path.find("..", pos + 1)) {
        bool startsSegment = pos == 0 || path[pos - 1] == '/';
        bool endsSegment = pos + 2 == path.size() || path[pos + 2] == '/';
        if (startsSegment && endsSegment)
            return pos;
    }
    return std::string::npos;
}

} // namespace

std::string normalize(std::string_view path)
{
    std::string result;
    result.reserve(path.size());
    // The output is not scanned again, so "a/././b" becomes "a/./b".
    for (size_t i = 0; i < path.size();) {
        if (path.compare(i, 3, "/./") == 0) {
            result += '/';
            i += 3;
        } else {
            result += path[i++];
        }
    }
    if (result.size() >= 2 && result.compare(result.size() - 2, 2, "/.") == 0)
        result.resize(result.size() - 2);

    for (;;) {
        size_t dots = findDotDotSegment(result);
        if (dots == std::string::npos || dots < 3)
            break;
        // Finds the slash before the segment to remove. In "x/a/../b", dots is 4 and slash is 1,
        // so five characters go and "x/b" remains.
        size_t slash = result.rfind('/', dots - 2);
        if (slash == std::string::npos)
            break;
        result.erase(slash, dots + 2 - slash);
    }
    return result;
}

bool foldBelowRoot(std::string_view path, std::string& folded)
{
    std::vector<std::string_view> segments;
    size_t start = 0;
    // Using <= lets an empty path or a trailing slash yield one last empty segment, which is
    // dropped.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view segment = path.substr(start, end - start);
        if (segment == "..") {
            if (segments.empty())
                return false;
            segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    // Changed only on success. The segments still point into `path`, so `path` must not be a view
    // of `folded`.
    folded.clear();
    for (std::string_view segment : segments) {
        if (!folded.empty())
            folded += '/';
        folded += segment;
    }
    return true;
}

} // namespace engine::PathNormalizer
