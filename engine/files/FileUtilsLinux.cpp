/*
 * Resolves names against a bundle directory and reads and writes property lists. Relative names
 * are joined, folded as text and checked to stay under the bundle root before the file system is
 * asked; absolute paths go straight to stat. Either way the answer is a Look, in which a failed
 * stat stays distinct from a missing file. The readers load the bytes, parse them into one Value
 * and hand out its map or vector only when the root has that type. The writers build the whole XML
 * in memory and then pass it to AtomicFile. The bundle root has a lock of its own, and changing
 * the root must be followed by emptying the full-path cache.
 */
#include "engine/files/FileUtilsLinux.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/files/AtomicFile.h"
#include "engine/files/PathNormalizer.h"
#include "engine/files/PlistValue.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/RetryInterrupted.h"

namespace engine {

namespace {

std::string workingDirectory()
{
    std::vector<char> buffer(PATH_MAX);
    if (!::getcwd(buffer.data(), buffer.size()))
        return "/";
    return buffer.data();
}

// With a working directory of /opt/game, "res" becomes "/opt/game/res/". The result is never
// empty, so back() is valid, and the final '/' matters because findInBundle appends the folded
// name directly to the root.
std::string absoluteDirectory(const std::string& directory)
{
    std::string path = directory;
    if (path.empty() || path[0] != '/')
        path = workingDirectory() + "/" + path;
    std::string folded;
    // Folding an absolute path cannot go above "/" usefully; keep the text
    // as it is when it tries.
    if (PathNormalizer::foldBelowRoot(path, folded))
        path = "/" + folded;
    if (path.back() != '/')
        path += '/';
    return path;
}

// A nonzero return stops the nftw walk and becomes its result, so removal ends at the first
// failure and entries already removed stay removed.
int removeEntryOrFail(const char* path, const struct stat*, int, struct FTW*)
{
    if (removeRetryingInterrupted(path) != 0) {
        engine::log("Fail to remove: %s ", path);
        return 1;
    }
    return 0;
}

} // namespace

FileUtilsLinux::FileUtilsLinux() : _bundleRoot(absoluteDirectory(workingDirectory())) {}

FileUtilsLinux::~FileUtilsLinux() = default;

void FileUtilsLinux::setBundleRoot(const std::string& directory)
{
    {
        std::unique_lock lock(_bundleMutex);
        _bundleRoot = absoluteDirectory(directory);
    }
    // Purging must come after the new root is in place: done earlier, a lookup in between could
    // cache a path under the old root again. The bundle lock is already released here, so the two
    // mutexes are not nested.
    purgeCachedEntries();
}

std::string FileUtilsLinux::getBundleRoot() const
{
    std::shared_lock lock(_bundleMutex);
    return _bundleRoot;
}

std::string FileUtilsLinux::defaultWritablePath()
{
    std::string home;
    // A relative or empty HOME is ignored in favour of the password database.
    if (const char* env = std::getenv("HOME"); env && env[0] == '/') {
        home = env;
    } else {
        struct passwd entry {};
        struct passwd* found = nullptr;
        std::vector<char> buffer(16384);
        // getpwuid_r also returns 0 when the user has no entry, leaving found null. The strings it
        // finds live in buffer, so the path is copied into home before that goes away.
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
            home = found->pw_dir;
    }
    FAIL_IF(home.empty(), std::string(), "no home directory for the writable path");
    // "/home/u/" and "/home/u" give the same result; a home of "/" becomes empty and yields
    // "/.local/share/game-runtime/Documents/".
    if (home.back() == '/')
        home.pop_back();
    return home + "/.local/share/game-runtime/Documents/";
}

std::string FileUtilsLinux::getWritablePath() const
{
    std::string stored = storedWritablePath();
    return stored.empty() ? defaultWritablePath() : stored;
}

// One stat: only ENOENT and ENOTDIR say the path is not there.
static FileUtils::Look lookAt(const std::string& fullPath)
{
    struct stat info {};
    if (retryInterrupted([&] { return ::stat(fullPath.c_str(), &info); }) == 0)
        return FileUtils::Look::Present;
    if (errno == ENOENT || errno == ENOTDIR)
        return FileUtils::Look::Absent;
    engine::log("cannot look at %s: %s", fullPath.c_str(), strerrordesc_np(errno));
    return FileUtils::Look::Failed;
}

std::string FileUtilsLinux::findInBundle(const std::string& directory, const std::string& filename, Look* look) const
{
    *look = Look::Absent;
    std::string relative = directory;
    if (!relative.empty() && relative.back() != '/')
        relative += '/';
    relative += filename;
    std::string folded;
    // A refused name leaves *look at Absent, not Failed, since a failed look would stop a search.
    // "ui" with "../a.png" stays inside the bundle; an empty directory with "../a.png" does not.
    FAIL_IF(!PathNormalizer::foldBelowRoot(relative, folded), std::string(), "refused %s: it leaves the bundle",
            relative.c_str());
    std::string fullPath = getBundleRoot() + folded;
    *look = lookAt(fullPath);
    return *look == Look::Present ? fullPath : std::string();
}

FileUtils::Look FileUtilsLinux::lookAtFullPath(const std::string& fullPath) const
{
    if (fullPath.empty())
        return Look::Absent;
    Look look = Look::Absent;
    if (fullPath[0] != '/') {
        // "ui/a.png" is split into "ui/" and "a.png" for findInBundle, which joins them again;
        // only the look is kept, not the path.
        size_t slash = fullPath.rfind('/');
        if (slash == std::string::npos)
            findInBundle({}, fullPath, &look);
        else
            findInBundle(fullPath.substr(0, slash + 1), fullPath.substr(slash + 1), &look);
        return look;
    }
    return lookAt(fullPath);
}

std::string FileUtilsLinux::fullPathInDirectory(const std::string& directory, const std::string& filename, Look* look)
{
    if (directory.empty() || directory[0] != '/')
        return findInBundle(directory, filename, look);
    // Plain concatenation, so an absolute directory must already end in '/'.
    std::string candidate = directory + filename;
    *look = lookAt(candidate);
    return *look == Look::Present ? candidate : std::string();
}

ValueMap FileUtilsLinux::getValueMapFromFile(const std::string& filename)
{
    Data data = getDataFromFile(filename);
    if (data.isNull())
        return {};
    // The parser entry point takes an int, so a larger size would not survive the cast below.
    FAIL_IF(data.getSize() > INT_MAX, ValueMap(), "property list %s too large", filename.c_str());
    return getValueMapFromData(reinterpret_cast<const char*>(data.getBytes()), static_cast<int>(data.getSize()));
}

ValueMap FileUtilsLinux::getValueMapFromData(const char* filedata, int filesize)
{
    Value root;
    // The sign is tested before the cast, because a negative size would turn into a huge size_t.
    if (filesize <= 0 || !PlistValue::parse(filedata, static_cast<size_t>(filesize), root))
        return {};
    FAIL_IF(root.getType() != Value::Type::MAP, ValueMap(), "property list root is not a dictionary");
    return std::move(root.asValueMap());
}

ValueVector FileUtilsLinux::getValueVectorFromFile(const std::string& filename)
{
    std::string fullPath = fullPathForFilename(filename);
    if (fullPath.empty())
        return {};
    Data data = getDataFromFile(fullPath);
    Value root;
    if (data.isNull() || !PlistValue::parse(reinterpret_cast<const char*>(data.getBytes()),
                                            static_cast<size_t>(data.getSize()), root))
        return {};
    FAIL_IF(root.getType() != Value::Type::VECTOR, ValueVector(), "property list root is not an array");
    return std::move(root.asValueVector());
}

bool FileUtilsLinux::writeToFile(ValueMap& dict, const std::string& fullPath)
{
    return writeValueMapToFile(dict, fullPath);
}

bool FileUtilsLinux::writeValueMapToFile(ValueMap& dict, const std::string& fullPath)
{
    // None values cannot be written, so they go first; the caller's map has lost them even if the
    // write then fails.
    stripNoneValuesFromMap(dict);
    std::string xml;
    if (!PlistValue::toXml(dict, xml))
        return false;
    return AtomicFile::write(getSuitableFOpen(fullPath), xml.data(), xml.size());
}

bool FileUtilsLinux::writeValueVectorToFile(const ValueVector& vecData, const std::string& fullPath)
{
    std::string xml;
    if (!PlistValue::toXml(vecData, xml))
        return false;
    return AtomicFile::write(getSuitableFOpen(fullPath), xml.data(), xml.size());
}

bool FileUtilsLinux::removeDirectory(const std::string& path)
{
    if (path.empty())
        return false;
    // FTW_DEPTH visits contents before their directory, which must be empty to be removed.
    // FTW_PHYS does not follow links, so a link is removed and its target kept. A missing path
    // makes nftw return -1, hence false.
    return ::nftw(path.c_str(), removeEntryOrFail, 64, FTW_DEPTH | FTW_PHYS) == 0;
}

void FileUtilsLinux::stripNoneValuesFromMap(ValueMap& dict)
{
    for (auto it = dict.begin(); it != dict.end();) {
        Value& value = it->second;
        if (value.isNull()) {
            // erase already returns the next entry, so the increment below must be skipped.
            it = dict.erase(it);
            continue;
        }
        if (value.getType() == Value::Type::MAP)
            stripNoneValuesFromMap(value.asValueMap());
        else if (value.getType() == Value::Type::VECTOR)
            stripNoneValuesFromVector(value.asValueVector());
        ++it;
    }
}

void FileUtilsLinux::stripNoneValuesFromVector(ValueVector& vector)
{
    // Later elements move down: [1, none, 2] becomes [1, 2]. Containers emptied by the recursion
    // stay, so a map holding only none values is kept as an empty map.
    std::erase_if(vector, [](const Value& value) { return value.isNull(); });
    for (Value& value : vector) {
        if (value.getType() == Value::Type::MAP)
            stripNoneValuesFromMap(value.asValueMap());
        else if (value.getType() == Value::Type::VECTOR)
            stripNoneValuesFromVector(value.asValueVector());
    }
}

} // namespace engine
