// File access: path resolution with and without the full-path cache, and
// whole-file reads against a plain read() loop (target: ours >= 0.9 x baseline).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/files/FileUtilsLinux.h"

#include "CodecPairs.h"

namespace {

constexpr size_t kFileSize = 4u << 20;

// A scratch resource tree shared by the benchmarks, removed at exit.
struct Resources {
    Resources()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/files-bench-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!::mkdtemp(buffer.data()))
            std::abort();
        root = buffer.data();
        for (const char* sub : {"/res", "/res/hd", "/res/sub", "/other"})
            ::mkdir((root + sub).c_str(), 0777);
        std::string payload(kFileSize, 'x');
        for (size_t i = 0; i < payload.size(); i += 97)
            payload[i] = static_cast<char>(i);
        write("/res/sub/big.bin", payload);
        write("/res/sub/img.png", "png");
        files.init();
        files.setDefaultResourceRootPath(root);
        files.setSearchPaths({"other", "res"});
        files.setSearchResolutionsOrder({"hd"});
    }
    ~Resources()
    {
        ::nftw(root.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
               FTW_DEPTH | FTW_PHYS);
    }
    void write(const char* name, const std::string& contents)
    {
        int fd = ::open((root + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, contents.data(), contents.size()) != static_cast<ssize_t>(contents.size()))
            std::abort();
        ::close(fd);
    }

    std::string root;
    engine::FileUtilsLinux files;
};

Resources& resources()
{
    static Resources shared;
    return shared;
}

void BM_FullPathCached(benchmark::State& state)
{
    engine::FileUtils& files = resources().files;
    files.fullPathForFilename("sub/img.png");
    for (auto _ : state)
        benchmark::DoNotOptimize(files.fullPathForFilename("sub/img.png"));
}
BENCHMARK(BM_FullPathCached)->Name("fullPathForFilename/cached");

// Each lookup tries other/sub/hd, other/sub, res/sub/hd before res/sub.
void BM_FullPathUncached(benchmark::State& state)
{
    engine::FileUtils& files = resources().files;
    for (auto _ : state) {
        files.purgeCachedEntries();
        benchmark::DoNotOptimize(files.fullPathForFilename("sub/img.png"));
    }
}
BENCHMARK(BM_FullPathUncached)->Name("fullPathForFilename/uncached");

void BM_FileReadOurs(benchmark::State& state)
{
    engine::FileUtils& files = resources().files;
    std::string path = resources().root + "/res/sub/big.bin";
    codecpairs::prepareHeap(kFileSize);
    for (auto _ : state) {
        engine::Data data = files.getDataFromFile(path);
        if (data.getSize() != static_cast<int64_t>(kFileSize))
            state.SkipWithError("short read");
        benchmark::DoNotOptimize(data.getBytes());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kFileSize));
}
CODEC_PAIR(BM_FileReadOurs, "file_read/ours")->Unit(benchmark::kMicrosecond);

void BM_FileReadBaseline(benchmark::State& state)
{
    std::string path = resources().root + "/res/sub/big.bin";
    codecpairs::prepareHeap(kFileSize);
    for (auto _ : state) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        ::fstat(fd, &info);
        size_t size = static_cast<size_t>(info.st_size);
        auto* bytes = static_cast<unsigned char*>(std::malloc(size));
        size_t got = 0;
        for (ssize_t n; got < size && (n = ::read(fd, bytes + got, size - got)) > 0;)
            got += static_cast<size_t>(n);
        ::close(fd);
        if (got != kFileSize)
            state.SkipWithError("short read");
        benchmark::DoNotOptimize(bytes);
        std::free(bytes);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kFileSize));
}
CODEC_PAIR(BM_FileReadBaseline, "file_read/baseline")->Unit(benchmark::kMicrosecond);

} // namespace
