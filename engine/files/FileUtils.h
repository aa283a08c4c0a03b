#pragma once
// engine::FileUtils: the process-wide file-access object. It turns relative
// names into full paths (search paths x resolution directories, a lookup
// dictionary, a full-path cache), reads whole files and zip entries, writes
// files, and handles directories. FileUtilsLinux is the concrete class.
//
// Threads: any thread. The search configuration and the full-path cache sit
// behind one shared mutex; a lookup copies what it needs under the lock and
// touches the file system without it. A lookup that raced with a change of
// configuration is answered but not cached. setDelegate only while no other
// thread uses file access.
//
// addSearchPath and addSearchResolutionsOrder keep the cache, so a path added
// in front (hot update) is seen only after purgeCachedEntries.

#include <cstdint>
#include <shared_mutex>
#include <atomic>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/foundation/Data.h"
#include "engine/foundation/Value.h"

namespace engine {

class ResizableBuffer;

class FileUtils {
public:
    enum class FileReadStatus {
        Success = 0,
        NotFound = 1,   // empty name, no full path found, or not there at open
        OpenFailed = 2, // the open, or a look on the way to the file, failed
        ReadFailed = 3, // size unknown, or fewer bytes than the size arrived
    };

    // What a look at a name found. Only ENOENT and ENOTDIR mean Absent; any
    // other failure of the look (EACCES, EIO, ...) is Failed, which is no
    // answer: callers never create, overwrite or remove on it.
    enum class Look { Present, Absent, Failed };

    // Creates a FileUtilsLinux and runs init on the first call.
    static FileUtils* getInstance();
    // Deletes the current instance and installs the given one (init is not run).
    static void setDelegate(FileUtils* instance);

    virtual ~FileUtils();

    virtual void purgeCachedEntries();

    virtual std::string getStringFromFile(const std::string& filename);
    virtual Data getDataFromFile(const std::string& filename);
    virtual FileReadStatus readFileIntoBuffer(const std::string& filename, ResizableBuffer* buffer);
    // malloc'd bytes the caller frees; the mode is ignored (always binary).
    virtual unsigned char* readFileBytes(const std::string& filename, const char* mode, int64_t* size);
    // The archive path is used as given (no search paths); malloc'd bytes.
    virtual unsigned char* readZipEntry(const std::string& zipFilePath, const std::string& entryName, int64_t* size);

    // The full path of an existing file or directory, or "" (also when a look
    // failed: lookFile tells the two apart). Absolute names are only
    // normalised; relative answers are cached under the name asked.
    virtual std::string fullPathForFilename(const std::string& filename);

    virtual void loadFilenameLookupDictionaryFromFile(const std::string& filename);
    virtual void replaceFilenameLookupDictionary(const ValueMap& filenameLookupDict);
    virtual std::string fullPathFromRelativeFile(const std::string& filename, const std::string& relativeFile);

    virtual void setSearchResolutionsOrder(const std::vector<std::string>& searchResolutionsOrder);
    virtual void addSearchResolutionsOrder(const std::string& order, bool front = false);
    virtual std::vector<std::string> getSearchResolutionsOrder() const;
    virtual void setSearchPaths(const std::vector<std::string>& searchPaths);
    virtual std::vector<std::string> getSearchPaths() const;
    virtual std::vector<std::string> getOriginalSearchPaths() const;

    virtual std::string getWritablePath() const = 0;
    // Stored as given; nothing is appended.
    virtual void setWritablePath(const std::string& writablePath);
    // The writable folder stands for the device's Documents folder, which
    // always exists: made with the folders above it when it is missing, at
    // start and again at each later use until it once was (the stores and
    // the writes into it call this). A failed making at a first start costs
    // the uses while it lasts, never the folder for the process. False, with
    // one log line, when it cannot be made now. Any thread.
    bool ensureWritableFolder();
    // Whether `path` names a file directly in the writable folder.
    bool isInWritableFolder(const std::string& path) const;

    virtual void setPopupNotify(bool notify);
    virtual bool isPopupNotify() const;

    virtual ValueMap getValueMapFromFile(const std::string& filename);
    virtual ValueMap getValueMapFromData(const char* filedata, int filesize);
    // Strips none entries from the caller's map (see writeValueMapToFile).
    virtual bool writeToFile(ValueMap& dict, const std::string& fullPath);

