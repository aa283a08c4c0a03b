#include "engine/hot-update/PackageFiles.h"

#include "engine/files/FileUtils.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/LogText.h"
#include "engine/hot-update/Manifest.h"

#include <minizip/unzip.h>
#include <openssl/evp.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <vector>

namespace engine::extension {

namespace {

constexpr size_t kNameBuffer = 512;
constexpr size_t kChunk = 8192;

struct ArchiveCloser {
    void operator()(void* zip) const { unzClose(zip); }
};
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

bool refuse(const std::string& zipPath, const char* why, const std::string& name) {
    log("unzip %s: %s \"%s\"", clipForLog(zipPath).c_str(), why, clipForLog(name).c_str());
    return false;
}

// Creates every folder of `dir` below `root` (root itself exists).
bool makeFolders(FileUtils* fu, const std::string& dir) {
    return fu->isDirectoryExist(dir) || fu->createDirectory(dir);
}

} // namespace

bool unzipPackage(const std::string& zipPath, uint64_t maxTotalBytes) {
    size_t slash = zipPath.find_last_of('/');
    if (slash == std::string::npos) return refuse(zipPath, "archive path without a folder", zipPath);
    const std::string root = zipPath.substr(0, slash + 1);
    FileUtils* fu = FileUtils::getInstance();
    std::unique_ptr<void, ArchiveCloser> zip(unzOpen64(fu->getSuitableFOpen(zipPath).c_str()));
    if (!zip) return refuse(zipPath, "cannot open", zipPath);
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zip.get(), &global) != UNZ_OK) return refuse(zipPath, "no archive directory", zipPath);

    uint64_t total = 0;
    std::vector<char> buffer(kChunk);
    for (uint64_t i = 0; i < global.number_entry; ++i) {
        char nameBuffer[kNameBuffer + 1] = {};
        unz_file_info64 info{};
        // minizip fills the buffer without a terminator when the name is longer.
        if (unzGetCurrentFileInfo64(zip.get(), &info, nameBuffer, kNameBuffer, nullptr, 0, nullptr, 0) != UNZ_OK)
            return refuse(zipPath, "unreadable entry", "");
        if (info.size_filename >= kNameBuffer)
            return refuse(zipPath, "entry name of 512 bytes or more", std::string(nameBuffer, kNameBuffer));
        const std::string name(nameBuffer, info.size_filename);
        const bool folder = !name.empty() && name.back() == '/';
        const std::string relative = folder ? name.substr(0, name.size() - 1) : name;
        if (!Manifest::isContainedPath(relative)) return refuse(zipPath, "entry outside the folder", name);
        const std::string full = root + relative;
        if (folder) {
            if (!makeFolders(fu, full)) return refuse(zipPath, "cannot make folder", name);
        } else {
            size_t cut = full.find_last_of('/');
            if (!makeFolders(fu, full.substr(0, cut))) return refuse(zipPath, "cannot make folder", name);
            if (unzOpenCurrentFile(zip.get()) != UNZ_OK) return refuse(zipPath, "cannot open entry", name);
            // A link or a folder in the way is replaced by a plain file,
            // never written through.
            std::remove(full.c_str());
            std::unique_ptr<FILE, FileCloser> out(std::fopen(fu->getSuitableFOpen(full).c_str(), "wb"));
            if (!out) {
                unzCloseCurrentFile(zip.get());
                return refuse(zipPath, "cannot write", name);
            }
            uint64_t written = 0;
            for (;;) {
                int n = unzReadCurrentFile(zip.get(), buffer.data(), unsigned(buffer.size()));
                if (n < 0) {
                    unzCloseCurrentFile(zip.get());
                    return refuse(zipPath, "corrupt entry", name);
                }
                if (n == 0) break;
                written += uint64_t(n);
                total += uint64_t(n);
                if (written > info.uncompressed_size || total > maxTotalBytes) {
                    unzCloseCurrentFile(zip.get());
                    return refuse(zipPath, written > info.uncompressed_size ? "entry larger than declared"
                                                                            : "archive above the size limit",
                                  name);
                }
                if (std::fwrite(buffer.data(), 1, size_t(n), out.get()) != size_t(n)) {
                    unzCloseCurrentFile(zip.get());
                    return refuse(zipPath, "write failed", name);
                }
            }
            FILE* raw = out.release();
            bool closed = std::fflush(raw) == 0;
            closed = std::fclose(raw) == 0 && closed;
            if (!closed) {
                unzCloseCurrentFile(zip.get());
                return refuse(zipPath, "write failed", name);
            }
            if (written != info.uncompressed_size) {
                unzCloseCurrentFile(zip.get());
                return refuse(zipPath, "entry smaller than declared", name);
            }
        }
        // A CRC mismatch shows here, once the entry has been read to its end.
        if (unzCloseCurrentFile(zip.get()) != UNZ_OK && !folder) return refuse(zipPath, "entry check failed", name);
        if (i + 1 < global.number_entry && unzGoToNextFile(zip.get()) != UNZ_OK)
            return refuse(zipPath, "cannot reach the next entry", name);
    }
    return true;
}

std::string md5OfFile(const std::string& path) {
    std::unique_ptr<FILE, FileCloser> in(std::fopen(path.c_str(), "rb"));
    if (!in) return {};
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) return {};
    std::vector<unsigned char> buffer(1 << 16);
    size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), in.get())) > 0)
        if (EVP_DigestUpdate(ctx.get(), buffer.data(), n) != 1) return {};
    if (std::ferror(in.get())) return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) return {};
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

bool isMd5Text(const std::string& text) {
    if (text.size() != 32) return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

} // namespace engine::extension
