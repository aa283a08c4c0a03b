/*
 * Turns file names into full paths and reads whole files. A relative name is mapped by the lookup
 * dictionary, then tried in the search paths and resolution folders in order until one has it, and
 * the hit is cached under the name as given. One shared mutex guards these lists and the cache,
 * but searches look at the disk from a snapshot, without holding it. Purging raises a generation
 * number, and a result found under an older number is not cached. Methods ending in Locked need
 * the mutex held already, and one thread must not take it twice.
 */
#include "engine/files/FileUtils.h"
#include "engine/files/MakeDirectories.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/files/FileUtilsLinux.h"
#include "engine/files/PathNormalizer.h"
#include "engine/files/ResizableBuffer.h"
#include "engine/files/ZipEntryReader.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/RetryInterrupted.h"

namespace engine {

namespace {

std::mutex instanceMutex;
std::atomic<FileUtils*> sharedFileUtils{nullptr};
std::atomic<bool> popupNotify{false};

// An empty path stays empty, since adding a slash would turn no folder into the root folder.
std::string withTrailingSlash(std::string path)
{
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

} // namespace

FileUtils* FileUtils::getInstance()
{
    // Acquire pairs with the release store below: a thread that sees the pointer also sees the
    // object fully built.
    FileUtils* instance = sharedFileUtils.load(std::memory_order_acquire);
    if (instance)
        return instance;
    std::lock_guard lock(instanceMutex);
    // Looked at again under the lock, as another thread may have made the object while this one
    // waited. The lock gives the order, so relaxed is enough.
    instance = sharedFileUtils.load(std::memory_order_relaxed);
    if (!instance) {
        instance = new (std::nothrow) FileUtilsLinux();
        FAIL_IF(!instance, nullptr, "cannot allocate the file access object");
        // A failed init leaves the shared pointer null, so the next call tries again.
        if (!instance->init()) {
            delete instance;
            instance = nullptr;
        }
        sharedFileUtils.store(instance, std::memory_order_release);
    }
    return instance;
}

// Takes ownership of the given object and deletes the previous one, so pointers got earlier from
// getInstance must no longer be used. After a null, the next getInstance builds the default
// object.
void FileUtils::setDelegate(FileUtils* instance)
{
    std::lock_guard lock(instanceMutex);
    delete sharedFileUtils.exchange(instance, std::memory_order_acq_rel);
}

FileUtils::FileUtils() = default;
FileUtils::~FileUtils() = default;

bool FileUtils::init()
{
    std::unique_lock lock(_mutex);
    // With the root folder and the empty resolution there is at least one place to look before
    // anyone sets paths.
    _searchPaths.push_back(_defaultResRootPath);
    _searchResolutionsOrder.emplace_back();
    return true;
}

// The cache and the number change together under the unique lock. A search that started at number
// 7 and ends after a purge made it 8 has its result dropped by cacheIfCurrent, so an old path
// cannot come back into the emptied cache.
void FileUtils::purgeLocked()
{
    _fullPathCache.clear();
    ++_cacheGeneration;
}

void FileUtils::purgeCachedEntries()
{
    std::unique_lock lock(_mutex);
    purgeLocked();
}

void FileUtils::cacheIfCurrent(const std::string& key, const std::string& fullPath, uint64_t generation)
{
    std::unique_lock lock(_mutex);
    if (generation == _cacheGeneration)
        _fullPathCache.insert_or_assign(key, fullPath);
}

std::string FileUtils::getStringFromFile(const std::string& filename)
{
    std::string text;
    ResizableBufferAdapter<std::string> buffer(&text);
    readFileIntoBuffer(filename, &buffer);
    return text;
}

Data FileUtils::getDataFromFile(const std::string& filename)
{
    Data data;
    ResizableBufferAdapter<Data> buffer(&data);
    readFileIntoBuffer(filename, &buffer);
    return data;
}

FileUtils::FileReadStatus FileUtils::readFileIntoBuffer(const std::string& filename, ResizableBuffer* buffer)
{
    if (filename.empty() || !buffer)
        return FileReadStatus::NotFound;
    std::string fullPath;
    // A relative name is looked for; an absolute one is opened at once.
    if (!isAbsolutePath(filename)) {
        const Look look = lookFile(filename, &fullPath);
        if (look == Look::Failed)
            return FileReadStatus::OpenFailed;
        if (look == Look::Absent)
            return FileReadStatus::NotFound;
    } else {
        fullPath = normalizePath(filename);
    }
    std::string openName = getSuitableFOpen(fullPath);
    int fd = retryInterrupted([&] { return ::open(openName.c_str(), O_RDONLY | O_CLOEXEC); });
    if (fd < 0) {
        // Kept before logging, which may change errno.
        const int error = errno;
        engine::log("cannot open %s: %s", openName.c_str(), strerrordesc_np(error));
        return error == ENOENT || error == ENOTDIR ? FileReadStatus::NotFound : FileReadStatus::OpenFailed;
    }
    struct stat info {};
    // Asked of the open descriptor rather than the path, so the check and the size belong to the
    // file being read even if the path is replaced meanwhile.
    if (retryInterrupted([&] { return ::fstat(fd, &info); }) != 0 || S_ISDIR(info.st_mode)) {
        ::close(fd);
        FAIL_IF(true, FileReadStatus::ReadFailed, "cannot read %s: not a file", openName.c_str());
    }

    size_t size = static_cast<size_t>(info.st_size);
    buffer->resize(size);
    auto* bytes = static_cast<unsigned char*>(buffer->buffer());
    if (size > 0 && !bytes) {
        ::close(fd);
        FAIL_IF(true, FileReadStatus::ReadFailed, "out of memory reading %s (%zu bytes)", openName.c_str(), size);
    }
    size_t got = 0;
    // One read may deliver less than asked, so the loop goes on until the size from fstat is
    // reached. An end of file or an error before that leaves the count short, as when the file was
    // cut meanwhile.
    while (got < size) {
        ssize_t n = retryInterrupted([&] { return ::read(fd, bytes + got, size - got); });
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    if (got < size) {
        buffer->resize(got);
        FAIL_IF(true, FileReadStatus::ReadFailed, "short read of %s: %zu of %zu bytes", openName.c_str(), got, size);
    }
    return FileReadStatus::Success;
}

unsigned char* FileUtils::readFileBytes(const std::string& filename, const char* /*mode*/, int64_t* size)
{
    Data data;
    ResizableBufferAdapter<Data> buffer(&data);
    if (readFileIntoBuffer(filename, &buffer) != FileReadStatus::Success) {
        if (size)
            *size = 0;
        return nullptr;
    }
    return data.releaseBuffer(size);
}

unsigned char* FileUtils::readZipEntry(const std::string& zipFilePath, const std::string& entryName, int64_t* size)
{
    if (size)
        *size = 0;
    if (zipFilePath.empty())
        return nullptr;
    return ZipEntryReader::read(getSuitableFOpen(zipFilePath), entryName, size);
}

// An absolute name is only normalized, not looked at, so a non-empty answer does not prove that
// the file exists. A relative name that is absent, or whose look failed, gives an empty string.
std::string FileUtils::fullPathForFilename(const std::string& filename)
{
    if (filename.empty())
        return {};
    if (isAbsolutePath(filename))
        return normalizePath(filename);
    Look look = Look::Absent;
    return searchFor(filename, &look);
}

std::string FileUtils::searchFor(const std::string& filename, Look* look)
{
    *look = Look::Absent;
    SearchSnapshot search;
    {
        std::shared_lock lock(_mutex);
        auto cached = _fullPathCache.find(filename);
        if (cached != _fullPathCache.end()) {
            *look = Look::Present;
            return cached->second;
        }
        // Copied so that the disk can be looked at without the lock while other threads change the
        // lists.
        search = {_searchPaths, _searchResolutionsOrder, _cacheGeneration};
    }
    // lookupFilename takes the lock itself, so this has to come after the block above has released
    // it.
    std::string mapped = lookupFilename(filename);
    // Search paths are the outer order: with paths a/ and b/ and resolutions hd/ and the empty
    // one, x.png is tried as a/hd/x.png, a/x.png, b/hd/x.png and b/x.png.
    for (const std::string& searchPath : search.searchPaths) {
        for (const std::string& resolution : search.resolutionsOrder) {
            std::string fullPath = resolveInSearchPath(mapped, resolution, searchPath, look);
            if (*look == Look::Present) {
                // Stored under the name asked for, not the mapped one, since that is what the
                // cache is searched by.
                cacheIfCurrent(filename, fullPath, search.generation);
                return fullPath;
            }
            // A look that failed ends the search: the file may be there.
            if (*look == Look::Failed)
                return {};
        }
    }
    return {};
}

FileUtils::Look FileUtils::lookFile(const std::string& filename, std::string* fullPath)
{
    std::string found;
    Look look = Look::Absent;
    if (filename.empty())
        look = Look::Absent;
    else if (isAbsolutePath(filename))
        look = lookAtFullPath(found = normalizePath(filename));
    else
        found = searchFor(filename, &look);
    if (fullPath)
        *fullPath = look == Look::Present ? found : std::string();
    return look;
}

std::string FileUtils::lookupFilename(const std::string& filename)
{
    std::shared_lock lock(_mutex);
    auto found = _filenameLookupDict.find(filename);
    return found == _filenameLookupDict.end() ? filename : found->second.asString();
}

std::string FileUtils::resolveInSearchPath(const std::string& filename, const std::string& resolutionDirectory,
                                           const std::string& searchPath, Look* look)
{
    // The resolution folder goes between the name's own folder and the file: ui/button.png with
    // hd/ in /res/ becomes /res/ui/hd/button.png.
    size_t slash = filename.rfind('/');
    std::string directory = searchPath;
    std::string file = filename;
    if (slash != std::string::npos) {
        directory.append(filename, 0, slash + 1);
        file = filename.substr(slash + 1);
    }
    directory += resolutionDirectory;
    return fullPathInDirectory(directory, file, look);
}

std::string FileUtils::fullPathInDirectory(const std::string& directory, const std::string& filename, Look* look)
{
    std::string candidate = normalizePath(withTrailingSlash(directory) + filename);
    *look = lookAtFullPath(candidate);
    return *look == Look::Present ? candidate : std::string();
}

void FileUtils::loadFilenameLookupDictionaryFromFile(const std::string& filename)
{
    std::string fullPath = fullPathForFilename(filename);
    if (fullPath.empty())
        return;
    ValueMap dict = getValueMapFromFile(fullPath);
    if (dict.empty())
        return;
    // Missing entries read as version 0 or an empty map.
    auto entry = [&dict](const char* key) -> const Value& {
        auto found = dict.find(key);
        return found == dict.end() ? Value::Null : found->second;
    };
    // This reference points into dict or to Value::Null. It stays valid because the lambda returns
    // a reference; a copy would be gone at the end of this statement.
    const ValueMap& metadata = entry("metadata").asValueMap();
    auto version = metadata.find("version");
    if (version == metadata.end() || version->second.asInt() != 1)
        return;
    replaceFilenameLookupDictionary(entry("filenames").asValueMap());
}

void FileUtils::replaceFilenameLookupDictionary(const ValueMap& filenameLookupDict)
{
    std::unique_lock lock(_mutex);
    purgeLocked();
    if (&filenameLookupDict != &_filenameLookupDict)
        _filenameLookupDict = filenameLookupDict;
}

// Joins text only: c.png beside ui/b.plist gives ui/c.png, with no look at the disk.
std::string FileUtils::fullPathFromRelativeFile(const std::string& filename, const std::string& relativeFile)
{
    size_t slash = relativeFile.rfind('/');
    std::string directory = slash == std::string::npos ? std::string() : relativeFile.substr(0, slash + 1);
    return directory + lookupFilename(filename);
}

void FileUtils::setSearchResolutionsOrder(const std::vector<std::string>& searchResolutionsOrder)
{
    std::unique_lock lock(_mutex);
    if (searchResolutionsOrder == _searchResolutionsOrder)
        return;
    std::vector<std::string> orders;
    bool hasEmpty = false;
    for (const std::string& order : searchResolutionsOrder) {
        hasEmpty = hasEmpty || order.empty();
        orders.push_back(withTrailingSlash(order));
    }
    // An empty entry stands for no resolution folder. A list of just hd becomes hd/ and the empty
    // entry, so files directly in a search path are still found.
    if (!hasEmpty)
        orders.emplace_back();
    purgeLocked();
    _searchResolutionsOrder = std::move(orders);
}

void FileUtils::addSearchResolutionsOrder(const std::string& order, bool front)
{
    std::unique_lock lock(_mutex);
    std::string entry = withTrailingSlash(order);
    if (front)
        _searchResolutionsOrder.insert(_searchResolutionsOrder.begin(), std::move(entry));
    else
        _searchResolutionsOrder.push_back(std::move(entry));
}

std::vector<std::string> FileUtils::getSearchResolutionsOrder() const
{
    std::shared_lock lock(_mutex);
    return _searchResolutionsOrder;
}

void FileUtils::setSearchPaths(const std::vector<std::string>& searchPaths)
{
    std::vector<std::string> given = searchPaths;
    std::unique_lock lock(_mutex);
    setSearchPathsLocked(given);
}

// With the root /app/res/, the paths ui and /mods become /app/res/ui/ and /mods/, and the root
// itself is added last as a fallback unless it is listed in the same spelling.
void FileUtils::setSearchPathsLocked(const std::vector<std::string>& searchPaths)
{
    std::vector<std::string> effective;
    bool rootListed = false;
    for (const std::string& path : searchPaths) {
        std::string full = isAbsolutePath(path) ? path : _defaultResRootPath + path;
        if (!path.empty() && path.back() != '/')
            full += '/';
        rootListed = rootListed || path == _defaultResRootPath;
        effective.push_back(std::move(full));
    }
    if (!rootListed)
        effective.push_back(_defaultResRootPath);
    if (&searchPaths != &_givenSearchPaths)
        _givenSearchPaths = searchPaths;
    purgeLocked();
    _searchPaths = std::move(effective);
}

std::vector<std::string> FileUtils::getSearchPaths() const
{
    std::shared_lock lock(_mutex);
    return _searchPaths;
}

std::vector<std::string> FileUtils::getOriginalSearchPaths() const
{
    std::shared_lock lock(_mutex);
    return _givenSearchPaths;
}

void FileUtils::addSearchPath(const std::string& path, bool front)
{
    std::unique_lock lock(_mutex);
    std::string full = withTrailingSlash((isAbsolutePath(path) ? std::string() : _defaultResRootPath) + path);
    if (front) {
        // The given list keeps the path as written, so a later change of root can resolve it
        // again; the search list gets the full form at the same end.
        _givenSearchPaths.insert(_givenSearchPaths.begin(), path);
        _searchPaths.insert(_searchPaths.begin(), std::move(full));
    } else {
        _givenSearchPaths.push_back(path);
        _searchPaths.push_back(std::move(full));
    }
}

std::string FileUtils::getDefaultResourceRootPath() const
{
    std::shared_lock lock(_mutex);
    return _defaultResRootPath;
}

void FileUtils::setDefaultResourceRootPath(const std::string& path)
{
    std::unique_lock lock(_mutex);
    if (path == _defaultResRootPath)
        return;
    purgeLocked();
    // The new root has to be stored before the rebuild, which resolves the given paths against it.
    // The Locked variant is called because setSearchPaths would take the mutex a second time.
    _defaultResRootPath = withTrailingSlash(path);
    setSearchPathsLocked(_givenSearchPaths);
}

void FileUtils::setWritablePath(const std::string& writablePath)
{
    std::unique_lock lock(_mutex);
    _writablePath = writablePath;
    // The new folder may not exist yet, so ensureWritableFolder has to do its work again.
    _writableFolderMade = false;
}

namespace {

std::string withoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

bool FileUtils::ensureWritableFolder()
{
    if (_writableFolderMade)
        return true;
    const std::string folder = getWritablePath();
    FAIL_IF(folder.empty(), false, "no writable folder");
    std::string failedAt;
    const int error = makeDirectories(withoutTrailingSlashes(folder), &failedAt);
    FAIL_IF(error != 0, false, "cannot create the writable folder %s: %s at %s", folder.c_str(),
            strerrordesc_np(error), failedAt.c_str());
    // Only success is remembered; after a failure the next call tries again.
    _writableFolderMade = true;
    return true;
}

// True only for a file directly in the folder: with /save/, the path /save/a.dat is in and
// /save/sub/a.dat is not. The texts are compared without normalizing, so both must be spelled
// alike.
bool FileUtils::isInWritableFolder(const std::string& path) const
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return false;
    const std::string folder = withoutTrailingSlashes(getWritablePath());
    return !folder.empty() && withoutTrailingSlashes(path.substr(0, slash + 1)) == folder;
}

std::string FileUtils::storedWritablePath() const
{
    std::shared_lock lock(_mutex);
    return _writablePath;
}

void FileUtils::setPopupNotify(bool notify)
{
    // One flag for the process, kept outside the object so that it outlives setDelegate. Relaxed
    // order is enough, as no other data is published through it.
    popupNotify.store(notify, std::memory_order_relaxed);
}

bool FileUtils::isPopupNotify() const
{
    return popupNotify.load(std::memory_order_relaxed);
}

ValueMap FileUtils::getValueMapFromFile(const std::string&)
{
    return {};
}

ValueMap FileUtils::getValueMapFromData(const char*, int)
{
    return {};
}

bool FileUtils::writeToFile(ValueMap&, const std::string&)
{
    return false;
}

bool FileUtils::writeValueMapToFile(ValueMap&, const std::string&)
{
    return false;
}

bool FileUtils::writeValueVectorToFile(const ValueVector&, const std::string&)
{
    return false;
}

ValueVector FileUtils::getValueVectorFromFile(const std::string&)
{
    return {};
}

void FileUtils::stripNoneValuesFromMap(ValueMap&) {}
void FileUtils::stripNoneValuesFromVector(ValueVector&) {}

std::string FileUtils::getSuitableFOpen(const std::string& filenameUtf8) const
{
    return filenameUtf8;
}

bool FileUtils::isFileExist(const std::string& filename)
{
    return lookFile(filename) == Look::Present;
}

// The answer is in lower case and keeps its dot: Photo.PNG gives .png. A dot in a folder name does
// not count, so v1.2/readme gives nothing. Only ASCII letters are changed.
std::string FileUtils::getFileExtension(const std::string& filePath) const
{
    size_t dot = filePath.rfind('.');
    size_t slash = filePath.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string extension = filePath.substr(dot);
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return extension;
}

bool FileUtils::isAbsolutePath(const std::string& path) const
{
    return !path.empty() && path[0] == '/';
}

bool FileUtils::isDirectoryExist(const std::string& dirPath)
{
    if (isAbsolutePath(dirPath))
        return directoryExistsAtFullPath(normalizePath(dirPath));

    SearchSnapshot search;
    {
        std::shared_lock lock(_mutex);
        auto cached = _fullPathCache.find(dirPath);
        if (cached != _fullPathCache.end()) {
            // Copied before unlocking, since another thread may then purge the cache and leave the
            // iterator dangling.
            std::string cachedPath = cached->second;
            lock.unlock();
            return directoryExistsAtFullPath(cachedPath);
        }
        search = {_searchPaths, _searchResolutionsOrder, _cacheGeneration};
    }
    for (const std::string& searchPath : search.searchPaths) {
        for (const std::string& resolution : search.resolutionsOrder) {
            // An absolute search path comes back just normalized, so the folder test below
            // decides. A relative one goes through searchFor, which takes the mutex, so the lock
            // must be free here.
            std::string candidate = fullPathForFilename(searchPath + dirPath + resolution);
            if (!candidate.empty() && directoryExistsAtFullPath(candidate)) {
                cacheIfCurrent(dirPath, candidate, search.generation);
                return true;
            }
        }
    }
    return false;
}

bool FileUtils::directoryExistsAtFullPath(const std::string& dirPath) const
{
    struct stat info {};
    return retryInterrupted([&] { return ::stat(dirPath.c_str(), &info); }) == 0 && S_ISDIR(info.st_mode);
}

std::string FileUtils::normalizePath(const std::string& path)
{
    return PathNormalizer::normalize(path);
}

// Empty when there is no slash or only the one in front: /a gives nothing, while /a/b gives /a.
std::string FileUtils::getFileDir(const std::string& path) const
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return {};
    return normalizePath(path.substr(0, slash));
}

} // namespace engine
