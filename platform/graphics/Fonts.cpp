#include "platform/graphics/Fonts.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/RetryInterrupted.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <unordered_set>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::graphics {

namespace {

bool listHasFace(FcPattern* pattern, FontFace* face) {
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_WEIGHT, FC_SLANT, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    FcObjectSetDestroy(objects);
    bool found = set && set->nfont > 0;
    if (found && face) {
        FcPattern* first = set->fonts[0];
        FcChar8* family = nullptr;
        if (FcPatternGetString(first, FC_FAMILY, 0, &family) == FcResultMatch) {
            face->family = reinterpret_cast<const char*>(family);
        }
        int weight = FC_WEIGHT_REGULAR;
        if (FcPatternGetInteger(first, FC_WEIGHT, 0, &weight) == FcResultMatch) {
            face->weight = FcWeightToOpenType(weight);
        }
        int slant = FC_SLANT_ROMAN;
        if (FcPatternGetInteger(first, FC_SLANT, 0, &slant) == FcResultMatch) {
            face->italic = slant != FC_SLANT_ROMAN;
        }
    }
    if (set) FcFontSetDestroy(set);
    return found;
}

bool listByObject(const char* object, const std::string& name, FontFace* face) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, object, reinterpret_cast<const FcChar8*>(name.c_str()));
    bool found = listHasFace(pattern, face);
    FcPatternDestroy(pattern);
    return found;
}

std::vector<std::string>& registeredFontFiles() {
    static std::vector<std::string> files;
    return files;
}

// Names fontconfig reads as fonts.
bool hasFontSuffix(std::string name) {
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (name.size() > 3 && name.compare(name.size() - 3, 3, ".gz") == 0) name.resize(name.size() - 3);
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    static const std::unordered_set<std::string> suffixes = {".ttf", ".otf", ".ttc", ".otc", ".pfa", ".pfb", ".pcf",
                                                             ".bdf", ".woff", ".woff2", ".t1", ".dfont", ".pfr"};
    return suffixes.count(name.substr(dot)) != 0;
}

// Whether a file could be read whole (read through, nothing kept).
bool readsWhole(const std::string& path) {
    const int fd = engine::retryInterrupted([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); });
    if (fd < 0) return false;
    char chunk[65536];
    ssize_t n;
    while ((n = engine::retryInterrupted([&] { return ::read(fd, chunk, sizeof chunk); })) > 0) {}
    ::close(fd);
    return n == 0;
}

// Whether a font file by its name can give fonts: fontconfig takes it, or
// it could not be read (and may give fonts once it can). A file read whole
// that fontconfig refuses is no font, whatever its name.
bool mayGiveFonts(const std::string& path) {
    int count = 0;
    if (FcPattern* pattern = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(path.c_str()), 0, nullptr, &count)) {
        FcPatternDestroy(pattern);
        return true;
    }
    return !readsWhole(path);
}

// Whether the folder, or one below it, holds a font file that can give
// fonts (mayGiveFonts). A folder that cannot be listed counts as holding fonts.
bool holdsFontFiles(const std::string& folder, int depth) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return errno != ENOENT && errno != ENOTDIR;
    bool found = false;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.') continue;
        const std::string path = folder + "/" + name;
        struct stat info {};
        if (stat(path.c_str(), &info) != 0) {
            found = errno != ENOENT; // a file that could not be looked at may be a font
        } else {
            found = S_ISREG(info.st_mode) ? hasFontSuffix(name) && mayGiveFonts(path)
                                          : S_ISDIR(info.st_mode) && depth > 0 && holdsFontFiles(path, depth - 1);
        }
        if (found) break;
    }
    closedir(dir);
    return found;
}

// The configured font folders that hold font files yet gave no fonts (one
// when the configuration gave no font at all).
int foldersWithoutFonts(FcConfig* config) {
    std::unordered_set<std::string> gave;  // the folders of the fonts read, and the folders above them
    FcFontSet* fonts = FcConfigGetFonts(config, FcSetSystem);
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
        std::string folder = reinterpret_cast<const char*>(file);
        for (auto slash = folder.rfind('/'); slash != std::string::npos && slash > 0; slash = folder.rfind('/')) {
            folder.resize(slash);
            if (!gave.insert(folder).second) break;
        }
    }
    if (gave.empty()) return 1;
    int missing = 0;
    FcStrList* folders = FcConfigGetFontDirs(config);
    while (FcChar8* folder = FcStrListNext(folders)) {
        const std::string name = reinterpret_cast<const char*>(folder);
        if (!gave.count(name) && holdsFontFiles(name, 3)) ++missing;
    }
    FcStrListDone(folders);
    return missing;
}

