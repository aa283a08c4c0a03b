#pragma once
// The hand-written skeleton and atlas files of tests/data/dragonbones.

#include <fstream>
#include <sstream>
#include <string>

namespace dragonBones {

inline std::string readFixture(const char* name) {
    std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/tests/data/dragonbones/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace dragonBones
