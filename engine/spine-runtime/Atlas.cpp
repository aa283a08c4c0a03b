/*
 * Turns atlas text into an spAtlas: a list of pages, each with its texture requested through the
 * hook, and one list of regions shared by all pages. Both create functions end in createAtlas,
 * where AtlasParser pulls trimmed lines from Reader and recurses by block: a page name, its keys,
 * then region names with their keys, until a blank line ends the page. Records are linked into the
 * atlas before their keys are read, so after a fault spAtlas_dispose can release whatever was
 * built so far. The reason for the fault stays in a per-thread string that the next read replaces.
 */
#include "engine/spine-runtime/Atlas.h"

#include "engine/foundation/LoadBudget.h"
#include "engine/spine-runtime/Extension.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Holds the reason for the last failure; createAtlas clears it first, so an empty string after a
// read means success.
thread_local std::string t_error;

constexpr int kMaxDimension = 65535;

// The text is a view into the caller's buffer, so a Line is usable only while that buffer lives;
// anything kept longer goes through copyText.
struct Line {
    std::string_view text;
    int number = 0;
};

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    // Carriage return is stripped only at the back, which makes a line from a CRLF file equal to
    // its LF form and lets its blank lines count as empty.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// Line source with one line of pushback. Blocks have no end marker of their own, so a reader
// learns that its block is over only by taking a line that belongs to its caller.
class Reader {
public:
    Reader(const char* text, int length) : rest_(text, size_t(length)) {}

    // The next line, trimmed; false at the end.
    bool next(Line* line) {
        // Replays the held line with its original number, so errors still point at the right
        // place.
        if (pending_) {
            *line = held_;
            pending_ = false;
            return true;
        }
        if (rest_.empty()) {
            return false;
        }
        size_t end = rest_.find('\n');
        std::string_view raw = rest_.substr(0, end);
        // The last line may lack a newline; the rest then becomes empty and the following call
        // reports the end.
        rest_ = end == std::string_view::npos ? std::string_view() : rest_.substr(end + 1);
        line->text = trim(raw);
        line->number = ++number_;
        held_ = *line;
        return true;
    }
    // Only the line handed out last can be returned, and calling this twice before next still
    // replays it once.
    void pushBack() { pending_ = true; }

private:
    std::string_view rest_;
    Line held_;
    int number_ = 0;
    bool pending_ = false;
};

bool fail(const Line& line, const char* what) {
    t_error = "atlas line " + std::to_string(line.number) + ": " + what;
    return false;
}

// Splits at the first colon, so "size: 64,32" gives "size" and "64,32". A line without a colon is
// how the callers recognize a name.
bool splitKey(std::string_view text, std::string_view* key, std::string_view* value) {
    size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    *key = trim(text.substr(0, colon));
    *value = trim(text.substr(colon + 1));
    return true;
}

// Accepts an optional minus and decimal digits, nothing else, within low to high inclusive. The
// output is written only on success.
bool parseInt(std::string_view s, int low, int high, int* out) {
    s = trim(s);
    bool negative = !s.empty() && s.front() == '-';
    if (negative) {
        s.remove_prefix(1);
    }
    // Six digits at most keep the value under 1000000, so the sum below can't overflow an int,
    // while 65535 still fits.
    if (s.empty() || s.size() > 6) {
        return false;
    }
    int value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    value = negative ? -value : value;
    if (value < low || value > high) {
        return false;
    }
    *out = value;
    return true;
}

// The second half runs to the end of the text, so a third number fails on its comma. The first
// output may already be set when the second number is refused.
bool parsePair(std::string_view s, int low, int high, int* a, int* b) {
    size_t comma = s.find(',');
    return comma != std::string_view::npos && parseInt(s.substr(0, comma), low, high, a) &&
           parseInt(s.substr(comma + 1), low, high, b);
}

// Four numbers separated by commas (split and pad).
bool parseFour(std::string_view s, int low, int high, int* out) {
    for (int i = 0; i < 3; ++i) {
        size_t comma = s.find(',');
        if (comma == std::string_view::npos || !parseInt(s.substr(0, comma), low, high, &out[i])) {
            return false;
        }
        s.remove_prefix(comma + 1);
    }
    return parseInt(s, low, high, &out[3]);
}

