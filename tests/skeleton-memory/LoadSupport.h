#pragma once
// What the load-peak tests share: a folder of files a Python script writes
// once per process (removed when it ends), reading a file, and the heap's
// peak over a call.

#include "tests/skeleton-memory/PeakHeap.h"
#include "tests/support/Spawn.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace loadtest {

// What the load of one of these files (a few hundred KB) may add at its peak.
constexpr long kBound = 20L << 20;

// Made by `script` with the folder and `names` as its arguments.
struct Folder {
    explicit Folder(const char* script, const std::vector<std::string>& names = {})
        : path(testsupport::tempPath(script)), made(make(script, names)) {}
    ~Folder() { std::filesystem::remove_all(path); }
    // The folder with a final '/', or empty when the script failed.
    std::string prefix() const { return made ? path + "/" : std::string(); }

    std::string path;
    bool made;

private:
    bool make(const char* script, const std::vector<std::string>& names) const {
        std::vector<std::string> command = {
            "python3", std::string(ENGINE_SOURCE_DIR) + "/tests/skeleton-memory/" + script, path};
        command.insert(command.end(), names.begin(), names.end());
        return testsupport::spawn(command).status == 0;
    }
};

inline std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

// The heap's peak above what was in use before `load` ran.
template <typename Load>
long peakOf(Load load) {
    const long before = peakheap::inUse();
    peakheap::resetPeak();
    load();
    return peakheap::peak() - before;
}

} // namespace loadtest
