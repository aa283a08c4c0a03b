#include "app/MemoryMaps.h"

#include "engine/foundation/Log.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <malloc.h>

namespace app {

void writeMemoryMapsIfAsked() {
    const char* path = getenv("GAME_RUNTIME_MEMORY_MAPS");
    if (!path || !*path) return;
    // Before the maps are read, so that its own buffers are in them.
    struct mallinfo2 m = mallinfo2();
    std::ifstream maps("/proc/self/smaps", std::ios::binary);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!maps || !out) {
        engine::log("game-runtime: cannot write the memory maps to %s", path);
        return;
    }
    out << "# malloc arenas " << m.arena << " mmapped " << m.hblkhd << " in-use " << m.uordblks + m.hblkhd << "\n";
    out << maps.rdbuf();
    // The process's own high-water mark. A spawner's wait4 ru_maxrss is not:
    // exec folds the spawning process's peak (shared until exec under
    // posix_spawn) into the child's.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        unsigned long kb = 0;
        if (sscanf(line.c_str(), "VmHWM: %lu kB", &kb) == 1) out << "# peak rss " << kb << " kB\n";
    }
    if (!out) engine::log("game-runtime: cannot write the memory maps to %s", path);
}

} // namespace app