    // Writes replace the file through a temporary file and a rename: on
    // failure the answer is false and the old file is untouched.
    virtual bool writeStringToFile(const std::string& dataStr, const std::string& fullPath);
    virtual bool writeDataToFile(const Data& data, const std::string& fullPath);
    virtual bool writeValueMapToFile(ValueMap& dict, const std::string& fullPath);
    virtual bool writeValueVectorToFile(const ValueVector& vecData, const std::string& fullPath);

    virtual std::string getSuitableFOpen(const std::string& filenameUtf8) const;
    virtual ValueVector getValueVectorFromFile(const std::string& filename);

    // A file or directory by the name, found as fullPathForFilename finds it;
    // a search stops at a look that failed (a later search path must not
    // stand in for a file that could not be looked at). *fullPath, when
    // given, receives the full path found. Failed looks are logged.
    virtual Look lookFile(const std::string& filename, std::string* fullPath = nullptr);
    // lookFile(filename) == Present: a failed look answers false (logged).
    // Use lookFile where false would lead to creating, overwriting or
    // removing something.
    virtual bool isFileExist(const std::string& filename);
    // From the last '.' of the last path component, lower-cased; "" without one.
    virtual std::string getFileExtension(const std::string& filePath) const;
    virtual bool isAbsolutePath(const std::string& path) const;
    virtual bool isDirectoryExist(const std::string& dirPath);

    // Entry paths, directories with a final '/', "." and ".." included.
    // Entries that cannot be measured (dangling links) are skipped.
    virtual std::vector<std::string> listFiles(const std::string& dirPath);
    // Depth first, each directory before its contents, dot-names skipped.
    virtual void listFilesRecursively(const std::string& dirPath, std::vector<std::string>* files);

    virtual bool createDirectory(const std::string& path);
    virtual bool removeDirectory(const std::string& path);
    virtual bool removeFile(const std::string& filepath);
    // Plain concatenation: the directory must end in '/'.
    virtual bool renameFile(const std::string& path, const std::string& oldname, const std::string& name);
    virtual bool renameFile(const std::string& oldfullpath, const std::string& newfullpath);
    // -1 when stat fails (or the look for a relative name); 0 for a relative
    // name that is not found.
    virtual int64_t getFileSize(const std::string& filepath);

    // Puts the default root into the search paths and "" into the resolution
    // order. getInstance runs it; whoever makes an instance directly must too.
    virtual bool init();

protected:
    FileUtils();

    virtual std::string lookupFilename(const std::string& filename);
    virtual Look lookAtFullPath(const std::string& fullPath) const = 0;
    virtual bool directoryExistsAtFullPath(const std::string& dirPath) const;
    // The full path when *look is Present, else "".
    virtual std::string resolveInSearchPath(const std::string& filename, const std::string& resolutionDirectory,
                                            const std::string& searchPath, Look* look);
    virtual std::string fullPathInDirectory(const std::string& directory, const std::string& filename, Look* look);
    virtual void stripNoneValuesFromMap(ValueMap& dict);
    virtual void stripNoneValuesFromVector(ValueVector& vector);

    // The writable path as set, "" when none was.
    std::string storedWritablePath() const;

public:
    static std::string normalizePath(const std::string& path);
    std::string getDefaultResourceRootPath() const;
    void setDefaultResourceRootPath(const std::string& path);
    void addSearchPath(const std::string& path, bool front = false);
    // The part before the last '/', normalised; "" for "name" and "/name".
    std::string getFileDir(const std::string& path) const;

private:
    struct SearchSnapshot {
        std::vector<std::string> searchPaths;
        std::vector<std::string> resolutionsOrder;
        uint64_t generation = 0;
    };

    // fullPathForFilename's search of a relative name.
    std::string searchFor(const std::string& filename, Look* look);
    // Callers hold _mutex exclusively.
    void purgeLocked();
    void setSearchPathsLocked(const std::vector<std::string>& searchPaths);
    void cacheIfCurrent(const std::string& key, const std::string& fullPath, uint64_t generation);

    mutable std::shared_mutex _mutex;
    ValueMap _filenameLookupDict;
    std::vector<std::string> _searchResolutionsOrder;
    std::vector<std::string> _searchPaths;
    std::vector<std::string> _givenSearchPaths;
    std::string _defaultResRootPath;
    std::unordered_map<std::string, std::string> _fullPathCache;
    // Bumped whenever the cache is emptied, so that a lookup started under an
    // older configuration does not put its answer back.
    uint64_t _cacheGeneration = 0;
    std::string _writablePath;
    std::atomic<bool> _writableFolderMade{false};
};

} // namespace engine
