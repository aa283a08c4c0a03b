/*
 * Supplies a table of text edits and the function that applies one of them to the hero skeleton. A
 * caller loops over heroFaults, passes each entry with the untouched JSON text to withFault, and
 * gets a copy with that single edit. The edits work on raw characters and not on parsed values, so
 * the table depends on the exact spelling, spacing and line breaks of the fixture. Reformatting
 * the fixture can therefore make entries stop matching.
 */
#pragma once
// Faulty variants of the hero skeleton, each changing the valid file in one
// place; both the JSON and the binary form must refuse every one.

#include <cstring>
#include <string>
#include <vector>

namespace dragonBones {

// Both texts are plain C strings, and withFault measures find with strlen. Entries list their
// members in declaration order, so a new member belongs at the end, with a default.
struct HeroFault {
    const char* what;
    // Must occur in the hero text character for character. Only the first occurrence is changed,
    // so the text has to be long enough to make the intended place the first match.
    const char* find;
    // An empty string deletes the found text. The entry that drops the slotPose also takes its
    // trailing comma, so the rest still reads as JSON.
    const char* replace;
    bool jsonOnly = false;  // the encoder writes its own offset list
};

// The table is built on the first call and shared afterwards, so the reference stays valid for
// later callers.
inline const std::vector<HeroFault>& heroFaults() {
    // An edit should leave well-formed JSON, because a syntax error would be refused as well and
    // hide the rule under test. Several values step just past a limit, to catch a check that is
    // off by one: a mesh of four vertices has indices 0 to 3 and gets 4, and a scale frame lasts
    // 25 in an animation of 24. The ik entries use "defaultActions" as an anchor: they insert a
    // new key before it and repeat the anchor, so the original list stays in place.
    static const std::vector<HeroFault> cases = {
        {"an IK constraint on an unknown bone", "\"defaultActions\"",
         "\"ik\": [{\"name\": \"ik\", \"bone\": \"arm\", \"target\": \"leg\"}], \"defaultActions\""},
        {"a path constraint", "\"defaultActions\"",
         "\"ik\": [{\"name\": \"p\", \"type\": \"path\", \"bone\": \"arm\", \"target\": \"body\"}], \"defaultActions\""},
        {"an IK chain of two", "\"defaultActions\"",
         "\"ik\": [{\"name\": \"ik\", \"bone\": \"arm\", \"target\": \"root\", \"chain\": 2}], \"defaultActions\""},
        {"an IK chain from a root bone", "\"defaultActions\"",
         "\"ik\": [{\"name\": \"ik\", \"bone\": \"root\", \"target\": \"arm\", \"chain\": 1}], \"defaultActions\""},
        {"an unknown key in an animation frame", "\"scaleFrame\": [{\"duration\": 24",
         "\"scaleFrame\": [{\"alpha\": 1, \"duration\": 24"},
        {"an animation timeline not applied", "\"name\": \"walk\", \"duration\": 24",
         "\"name\": \"walk\", \"surface\": [], \"duration\": 24"},
        {"a timeline's own scale", "{\"name\": \"arm\", \"rotateFrame\"", "{\"name\": \"arm\", \"scale\": 2, \"rotateFrame\""},
        {"extra turns of a rotate frame", "\"rotate\": 30}", "\"rotate\": 30, \"clockwise\": 1}"},
        {"global transforms", "\"isGlobal\": 0", "\"isGlobal\": 1"},
        {"a compatible version above 5.6", "\"compatibleVersion\": \"5.5\"", "\"compatibleVersion\": \"6.0\""},
        {"a mesh sharing another", "\"type\": \"mesh\", \"name\": \"cape\"", "\"type\": \"mesh\", \"share\": \"sleeve\", \"name\": \"cape\""},
        {"an unknown display type", "\"type\": \"boundingBox\", \"name\": \"hit\"", "\"type\": \"glue\", \"name\": \"hit\""},
        {"a blend mode name not applied", "\"blendMode\": 10", "\"blendMode\": \"darken\""},
        {"a parent listed after its child", "{\"name\": \"root\"},\n", ""},
        {"a parent cycle", "{\"name\": \"root\"}", "{\"name\": \"root\", \"parent\": \"arm\"}"},
        {"a bone as its own parent", "{\"name\": \"root\"}", "{\"name\": \"root\", \"parent\": \"root\"}"},
        {"a duplicate bone", "{\"name\": \"root\"},", "{\"name\": \"root\"}, {\"name\": \"root\"},"},
        {"a slot on an unknown bone", "\"name\": \"torso\", \"parent\": \"body\"", "\"name\": \"torso\", \"parent\": \"leg\""},
        {"an unsupported blend mode", "\"blendMode\": 10", "\"blendMode\": 3"},
        {"a mesh index equal to the vertex count", "\"triangles\": [0, 1, 2, 0, 2, 3]", "\"triangles\": [0, 1, 2, 0, 2, 4]"},
        {"a weight naming a bone without a bonePose", "[1, 1, 1, 2,", "[1, 0, 1, 2,"},
        {"weights for fewer vertices", "\"weights\": [1, 1, 1, 2, 1, 0.5, 2, 0.5, 1, 2, 1]", "\"weights\": [1, 1, 1]"},
        {"a bonePose naming a bone outside the armature", "\"bonePose\": [1, ", "\"bonePose\": [9, "},
        {"a bonePose that cannot be inverted", "\"bonePose\": [1, 1, 0, 0, 1,", "\"bonePose\": [1, 0, 0, 0, 0,"},
        {"weights without a slotPose", "\"slotPose\": [1, 0, 0, 1, 0, 0],", ""},
        {"vertices for fewer vertices than uvs", "\"vertices\": [0, 0, 0, 16, -6, 4]", "\"vertices\": [0, 0, 0, 16]"},
        {"an unknown child armature", "\"type\": \"armature\", \"name\": \"prop\"", "\"type\": \"armature\", \"name\": \"shield\""},
        {"a child armature showing itself", "\"type\": \"armature\", \"name\": \"prop\"", "\"type\": \"armature\", \"name\": \"hero\""},
        {"a timeline on an unknown bone", "\"name\": \"arm\", \"rotateFrame\"", "\"name\": \"leg\", \"rotateFrame\""},
        {"frames outlasting the animation", "\"scaleFrame\": [{\"duration\": 24", "\"scaleFrame\": [{\"duration\": 25"},
        {"a display index past the list", "{\"duration\": 12, \"value\": 1}", "{\"duration\": 12, \"value\": 2}"},
        {"a deform past its mesh", "\"offset\": 4", "\"offset\": 5"},
        {"a z-order shift out of the list", "[6, -5]", "[6, 4]"},
        {"an action playing an unknown animation", "\"actions\": [{\"gotoAndPlay\": \"idle\"}]", "\"actions\": [{\"gotoAndPlay\": \"run\"}]"},
        {"an event on an unknown bone", "\"bone\": \"body\"", "\"bone\": \"leg\""},
        {"a colour offset out of range", "\"rO\": -10", "\"rO\": -300"},
        {"a curve of odd length", "[0.25, 0, 0.75, 1]", "[0.25, 0, 0.75]"},
        {"a curve x outside 0..1", "[0.25, 0, 0.75, 1]", "[1.25, 0, 0.75, 1]"},
        {"a curve y past its bound", "[0.25, 0, 0.75, 1]", "[0.25, 0, 0.75, 11]"},
        {"a region outside its atlas image", "\"width\": 32, \"height\": 32}]", "\"width\": 129, \"height\": 32}]"},
        {"an unknown version", "\"version\": \"5.5\"", "\"version\": \"5.7\""},
        {"a version before 4.5", "\"version\": \"5.5\"", "\"version\": \"4.0\""},
        {"a fractional frame rate", "\"frameRate\": 30", "\"frameRate\": 30.5"},
        {"an empty name", "\"name\": \"hero\",\n  \"version\"", "\"name\": \"\",\n  \"version\""},
        {"a polygon of two points", "[-10, -10, 10, -10, 0, 10]", "[-10, -10, 10, -10]"},
        {"a uv out of 0..1", "\"uvs\": [0, 0, 1, 0, 1, 1, 0, 1]", "\"uvs\": [0, 0, 1, 0, 1, 1.5, 0, 1]"},
    };
    return cases;
}

// The hero text with the fault applied; empty when the place is not found.
inline std::string withFault(const std::string& hero, const HeroFault& fault) {
    // Works on a copy, so the caller can apply every entry to the same valid text and faults never
    // add up.
    std::string text = hero;
    const std::size_t at = text.find(fault.find);
    // Without this test, replace would throw std::out_of_range for npos. Callers should check for
    // the empty result before parsing it, since a parser refusing empty text would look like a
    // fault that was caught.
    if (at == std::string::npos) {
        return "";
    }
    // The lengths need not match: "[6, -5]" has seven characters and "[6, 4]" six, so that text
    // shrinks by one. replace returns a reference to the local string, which is copied into the
    // result before the local goes away.
    return text.replace(at, std::strlen(fault.find), fault.replace);
}

}  // namespace dragonBones
