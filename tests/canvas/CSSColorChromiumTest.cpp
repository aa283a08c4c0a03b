// Our CSS colours against headless Chromium's fillStyle normalisation: every
// named colour and in-range rgb()/hsl() forms, one Chromium run. The texts
// we read differently on purpose are listed in css-deliberate-differences.txt.

#include "engine/canvas/CSSColorParser.h"
#include "tests/webgl/scenes/ChromiumOracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Channels are plain ints and alpha a double, the widths the sscanf calls below write into. Alpha
// starts at 1 because the "#rrggbb" form carries none.
struct Colour {
    int r = 0, g = 0, b = 0;
    double a = 1;
};

// "#rrggbb" or "rgba(r, g, b, a)"; false for anything else (the sentinel kept).
bool parseNormalised(const std::string& s, Colour* c) {
    // The length must be exactly 7, so a short "#rgb" falls through and fails below. "#0a141e"
    // reads as 0x0a141e and splits into 10, 20 and 30.
    if (s.size() == 7 && s[0] == '#') {
        unsigned v = 0;
        if (std::sscanf(s.c_str() + 1, "%6x", &v) != 1) return false;
        *c = {int(v >> 16), int((v >> 8) & 0xFF), int(v & 0xFF), 1};
        return true;
    }
    // All four conversions must succeed. A text that stops early can leave some fields of c
    // already written, so callers look at the result before the colour.
    return std::sscanf(s.c_str(), "rgba(%d, %d, %d, %lf)", &c->r, &c->g, &c->b, &c->a) == 4;
}

// Nothing is escaped: a text holding a quote, a backslash or a line break would end or change the
// script literal. The raw tab in one of the refused texts is legal there.
std::string jsString(const std::string& s) { return "'" + s + "'"; }

