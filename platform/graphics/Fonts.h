#pragma once
// Fonts through fontconfig and pango: whether a font of a name is installed,
// the installed family names, fonts registered from files for this process,
// and the map from the family names scripts load fonts under to the
// families the files hold. Main thread only (pango's default font map is
// per thread).

#include <string>
#include <unordered_map>
#include <vector>

namespace platform::graphics {

// What a font name found: its family and face.
struct FontFace {
    std::string family;
    int weight = 400;     // OpenType weight
    bool italic = false;
};

// A face whose family, full name or PostScript name is `name` (as the
// platform's font-by-name lookup, which fontconfig matching cannot say:
// matching always finds something).
bool findFontByName(const std::string& name, FontFace* face);

// Installed family names (the first family name of each face), once each, sorted.
std::vector<std::string> installedFamilyNames();

// The first family name of the first face in a font file; empty when the
// file is not a font.
std::string familyOfFontFile(const std::string& path);

// Adds the file to the fonts of this process and tells pango; false when
// fontconfig does not take it.
bool registerFontFile(const std::string& path);

// Script family name -> family of the registered font. Entries are only added.
std::unordered_map<std::string, std::string>& fontFamilyNameMap();

} // namespace platform::graphics