// Returns the position counted from 1, leaving 0 for an unknown name. "Linear" is second in
// kFilters and gives 2, the value of SP_ATLAS_LINEAR, so the order of that table must follow the
// enum.
int lookup(std::string_view s, const char* const* names, int count) {
    for (int i = 0; i < count; ++i) {
        if (s == names[i]) {
            return i + 1;
        }
    }
    return 0;
}

const char* const kFormats[] = {"Alpha", "Intensity", "LuminanceAlpha", "RGB565", "RGBA4444", "RGB888", "RGBA8888"};
const char* const kFilters[] = {"Nearest",           "Linear", "MipMap", "MipMapNearestNearest", "MipMapLinearNearest",
                                "MipMapNearestLinear", "MipMapLinearLinear"};

// Makes a terminated copy owned by the atlas, because a view has no end mark and the source text
// may be freed after parsing.
char* copyText(std::string_view s) {
    char* copy = static_cast<char*>(spMalloc(s.size() + 1));
    memcpy(copy, s.data(), s.size());
    copy[s.size()] = 0;
    return copy;
}

class AtlasParser {
public:
    AtlasParser(spAtlas* atlas, const char* text, int length, const char* dir, const std::string& what)
        : atlas_(atlas), reader_(text, length), dir_(dir ? dir : ""), budget_(size_t(length), what) {}

    bool parse() {
        Line line;
        while (reader_.next(&line)) {
            if (line.text.empty()) {
                // Extra blank lines between pages are skipped; the first line with text has to be
                // a page name.
                continue;
            }
            if (!readPage(line)) {
                return false;
            }
        }
        return true;
    }

private:
    bool readPage(const Line& nameLine) {
        // A colon marks a key line, so a key found where a name belongs is refused here, and names
        // can't contain colons.
        if (nameLine.text.find(':') != std::string_view::npos) {
            return fail(nameLine, "expected a page name");
        }
        // The record, its name and the terminator are charged to the budget before anything is
        // allocated.
        if (!made(sizeof(spAtlasPage) + nameLine.text.size() + 1)) {
            return false;
        }
        spAtlasPage* page = spNew<spAtlasPage>();
        page->atlas = atlas_;
        page->name = copyText(nameLine.text);
        *pageTail_ = page;
        // The tail now points at this page's next field, so the following page is appended and
        // file order is kept.
        pageTail_ = &page->next;

        unsigned seen = 0;
        bool hasSize = false;
        Line line;
        while (reader_.next(&line) && !line.text.empty()) {
            std::string_view key, value;
            if (!splitKey(line.text, &key, &value)) {
                reader_.pushBack();
                break;
            }
            // Each known key gets its own bit, which makes one mask enough to catch a repeated
            // key; 0 stands for an unknown key.
            unsigned bit = key == "size" ? 1 : key == "format" ? 2 : key == "filter" ? 4 : key == "repeat" ? 8 : 0;
            if (!bit) {
                return fail(line, "unknown page key");
            }
            if (seen & bit) {
                return fail(line, "page key given twice");
            }
            seen |= bit;
            if (bit == 1) {
                if (!parsePair(value, 1, kMaxDimension, &page->width, &page->height)) {
                    return fail(line, "bad page size");
                }
                hasSize = true;
            } else if (bit == 2) {
                page->format = lookup(value, kFormats, 7);
                if (!page->format) {
                    return fail(line, "unknown format");
                }
            } else if (bit == 4) {
                size_t comma = value.find(',');
                if (comma == std::string_view::npos) {
                    return fail(line, "filter needs min and mag");
                }
                page->minFilter = lookup(trim(value.substr(0, comma)), kFilters, 7);
                page->magFilter = lookup(trim(value.substr(comma + 1)), kFilters, 7);
                if (!page->minFilter || !page->magFilter) {
                    return fail(line, "unknown filter");
                }
            } else {
                if (value == "x" || value == "xy") {
                    page->uWrap = SP_ATLAS_REPEAT;
                }
                if (value == "y" || value == "xy") {
                    page->vWrap = SP_ATLAS_REPEAT;
                }
                if (value != "x" && value != "y" && value != "xy" && value != "none") {
                    return fail(line, "unknown repeat");
                }
            }
        }
        if (!hasSize) {
            return fail(nameLine, "page without size");
        }
        // The texture is requested only once the whole key block is read, so the hook sees the
        // final format, filters and wraps. The flag is set before the call so that disposal pairs
        // with it even if the next check fails.
        std::string path = dir_.empty() ? std::string(page->name) : dir_ + "/" + page->name;
        page->textureRequested = 1;
        spHooks_get()->createTexture(page, path.c_str());
        // The parsed size was at least 1, but the hook receives a writable page. Region
        // coordinates are divided by these values, so they are checked again after it.
        if (page->width <= 0 || page->height <= 0) {
            return fail(nameLine, "page texture has no size");
        }
        // An empty line here means that a blank line closed the key block, so the page has no
        // regions. Otherwise a region name was pushed back, or the text has ended and the loop
        // below stops at once.
        if (line.text.empty()) {
            return true;
        }
        while (reader_.next(&line) && !line.text.empty()) {
            if (!readRegion(page, line)) {
                return false;
            }
        }
        return true;
    }