struct FontsRead {
    bool checked = false;
    FcConfig* config = nullptr;  // the configuration checked, referenced
    int missing = 0;             // its folders without fonts
    unsigned generation = 0;
    int readsInARow = 0;         // re-reads since the last complete read
    std::chrono::steady_clock::time_point lastRead;
};

FontsRead& fontsRead() {
    static FontsRead read;
    return read;
}

constexpr int kReadsAtOnce = 3;
constexpr auto kReadAgainAfter = std::chrono::minutes(1);

// Fontconfig's configuration and folders read anew, the process's own font
// files added again and pango told: its font map keeps its own view.
void readFontsAgain() {
    if (FcInitReinitialize()) {
        for (const std::string& file : registeredFontFiles()) {
            FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(file.c_str()));
        }
    }
    pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(pango_cairo_font_map_get_default()));
    ++fontsRead().generation;
}

// The current configuration checked once: what it lacks.
int currentMissing(FontsRead& read) {
    FcConfig* current = FcConfigGetCurrent();
    if (read.checked && current == read.config) return read.missing;
    if (read.config) FcConfigDestroy(read.config);
    read.checked = true;
    read.config = current ? FcConfigReference(current) : nullptr;
    read.missing = current ? foldersWithoutFonts(current) : 1;
    if (read.missing == 0 && read.readsInARow > 0) {
        engine::log("fonts: read again, complete");
        read.readsInARow = 0;
    }
    return read.missing;
}

} // namespace

void ensureFontsRead() {
    FontsRead& read = fontsRead();
    const int missing = currentMissing(read);
    if (missing == 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (read.readsInARow >= kReadsAtOnce && now - read.lastRead < kReadAgainAfter) return;
    if (read.config) engine::log("fonts: %d font folder(s) gave no fonts; reading the fonts again", missing);
    else engine::log("fonts: fontconfig has no configuration; reading it again");
    ++read.readsInARow;
    read.lastRead = now;
    readFontsAgain();
    currentMissing(read);
}

unsigned fontsGeneration() { return fontsRead().generation; }

bool findFontByName(const std::string& name, FontFace* face) {
    if (name.empty() || name.find('\0') != std::string::npos) return false;
    if (listByObject(FC_FAMILY, name, face)) {
        // A family stands for its regular face.
        if (face) {
            face->family = name;
            face->weight = 400;
            face->italic = false;
        }
        return true;
    }
    return listByObject(FC_FULLNAME, name, face) || listByObject(FC_POSTSCRIPT_NAME, name, face);
}

std::vector<std::string> installedFamilyNames() {
    std::vector<std::string> names;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    if (!set) return names;
    for (int i = 0; i < set->nfont; ++i) {
        FcChar8* family = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch) {
            names.emplace_back(reinterpret_cast<const char*>(family));
        }
    }
    FcFontSetDestroy(set);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

std::string familyOfFontFile(const std::string& path) {
    int count = 0;
    FcPattern* pattern = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(path.c_str()), 0, nullptr, &count);
    if (!pattern) return std::string();
    std::string family;
    FcChar8* name = nullptr;
    if (FcPatternGetString(pattern, FC_FAMILY, 0, &name) == FcResultMatch) {
        family = reinterpret_cast<const char*>(name);
    }
    FcPatternDestroy(pattern);
    return family;
}

bool registerFontFile(const std::string& path) {
    if (!FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(path.c_str()))) return false;
    registeredFontFiles().push_back(path);
    // Pango keeps its own view of fontconfig's fonts until told.
    pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(pango_cairo_font_map_get_default()));
    return true;
}

std::unordered_map<std::string, std::string>& fontFamilyNameMap() {
    static std::unordered_map<std::string, std::string> map = [] {
        std::unordered_map<std::string, std::string> m;
        m.max_load_factor(1.0f);
        return m;
    }();
    return map;
}

} // namespace platform::graphics
