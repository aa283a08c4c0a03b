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

bool readWithEngine(const std::string& path)
{
    engine::Data data = resources().files.getDataFromFile(path);
    benchmark::DoNotOptimize(data.getBytes());
    return data.getSize() == static_cast<int64_t>(kFileSize);
}

bool readWithSyscalls(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    ::fstat(fd, &info);
    size_t size = static_cast<size_t>(info.st_size);
    auto* bytes = static_cast<unsigned char*>(std::malloc(size));
    size_t got = 0;
    for (ssize_t n; got < size && (n = ::read(fd, bytes + got, size - got)) > 0;)
        got += static_cast<size_t>(n);
    ::close(fd);
    benchmark::DoNotOptimize(bytes);
    std::free(bytes);
    return got == kFileSize;
}

// Both sides read the same cached file in the same turns on the thread's
// CPU time, its kernel time included (codecpairs::runPair): /ours times both
// and reports each side's fastest turn, /baseline reports the times kept for
// it. Timed by two benchmarks one after the other, the pair moved by 7 %
// between two quiet full runs (ours 124 then 143 us, the baseline 130 then
// 140 us) and by up to 50 % at a load of 10-20.
void fileReadPair(benchmark::State& state, pairturns::Side side)
{
    if (pairturns::replayKept(state, "file_read", side))
        return;
    const std::string path = resources().root + "/res/sub/big.bin";
    codecpairs::prepareHeap(kFileSize);
    bool failed = false;
    codecpairs::runPair(
        state, "file_read", side, 1, [&] { failed |= !readWithEngine(path); },
        [&] { failed |= !readWithSyscalls(path); });
    if (failed)
        state.SkipWithError("short read");
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kFileSize));
}

// Iterations of a repetition, each codecpairs::kPairTurns turns of both
// sides (about 80 ms a repetition).
constexpr int kReadIterations = 50;

void BM_FileReadOurs(benchmark::State& state) { fileReadPair(state, pairturns::Side::Ours); }
BENCHMARK(BM_FileReadOurs)
    ->Name("file_read/ours")
    ->Unit(benchmark::kMicrosecond)
    ->Apply(pairturns::pairedSide<kReadIterations>);

void BM_FileReadBaseline(benchmark::State& state) { fileReadPair(state, pairturns::Side::Baseline); }
BENCHMARK(BM_FileReadBaseline)
    ->Name("file_read/baseline")
    ->Unit(benchmark::kMicrosecond)
    ->Apply(pairturns::pairedSide<kReadIterations>);

} // namespace
