/*
 * Unpacks a zip archive by way of a staging folder and digests files with MD5. unzipPackage reads
 * the archive's directory once to check it, a second time to write the entries into staging, and
 * then merges the staged tree into the destination, first as a rehearsal and then for real. The
 * helpers share one zip handle, whose current entry moves on with each loop, so readEntry and
 * writeEntry must be called while it stands on the entry meant. Files are put in place by rename,
 * so staging and destination have to be on the same file system.
 */
#include "engine/hot-update/PackageFiles.h"

#include "engine/files/FileUtils.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/LogText.h"
#include "engine/foundation/RetryInterrupted.h"
#include "engine/hot-update/Manifest.h"
#include "engine/hot-update/NoFollow.h"

#include <minizip/unzip.h>
#include <openssl/evp.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <memory>
#include <vector>

namespace engine::extension {

namespace {

using nofollow::Folder;
using nofollow::Kind;

// Names of up to 511 bytes pass; one of 512 counts as too long.
constexpr size_t kNameBuffer = 512;
constexpr size_t kChunk = 8192;

struct ArchiveCloser {
    void operator()(void* zip) const { unzClose(zip); }
};
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

// Returns false in every case, so that a caller can log and fail in one return statement.
bool refuse(const std::string& zipPath, const char* why, const std::string& name) {
    log("unzip %s: %s \"%s\"", clipForLog(zipPath).c_str(), why, clipForLog(name).c_str());
    return false;
}

// The closing slash makes a prefix test stop at a folder's end: "/a/b/" does not match "/a/bc/".
// An empty path stays empty, which unzipPackage refuses.
std::string withSlash(const std::string& p) { return (!p.empty() && p.back() != '/') ? p + "/" : p; }

// The current entry's information and name; false when unreadable or the
// name does not fit the name buffer.
bool readEntry(void* zip, unz_file_info64* info, std::string* name, bool* tooLong) {
    // One byte more than minizip is told of, so the last byte stays zero. The name is then built
    // from its stated length and not up to the first NUL, so a NUL inside it reaches the path
    // check.
    char nameBuffer[kNameBuffer + 1] = {};
    // minizip fills the buffer without a terminator when the name is longer.
    if (unzGetCurrentFileInfo64(zip, info, nameBuffer, kNameBuffer, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
    *tooLong = info->size_filename >= kNameBuffer;
    *name = std::string(nameBuffer, *tooLong ? kNameBuffer : size_t(info->size_filename));
    return true;
}

// The archive's directory against the limits, before anything is written.
bool checkDirectory(void* zip, const std::string& zipPath, const ArchiveLimits& limits) {
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zip, &global) != UNZ_OK) return refuse(zipPath, "no archive directory", zipPath);
    if (global.number_entry > limits.maxEntries) return refuse(zipPath, "more entries than the limit", "");
    uint64_t declared = 0, entries = 0;
    for (int at = unzGoToFirstFile(zip); at != UNZ_END_OF_LIST_OF_FILE; at = unzGoToNextFile(zip)) {
        if (at != UNZ_OK) return refuse(zipPath, "unreadable archive directory", "");
        // Counted again during the walk, so that the limit holds for the entries actually reached
        // and not just for the number the archive states.
        if (++entries > limits.maxEntries) return refuse(zipPath, "more entries than the limit", "");
        unz_file_info64 info{};
        std::string name;
        bool tooLong = false;
        if (!readEntry(zip, &info, &name, &tooLong)) return refuse(zipPath, "unreadable entry", "");
        if (tooLong) return refuse(zipPath, "entry name of 512 bytes or more", name);
        const bool folder = !name.empty() && name.back() == '/';
        // The final slash only marks a folder, so it is taken off before the path is judged.
        if (!Manifest::isContainedPath(folder ? name.substr(0, name.size() - 1) : name))
            return refuse(zipPath, "entry outside the folder", name);
        // The size is compared alone first, because a huge one could wrap the sum round to a small
        // number. With a limit of 100 and 60 declared so far, an entry of 50 makes 110 and is
        // refused.
        if (info.uncompressed_size > limits.maxBytes || declared + info.uncompressed_size > limits.maxBytes)
            return refuse(zipPath, "archive above the size limit", name);
        declared += info.uncompressed_size;
    }
    return true;
}

// Writes the current entry (a file) into `parent` as `leaf`.
bool writeEntry(void* zip, const std::string& zipPath, const std::string& name, const unz_file_info64& info,
                int parent, const std::string& leaf, std::vector<char>& buffer, uint64_t* total,
                const ArchiveLimits& limits) {
    if (unzOpenCurrentFile(zip) != UNZ_OK) return refuse(zipPath, "cannot open entry", name);
    // O_TRUNC lets a later entry of the same name replace the earlier one in staging. O_NOFOLLOW
    // makes the open fail if the leaf is a link.
    int fd = ::openat(parent, leaf.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    std::unique_ptr<FILE, FileCloser> out(fd >= 0 ? ::fdopen(fd, "wb") : nullptr);
    if (!out) {
        // fdopen takes over the descriptor only when it succeeds; after a failure it is still ours
        // to close.
        if (fd >= 0) ::close(fd);
        unzCloseCurrentFile(zip);
        return refuse(zipPath, "cannot write", name);
    }
    uint64_t written = 0;
    for (;;) {
        // A positive result is a number of bytes, 0 is the end of the entry and a negative one an
        // error.
        int n = unzReadCurrentFile(zip, buffer.data(), unsigned(buffer.size()));
        if (n < 0) {
            unzCloseCurrentFile(zip);
            return refuse(zipPath, "corrupt entry", name);
        }
        if (n == 0) break;
        // Both counts rise before the chunk is written. An entry that declares 10000 bytes passes
        // with chunks of 8192 and 1808; one more byte makes 10001 and stops it. `total` runs on
        // across the entries of the archive.
        written += uint64_t(n);
        *total += uint64_t(n);
        // Stopped before the first byte past what it declared.
        if (written > info.uncompressed_size || *total > limits.maxBytes) {
            unzCloseCurrentFile(zip);
            return refuse(zipPath,
                          written > info.uncompressed_size ? "entry larger than declared" : "archive above the size limit",
                          name);
        }
        if (std::fwrite(buffer.data(), 1, size_t(n), out.get()) != size_t(n)) {
            unzCloseCurrentFile(zip);
            return refuse(zipPath, "write failed", name);
        }
    }
    // Taken out of the smart pointer because its deleter drops the result of fclose. Buffered data
    // may fail to reach the disk only at the flush or the close, so both results count, and fclose
    // runs even after a failed flush.
    FILE* raw = out.release();
    bool closed = std::fflush(raw) == 0;
    closed = std::fclose(raw) == 0 && closed;
    if (!closed) {
        unzCloseCurrentFile(zip);
        return refuse(zipPath, "write failed", name);
    }
    if (written != info.uncompressed_size) {
        unzCloseCurrentFile(zip);
        return refuse(zipPath, "entry smaller than declared", name);
    }
    // A CRC mismatch shows here, once the entry has been read to its end.
    if (unzCloseCurrentFile(zip) != UNZ_OK) return refuse(zipPath, "entry check failed", name);
    return true;
}

// Second walk over the archive, begun again from its first entry. It relies on checkDirectory
// having accepted the names, since split leaves ".." in place. One buffer serves all the entries.
bool extractAll(void* zip, const std::string& zipPath, const Folder& staging, const ArchiveLimits& limits) {
    std::vector<char> buffer(kChunk);
    uint64_t total = 0;
    for (int at = unzGoToFirstFile(zip); at != UNZ_END_OF_LIST_OF_FILE; at = unzGoToNextFile(zip)) {
        if (at != UNZ_OK) return refuse(zipPath, "cannot reach the next entry", "");
        unz_file_info64 info{};
        std::string name;
        bool tooLong = false;
        if (!readEntry(zip, &info, &name, &tooLong) || tooLong) return refuse(zipPath, "unreadable entry", "");
        std::vector<std::string> parts = nofollow::split(name);
        const bool folder = !name.empty() && name.back() == '/';
        // For a folder entry such as "a/b/" the whole path is made. A name without components,
        // such as ".", opens staging itself and makes nothing.
        if (folder || parts.empty()) {
            if (!nofollow::openFolder(staging, parts, parts.size(), true).valid())
                return refuse(zipPath, "cannot make folder", name);
            continue;
        }
        // For "a/b/c.txt" the folders "a" and "a/b" are made even if the archive has no entries
        // for them. No `clear` is passed, so a file "a" written earlier makes a later "a/b" fail.
        Folder parent = nofollow::openFolder(staging, parts, parts.size() - 1, true);
        if (!parent.valid()) return refuse(zipPath, "cannot make folder", name);
        if (!writeEntry(zip, zipPath, name, info, parent.fd(), parts.back(), buffer, &total, limits)) return false;
    }
    return true;
}

// Names in a folder, "." and ".." aside.
std::vector<std::string> namesIn(int dirFd) {
    std::vector<std::string> names;
    // closedir closes the descriptor it was given, so the caller's own is kept out of it by a
    // duplicate. The two share one read position, hence the rewind: the merge lists the same
    // staged folder in both of its passes.
    int fd = ::dup(dirFd);
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0) ::close(fd);
        return names;
    }
    ::rewinddir(dir);
    while (dirent* entry = ::readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    ::closedir(dir);
    return names;
}

// Gives an invalid Folder when the name is missing, a link or a file.
Folder openChild(int dirFd, const std::string& name) {
    return Folder(::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Moves the staged tree into the destination. With `dryRun` only checks that
// nothing in the way would stop it (a folder that holds something where a
// file goes), so a refused merge moves nothing.
bool mergeInto(int from, int to, const std::string& prefix, bool dryRun, const std::string& zipPath) {
    // The list is complete before the loop starts, so renaming entries out of the folder does not
    // disturb it.
    for (const std::string& name : namesIn(from)) {
        const std::string relative = prefix + name;
        const Kind source = nofollow::kindAt(from, name);
        // `to` is -1 during a dry run below a folder that the destination does not have yet;
        // nothing can be in the way there.
        const Kind target = to >= 0 ? nofollow::kindAt(to, name) : Kind::NONE;
        if (source == Kind::UNKNOWN || target == Kind::UNKNOWN) return refuse(zipPath, "cannot look at", relative);
        // Folders are merged by descending into them instead of being renamed, so files already in
        // the destination folder stay beside the new ones. The emptied staged folders go when
        // unzipPackage removes staging.
        if (source == Kind::FOLDER) {
            // A link or file in the way goes; a folder that appeared
            // meanwhile (a download beside us) is used as it is.
            if (!dryRun && target != Kind::FOLDER) {
                if ((target != Kind::NONE && !nofollow::removeAt(to, name)) ||
                    (::mkdirat(to, name.c_str(), 0777) != 0 && errno != EEXIST))
                    return refuse(zipPath, "cannot make folder", relative);
            }
            Folder child = openChild(from, name);
            // In a dry run a folder still to be made gives an invalid Folder, and its descriptor
            // of -1 is handed down.
            Folder dest = target == Kind::FOLDER || !dryRun ? openChild(to, name) : Folder();
            if (!child.valid() || (!dryRun && !dest.valid())) return refuse(zipPath, "cannot make folder", relative);
            if (!mergeInto(child.fd(), dest.fd(), relative + "/", dryRun, zipPath)) return false;
            continue;
        }
        // rename cannot put a file over a folder, so an empty folder has to be removed first.
        if (target == Kind::FOLDER) {
            Folder dest = openChild(to, name);
            if (!dest.valid() || !namesIn(dest.fd()).empty())
                return refuse(zipPath, "a folder that holds files is in the way of", relative);
            // AT_REMOVEDIR removes only an empty folder, so one that was filled since the check
            // above makes the merge fail and keeps its files.
            if (!dryRun && unlinkAtRetryingInterrupted(to, name.c_str(), AT_REMOVEDIR) != 0)
                return refuse(zipPath, "cannot remove the folder in the way of", relative);
        }
        // rename replaces a file or a link itself, never what a link names.
        if (!dryRun && renameAtRetryingInterrupted(from, name.c_str(), to, name.c_str()) != 0)
            return refuse(zipPath, "cannot move into place", relative);
    }
    return true;
}

} // namespace

bool unzipPackage(const std::string& zipPath, const std::string& rootPath, const std::string& stagingPath,
                  const ArchiveLimits& limits) {
    // With the archive at "/s/t/pkg/a.zip" and the root "/s/t", `folder` becomes "/s/t/pkg/" and
    // `root` "/s/t/"; the part below the root, "pkg/", is what the walk to the destination opens
    // later.
    size_t slash = zipPath.find_last_of('/');
    if (slash == std::string::npos) return refuse(zipPath, "archive path without a folder", zipPath);
    const std::string folder = zipPath.substr(0, slash + 1);
    const std::string root = withSlash(rootPath);
    if (root.empty() || folder.compare(0, root.size(), root) != 0)
        return refuse(zipPath, "archive outside its root", rootPath);
    FileUtils* fu = FileUtils::getInstance();
    std::unique_ptr<void, ArchiveCloser> zip(unzOpen64(fu->getSuitableFOpen(zipPath).c_str()));
    if (!zip) return refuse(zipPath, "cannot open", zipPath);
    if (!checkDirectory(zip.get(), zipPath, limits)) return false;

    // The staging folder, made anew beside nothing of the update's files.
    std::string staging = stagingPath;
    while (staging.size() > 1 && staging.back() == '/') staging.pop_back();
    // "/s/x/" has lost its final slash by now and is cut into the parent "/s/" and the name "x". A
    // path without a slash, or "/" alone, has no such parts and is refused before the removal
    // below could act on it.
    const size_t cut = staging.find_last_of('/');
    if (cut == std::string::npos || cut + 1 >= staging.size())
        return refuse(zipPath, "staging path without a folder", stagingPath);
    const std::string stagingName = staging.substr(cut + 1);
    // The parent is made when missing. What an earlier run left under the staging name is removed,
    // and mkdirat must then succeed: here an existing folder is a failure, so extraction starts
    // from an empty one.
    Folder stagingParent = nofollow::openRoot(staging.substr(0, cut + 1), true);
    if (!stagingParent.valid() || !nofollow::removeAt(stagingParent.fd(), stagingName) ||
        ::mkdirat(stagingParent.fd(), stagingName.c_str(), 0777) != 0)
        return refuse(zipPath, "cannot make the staging folder", stagingPath);
    bool ok = false;
    {
        // The inner block ends the life of the folder descriptors before staging is removed.
        Folder staged = openChild(stagingParent.fd(), stagingName);
        ok = staged.valid() && extractAll(zip.get(), zipPath, staged, limits);
        // The archive has been read by now, so it is closed before the merge renames files into
        // the folder that holds it.
        zip.reset();
        if (ok) {
            Folder rootFolder = nofollow::openRoot(root, false);
            // Folders below the root are real folders: a link or file in
            // their place is replaced.
            std::vector<std::string> parts = nofollow::split(folder.substr(root.size()));
            Folder dest = nofollow::openFolder(rootFolder, parts, parts.size(), true,
                                               [](int parent, const std::string& name, const std::string&) {
                                                   return nofollow::removeAt(parent, name);
                                               });
            ok = dest.valid() || refuse(zipPath, "cannot open the archive's folder", folder);
            // The dry run comes first and moves nothing; the second call runs only if it found no
            // obstacle.
            ok = ok && mergeInto(staged.fd(), dest.fd(), "", true, zipPath) &&
                 mergeInto(staged.fd(), dest.fd(), "", false, zipPath);
        }
    }
    // Reached after success and after a failed extraction or merge alike. Its own result does not
    // change what is returned.
    nofollow::removeAt(stagingParent.fd(), stagingName);
    return ok;
}

std::string md5OfFile(const std::string& path) {
    std::unique_ptr<FILE, FileCloser> in(std::fopen(path.c_str(), "rb"));
    // An empty string stands for failure throughout. An empty file is no failure: the loop does
    // not run and the digest of zero bytes is returned.
    if (!in) return {};
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) return {};
    std::vector<unsigned char> buffer(1 << 16);
    size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), in.get())) > 0)
        if (EVP_DigestUpdate(ctx.get(), buffer.data(), n) != 1) return {};
    // fread returns 0 at the end of the file and on an error alike; without this test a file read
    // in part would get a digest that looks valid.
    if (std::ferror(in.get())) return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) return {};
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < length; ++i) {
        // High half first: the byte 0x3a becomes "3a". The 16 bytes of an MD5 give the 32
        // characters that isMd5Text asks for.
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

// Upper-case digits pass here while md5OfFile writes lower case, so a comparison of the two has to
// allow for case. The cast is needed because isxdigit is undefined for negative char values.
bool isMd5Text(const std::string& text) {
    if (text.size() != 32) return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

} // namespace engine::extension
