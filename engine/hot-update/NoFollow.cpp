/*
 * Walks and changes folder trees through open descriptors, one path component at a time, so that a
 * link found on the way is reported instead of followed. A caller opens a root with openRoot, cuts
 * a relative path with split, lets openFolder walk down to the parent folder, and then works on
 * the last name there with kindAt, removeAt or moveAt. No state is shared between calls; failures
 * come back as an invalid Folder, UNKNOWN or false.
 */
#include "engine/hot-update/NoFollow.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/LogText.h"
#include "engine/foundation/RetryInterrupted.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace engine::extension::nofollow {

Folder::~Folder() {
    if (_fd >= 0) ::close(_fd);
}

// The old descriptor is closed before the new one is taken over, and the source is set to -1, so
// that one destructor alone closes it.
Folder& Folder::operator=(Folder&& other) noexcept {
    if (this != &other) {
        if (_fd >= 0) ::close(_fd);
        _fd = other._fd;
        other._fd = -1;
    }
    return *this;
}

std::vector<std::string> split(const std::string& relative) {
    std::vector<std::string> out;
    size_t start = 0;
    // "a//./b/" gives {"a", "b"}, and an empty path gives no components. ".." is kept as a
    // component like another.
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        std::string part = relative.substr(start, end - start);
        if (!part.empty() && part != ".") out.push_back(std::move(part));
        start = end + 1;
    }
    return out;
}

std::string join(const std::vector<std::string>& components, size_t count) {
    std::string out;
    for (size_t i = 0; i < count && i < components.size(); ++i) {
        if (i) out += '/';
        out += components[i];
    }
    return out;
}

Folder openRoot(const std::string& path, bool create) {
    // The results of mkdir are ignored, since a folder that exists already fails too; the open
    // below decides. For "/a/b/" the prefixes are "/a" and "/a/b"; the search starts at 1 to skip
    // the leading slash.
    if (create) {
        // Each prefix in turn, as `mkdir -p`.
        for (size_t cut = path.find('/', 1); cut != std::string::npos; cut = path.find('/', cut + 1))
            ::mkdir(path.substr(0, cut).c_str(), 0777);
        ::mkdir(path.c_str(), 0777);
    }
    return Folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

Kind kindAt(int dirFd, const std::string& name) {
    struct stat info {};
    if (retryInterrupted([&] { return ::fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW); }) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Kind::NONE : Kind::UNKNOWN;
    if (S_ISDIR(info.st_mode)) return Kind::FOLDER;
    if (S_ISLNK(info.st_mode)) return Kind::LINK;
    return Kind::FILE;
}

Folder openFolder(const Folder& root, const std::vector<std::string>& components, size_t count, bool create,
                  const ClearFn& clear) {
    if (!root.valid()) return Folder();
    // A duplicate, so that the walk can close each folder it leaves without closing the caller's
    // root. With a count of 0 this duplicate is the result.
    Folder current(::dup(root.fd()));
    for (size_t i = 0; i < count && i < components.size() && current.valid(); ++i) {
        const std::string& name = components[i];
        int fd = ::openat(current.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && (errno == ELOOP || errno == ENOTDIR)) {
            // A link or a file where a folder belongs.
            if (!clear || !clear(current.fd(), name, join(components, i + 1))) return Folder();
            // Set by hand because `clear` may have changed errno; it leads into the branch that
            // makes the folder.
            errno = ENOENT;
        }
        if (fd < 0 && errno == ENOENT) {
            if (!create) return Folder();
            // EEXIST is accepted because another thread may have made the folder meanwhile. The
            // second open still refuses a link or a file there.
            if (::mkdirat(current.fd(), name.c_str(), 0777) != 0 && errno != EEXIST) return Folder();
            fd = ::openat(current.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (fd < 0) return Folder();
        current = Folder(fd);
    }
    return current;
}

bool removeAt(int dirFd, const std::string& name) {
    Kind kind = kindAt(dirFd, name);
    if (kind == Kind::NONE) return true;
    if (kind == Kind::UNKNOWN) return false;
    if (kind != Kind::FOLDER) return unlinkAtRetryingInterrupted(dirFd, name.c_str(), 0) == 0 || errno == ENOENT;
    int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    // Names are gathered first, so that the removals do not disturb the listing being read.
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    bool ok = true;
    // The recursive call stands before `ok`, so the remaining children are still tried after one
    // fails.
    for (const std::string& child : names) ok = removeAt(::dirfd(dir), child) && ok;
    ::closedir(dir);
    return unlinkAtRetryingInterrupted(dirFd, name.c_str(), AT_REMOVEDIR) == 0 || (errno == ENOENT && ok);
}

bool moveAt(int fromFd, const std::string& fromName, int toFd, const std::string& toName, const std::string& what) {
    if (renameAtRetryingInterrupted(fromFd, fromName.c_str(), toFd, toName.c_str()) == 0) return true;
    log("AssetsManager: cannot move %s: %s", clipForLog(what).c_str(), std::strerror(errno));
    return false;
}

} // namespace engine::extension::nofollow
