/*
 * Registers a font file with the platform's fonts and reports the family name found inside it.
 * loadFont resolves the source text to a full path, checks the file, registers it and maps the
 * caller's name to the real family. It returns nullopt for each failure, and also when the family
 * was installed before.
 */
#include "engine/canvas/FontLoader.h"

#include "engine/canvas/FontTexts.h"
#include "engine/files/FileUtils.h"
#include "engine/foundation/LogText.h"
#include "engine/foundation/RetryInterrupted.h"
#include "platform/graphics/Fonts.h"

#include <algorithm>
#include <cstdio>

#include <sys/stat.h>

namespace engine {

namespace {

// A regular file we may open: a directory opens too, yet holds no bytes to read.
bool isReadable(const std::string& path) {
    FILE* f = retryInterrupted([&] { return std::fopen(path.c_str(), "rb"); });
    if (!f) return false;
    struct stat info {};
    // Asks about the open handle, not the path, so the answer concerns the very file that was
    // opened.
    const bool regular = retryInterrupted([&] { return fstat(fileno(f), &info); }) == 0 && S_ISREG(info.st_mode);
    std::fclose(f);
    return regular;
}

} // namespace

std::unordered_map<std::string, std::string>& getFontFamilyNameMap() {
    return platform::graphics::fontFamilyNameMap();
}

std::vector<std::string> getFontFamilyNames() { return platform::graphics::installedFamilyNames(); }

std::optional<std::string> loadFont(const std::string& familyName, const std::string& source) {
    const std::string path = fontSourcePath(source);
    // A path with an embedded NUL would be cut short as a C string and could name another file, so
    // it counts as not found.
    const std::string fullPath =
        path.empty() || path.find('\0') != std::string::npos ? std::string()
                                                               : FileUtils::getInstance()->fullPathForFilename(path);
    if (fullPath.empty()) {
        fprintf(stderr, "Font (%s) doesn't exist!", clipForLog(path).c_str());
        fflush(stderr);
        return std::nullopt;
    }
    if (!isReadable(fullPath)) {
        fprintf(stderr, "load font (%s) failed!", clipForLog(source).c_str());
        fflush(stderr);
        return std::nullopt;
    }
    platform::graphics::ensureFontsRead();  // "installed" means what a whole read holds
    // Taken before the registration; a later list could already hold the new family.
    const std::vector<std::string> before = getFontFamilyNames();
    const std::string family = platform::graphics::familyOfFontFile(fullPath);
    if (family.empty() || !platform::graphics::registerFontFile(fullPath)) {
        fprintf(stderr, "Failed to load font: %s", "the file holds no font fontconfig can read");
        fflush(stderr);
        return std::nullopt;
    }
    // binary_search needs the list of names in sorted order.
    if (std::binary_search(before.begin(), before.end(), family)) return std::nullopt;
    getFontFamilyNameMap().emplace(familyName, family);
    return family;
}

} // namespace engine
