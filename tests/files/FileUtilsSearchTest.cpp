// Search paths x resolution orders, the lookup dictionary and the full-path
// cache, with a default resource root pointing at a scratch directory.

#include <gtest/gtest.h>

#include "FileUtilsTestSupport.h"
#include "engine/files/ResizableBuffer.h"

namespace {

using Strings = std::vector<std::string>;

class FileUtilsSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"img.png", "hi/img.png", "res/img.png", "res/hd/img.png", "res/sub/hd/x.png",
                                 "res/sub/x.png", "other/only.txt"})
            filetest::writeFile(dir / name, name);
        files->setDefaultResourceRootPath(dir.path());
    }

    std::string root() const { return dir.path() + "/"; }

    filetest::ScratchDir dir;
    std::unique_ptr<engine::FileUtilsLinux> files = filetest::makeFileUtils();
};

TEST_F(FileUtilsSearch, SearchPathsArePrefixedAndEndWithTheRoot)
{
    files->setSearchPaths({"res", "/abs/dir"});
    EXPECT_EQ(files->getSearchPaths(), (Strings{root() + "res/", "/abs/dir/", root()}));
    EXPECT_EQ(files->getOriginalSearchPaths(), (Strings{"res", "/abs/dir"}));

    files->setSearchPaths({});
    EXPECT_EQ(files->getSearchPaths(), (Strings{root()}));

    files->setSearchPaths({root(), "res/"}); // the root given as is is not added again
    EXPECT_EQ(files->getSearchPaths(), (Strings{root(), root() + "res/"}));
}

TEST_F(FileUtilsSearch, ResolutionOrderAlwaysEndsInThePlainDirectory)
{
    files->setSearchResolutionsOrder({"hd", ""});
    EXPECT_EQ(files->getSearchResolutionsOrder(), (Strings{"hd/", ""}));
    files->setSearchResolutionsOrder({"hd"});
    EXPECT_EQ(files->getSearchResolutionsOrder(), (Strings{"hd/", ""}));
    files->addSearchResolutionsOrder("sd", true);
    EXPECT_EQ(files->getSearchResolutionsOrder(), (Strings{"sd/", "hd/", ""}));
}

TEST_F(FileUtilsSearch, SearchPathsTimesResolutionOrders)
{
    struct Case {
        Strings paths;
        Strings orders;
        const char* name;
        const char* found; // relative to the root; "" for not found
    } cases[] = {
        {{"res"}, {"hd"}, "img.png", "res/hd/img.png"},
        {{"res"}, {}, "img.png", "res/img.png"},
        {{"hi", "res"}, {"hd"}, "img.png", "hi/img.png"}, // search path is the outer loop
        {{}, {"hd"}, "img.png", "img.png"},
        {{"res"}, {"hd"}, "sub/x.png", "res/sub/hd/x.png"}, // order goes after the name's directory
        {{"res"}, {}, "sub/x.png", "res/sub/x.png"},
        {{"res", "other"}, {"hd"}, "only.txt", "other/only.txt"},
        {{"res"}, {"hd"}, "missing.png", ""},
    };
    for (const Case& c : cases) {
        files->setSearchPaths(c.paths);
        files->setSearchResolutionsOrder(c.orders);
        std::string expected = *c.found ? root() + c.found : "";
        EXPECT_EQ(files->fullPathForFilename(c.name), expected) << c.name << " in " << c.paths.size() << " paths";
    }
}

TEST_F(FileUtilsSearch, LookupDictionaryAndCacheKeyedByRequestedName)
{
    files->replaceFilenameLookupDictionary({{"logical.png", engine::Value("img.png")}});
    EXPECT_EQ(files->fullPathForFilename("logical.png"), root() + "img.png");

    // Only the requested name was cached: with the file gone, the mapped
    // name is not found any more while the requested one still answers.
    ASSERT_EQ(::unlink((dir / "img.png").c_str()), 0);
    EXPECT_EQ(files->fullPathForFilename("logical.png"), root() + "img.png");
    EXPECT_EQ(files->fullPathForFilename("img.png"), "");

    files->purgeCachedEntries();
    EXPECT_EQ(files->fullPathForFilename("logical.png"), "");
}

