#pragma once
// The armature data the DragonBones benches share: made once per process by
// tools/skeletal/make_bench_data.py (30 bones, 30 regions, a 256 px page).

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

extern char** environ;

namespace benchdata {

// The folder of the data, or "" when the script failed.
inline std::string dragonBonesBenchData() {
    static std::string dir;
    if (!dir.empty()) {
        return dir;
    }
    std::string path = "/tmp/dragonbones-render-bench-" + std::to_string(getpid());
    std::string script = std::string(ENGINE_SOURCE_DIR) + "/tools/skeletal/make_bench_data.py";
    const char* argv[] = {"python3", script.c_str(), path.c_str(), "--bones", "30", "--regions", "30",
                          "--page-size", "256", nullptr};
    pid_t pid = 0;
    int status = -1;
    if (posix_spawnp(&pid, "python3", nullptr, nullptr, const_cast<char**>(argv), environ) == 0) {
        waitpid(pid, &status, 0);
    }
    if (status == 0) {
        dir = path;
    }
    return dir;
}

// The name of the chain's last bone, which the benches turn.
inline std::string leafBoneName(const std::string& dir) {
    std::ifstream in(dir + "/dragonbones_render.json");
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    const size_t at = s.find("\"leaf\": \"");
    if (at == std::string::npos) return "";
    const size_t start = at + 9;
    return s.substr(start, s.find('"', start) - start);
}

}  // namespace benchdata
