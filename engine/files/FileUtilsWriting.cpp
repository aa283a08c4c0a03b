// FileUtils operations that change or walk the file system: writing,
// directories, removal, renaming, sizes and listings.

#include "engine/files/FileUtils.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>

#include "engine/files/AtomicFile.h"
#include "engine/files/MakeDirectories.h"
#include "engine/foundation/RetryInterrupted.h"
#include "engine/foundation/Log.h"

namespace engine {

namespace {

// Limits the joined path, separator included, to 4095 characters: with a 4000-character base, a
// 94-character name gives 4000 + 94 + 1 = 4095 and is kept, while one of 95 is skipped.
constexpr size_t kMaxPath = 4096;
constexpr size_t kMaxName = 256;

// Callback of the nftw walk in removeDirectory. A non-zero return stops the walk and becomes its
// result, so the first entry that cannot be removed leaves the remaining ones in place.
int removeEntryOrReport(const char* path, const struct stat*, int, struct FTW*)
{
    if (removeRetryingInterrupted(path) != 0) {
        engine::log("%s: %s", path, strerrordesc_np(errno));
        return -1;
    }
    return 0;
}

} // namespace

bool FileUtils::writeStringToFile(const std::string& dataStr, const std::string& fullPath)
{
    // The folder test uses the path as given; getSuitableFOpen converts it only for the write
    // itself.
    if (isInWritableFolder(fullPath))
        ensureWritableFolder();
    return AtomicFile::write(getSuitableFOpen(fullPath), dataStr.data(), dataStr.size());
}

bool FileUtils::writeDataToFile(const Data& data, const std::string& fullPath)
{
    if (isInWritableFolder(fullPath))
        ensureWritableFolder();
    return AtomicFile::write(getSuitableFOpen(fullPath), data.getBytes(), static_cast<size_t>(data.getSize()));
}

bool FileUtils::createDirectory(const std::string& path)
{
    // An existing directory counts as success, so repeated calls do no harm.
    if (isDirectoryExist(path))
        return true;
    std::string failedAt;
    int error = makeDirectories(path, &failedAt);
    // The error code comes from the return value, not from errno, and failedAt supplies the path
    // for the message.
    FAIL_IF(error != 0, false, "cannot create %s: %s", failedAt.c_str(), strerrordesc_np(error));
    return true;
}

bool FileUtils::removeDirectory(const std::string& path)
{
    // FTW_DEPTH visits a directory after its contents, since a directory must be empty before it
    // can be removed. FTW_PHYS does not follow symbolic links, so a link goes and its target
    // stays. The walk keeps at most 64 directories open at once. A missing path makes nftw itself
    // answer -1, hence false.
    return ::nftw(path.c_str(), removeEntryOrReport, 64, FTW_DEPTH | FTW_PHYS) != -1;
}

bool FileUtils::removeFile(const std::string& filepath)
{
    FAIL_IF(removeRetryingInterrupted(filepath.c_str()) != 0, false, "cannot remove %s: %s",
            filepath.c_str(), strerrordesc_np(errno));
    return true;
}

bool FileUtils::renameFile(const std::string& path, const std::string& oldname, const std::string& name)
{
    // The parts are joined without a separator, so path must end with one.
    return renameFile(path + oldname, path + name);
}

bool FileUtils::renameFile(const std::string& oldfullpath, const std::string& newfullpath)
{
    FAIL_IF(renameRetryingInterrupted(oldfullpath.c_str(), newfullpath.c_str()) != 0, false,
            "cannot rename %s to %s: %s", oldfullpath.c_str(), newfullpath.c_str(), strerrordesc_np(errno));
    return true;
}

int64_t FileUtils::getFileSize(const std::string& filepath)
{
    std::string fullPath = filepath;
    // A relative name that is absent answers 0, just like an empty file, while a missing absolute
    // path fails in stat below and answers -1.
    if (!isAbsolutePath(filepath)) {
        const Look look = lookFile(filepath, &fullPath);
        if (look == Look::Failed)
            return -1;
        if (look == Look::Absent)
            return 0;
    }
    struct stat info {};
    if (retryInterrupted([&] { return ::stat(fullPath.c_str(), &info); }) != 0)
        return -1;
    return static_cast<int64_t>(info.st_size);
}

namespace {

// Calls visit(entryPath, isDirectory, name) for each entry that can be
// measured; entries that cannot (dangling links, names too long) are skipped.
template <typename Visit>
void forEachEntry(const std::string& directory, Visit&& visit)
{
    if (directory.empty() || directory.size() >= kMaxPath)
        return;
    // Trailing separators go so that the join below adds exactly one: "/data//" becomes "/data".
    // For "/" the base becomes empty and entries read "/name", which is why opendir gets the
    // untrimmed directory.
    std::string base = directory;
    while (!base.empty() && (base.back() == '/' || base.back() == '\\'))
        base.pop_back();
    DIR* dir = retryInterrupted([&] { return ::opendir(directory.c_str()); });
    if (!dir)
        return;
    // readdir also delivers "." and "..", and both reach visit as directories; a visitor that
    // recurses must filter them.
    while (struct dirent* entry = ::readdir(dir)) {
        size_t nameLength = std::strlen(entry->d_name);
        if (nameLength >= kMaxName || base.size() + nameLength + 1 >= kMaxPath)
            continue;
        std::string entryPath = base + "/" + entry->d_name;
        struct stat info {};
        if (retryInterrupted([&] { return ::stat(entryPath.c_str(), &info); }) != 0)
            continue;
        // The name points into the directory stream's entry and may be overwritten by the next
        // readdir, so a visitor must copy it to keep it. A link to a directory counts as a
        // directory, because stat follows links.
        visit(std::move(entryPath), S_ISDIR(info.st_mode), entry->d_name);
    }
    ::closedir(dir);
}

} // namespace

std::vector<std::string> FileUtils::listFiles(const std::string& dirPath)
{
    std::vector<std::string> files;
    std::string fullPath = fullPathForFilename(dirPath);
    if (!isDirectoryExist(fullPath))
        return files;
    // Names starting with a dot are listed here too, including "." and "..". Directories are told
    // apart by their trailing slash.
    forEachEntry(fullPath, [&](std::string entryPath, bool isDirectory, const char*) {
        if (isDirectory)
            entryPath += '/';
        files.push_back(std::move(entryPath));
    });
    return files;
}

void FileUtils::listFilesRecursively(const std::string& dirPath, std::vector<std::string>* files)
{
    std::string fullPath = fullPathForFilename(dirPath);
    if (!files || !isDirectoryExist(fullPath))
        return;
    forEachEntry(fullPath, [&](std::string entryPath, bool isDirectory, const char* name) {
        // Without this test "." would lead back into the same directory again and again. It leaves
        // out hidden files and directories as well.
        if (name[0] == '.')
            return;
        if (!isDirectory) {
            files->push_back(std::move(entryPath));
            return;
        }
        entryPath += '/';
        // The directory is listed before its contents. Results are appended, so what the caller
        // already had in the vector stays.
        files->push_back(entryPath);
        listFilesRecursively(entryPath, files);
    });
}

} // namespace engine
