// Relative names resolved in the bundle directory, which they may not leave,
// the writable path, and the singleton.

#include <gtest/gtest.h>

#include "FileUtilsTestSupport.h"

namespace {

// Each test gets its own scratch folder and its own FileUtilsLinux rooted at the bundle folder
// inside it. Every file written at setup contains its own relative name, so the text read back
// tells which file was opened, and outside.txt lies next to the bundle as the target for names
// that try to leave it.
class FileUtilsBundle : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"bundle/main.js", "bundle/res/a.png", "bundle/a/c/f.txt", "outside.txt"})
            filetest::writeFile(dir / name, name);
        files->setBundleRoot(dir / "bundle");
    }

    // Ends in a slash, as getBundleRoot() does even though the root was set without one.
    std::string bundle() const { return dir / "bundle/"; }

    // Declared before files, so it is destroyed after it and the folder outlasts the object using
    // it.
    filetest::ScratchDir dir;
    std::unique_ptr<engine::FileUtilsLinux> files = filetest::makeFileUtils();
};

TEST_F(FileUtilsBundle, StartsWithOneEmptySearchPathAndOrder)
{
    EXPECT_EQ(files->getSearchPaths(), std::vector<std::string>{""});
    EXPECT_EQ(files->getSearchResolutionsOrder(), std::vector<std::string>{""});
    EXPECT_EQ(files->getBundleRoot(), bundle());
}

TEST_F(FileUtilsBundle, NamesResolveInsideTheBundle)
{
    // The dots are resolved by name, not by the file system: a/b does not exist, yet
    // a/b/../c/f.txt drops b and finds a/c/f.txt. A path may go up as long as it stays inside, as
    // a/../main.js does.
    struct Case {
        const char* name;
        const char* found; // relative to the bundle; "" when refused or missing
    } cases[] = {
        {"main.js", "main.js"},
        {"res/a.png", "res/a.png"},
        {"a/b/../c/f.txt", "a/c/f.txt"},
        {"a/../main.js", "main.js"},
        {"./res//a.png", "res/a.png"},
        {"../outside.txt", ""},        // exists, but outside the bundle
        {"a/../../outside.txt", ""},
        {"res/../../outside.txt", ""},
        {"missing.js", ""},
    };
    for (const Case& c : cases) {
        std::string expected = *c.found ? bundle() + c.found : "";
        EXPECT_EQ(files->fullPathForFilename(c.name), expected) << c.name;
        EXPECT_EQ(files->isFileExist(c.name), *c.found != 0) << c.name;
    }
    // A refused name reads as an empty string; had the file been opened, its text would be
    // "outside.txt".
    EXPECT_EQ(files->getStringFromFile("../outside.txt"), "");
    EXPECT_EQ(files->getStringFromFile("a/b/../c/f.txt"), "bundle/a/c/f.txt");
}

TEST_F(FileUtilsBundle, DirectoriesInTheBundle)
{
    EXPECT_TRUE(files->isDirectoryExist("res"));
    EXPECT_TRUE(files->isDirectoryExist("a/c"));
    EXPECT_FALSE(files->isDirectoryExist("main.js"));
    // The parent folder exists, so this is a refusal and not a miss.
    EXPECT_FALSE(files->isDirectoryExist(".."));
    // isFileExist also takes an absolute path, and there it accepts a directory.
    EXPECT_TRUE(files->isFileExist(bundle() + "res"));
}

// A name is tried as search path, resolution, name: a.png gives res/hd/a.png ahead of the
// res/a.png that exists too. main.js is in neither folder and is still found at the bundle root,
// though only res was set.
TEST_F(FileUtilsBundle, SearchPathsAndResolutionsInTheBundle)
{
    filetest::writeFile(dir / "bundle/res/hd/a.png", "hd");
    files->setSearchPaths({"res"});
    files->setSearchResolutionsOrder({"hd"});
    EXPECT_EQ(files->fullPathForFilename("a.png"), bundle() + "res/hd/a.png");
    EXPECT_EQ(files->fullPathForFilename("main.js"), bundle() + "main.js");
}

TEST_F(FileUtilsBundle, ChangingTheBundleEmptiesTheCache)
{
    filetest::writeFile(dir / "other/main.js", "other");
    // This lookup fills the cache; without it the one after the change could not show a stale
    // path.
    EXPECT_EQ(files->fullPathForFilename("main.js"), bundle() + "main.js");
    files->setBundleRoot(dir / "other");
    EXPECT_EQ(files->fullPathForFilename("main.js"), dir / "other/main.js");
}

TEST_F(FileUtilsBundle, WritablePath)
{
    const char* home = std::getenv("HOME");
    // The default path is checked only when HOME is absolute.
    if (home && home[0] == '/')
        EXPECT_EQ(files->getWritablePath(), std::string(home) + "/.local/share/game-runtime/Documents/");
    files->setWritablePath("/data/docs");
    EXPECT_EQ(files->getWritablePath(), "/data/docs"); // stored as given
}

// The instance is shared by the whole process. Setting a null delegate makes the next
// getInstance() create a default one, so the test leaves no replacement behind for later tests.
TEST(FileUtilsSingleton, GetInstanceAndSetDelegate)
{
    engine::FileUtils* first = engine::FileUtils::getInstance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(engine::FileUtils::getInstance(), first);
    EXPECT_NE(dynamic_cast<engine::FileUtilsLinux*>(first), nullptr);

    auto* replacement = new engine::FileUtilsLinux();
    engine::FileUtils::setDelegate(replacement);
    EXPECT_EQ(engine::FileUtils::getInstance(), replacement);
    engine::FileUtils::setDelegate(nullptr);
    engine::FileUtils* fresh = engine::FileUtils::getInstance();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->getSearchPaths(), std::vector<std::string>{""});
}

} // namespace