TEST_F(FileUtilsSearch, CacheOutlivesRemovalAndAddSearchPathUntilPurged)
{
    files->setSearchPaths({"res"});
    EXPECT_EQ(files->fullPathForFilename("img.png"), root() + "res/img.png");

    files->addSearchPath("hi", true);
    EXPECT_EQ(files->fullPathForFilename("img.png"), root() + "res/img.png");
    files->purgeCachedEntries();
    EXPECT_EQ(files->fullPathForFilename("img.png"), root() + "hi/img.png");

    ASSERT_EQ(::unlink((dir / "hi/img.png").c_str()), 0);
    EXPECT_EQ(files->fullPathForFilename("img.png"), root() + "hi/img.png");
    EXPECT_FALSE(files->isFileExist(root() + "hi/img.png"));
    files->setSearchPaths({"hi", "res"}); // a new configuration empties the cache
    EXPECT_EQ(files->fullPathForFilename("img.png"), root() + "res/img.png");
}

TEST_F(FileUtilsSearch, LookupDictionaryFromPlistNeedsVersionOne)
{
    const char* makePlist = R"(
import plistlib, sys
for path, version in ((sys.argv[1], 1), (sys.argv[2], 2)):
    with open(path, 'wb') as f:
        plistlib.dump({'metadata': {'version': version}, 'filenames': {'a.png': 'res/img.png'}}, f)
)";
    ASSERT_EQ(filetest::python(makePlist, {dir / "v1.plist", dir / "v2.plist"}), 0);

    files->loadFilenameLookupDictionaryFromFile("v2.plist");
    EXPECT_EQ(files->fullPathForFilename("a.png"), "");
    files->loadFilenameLookupDictionaryFromFile("v1.plist");
    EXPECT_EQ(files->fullPathForFilename("a.png"), root() + "res/img.png");
    EXPECT_EQ(files->fullPathFromRelativeFile("a.png", "/some/where/file.txt"), "/some/where/res/img.png");
}

TEST_F(FileUtilsSearch, AbsoluteNamesAreOnlyNormalised)
{
    std::string ghost = root() + "x/../ghost.png";
    EXPECT_EQ(files->fullPathForFilename(ghost), root() + "ghost.png");
    EXPECT_FALSE(files->isFileExist(ghost));
    EXPECT_TRUE(files->isFileExist(root() + "res/./img.png"));
}

// A look that fails (here ELOOP: a link to itself) is no missing file: a
// search stops there rather than let a later search path stand in for it,
// and each reader tells it from a file that is not there. Nothing of it is
// cached: once the link is gone, the search goes on as usual.
TEST_F(FileUtilsSearch, AFailedLookIsNoMissingFile)
{
    using Look = engine::FileUtils::Look;
    using Status = engine::FileUtils::FileReadStatus;
    const std::string loop = root() + "hi/img.png";
    ASSERT_EQ(::unlink(loop.c_str()), 0);
    ASSERT_EQ(::symlink("img.png", loop.c_str()), 0);
    files->setSearchPaths({"hi", "res"});
    struct Case {
        std::string name;
        Look look;
        std::string found;
        Status status;
        int64_t size;
    } cases[] = {
        {"img.png", Look::Failed, "", Status::OpenFailed, -1}, // res/img.png must not stand in
        {loop, Look::Failed, "", Status::OpenFailed, -1},
        {"sub/x.png", Look::Present, root() + "res/sub/x.png", Status::Success, 13},
        {"nothing.png", Look::Absent, "", Status::NotFound, 0},
        {root() + "nothing.png", Look::Absent, "", Status::NotFound, -1},
        {root() + "img.png/below", Look::Absent, "", Status::NotFound, -1}, // ENOTDIR
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string found = "unset";
        EXPECT_EQ(files->lookFile(c.name, &found), c.look);
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(files->isFileExist(c.name), c.look == Look::Present);
        std::string text;
        engine::ResizableBufferAdapter<std::string> buffer(&text);
        EXPECT_EQ(files->readFileIntoBuffer(c.name, &buffer), c.status);
        EXPECT_EQ(files->getFileSize(c.name), c.size);
    }
    ASSERT_EQ(::unlink(loop.c_str()), 0);
    EXPECT_EQ(files->lookFile("img.png"), Look::Present);
    EXPECT_EQ(files->fullPathForFilename("img.png"), root() + "res/img.png");
}

TEST_F(FileUtilsSearch, DirectoriesThroughSearchPaths)
{
    files->setSearchPaths({"res"});
    EXPECT_TRUE(files->isDirectoryExist("sub"));
    EXPECT_TRUE(files->isDirectoryExist("hi"));    // found under the root
    EXPECT_FALSE(files->isDirectoryExist("img.png"));
    EXPECT_FALSE(files->isDirectoryExist("nowhere"));
    EXPECT_TRUE(files->isDirectoryExist(root() + "res/hd/"));
}

} // namespace
