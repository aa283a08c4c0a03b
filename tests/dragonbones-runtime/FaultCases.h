#pragma once
// Faulty variants of the hero skeleton, each changing the valid file in one
// place; both the JSON and the binary form must refuse every one.

#include <cstring>
#include <string>
#include <vector>

namespace dragonBones {

struct HeroFault {
    const char* what;
    const char* find;
    const char* replace;
    bool jsonOnly = false;  // the encoder writes its own offset list
};

inline const std::vector<HeroFault>& heroFaults() {
    static const std::vector<HeroFault> cases = {
        {"a constraint", "\"defaultActions\"", "\"ik\": [{\"name\": \"ik\"}], \"defaultActions\""},
        {"an unknown key", "\"length\": 40", "\"length\": 40, \"alpha\": 1"},
        {"a parent listed after its child", "{\"name\": \"root\"},\n", ""},
        {"a parent cycle", "{\"name\": \"root\"}", "{\"name\": \"root\", \"parent\": \"arm\"}"},
        {"a bone as its own parent", "{\"name\": \"root\"}", "{\"name\": \"root\", \"parent\": \"root\"}"},
        {"a duplicate bone", "{\"name\": \"root\"},", "{\"name\": \"root\"}, {\"name\": \"root\"},"},
        {"a slot on an unknown bone", "\"name\": \"torso\", \"parent\": \"body\"", "\"name\": \"torso\", \"parent\": \"leg\""},
        {"an unsupported blend mode", "\"blendMode\": 10", "\"blendMode\": 3"},
        {"a mesh index equal to the vertex count", "\"triangles\": [0, 1, 2, 0, 2, 3]", "\"triangles\": [0, 1, 2, 0, 2, 4]"},
        {"a weight naming a bone outside its list", "[1, 0, 1, 2,", "[1, 2, 1, 2,"},
        {"weights for fewer vertices", "\"weights\": [1, 0, 1, 2, 0, 0.5, 1, 0.5, 1, 1, 1]", "\"weights\": [1, 0, 1]"},
        {"a weighted mesh naming an unknown bone", "\"bones\": [\"body\", \"arm\"]", "\"bones\": [\"body\", \"leg\"]"},
        {"an unknown child armature", "\"type\": \"armature\", \"name\": \"prop\"", "\"type\": \"armature\", \"name\": \"shield\""},
        {"a child armature showing itself", "\"type\": \"armature\", \"name\": \"prop\"", "\"type\": \"armature\", \"name\": \"hero\""},
        {"a timeline on an unknown bone", "\"name\": \"arm\", \"rotateFrame\"", "\"name\": \"leg\", \"rotateFrame\""},
        {"frames outlasting the animation", "\"scaleFrame\": [{\"duration\": 24", "\"scaleFrame\": [{\"duration\": 25"},
        {"a display index past the list", "{\"duration\": 12, \"value\": 1}", "{\"duration\": 12, \"value\": 2}"},
        {"a deform past its mesh", "\"offset\": 6", "\"offset\": 7"},
        {"a z-order shift out of the list", "[6, -5]", "[6, 4]"},
        {"an action playing an unknown animation", "\"actions\": [{\"gotoAndPlay\": \"idle\"}]", "\"actions\": [{\"gotoAndPlay\": \"run\"}]"},
        {"an event on an unknown bone", "\"bone\": \"body\"", "\"bone\": \"leg\""},
        {"a colour offset out of range", "\"rO\": -10", "\"rO\": -300"},
        {"a curve of odd length", "[0.25, 0, 0.75, 1]", "[0.25, 0, 0.75]"},
        {"a curve x outside 0..1", "[0.25, 0, 0.75, 1]", "[1.25, 0, 0.75, 1]"},
        {"a curve y past its bound", "[0.25, 0, 0.75, 1]", "[0.25, 0, 0.75, 11]"},
        {"a region outside its atlas image", "\"width\": 32, \"height\": 32}]", "\"width\": 129, \"height\": 32}]"},
        {"an unknown version", "\"version\": \"5.5\"", "\"version\": \"4.5\""},
        {"a fractional frame rate", "\"frameRate\": 30", "\"frameRate\": 30.5"},
        {"an empty name", "\"name\": \"hero\",\n  \"version\"", "\"name\": \"\",\n  \"version\""},
        {"a polygon of two points", "[-10, -10, 10, -10, 0, 10]", "[-10, -10, 10, -10]"},
        {"an offset list in JSON text", "\"frameRate\": 30", "\"frameRate\": 30, \"offset\": [0, 0, 0, 0, 0, 0]", true},
        {"a uv out of 0..1", "\"uvs\": [0, 0, 1, 0, 1, 1, 0, 1]", "\"uvs\": [0, 0, 1, 0, 1, 1.5, 0, 1]"},
    };
    return cases;
}

// The hero text with the fault applied; empty when the place is not found.
inline std::string withFault(const std::string& hero, const HeroFault& fault) {
    std::string text = hero;
    const std::size_t at = text.find(fault.find);
    if (at == std::string::npos) {
        return "";
    }
    return text.replace(at, std::strlen(fault.find), fault.replace);
}

}  // namespace dragonBones
