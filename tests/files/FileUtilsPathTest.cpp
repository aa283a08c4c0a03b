// Path text: normalisation, folding below a root, extensions and directories.

#include <gtest/gtest.h>

#include "FileUtilsTestSupport.h"
#include "engine/files/PathNormalizer.h"

namespace {

using engine::FileUtils;
using engine::PathNormalizer::foldBelowRoot;

// Checks path text against fixed expectations, without creating a file. The first two tests run
// tables through functions that need no instance: plain normalisation, and folding of a relative
// path that must stay below its root. The other two ask a FileUtilsLinux from makeFileUtils for
// extensions, parent directories and absoluteness.
TEST(FileUtilsPath, NormalizeTable)
{
    // One fold can expose the next: "/a/b/../../c" becomes "/a/../c", whose ".." starts at index 3
    // and so still folds, giving "/c".
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"/a/b/../c", "/a/c"},
        {"/a/b/../../c", "/c"},
        {"/a/b/..", "/a"},
        {"a/../b", "a/../b"},     // ".." starts before index 3
        {"ab/../c", "ab/../c"},   // no '/' before the segment
        {"../x", "../x"},
        {"/../x", "/../x"},
        {"/dir/file..png", "/dir/file..png"}, // ".." inside a name is not a segment
        {"/x..y/b/../c", "/x..y/c"},
        {"/a/b/.../c", "/a/b/.../c"},
        {"/a/./b/.", "/a/b"},
        {"/a/././b", "/a/./b"}, // one pass over non-overlapping "/./"
        {"/a/b/", "/a/b/"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileUtils::normalizePath(c.in), c.out) << c.in;
}

TEST(FileUtilsPath, FoldBelowRootTable)
{
    // Leaving the root at any point is refused: in "a/b/../../../x" the first two ".." use up a
    // and b, and the third has nothing left to remove.
    struct Case {
        const char* in;
        bool inside;
        const char* folded;
    } cases[] = {
        {"a/b/../c/f", true, "a/c/f"},
        {"a/../main.js", true, "main.js"},
        {"./a//b/", true, "a/b"},
        {"a/..", true, ""},
        {"dir/file..png", true, "dir/file..png"},
        {"../x", false, ""},
        {"a/../../x", false, ""},
        {"a/b/../../../x", false, ""},
    };
    for (const Case& c : cases) {
        std::string folded;
        EXPECT_EQ(foldBelowRoot(c.in, folded), c.inside) << c.in;
        // After a refusal the contents of folded are not part of the contract, so they go
        // unchecked.
        if (c.inside)
            EXPECT_EQ(folded, c.folded) << c.in;
    }
}

TEST(FileUtilsPath, ExtensionOfLastComponentOnly)
{
    auto files = filetest::makeFileUtils();
    EXPECT_EQ(files->getFileExtension("Photo.PNG"), ".png");
    EXPECT_EQ(files->getFileExtension("/a/b.tar.GZ"), ".gz");
    EXPECT_EQ(files->getFileExtension("name"), "");
    // The last dot belongs to a directory here, so the file has no extension.
    EXPECT_EQ(files->getFileExtension("/a.v2/file"), "");
    EXPECT_EQ(files->getFileExtension("/a/.hidden"), ".hidden");
}

TEST(FileUtilsPath, FileDir)
{
    auto files = filetest::makeFileUtils();
    EXPECT_EQ(files->getFileDir("/name"), "");
    EXPECT_EQ(files->getFileDir("name"), "");
    EXPECT_EQ(files->getFileDir("/a/b/c.txt"), "/a/b");
    // The directory comes back normalised: "/a/b/../c" becomes "/a/c".
    EXPECT_EQ(files->getFileDir("/a/b/../c/x"), "/a/c");
    EXPECT_TRUE(files->isAbsolutePath("/x"));
    EXPECT_FALSE(files->isAbsolutePath("x/"));
    EXPECT_FALSE(files->isAbsolutePath(""));
}

} // namespace