    bool readRegion(spAtlasPage* page, const Line& nameLine) {
        if (nameLine.text.find(':') != std::string_view::npos) {
            return fail(nameLine, "expected a region name");
        }
        if (!made(sizeof(spAtlasRegion) + nameLine.text.size() + 1)) {
            return false;
        }
        spAtlasRegion* region = spNew<spAtlasRegion>();
        region->name = copyText(nameLine.text);
        region->page = page;
        *regionTail_ = region;
        regionTail_ = &region->next;

        unsigned seen = 0;
        Line line;
        while (reader_.next(&line)) {
            std::string_view key, value;
            // A blank line is pushed back too: readPage must see it itself to know that the page
            // is over, not just this region.
            if (line.text.empty() || !splitKey(line.text, &key, &value)) {
                reader_.pushBack();
                break;
            }
            unsigned bit = key == "rotate" ? 1 : key == "xy" ? 2 : key == "size" ? 4 : key == "orig" ? 8
                         : key == "offset" ? 16 : key == "index" ? 32 : key == "split" ? 64 : key == "pad" ? 128 : 0;
            if (!bit) {
                return fail(line, "unknown region key");
            }
            if (seen & bit) {
                return fail(line, "region key given twice");
            }
            seen |= bit;
            bool ok = true;
            switch (bit) {
            case 1:
                // The packer writes "90" for a quarter turn in later versions.
                ok = value == "true" || value == "false" || value == "90";
                // Both "true" and "90" set the flag; a bad value sets it as well, but then the
                // whole read fails below.
                region->rotate = value != "false";
                break;
            case 2: ok = parsePair(value, 0, kMaxDimension, &region->x, &region->y); break;
            case 4: ok = parsePair(value, 1, kMaxDimension, &region->width, &region->height); break;
            case 8: ok = parsePair(value, 1, kMaxDimension, &region->originalWidth, &region->originalHeight); break;
            case 16: ok = parsePair(value, 0, kMaxDimension, &region->offsetX, &region->offsetY); break;
            case 64: ok = parseFour(value, 0, kMaxDimension, region->splits); break;
            case 128: ok = parseFour(value, 0, kMaxDimension, region->pads); break;
            default: ok = parseInt(value, -1, kMaxDimension, &region->index); break;
            }
            if (!ok) {
                return fail(line, "bad region value");
            }
        }
        // 6 is the bits of xy (2) and size (4) together; the other keys are optional.
        if ((seen & 6) != 6) {
            return fail(nameLine, "region needs xy and size");
        }
        // Without orig the region counts as untrimmed, so its original size is its own size.
        if (!(seen & 8)) {
            region->originalWidth = region->width;
            region->originalHeight = region->height;
        }
        // Width and height describe the upright image, so a rotated region covers them swapped on
        // the page. A 30 by 50 region at x 10 then spans 50 across and ends at 60, which fits a
        // page 64 wide and gives u2 = 60 / 64 = 0.9375.
        int pageW = region->rotate ? region->height : region->width;
        int pageH = region->rotate ? region->width : region->height;
        if (region->x + pageW > page->width || region->y + pageH > page->height) {
            return fail(nameLine, "region outside its page");
        }
        region->u = float(region->x) / float(page->width);
        region->v = float(region->y) / float(page->height);
        region->u2 = float(region->x + pageW) / float(page->width);
        region->v2 = float(region->y + pageH) / float(page->height);
        return true;
    }

