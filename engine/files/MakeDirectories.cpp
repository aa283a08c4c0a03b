/*
 * Builds a path from the top down, testing each growing prefix and calling mkdir only where no
 * directory exists yet. An empty path counts as success, and folders made before a failing step
 * are left in place.
 */
#include "engine/files/MakeDirectories.h"

#include <cerrno>
#include <sys/stat.h>
#include <vector>

#include "engine/foundation/RetryInterrupted.h"

namespace engine {

namespace {

// stat follows symbolic links, so a link to a directory counts as one.
bool isDirectory(const std::string& path)
{
    struct stat info {};
    return retryInterrupted([&] { return ::stat(path.c_str(), &info); }) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

int makeDirectories(const std::string& path, std::string* failedAt)
{
    if (path.empty() || isDirectory(path))
        return 0;
    // Each segment ends with its separator, so a leading '/' is a segment.
    std::vector<std::string> segments;
    // Both slash kinds split: "/a/b" becomes "/", "a/" and "b", so the prefixes tried are "/",
    // "/a/" and "/a/b".
    size_t start = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '/' || path[i] == '\\') {
            segments.push_back(path.substr(start, i + 1 - start));
            start = i + 1;
        }
    }
    if (start < path.size())
        segments.push_back(path.substr(start));

    std::string prefix;
    for (const std::string& segment : segments) {
        prefix += segment;
        if (isDirectory(prefix))
            continue;
        if (retryInterrupted([&] { return ::mkdir(prefix.c_str(), 0777); }) == 0)
            continue;
        // Saved at once, because the isDirectory call below may overwrite errno.
        int error = errno;
        // EEXIST only means something is there: a file there is no directory.
        if (error == EEXIST && isDirectory(prefix))
            continue;
        if (error == EEXIST)
            error = ENOTDIR;
        if (failedAt)
            *failedAt = prefix;
        return error;
    }
    return 0;
}

} // namespace engine
