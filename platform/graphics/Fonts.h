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
// fontconfig does not take it. The file is added again after each re-read.
bool registerFontFile(const std::string& path);

// Called before each text: fontconfig reads its configuration and font
// folders once, at the first text, and a folder whose read failed (an
// interrupted listing, say) would stay out of the process. When the fonts
// read are incomplete (no configuration, no font at all, or a configured
// folder holding font files that gave none), they are read again here: at
// once up to 3 times in a row, then once a minute, each time with the
// files registered above added again and pango told. A complete read costs
// one pointer comparison per text from then on.
void ensureFontsRead();

// Counts the re-reads: a text's font resolved before the last one is
// resolved again.
unsigned fontsGeneration();

// Script family name -> family of the registered font. Entries are only added.
std::unordered_map<std::string, std::string>& fontFamilyNameMap();

} // namespace platform::graphics