    // Counts what the atlas is made of against the load's budget.
    bool made(size_t bytes) {
        if (budget_.take(bytes)) {
            return true;
        }
        t_error = budget_.refusal();
        return false;
    }

    spAtlas* atlas_;
    Reader reader_;
    std::string dir_;
    engine::LoadBudget budget_;
    // Both tails start at the atlas's list heads and read atlas_ to find them, so atlas_ must stay
    // declared before them.
    spAtlasPage** pageTail_ = &atlas_->pages;
    spAtlasRegion** regionTail_ = &atlas_->regions;
};

} // namespace

namespace {

// `what` names the atlas in a refusal by its load budget.
spAtlas* createAtlas(const char* text, int length, const char* dir, void* rendererObject, const std::string& what) {
    t_error.clear();
    // Checked before the parser exists, since a negative length would turn into a huge size_t
    // there.
    if (!text || length < 0) {
        t_error = "no atlas text";
        return nullptr;
    }
    spAtlas* atlas = spNew<spAtlas>();
    atlas->rendererObject = rendererObject;
    AtlasParser parser(atlas, text, length, dir, what);
    if (!parser.parse()) {
        spAtlas_dispose(atlas);
        return nullptr;
    }
    return atlas;
}

} // namespace

spAtlas* spAtlas_create(const char* text, int length, const char* dir, void* rendererObject) {
    return createAtlas(text, length, dir, rendererObject, "atlas text");
}

spAtlas* spAtlas_createFromFile(const char* path, void* rendererObject) {
    int length = 0;
    char* text = path ? spHooks_get()->readFile(path, &length) : nullptr;
    if (!text) {
        t_error = std::string("Unable to read atlas file: ") + (path ? path : "");
        return nullptr;
    }
    std::string dir(path);
    size_t slash = dir.find_last_of('/');
    // Keeps what precedes the last slash: "a/b/hero.atlas" gives "a/b", and a bare file name gives
    // an empty directory, so page names are then used alone.
    dir = slash == std::string::npos ? std::string() : dir.substr(0, slash);
    spAtlas* atlas = createAtlas(text, length, dir.c_str(), rendererObject, path);
    // The buffer is released with free, so the file hook has to return memory from malloc. Names
    // were copied, so the atlas doesn't point into it.
    free(text);
    return atlas;
}

// Linear search in file order, with case mattering; when names repeat, the first region wins.
spAtlasRegion* spAtlas_findRegion(const spAtlas* atlas, const char* name) {
    if (!atlas || !name) {
        return nullptr;
    }
    for (spAtlasRegion* region = atlas->regions; region; region = region->next) {
        if (strcmp(region->name, name) == 0) {
            return region;
        }
    }
    return nullptr;
}

void spAtlas_dispose(spAtlas* atlas) {
    if (!atlas) {
        return;
    }
    for (spAtlasPage* page = atlas->pages; page;) {
        // The next pointer is read before the record is freed. The texture hook runs while the
        // page and its name still exist.
        spAtlasPage* next = page->next;
        // Every texture request is paired with one dispose.
        if (page->textureRequested) {
            spHooks_get()->disposeTexture(page);
        }
        spFree(const_cast<char*>(page->name));
        spFree(page);
        page = next;
    }
    for (spAtlasRegion* region = atlas->regions; region;) {
        spAtlasRegion* next = region->next;
        spFree(const_cast<char*>(region->name));
        spFree(region);
        region = next;
    }
    spFree(atlas);
}

// The pointer refers to the thread's own string, so copy the text if it has to outlive the next
// atlas read.
const char* spAtlas_lastError() { return t_error.c_str(); }
