/*
 * Checks how atlas text becomes pages and regions, which texts are refused, and that page textures
 * are released as often as they are created. The texts come from fixture files or from literals,
 * and the fields read are compared with tables of expected values. A PageHooks object records the
 * path of each page and counts creations and disposals. It sees pages even where it is not passed
 * to the reader, so it is declared before the atlas is created and its counts are read after the
 * atlas is gone. A refused text gives a null atlas and leaves its reason in spAtlas_lastError.
 */
#include "tests/spine-runtime/SpineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace spinetest;

namespace {

TEST(SpineAtlas, PagesCarryFiltersWrapsAndPaths) {
    PageHooks hooks;
    spAtlas* atlas = spAtlas_createFromFile(dataPath("mini.atlas").c_str(), nullptr);
    ASSERT_TRUE(atlas);
    // The two filters of mini.png differ, and so do its two wraps, so reading either pair in the
    // wrong order shows.
    struct Expected {
        const char* name;
        int minFilter, magFilter, uWrap, vWrap, width, height;
    } expected[] = {
        {"mini.png", SP_ATLAS_NEAREST, SP_ATLAS_MIPMAP_LINEAR_NEAREST, SP_ATLAS_REPEAT, SP_ATLAS_CLAMPTOEDGE, 64, 64},
        {"mini2.png", SP_ATLAS_UNKNOWN_FILTER, SP_ATLAS_UNKNOWN_FILTER, SP_ATLAS_CLAMPTOEDGE, SP_ATLAS_CLAMPTOEDGE, 32, 32},
    };
    const spAtlasPage* page = atlas->pages;
    for (const Expected& e : expected) {
        ASSERT_TRUE(page) << e.name;
        EXPECT_STREQ(page->name, e.name);
        EXPECT_EQ(page->minFilter, e.minFilter) << e.name;
        EXPECT_EQ(page->magFilter, e.magFilter) << e.name;
        EXPECT_EQ(page->uWrap, e.uWrap) << e.name;
        EXPECT_EQ(page->vWrap, e.vWrap) << e.name;
        EXPECT_EQ(page->width, e.width) << e.name;
        EXPECT_EQ(page->height, e.height) << e.name;
        // The page's own address in rendererObject is the mark that the creation hook ran for this
        // very page.
        EXPECT_EQ(page->rendererObject, page);
        page = page->next;
    }
    // The list has to end after the expected pages; a further one would still be in page here.
    EXPECT_FALSE(page);
    ASSERT_EQ(hooks.paths.size(), 2u);
    // Page paths are the atlas file's directory joined with the page name.
    EXPECT_EQ(hooks.paths[0], dataPath("mini.png"));
    EXPECT_EQ(hooks.paths[1], dataPath("mini2.png"));
    spAtlas_dispose(atlas);
    EXPECT_EQ(hooks.created, 2);
    EXPECT_EQ(hooks.disposed, 2);
}

TEST(SpineAtlas, RegionsAndTheirTextureCoordinates) {
    PageHooks hooks;
    spAtlas* atlas = spAtlas_createFromFile(dataPath("mini.atlas").c_str(), nullptr);
    ASSERT_TRUE(atlas);
    // Width and height stay those of the upright image even when the region is rotated, while the
    // texture coordinates follow its place in the page. For cape-alt, 16 by 8 at (32, 32), the
    // page holds 8 across and 16 down, so u2 is (32 + 8) / 64 and v2 is (32 + 16) / 64. The arm
    // regions are on the 32 texel page, so 8 across gives 0.25. The region arm is also trimmed: 8
    // by 16 are stored of an original 10 by 18, offset by 1 on both axes.
    struct Expected {
        const char* name;
        int page, x, y, width, height, originalWidth, originalHeight, offsetX, offsetY, index, rotate;
        float u, v, u2, v2;
    } expected[] = {
        {"torso", 0, 0, 0, 16, 24, 16, 24, 0, 0, -1, 0, 0, 0, 16 / 64.f, 24 / 64.f},
        // Rotated: 10 wide and 12 high in the page.
        {"head", 0, 16, 0, 12, 10, 12, 10, 0, 0, -1, 1, 16 / 64.f, 0, 26 / 64.f, 12 / 64.f},
        {"cape", 0, 32, 0, 16, 16, 16, 16, 0, 0, -1, 0, 0.5f, 0, 0.75f, 0.25f},
        {"belly", 0, 0, 32, 32, 16, 32, 16, 0, 0, -1, 0, 0, 0.5f, 0.5f, 0.75f},
        {"cape-alt", 0, 32, 32, 16, 8, 16, 8, 0, 0, -1, 1, 0.5f, 0.5f, 40 / 64.f, 48 / 64.f},
        {"arm", 1, 0, 0, 8, 16, 10, 18, 1, 1, 0, 0, 0, 0, 0.25f, 0.5f},
        {"arm-alt", 1, 8, 0, 8, 16, 8, 16, 0, 0, 1, 0, 0.25f, 0, 0.5f, 0.5f},
    };
    for (const Expected& e : expected) {
        const spAtlasRegion* r = spAtlas_findRegion(atlas, e.name);
        ASSERT_TRUE(r) << e.name;
        // The page column is 0 for the first page in the list and 1 for the one after it.
        EXPECT_EQ(r->page, e.page ? atlas->pages->next : atlas->pages) << e.name;
        EXPECT_EQ(r->x, e.x) << e.name;
        EXPECT_EQ(r->y, e.y) << e.name;
        EXPECT_EQ(r->width, e.width) << e.name;
        EXPECT_EQ(r->height, e.height) << e.name;
        EXPECT_EQ(r->originalWidth, e.originalWidth) << e.name;
        EXPECT_EQ(r->originalHeight, e.originalHeight) << e.name;
        EXPECT_EQ(r->offsetX, e.offsetX) << e.name;
        EXPECT_EQ(r->offsetY, e.offsetY) << e.name;
        EXPECT_EQ(r->index, e.index) << e.name;
        EXPECT_EQ(r->rotate, e.rotate) << e.name;
        EXPECT_FLOAT_EQ(r->u, e.u) << e.name;
        EXPECT_FLOAT_EQ(r->v, e.v) << e.name;
        EXPECT_FLOAT_EQ(r->u2, e.u2) << e.name;
        EXPECT_FLOAT_EQ(r->v2, e.v2) << e.name;
    }
    EXPECT_FALSE(spAtlas_findRegion(atlas, "nothing"));
    spAtlas_dispose(atlas);
}

TEST(SpineAtlas, TextFromMemoryUsesItsDirectoryAndTheTextureSize) {
    PageHooks hooks;
    // Differs from the 64 in the text, so the checks can tell which of the two sizes was used.
    hooks.textureWidth = 128;
    const char text[] = "p.png\nsize: 64, 64\nr\n  xy: 32, 0\n  size: 16, 32\n";
    spAtlas* atlas = spAtlas_create(text, int(strlen(text)), "", &hooks);
    ASSERT_TRUE(atlas);
    EXPECT_EQ(atlas->rendererObject, &hooks);
    // The hook's texture size wins over the text, and the UVs follow it.
    EXPECT_EQ(atlas->pages->width, 128);
    // The region starts at x 32, and 32 / 128 is 0.25; the text's own size would give 0.5. The
    // same holds for v2, whose lower edge is at 32, so the height follows the hook as well.
    EXPECT_FLOAT_EQ(atlas->regions->u, 0.25f);
    EXPECT_FLOAT_EQ(atlas->regions->v2, 0.25f);
    spAtlas_dispose(atlas);
    atlas = spAtlas_create(text, int(strlen(text)), "assets/ui", nullptr);
    ASSERT_TRUE(atlas);
    spAtlas_dispose(atlas);
    ASSERT_EQ(hooks.paths.size(), 2u);
    // The first atlas requests the bare page name, the second one the given directory and the name
    // joined by a slash.
    EXPECT_EQ(hooks.paths[0], "p.png");
    EXPECT_EQ(hooks.paths[1], "assets/ui/p.png");
    // One page from each of the two atlases.
    EXPECT_EQ(hooks.disposed, 2);
}

TEST(SpineAtlas, RefusesWhatTheFormatDoesNotList) {
    // pagesRequested tells how far reading gets before the fault. A fault in the page's own lines
    // is found before its texture is asked for, giving 0, while a fault in a region comes after
    // that, giving 1. In the rotated case 12 by 4 would fit a page of 16 by 8 upright, but turned
    // it needs 12 down and only 8 are there.
    struct Case {
        const char* what;
        const char* text;
        int pagesRequested;
    } cases[] = {
        {"unknown page key", "p.png\nsize: 8, 8\npma: true\n", 0},
        {"unknown filter", "p.png\nsize: 8, 8\nfilter: Nearest, Bilinear\n", 0},
        {"filter without mag", "p.png\nsize: 8, 8\nfilter: Nearest\n", 0},
        {"unknown repeat", "p.png\nsize: 8, 8\nrepeat: z\n", 0},
        {"unknown format", "p.png\nsize: 8, 8\nformat: RGB999\n", 0},
        {"page without size", "p.png\nformat: RGB888\n", 0},
        {"zero page size", "p.png\nsize: 0, 8\n", 0},
        {"page key twice", "p.png\nsize: 8, 8\nsize: 8, 8\n", 0},
        {"region outside page", "p.png\nsize: 8, 8\nr\n  xy: 4, 0\n  size: 8, 8\n", 1},
        {"rotated region outside page", "p.png\nsize: 16, 8\nr\n  rotate: true\n  xy: 0, 0\n  size: 12, 4\n", 1},
        {"region without xy", "p.png\nsize: 8, 8\nr\n  size: 8, 8\n", 1},
        {"unknown region key", "p.png\nsize: 8, 8\nr\n  xy: 0, 0\n  size: 8, 8\n  trim: 1, 1, 1, 1\n", 1},
        {"split of three numbers", "p.png\nsize: 8, 8\nr\n  xy: 0, 0\n  size: 8, 8\n  split: 1, 1, 1\n", 1},
        {"pad of five numbers", "p.png\nsize: 8, 8\nr\n  xy: 0, 0\n  size: 8, 8\n  pad: 1, 1, 1, 1, 1\n", 1},
        {"bad number", "p.png\nsize: 8, 8\nr\n  xy: 0, x\n  size: 8, 8\n", 1},
        {"huge number", "p.png\nsize: 99999999999, 8\n", 0},
        {"bad rotate", "p.png\nsize: 8, 8\nr\n  rotate: 180\n  xy: 0, 0\n  size: 8, 8\n", 1},
        {"second page faulty", "p.png\nsize: 8, 8\n\nq.png\nsize: 8, 8\nr\n  xy: 9, 0\n  size: 1, 1\n", 2},
    };
    for (const Case& c : cases) {
        // Fresh hooks for each case, so the counts start at zero.
        PageHooks hooks;
        EXPECT_FALSE(spAtlas_create(c.text, int(strlen(c.text)), "", nullptr)) << c.what;
        EXPECT_STRNE(spAtlas_lastError(), "") << c.what;
        EXPECT_EQ(hooks.created, c.pagesRequested) << c.what;
        // Pages already created for a text that is then refused have to be released by the reader,
        // since the caller gets no atlas to dispose.
        EXPECT_EQ(hooks.disposed, hooks.created) << c.what;
    }
}

// The editor packer's text: a blank first line, pairs without spaces,
// "rotate: 90", nine-patch splits and pads.
TEST(SpineAtlas, EditorPackerText) {
    PageHooks hooks;
    spAtlas* atlas = spAtlas_createFromFile(dataPath("editor/fixtures.atlas").c_str(), nullptr);
    ASSERT_NE(atlas, nullptr) << spAtlas_lastError();
    EXPECT_EQ(atlas->pages->width, 64);
    const spAtlasRegion* limb = spAtlas_findRegion(atlas, "limb");
    ASSERT_NE(limb, nullptr);
    // The packer's 90 is stored as the same 1 that marks a rotated region in the other fixture.
    EXPECT_EQ(limb->rotate, 1);
    EXPECT_FLOAT_EQ(limb->u2, (16 + 24) / 64.0f);
    EXPECT_FLOAT_EQ(limb->v2, 8 / 64.0f);
    const spAtlasRegion* panel = spAtlas_findRegion(atlas, "panel");
    ASSERT_NE(panel, nullptr);
    const int four[] = {4, 4, 4, 4}, two[] = {2, 2, 2, 2}, none[] = {0, 0, 0, 0};
    EXPECT_TRUE(std::equal(four, four + 4, panel->splits));
    EXPECT_TRUE(std::equal(two, two + 4, panel->pads));
    // A region without nine-patch data holds zeros, so its splits can be read without a check.
    EXPECT_TRUE(std::equal(none, none + 4, limb->splits));
    spAtlas_dispose(atlas);
}

TEST(SpineAtlas, EveryTruncationReadsOrFailsWithinTheText) {
    std::string text = readAll(dataPath("mini.atlas"));
    PageHooks hooks;
    // Runs over the proper prefixes only, from no bytes at all up to one byte short of the full
    // text.
    for (size_t n = 0; n < text.size(); ++n) {
        // A copy of exactly n bytes, so that a read past it is caught.
        std::vector<char> copy(text.begin(), text.begin() + long(n));
        spAtlas* atlas = spAtlas_create(copy.data(), int(n), "", nullptr);
        // Where a prefix is refused the atlas is null and goes to dispose all the same, so dispose
        // has to accept null.
        spAtlas_dispose(atlas);
    }
    // Holds for the prefixes that were read and for those refused halfway, added up over the whole
    // loop.
    EXPECT_EQ(hooks.created, hooks.disposed);
}

TEST(SpineAtlas, MissingFileGivesNull) {
    // The message carries the full path as it was passed in, not just the file name.
    EXPECT_FALSE(spAtlas_createFromFile(dataPath("no-such.atlas").c_str(), nullptr));
    EXPECT_STREQ(spAtlas_lastError(), ("Unable to read atlas file: " + dataPath("no-such.atlas")).c_str());
}

} // namespace
