// Extraction of downloaded archives: entries stay inside the archive's
// folder and never pass through a link, the archive's directory is checked
// against the limits before anything is written, each entry against what it
// declares, and a refused archive leaves nothing; and the MD5 of downloaded
// files.

#include "engine/hot-update/PackageFiles.h"
#include "tests/files/FileUtilsTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::extension::ArchiveLimits;

// Writes an archive with Python's zipfile: entries "name=content" (a name
// ending in '/' is a folder). As content, "LIE" writes 100 bytes but declares
// 10, "HUGE" declares 2,500 MiB, "CRC" writes a wrong checksum.
const char* kMakeZip = R"(
import sys, zipfile, struct
path = sys.argv[1]
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
    for spec in sys.argv[2:]:
        name, _, content = spec.partition("=")
        if name.endswith("/"):
            z.writestr(zipfile.ZipInfo(name), b"")
        elif content in ("LIE", "HUGE", "CRC"):
            z.writestr(name, b"y" * 100)
        else:
            z.writestr(name, content.encode())
# The last entry is the one patched.
data = bytearray(open(path, "rb").read())
cd = data.rfind(b"PK\x01\x02")
lh = data.rfind(b"PK\x03\x04")
last = sys.argv[-1].partition("=")[2]
if last in ("LIE", "HUGE"):
    size = 10 if last == "LIE" else 2500 << 20
    struct.pack_into("<I", data, cd + 24, size)   # uncompressed size in the central directory
    struct.pack_into("<I", data, lh + 22, size)   # and in the local header
if last == "CRC":
    data[cd + 16] ^= 0xFF
    data[lh + 14] ^= 0xFF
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
    bool unzip(const std::string& zip, uint64_t maxBytes = uint64_t(1) << 30, uint64_t maxEntries = 65535) {
        return engine::extension::unzipPackage(zip, dir / "pkg", dir / "state/extracting/0",
                                               ArchiveLimits{maxBytes, maxEntries});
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
        {{"ok.txt=1", "../evil=2"}, false, "pkg/.keep\npkg/a.zip\n"},
        {{"d/../../evil=2"}, false, "pkg/.keep\npkg/a.zip\n"},
        {{"/abs=3"}, false, "pkg/.keep\npkg/a.zip\n"},
        {{std::string(600, 'n') + "=4"}, false, "pkg/.keep\npkg/a.zip\n"},
        // Refused whole: the good entries before the bad one do not stay.
        {{"ok.txt=1", "liar.bin=LIE"}, false, "pkg/.keep\npkg/a.zip\n"},
        {{"ok.txt=1", "bad.bin=CRC"}, false, "pkg/.keep\npkg/a.zip\n"},
        {{"ok.txt=1", "huge.bin=HUGE"}, false, "pkg/.keep\npkg/a.zip\n"},
    };
    for (const Case& c : cases) {
        filetest::python("import shutil, sys; shutil.rmtree(sys.argv[1], True)", {dir / "pkg"});
        std::string zip = makeZip(c.entries);
        EXPECT_EQ(unzip(zip), c.ok) << c.entries[0];
        if (c.tree) EXPECT_EQ(tree(), c.tree) << c.entries[0];
        EXPECT_FALSE(filetest::exists(dir / "evil"));
    }
    EXPECT_EQ(filetest::readFile(dir / "pkg/a\\b"), "");
}

TEST_F(Extract, ContentAndOverwrite) {
    filetest::writeFile(dir / "pkg/d/f.txt", "old");
    std::string zip = makeZip({"d/f.txt=new content"});
    ASSERT_TRUE(unzip(zip, 1 << 20));
    EXPECT_EQ(filetest::readFile(dir / "pkg/d/f.txt"), "new content");
}

TEST_F(Extract, LimitsRefuseBeforeWriting) {
    std::string zip = makeZip({"a.txt=" + std::string(3000, 'a'), "b.txt=" + std::string(3000, 'b')});
    EXPECT_FALSE(unzip(zip, 4000));
    EXPECT_EQ(tree(), "pkg/.keep\npkg/a.zip\n");
    EXPECT_FALSE(unzip(zip, 6000, 1));
    EXPECT_EQ(tree(), "pkg/.keep\npkg/a.zip\n");
    EXPECT_TRUE(unzip(zip, 6000, 2));
}

// A link in the archive's folder is replaced by a real folder, never
// written through; a folder that holds files where an entry's file goes
// refuses the archive, and nothing of it is moved in.
TEST_F(Extract, WhatStandsInTheWay) {
    ASSERT_EQ(filetest::python("import os,sys\nos.makedirs(sys.argv[1]+'/outside')\nos.makedirs(sys.argv[1]+'/pkg')\n"
                               "os.symlink('../outside', sys.argv[1]+'/pkg/sub')",
                               {dir.path()}),
              0);
    std::string zip = makeZip({"sub/f.txt=F"});
    EXPECT_TRUE(unzip(zip));
    EXPECT_EQ(tree(), "pkg/.keep\npkg/a.zip\npkg/sub/f.txt\n");

    filetest::writeFile(dir / "pkg/d/kept.txt", "kept");
    zip = makeZip({"first.txt=1", "d=file"});
    EXPECT_FALSE(unzip(zip));
    EXPECT_EQ(tree(), "pkg/.keep\npkg/a.zip\npkg/d/kept.txt\npkg/sub/f.txt\n");
}

TEST_F(Extract, NotAnArchive) {
    filetest::writeFile(dir / "pkg/a.zip", "not a zip");
    EXPECT_FALSE(unzip(dir / "pkg/a.zip", 1 << 20));
    EXPECT_FALSE(engine::extension::unzipPackage("nofolder.zip", "", dir / "s", ArchiveLimits{}));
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
