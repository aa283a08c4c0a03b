#pragma once
// The two texts scripts name fonts with: a canvas font ("bold 24px Arial")
// and loadFont's source ("url('fonts/title.ttf')"). Each is read in one pass
// over the text, in time linear in its length, with the results of the
// patterns the canvas README gives (a backtracking regex engine took seconds
// for a kilobyte of spaces). Pure; any thread.

#include <string>
#include <string_view>

namespace engine {

// What a canvas font text selects; the defaults when the text does not match.
struct CanvasFontSpec {
    std::string family = "Arial";
    double size = 30.0;
    bool bold = false;
    bool operator==(const CanvasFontSpec&) const = default;
};

// The first match of (bold)?\s*((\d+)([\.]\d+)?)px\s+([\w-]+|"[\w -]+"$):
// bold when "bold" (lower case) matched, the size from the digits, the
// family as written (a quoted one keeps its quotes).
CanvasFontSpec parseCanvasFont(std::string_view text);

// Group 1 of the first match of url\(\s*'\s*(.*?)\s*'\s*\): the shortest
// text between the single quotes without the white space next to them;
// empty when nothing matches.
std::string fontSourcePath(std::string_view source);

} // namespace engine
