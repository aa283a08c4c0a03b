#include "platform/graphics/Fonts.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>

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

} // namespace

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
