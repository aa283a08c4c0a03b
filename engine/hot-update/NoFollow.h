#pragma once
// File operations below a root folder that never follow a symbolic link
// inside it: every component of a relative path is opened with openat and
// O_NOFOLLOW, so a link already in the storage or temporary folder is never
// written through. The root itself is opened as given (the game chose it).
// Threads: any thread; each call touches only the paths it is given.

#include <functional>
#include <string>
#include <vector>

namespace engine::extension::nofollow {

// An open folder descriptor; closed with the object.
class Folder {
public:
    Folder() = default;
    explicit Folder(int fd) : _fd(fd) {}
    ~Folder();
    Folder(Folder&& other) noexcept : _fd(other._fd) { other._fd = -1; }
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    int fd() const { return _fd; }
    bool valid() const { return _fd >= 0; }

private:
    int _fd = -1;
};

// UNKNOWN: the look itself failed (EIO, say): something may be there, and
// nothing may be decided as though it were not.
enum class Kind { NONE, FOLDER, LINK, FILE, UNKNOWN };

// The components of a relative path ('/' separates; empty and "." skipped).
std::vector<std::string> split(const std::string& relative);
std::string join(const std::vector<std::string>& components, size_t count);

// Opens (and with `create`, makes) the folder at an absolute or working-folder
// path; links in it are followed.
Folder openRoot(const std::string& path, bool create);

// What is at `name` in the folder, without following a link.
Kind kindAt(int dirFd, const std::string& name);

// Called for a component that is in the way of a folder (a link or a file):
// true once it has been moved or removed, so that a folder is made there.
using ClearFn = std::function<bool(int parentFd, const std::string& name, const std::string& relative)>;

// Opens the folder made of the first `count` components below `root`. A
// missing component is made when `create` (else the walk fails with errno
// ENOENT: any other errno is a walk that could not tell); a link or file in
// the way goes to `clear`, and without one the walk fails.
Folder openFolder(const Folder& root, const std::vector<std::string>& components, size_t count, bool create,
                  const ClearFn& clear = {});

// Removes whatever is at `name` (a folder with everything in it), never
// following a link. True when nothing is left there (false when it could
// not be looked at).
bool removeAt(int dirFd, const std::string& name);

// Moves `name` from one folder to another (rename, so the same file system).
// Logs and returns false on failure.
bool moveAt(int fromFd, const std::string& fromName, int toFd, const std::string& toName, const std::string& what);

} // namespace engine::extension::nofollow
