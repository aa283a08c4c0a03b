#pragma once
// The scene suite as the tests run it: the scripts every run loads, the
// registered scene names, and one scene's result read from runScene's JSON.
// Any thread.

#include "tests/webgl/scenes/ChromiumOracle.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace SceneSuite {

// prelude.js, the validation table, the batch record table and encoder,
// then every scene file.
inline std::vector<std::string> sharedScripts() {
    static const char* libs[] = {"lib/prelude.js", "lib/validation-cases.js", "lib/batch-decoder.js",
                                 "lib/batch-encoder.js"};
    std::vector<std::string> scripts;
    for (const char* lib : libs) scripts.push_back(ChromiumOracle::readFile(ChromiumOracle::scenesDir() + "/" + lib));
    for (const std::string& file : ChromiumOracle::sceneFiles()) scripts.push_back(ChromiumOracle::readFile(file));
    return scripts;
}

// The names the scene files register, read the way the registry sees them.
inline std::vector<std::string> sceneNames() {
    std::vector<std::string> names;
    for (const std::string& file : ChromiumOracle::sceneFiles()) {
        std::string text = ChromiumOracle::readFile(file);
        for (size_t at = text.find("\nscene('"); at != std::string::npos; at = text.find("\nscene('", at + 1)) {
            size_t start = at + 8;
            names.push_back(text.substr(start, text.find('\'', start) - start));
        }
    }
    return names;
}

struct SceneResult {
    int width = 0;
    int height = 0;
    std::string pixels; // hex
    std::string extra;  // hex
    std::string error;
    int glError = 0;
};

inline bool parseScene(const rapidjson::Value& v, SceneResult* out) {
    if (!v.IsObject() || !v.HasMember("pixels")) return false;
    out->width = v["width"].GetInt();
    out->height = v["height"].GetInt();
    out->pixels = v["pixels"].GetString();
    out->extra = v["extra"].GetString();
    out->error = v["error"].GetString();
    out->glError = v["glError"].GetInt();
    return true;
}

inline bool parseScene(const std::string& json, SceneResult* out) {
    rapidjson::Document doc;
    doc.Parse(json.c_str());
    return !doc.HasParseError() && parseScene(doc, out);
}

inline std::vector<uint8_t> fromHex(const std::string& hex) {
    std::vector<uint8_t> bytes(hex.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(std::stoi(hex.substr(i * 2, 2), nullptr, 16));
    return bytes;
}

// Where two images differ: count, first pixel and largest channel step.
inline std::string describeDifference(const SceneResult& ours, const SceneResult& theirs,
                                      const std::string& theirName = "chromium") {
    std::vector<uint8_t> a = fromHex(ours.pixels), b = fromHex(theirs.pixels);
    if (a.size() != b.size()) return "sizes differ";
    int count = 0, largest = 0;
    std::string first;
    auto rgba = [](const std::vector<uint8_t>& p, size_t i) {
        return std::to_string(p[i]) + "," + std::to_string(p[i + 1]) + "," + std::to_string(p[i + 2]) + "," +
               std::to_string(p[i + 3]);
    };
    for (size_t i = 0; i < a.size(); i += 4) {
        int step = 0;
        for (int c = 0; c < 4; ++c) step = std::max(step, std::abs(int(a[i + c]) - int(b[i + c])));
        if (step == 0) continue;
        if (count++ == 0) {
            int p = int(i / 4);
            first = "first at (" + std::to_string(p % ours.width) + "," + std::to_string(p / ours.width) + ") ours " +
                    rgba(a, i) + " " + theirName + " " + rgba(b, i);
        }
        largest = std::max(largest, step);
    }
    return std::to_string(count) + " pixels differ (largest step " + std::to_string(largest) + "); " + first;
}

} // namespace SceneSuite
