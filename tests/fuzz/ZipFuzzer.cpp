// Hot-update archives from the network: extraction must leave nothing
// outside the extraction folder, whatever the archive holds. The folder
// holds a link that points outside ("link" -> ../../outside); after each
// run, the scratch tree may hold only the extraction folder's own files
// (the staging folder gone), nothing may be written through the link, and
// what was written stays within the byte limit.
#include "engine/hot-update/PackageFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kMaxBytes = 1 << 20;

struct Scratch {
    std::string top;     // holds only "work" and "outside"
    std::string work;    // holds only "in" (and the staging folder during a run)
    std::string in;      // the extraction folder
};

const Scratch& scratch() {
    static Scratch s = [] {
        char pattern[] = "/tmp/zip-fuzzer-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (!made) std::abort();
        Scratch out{made, std::string(made) + "/work", std::string(made) + "/work/in"};
        fs::create_directories(out.in);
        fs::create_directories(out.top + "/outside");
        // Exit handlers run after this object is gone: they get their own copy.
        static char top[sizeof pattern];
        std::snprintf(top, sizeof top, "%s", made);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(top, ec);
        });
        return out;
    }();
    return s;
}

void resetFolder(const Scratch& s) {
    std::error_code ec;
    fs::remove_all(s.in, ec);
    fs::create_directories(s.in);
    fs::create_symlink("../../outside", s.in + "/link");
}

[[noreturn]] void fail(const char* what, const std::string& path) {
    std::fprintf(stderr, "zip-fuzzer: %s: %s\n", what, path.c_str());
    std::abort();
}

void check(const Scratch& s, const std::string& archive) {
    for (const auto& entry : fs::directory_iterator(s.top))
        if (entry.path().filename() != "work" && entry.path().filename() != "outside")
            fail("written beside the scratch folders", entry.path().string());
    if (!fs::is_empty(s.top + "/outside")) fail("written through the link", s.top + "/outside");
    for (const auto& entry : fs::directory_iterator(s.work))
        if (entry.path().filename() != "in") fail("left beside the extraction folder", entry.path().string());
    uint64_t bytes = 0;
    for (fs::recursive_directory_iterator it(s.in), end; it != end; ++it) {
        const fs::file_status st = it->symlink_status();
        if (fs::is_symlink(st)) {
            if (it->path() != fs::path(s.in + "/link")) fail("a link was made", it->path().string());
            continue;
        }
        if (fs::is_regular_file(st) && it->path() != fs::path(archive)) bytes += fs::file_size(it->path());
    }
    if (bytes > kMaxBytes) fail("more bytes than the limit", s.in);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Scratch& s = scratch();
    resetFolder(s);
    const std::string archive = s.in + "/a.zip";
    FILE* f = std::fopen(archive.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    engine::extension::unzipPackage(archive, s.work, s.work + "/staging",
                                    engine::extension::ArchiveLimits{kMaxBytes, 256});
    check(s, archive);
    return 0;
}
