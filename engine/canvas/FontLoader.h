#pragma once
// Font files that scripts load under a family name of their own, in the
// manner of a CSS font-face rule: loadFont("Title", "url('fonts/title.ttf')").
// The file is registered for this process; the family it holds is recorded
// under the script's name, where the canvas looks names up. Main thread only.

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

// Script family name -> family of the loaded file; entries are only added.
std::unordered_map<std::string, std::string>& getFontFamilyNameMap();
// The installed families, sorted, once each.
std::vector<std::string> getFontFamilyNames();

// The family of the newly registered font, or nothing: no url('...') path,
// no such file, a file that is not a font (each with its line on standard
// error), or a family that was already installed.
std::optional<std::string> loadFont(const std::string& familyName, const std::string& source);

} // namespace engine