// Chromium's fillStyle after the sentinel and each text: one line a text.
std::vector<std::string> chromiumFillStyles(const std::vector<std::string>& texts, std::string* error) {
    std::ostringstream script;
    // The comma after the last text is harmless, since a trailing comma adds no element to a
    // JavaScript array.
    script << "var CASES = [";
    for (const std::string& t : texts) script << jsString(t) << ",";
    // A canvas ignores a fillStyle it cannot read and keeps the one before. Setting #010203 ahead
    // of each text makes a refusal come back as #010203 instead of as the previous text's colour.
    script << "];\nfunction normalise() {\n"
              "  var ctx = document.createElement('canvas').getContext('2d');\n"
              "  return CASES.map(function (t) { ctx.fillStyle = '#010203'; ctx.fillStyle = t; return ctx.fillStyle; })"
              ".join('\\n');\n}\n";
    const std::string out = ChromiumOracle::evaluate({script.str()}, "normalise()", error);
    std::vector<std::string> lines;
    std::istringstream in(out);
    // Line i answers texts[i]. The callers compare the two sizes before they index, because one
    // missing line would shift every answer after it.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string lower(std::string s) {
    // The cast matters because tolower is undefined for negative values, which a plain char above
    // 127 can be.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Colour names from ImageMagick's list and X11's rgb.txt, lower case without
// spaces: candidates that owe nothing to our table.
std::set<std::string> outsideColourNames() {
    std::set<std::string> names;
    // The shell starts even when convert is missing, and its complaint is discarded, so the loop
    // just reads nothing. The caller's check on the number of names catches that.
    if (FILE* p = popen("convert -list color 2>/dev/null", "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, p)) {
            std::istringstream words(line);
            std::string name, value;
            // A list entry has its value, with a parenthesis, as second word; headings and rules
            // do not and are skipped.
            if (words >> name >> value && value.find('(') != std::string::npos) names.insert(lower(name));
        }
        pclose(p);
    }
    std::ifstream rgb("/usr/share/X11/rgb.txt");
    for (std::string line; std::getline(rgb, line);) {
        std::istringstream words(line);
        int r, g, b;
        std::string name, word;
        // Blank lines, "!" comments and lines without three leading numbers are skipped. The words
        // left over are joined, so "248 248 255 ghost white" yields "ghostwhite", and the set
        // folds spellings that become equal.
        if (line.empty() || line[0] == '!' || !(words >> r >> g >> b)) continue;
        while (words >> word) name += word;
        names.insert(lower(name));
    }
    return names;
}

TEST(CSSColorChromium, AgreesWithChromiumOnNamesAndInRangeForms) {
    if (ChromiumOracle::executable().empty()) GTEST_SKIP() << "chromium is not installed";
    std::vector<std::string> cases;
    size_t count = 0;
    const engine::CSSNamedColor* names = engine::cssNamedColors(&count);
    for (size_t i = 0; i < count; ++i) cases.push_back(names[i].name);
    for (int r : {0, 17, 128, 255})
        for (int g : {0, 99, 255}) cases.push_back("rgb(" + std::to_string(r) + ", " + std::to_string(g) + ", 200)");
    for (const char* p : {"0%", "50%", "100%", "33%"}) cases.push_back(std::string("rgb(") + p + "," + p + ",10%)");
    for (const char* a : {"0", "0.25", "0.5", "1"}) cases.push_back(std::string("rgba(10,20,30,") + a + ")");
    // 19 hues, 3 saturations and 5 lightnesses make 285 texts. Hues below 0 and above 360 are
    // included so that wrapping is compared too: -90 must match 270.
    for (int h = -90; h <= 450; h += 30)
        for (const char* s : {"0%", "25%", "100%"})
            for (const char* l : {"0%", "25%", "50%", "75%", "100%"})
                cases.push_back("hsl(" + std::to_string(h) + "," + s + "," + l + ")");
    cases.push_back("hsla(200,60%,40%,0.5)");

    // Texts Chromium refuses (it keeps the previous style) that we read as
    // no colour, opaque black.
    const std::vector<std::string> refused = {"#+ff", "#0xf",        "#0x1234",     "#\tff", "#zzz",
                                              "#12345", "rgb(1,2,3)x", "cmyk(1,2,3)", ""};

    std::vector<std::string> deliberate;
    std::ifstream list(std::string(ENGINE_SOURCE_DIR) + "/tests/canvas/css-deliberate-differences.txt");
    // Lines starting with "#" are comments in the list, so a hexadecimal colour cannot be an entry
    // there.
    for (std::string line; std::getline(list, line);)
        if (!line.empty() && line[0] != '#') deliberate.push_back(line);
    // A list that cannot be opened leaves the vector empty and stops here. Adding or removing an
    // entry means changing this number as well.
    ASSERT_EQ(deliberate.size(), 4u);

    // The order cases, refused, deliberate is what the offsets into lines rely on in the three
    // loops below.
    std::vector<std::string> texts = cases;
    texts.insert(texts.end(), refused.begin(), refused.end());
    texts.insert(texts.end(), deliberate.begin(), deliberate.end());
    std::string error;
    const std::vector<std::string> lines = chromiumFillStyles(texts, &error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_EQ(lines.size(), texts.size());

    // Alpha may differ by 0.005, more than half a step of 1/255 (about 0.002), so an alpha rounded
    // to eight bits still agrees.
    auto same = [](const engine::CSSColor& ours, const Colour& theirs, int tolerance) {
        return std::abs(ours.r - theirs.r) <= tolerance && std::abs(ours.g - theirs.g) <= tolerance &&
               std::abs(ours.b - theirs.b) <= tolerance && std::fabs(ours.a - theirs.a) <= 0.005;
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        Colour theirs;
        ASSERT_TRUE(parseNormalised(lines[i], &theirs)) << cases[i] << " -> " << lines[i];
        // The sentinel is itself a well-formed colour, so parsing alone would not reveal a
        // refusal. For the same reason a case that means rgb(1,2,3) cannot be added.
        ASSERT_FALSE(lines[i] == "#010203") << cases[i] << " is not a colour to Chromium";
        const engine::CSSColor ours = engine::parseCSSColor(cases[i]);
        // hsl is single precision here, double there.
        const int tolerance = cases[i].rfind("hsl", 0) == 0 ? 1 : 0;
        EXPECT_TRUE(same(ours, theirs, tolerance)) << cases[i] << ": ours " << int(ours.r) << "," << int(ours.g)
                                                   << "," << int(ours.b) << "," << ours.a << ", Chromium " << lines[i];
    }
    for (size_t i = 0; i < refused.size(); ++i) {
        // First that Chromium still refuses the text, then that we give opaque black. If Chromium
        // began to accept one, the first check would report it.
        EXPECT_EQ(lines[cases.size() + i], "#010203") << refused[i] << " is a colour to Chromium";
        EXPECT_EQ(engine::parseCSSColor(refused[i]), (engine::CSSColor{0, 0, 0, 1})) << refused[i];
    }
    for (size_t i = 0; i < deliberate.size(); ++i) {
        Colour theirs;
        const std::string& line = lines[cases.size() + refused.size() + i];
        // A text Chromium refuses is not readable and counts as a difference whatever we return.
        // The && below also keeps same() from seeing a colour that was not fully parsed.
        const bool readable = parseNormalised(line, &theirs) && line != "#010203";
        EXPECT_FALSE(readable && same(engine::parseCSSColor(deliberate[i]), theirs, 0))
            << deliberate[i] << " is listed as a deliberate difference but agrees";
    }
}

// The named colours against Chromium's: of every colour name ImageMagick
// and X11 know, those Chromium reads are the keywords, less the names below,
// and each gives Chromium's colour here; every other name gives opaque black.
// Chromium reads a few names beyond the standard's: the one Level 4 added,
// and two it keeps of its own.
const std::set<std::string> kChromiumOnlyNames = {"rebeccapurple", "lightslateblue", "violetred"};

TEST(CSSColorChromium, HasTransparentAndThe147KeywordsOfLevel3) {
    if (ChromiumOracle::executable().empty()) GTEST_SKIP() << "chromium is not installed";
    size_t count = 0;
    const engine::CSSNamedColor* table = engine::cssNamedColors(&count);
    ASSERT_EQ(count, 148u);
    EXPECT_STREQ(table[0].name, "transparent");
    // Starting at 2 compares entries from index 1 on, which leaves "transparent" outside the
    // alphabetical order. The strict comparison also rules out duplicates, and the std::string
    // makes it compare text instead of pointers.
    for (size_t i = 2; i < count; ++i) EXPECT_LT(std::string(table[i - 1].name), table[i].name);

    std::set<std::string> names = outsideColourNames();
    // With too few candidates the loop would prove little about names that must not be keywords,
    // so short or absent lists stop the test.
    ASSERT_GT(names.size(), 600u) << "ImageMagick's and X11's colour lists";
    names.insert("transparent");
    const std::vector<std::string> candidates(names.begin(), names.end());
    std::string error;
    const std::vector<std::string> lines = chromiumFillStyles(candidates, &error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_EQ(lines.size(), candidates.size());

    std::set<std::string> keywords;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const std::string& name = candidates[i];
        const engine::CSSColor ours = engine::parseCSSColor(name);
        Colour theirs;
        // The names Chromium alone knows share the branch of those it refuses: both must give
        // opaque black here, and neither is counted as a keyword.
        if (lines[i] == "#010203" || kChromiumOnlyNames.count(name)) {
            EXPECT_EQ(ours, (engine::CSSColor{0, 0, 0, 1})) << name << " is no keyword of Level 3";
            continue;
        }
        ASSERT_TRUE(parseNormalised(lines[i], &theirs)) << name << " -> " << lines[i];
        keywords.insert(name);
        // Exact equality works for alpha because a keyword is either opaque or fully transparent,
        // and 1 and 0 survive the conversion to float unchanged.
        EXPECT_EQ(ours, (engine::CSSColor{uint8_t(theirs.r), uint8_t(theirs.g), uint8_t(theirs.b), float(theirs.a)}))
            << name << ": ours " << int(ours.r) << "," << int(ours.g) << "," << int(ours.b) << "," << ours.a
            << ", Chromium " << lines[i];
    }
    EXPECT_EQ(keywords.size(), 148u);
    // Equal counts alone could hide one name missing and another in excess; finding each table
    // name among the keywords rules that out.
    for (size_t i = 0; i < count; ++i) EXPECT_EQ(keywords.count(table[i].name), 1u) << table[i].name;
}

} // namespace
