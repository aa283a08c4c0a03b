// Extraction of downloaded archives: entries stay inside the archive's
// folder, sizes are checked against what each entry declares and capped per
// archive; and the MD5 of downloaded files.

#include "engine/hot-update/PackageFiles.h"
#include "tests/files/FileUtilsTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::extension::unzipPackage;

// Writes an archive with Python's zipfile: entries "name=content" (a name
// ending in '/' is a folder). "LIE" as content writes 100 bytes but declares 10.
const char* kMakeZip = R"(
import sys, zipfile, struct
path = sys.argv[1]
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
    for spec in sys.argv[2:]:
        name, _, content = spec.partition("=")
        if name.endswith("/"):
            z.writestr(zipfile.ZipInfo(name), b"")
        elif content == "LIE":
            z.writestr(name, b"y" * 100)
        else:
            z.writestr(name, content.encode())
if any(s.endswith("=LIE") for s in sys.argv[2:]):
    data = bytearray(open(path, "rb").read())
    cd = data.rfind(b"PK\x01\x02")
    struct.pack_into("<I", data, cd + 24, 10)   # uncompressed size in the central directory
    lh = data.find(b"PK\x03\x04")
    struct.pack_into("<I", data, lh + 22, 10)   # and in the local header
    open(path, "wb").write(data)
)";

class Extract : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir.path().empty()); }
    std::string makeZip(const std::vector<std::string>& entries) {
        std::string zip = dir / "pkg/a.zip";
        filetest::writeFile(dir / "pkg/.keep", "");
        std::vector<std::string> args{zip};
        args.insert(args.end(), entries.begin(), entries.end());
        EXPECT_EQ(filetest::python(kMakeZip, args), 0);
        return zip;
    }
    // Every path below the scratch folder, relative to it.
    std::string tree() {
        std::string out;
        filetest::python(R"(
import os, sys
for base, dirs, files in sorted(os.walk(sys.argv[1])):
    for f in sorted(files):
        print(os.path.relpath(os.path.join(base, f), sys.argv[1]))
)",
                         {dir.path()}, &out);
        return out;
    }
    filetest::ScratchDir dir;
};

TEST_F(Extract, EntriesStayInsideTheFolder) {
    struct Case {
        std::vector<std::string> entries;
        bool ok;
        const char* tree; // files after the extraction (the archive included)
    } cases[] = {
        {{"d/", "d/e/f.txt=F", "top.txt=T"}, true, "pkg/.keep\npkg/a.zip\npkg/top.txt\npkg/d/e/f.txt\n"},
        {{"a\\b=1", "..\\x=2"}, true, "pkg/..\\x\npkg/.keep\npkg/a.zip\npkg/a\\b\n"},
        {{"ok.txt=1", "../evil=2"}, false, "pkg/.keep\npkg/a.zip\npkg/ok.txt\n"},
        {{"d/../../evil=2"}, false, "pkg/.keep\npkg/a.zip\n"},
        {{"/abs=3"}, false, "pkg/.keep\npkg/a.zip\n"},
        {{std::string(600, 'n') + "=4"}, false, "pkg/.keep\npkg/a.zip\n"},
        {{"liar.bin=LIE"}, false, nullptr},
    };
    for (const Case& c : cases) {
        filetest::python("import shutil, sys; shutil.rmtree(sys.argv[1], True)", {dir / "pkg"});
        std::string zip = makeZip(c.entries);
        EXPECT_EQ(unzipPackage(zip, uint64_t(1) << 30), c.ok) << c.entries[0];
        if (c.tree) EXPECT_EQ(tree(), c.tree) << c.entries[0];
        EXPECT_FALSE(filetest::exists(dir / "evil"));
    }
    EXPECT_EQ(filetest::readFile(dir / "pkg/a\\b"), "");
}

TEST_F(Extract, ContentAndOverwrite) {
    filetest::writeFile(dir / "pkg/d/f.txt", "old");
    std::string zip = makeZip({"d/f.txt=new content"});
    ASSERT_TRUE(unzipPackage(zip, 1 << 20));
    EXPECT_EQ(filetest::readFile(dir / "pkg/d/f.txt"), "new content");
}

TEST_F(Extract, ArchiveCapStopsTheExtraction) {
    std::string zip = makeZip({"a.txt=" + std::string(3000, 'a'), "b.txt=" + std::string(3000, 'b')});
    EXPECT_FALSE(unzipPackage(zip, 4000));
    EXPECT_TRUE(unzipPackage(zip, 6000));
}

TEST_F(Extract, NotAnArchive) {
    filetest::writeFile(dir / "pkg/a.zip", "not a zip");
    EXPECT_FALSE(unzipPackage(dir / "pkg/a.zip", 1 << 20));
    EXPECT_FALSE(unzipPackage("nofolder.zip", 1 << 20));
}

TEST(Md5, FileDigestAndText) {
    filetest::ScratchDir dir;
    filetest::writeFile(dir / "f", "hello\n");
    EXPECT_EQ(engine::extension::md5OfFile(dir / "f"), "b1946ac92492d2347c6235b4d2611184");
    EXPECT_EQ(engine::extension::md5OfFile(dir / "missing"), "");
    EXPECT_TRUE(engine::extension::isMd5Text("B1946AC92492D2347C6235B4D2611184"));
    EXPECT_FALSE(engine::extension::isMd5Text("b1946ac92492d2347c6235b4d261118"));
    EXPECT_FALSE(engine::extension::isMd5Text("g1946ac92492d2347c6235b4d2611184"));
}

} // namespace
