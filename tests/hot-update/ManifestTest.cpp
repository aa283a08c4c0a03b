// engine::extension::Manifest: version comparison, diff, resume units, search
// paths, in-place edits written back, and the containment of manifest paths.

#include "engine/files/FileUtils.h"
#include "engine/hot-update/Manifest.h"
#include "tests/files/FileUtilsTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using engine::extension::DownloadUnits;
using engine::extension::Manifest;
using engine::extension::ManifestAsset;

// Reduces a result to -1, 0 or 1, since strcmp promises no more than a sign: 5 gives 1 - 0 = 1,
// and -7 gives 0 - 1 = -1.
int sign(int v) { return (v > 0) - (v < 0); }

// The caller owns the returned manifest and must call release() on it. The root is plain text put
// before relative paths, so "/s/" need not exist on disk.
Manifest* fromText(const std::string& text, const std::string& root = "/s/") {
    auto* m = new Manifest(text, root);
    return m;
}

TEST(ManifestVersions, CompareTable) {
    // `expected` is the sign for a against b. Parts compare as numbers, so 1.10 is above 1.9
    // although its text sorts lower; absent parts count as zero, and letters after a number do not
    // matter.
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"1.10", "1.9", 1},
        {"1.2", "1.2.0.0", 0},
        {"2", "10", -1},
        {"", "1.0", -1},
        {"1.2beta", "1.2", 0},
        {"1.0.0.1", "1.0.0", 1},
        // Numbers beyond int saturate instead of overflowing.
        {"99999999999999999999", "2147483647", 0},
        {"1.99999999999999999999", "1.5", 1},
        {"-1", "0", -1},
        {" 3", "2", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sign(Manifest::compareVersions(c.a, c.b)), c.expected) << c.a << " vs " << c.b;
    // Letters on either side: the sign of strcmp.
    EXPECT_EQ(sign(Manifest::compareVersions("abc", "1.0")), sign(std::strcmp("abc", "1.0")));
    // '1' sorts before 'a' in ASCII, so this expects -1: one side starting with a letter is enough
    // to leave the numeric comparison.
    EXPECT_EQ(sign(Manifest::compareVersions("1.0", "abc")), sign(std::strcmp("1.0", "abc")));
    EXPECT_EQ(sign(Manifest::compareVersions("b", "a")), 1);
}

TEST(ManifestVersions, HandleReplacesTheComparison) {
    Manifest* a = fromText(R"({"version":"1.0"})");
    Manifest* b = fromText(R"({"version":"2.0"})");
    EXPECT_FALSE(a->versionGreaterOrEquals(b, nullptr));
    // A handle that calls all versions equal must turn "greater or equal" true for 1.0 against 2.0
    // while "greater" stays false, which shows that its result replaces the built-in one.
    auto same = [](const std::string&, const std::string&) { return 0; };
    EXPECT_TRUE(a->versionGreaterOrEquals(b, same));
    EXPECT_FALSE(a->versionGreater(b, same));
    a->release();
    b->release();
}

TEST(ManifestDiff, ByMd5Only) {
    Manifest* local = fromText(R"({"assets":{
        "same":{"md5":"aa","path":"x/same.png","size":1},
        "moved":{"md5":"bb","path":"old.png"},
        "changed":{"md5":"cc"},
        "gone":{"md5":"dd"}}})");
    // "same" differs in path, size and compression and "moved" in path, yet neither may appear in
    // the diff, because their md5 is equal. "changed" differs in letter case alone, and that
    // counts as a change.
    Manifest* remote = fromText(R"({"assets":{
        "same":{"md5":"aa","path":"y/other.png","size":99,"compressed":true},
        "moved":{"md5":"bb","path":"new.png"},
        "changed":{"md5":"CC"},
        "new":{"md5":"ee"}}})");
    auto diff = local->computeDiff(remote);
    ASSERT_EQ(diff.size(), 3u);
    EXPECT_EQ(diff.at("changed").type, Manifest::DiffType::MODIFIED);
    // A modified entry carries the remote asset, the one to fetch, not the local "cc".
    EXPECT_EQ(diff.at("changed").asset.md5, "CC");
    EXPECT_EQ(diff.at("gone").type, Manifest::DiffType::DELETED);
    EXPECT_EQ(diff.at("new").type, Manifest::DiffType::ADDED);
    local->release();
    remote->release();
}

TEST(ManifestAssets, FieldsDefaultsAndResumeUnits) {
    Manifest* m = fromText(R"({"packageUrl":"https://h/p","assets":{
        "a":{"md5":"1","downloadState":0,"size":30000000},
        "b":{"downloadState":1,"path":"dir/b.bin","size":1.5},
        "c":{"downloadState":2},
        "d":{"downloadState":3},
        "e":{"size":4294967296},
        "a":{"md5":"second"}}})");
    ASSERT_TRUE(m->isLoaded());
    // The slash missing from the JSON is added, so that a package URL and an asset path can be
    // joined directly.
    EXPECT_EQ(m->getPackageUrl(), "https://h/p/");
    const auto& assets = m->getAssets();
    EXPECT_EQ(assets.at("a").md5, "1") << "the first of two equal keys wins";
    EXPECT_EQ(assets.at("a").size, 30000000.0) << "sizes above 16 MiB keep every byte";
    // A size that is not a whole number reads as 0, and so does 4294967296 below, which is 2^32,
    // one more than 32 unsigned bits hold. Neither keeps the manifest from loading.
    EXPECT_EQ(assets.at("b").size, 0.0);
    EXPECT_EQ(assets.at("e").size, 0.0);
    EXPECT_EQ(assets.at("e").downloadState, ManifestAsset::NOT_MARKED);
    // Without a "path" member the asset's key serves as its path.
    EXPECT_EQ(assets.at("e").path, "e");

    DownloadUnits units;
    // Asset "b" is in state 1 and would be collected, so this unit planted under its key shows
    // whether collecting overwrites it.
    units["b"] = {"kept", "kept", "b", 0};
    m->collectResumeAssets(&units);
    // The two units are "a" and the planted "b"; "e", which has no state, is left out as well.
    ASSERT_EQ(units.size(), 2u) << "states 2 and 3 are skipped";
    EXPECT_EQ(units.at("a").srcUrl, "https://h/p/a");
    EXPECT_EQ(units.at("a").storagePath, "/s/a");
    EXPECT_EQ(units.at("b").srcUrl, "kept") << "a unit already there stays";
    m->release();
}

TEST(ManifestSearchPaths, OrderAndPrepend) {
    Manifest* m = fromText(R"({"searchPaths":["a","b/"]})");
    // The root comes first and the listed paths follow in reverse, each ending in one slash.
    EXPECT_EQ(m->getSearchPaths(), (std::vector<std::string>{"/s/", "/s/b/", "/s/a/"}));

    engine::FileUtils* fu = engine::FileUtils::getInstance();
    // FileUtils is one instance shared by the whole process, so its search paths are saved here
    // and put back at the end for the tests that follow.
    const std::vector<std::string> saved = fu->getSearchPaths();
    fu->setSearchPaths({"/z/"});
    m->prependSearchPaths();
    std::vector<std::string> now = fu->getSearchPaths();
    // Three paths from the manifest plus "/z/" make at least four; the check also keeps begin() +
    // 3 below within the vector.
    ASSERT_GE(now.size(), 4u);
    // Prepending turns the order of getSearchPaths() round: "a", listed first in the JSON, is
    // searched first and the root last of the three.
    EXPECT_EQ(std::vector<std::string>(now.begin(), now.begin() + 3),
              (std::vector<std::string>{"/s/a/", "/s/b/", "/s/"}));
    fu->setSearchPaths(saved);
    m->release();
}

class ManifestFile : public ::testing::Test {
protected:
    filetest::ScratchDir dir;
};

TEST_F(ManifestFile, StateEditsRoundTripKeepingUnknownKeys) {
    const std::string path = dir / "project.manifest";
    filetest::writeFile(path, R"({"version":"1.0","custom":{"keep":[1,2]},"assets":{
        "a":{"md5":"x","extra":"e"},"b":{"md5":"y","downloadState":"odd"}}})");
    Manifest* m = new Manifest(path);
    ASSERT_TRUE(m->isLoaded());
    // Loaded from a file, a manifest takes the folder of that file as its root.
    EXPECT_EQ(m->getManifestRoot(), dir.path() + "/");
    m->setAssetDownloadState("a", ManifestAsset::DOWNLOADED);
    // The state of "b" is a string, not a number, so this edit cannot overwrite it in place; the
    // report below shows what is written instead.
    m->setAssetDownloadState("b", ManifestAsset::DOWNLOADING);
    m->setAssetDownloadState("missing", ManifestAsset::DOWNLOADED);
    m->setUpdating(true);
    const std::string out = dir / "saved.manifest";
    ASSERT_TRUE(m->saveToFile(out));
    m->release();

    std::string report;
    // The hook keeps JSON objects as lists of pairs, because a plain dict would hide a repeated
    // key. The last two checks cover the layout: a final line end and an indent of four spaces.
    ASSERT_EQ(filetest::python(R"(
import json, sys
from collections import OrderedDict
pairs = json.load(open(sys.argv[1]), object_pairs_hook=lambda p: p)
top = dict(pairs)
assets = dict(top["assets"])
b = assets["b"]
print(top["custom"] == [("keep", [1, 2])], dict(assets["a"]).get("downloadState"), dict(assets["a"])["extra"],
      [k for k, _ in b], b[-1][1], top["updating"], open(sys.argv[1]).read().endswith("}\n"),
      open(sys.argv[1]).read().split("\n")[1].startswith("    \""))
)",
                               {out}, &report),
              0);
    // DOWNLOADED is written as 2 and DOWNLOADING as 1. In "b" the odd string stays and the number
    // follows it as a second member.
    EXPECT_EQ(report, "True 2 e ['md5', 'downloadState', 'downloadState'] 1 True True True\n");

    Manifest* again = new Manifest(out);
    ASSERT_TRUE(again->isLoaded());
    EXPECT_TRUE(again->isUpdating());
    EXPECT_EQ(again->getAssets().at("a").downloadState, ManifestAsset::DOWNLOADED);
    again->release();
}

// A string "updating" stays first; setUpdating adds a second member, and a
// reload reads the first one, which is not a boolean.
TEST_F(ManifestFile, DuplicateUpdatingMember) {
    const std::string path = dir / "m.manifest";
    filetest::writeFile(path, R"({"updating":"yes","assets":{}})");
    Manifest* m = new Manifest(path);
    m->setUpdating(true);
    EXPECT_TRUE(m->isUpdating());
    ASSERT_TRUE(m->saveToFile(path));
    m->release();
    EXPECT_NE(filetest::readFile(path).find("\"updating\": \"yes\""), std::string::npos);
    Manifest* again = new Manifest(path);
    EXPECT_FALSE(again->isUpdating());
    again->release();
}

TEST_F(ManifestFile, PathsThatLeaveTheRootAreRefused) {
    // Backslashes and dots inside a name are ordinary characters, while a ".." part that climbs
    // out is not: "d/../../x" goes down one folder and up two. The key ".." fails because it
    // stands in for the path, and an empty path is refused for an asset but accepted as a search
    // path.
    struct Case {
        const char* json;
        bool loads;
    } cases[] = {
        {R"({"assets":{"a":{"path":"../x"}}})", false},
        {R"({"assets":{"a":{"path":"d/../../x"}}})", false},
        {R"({"assets":{"a":{"path":"/etc/passwd"}}})", false},
        {R"({"assets":{"a":{"path":"x\u0000y"}}})", false},
        {R"({"assets":{"..":{}}})", false},
        {R"({"assets":{"a":{"path":""}}})", false},
        {R"({"searchPaths":["../up"]})", false},
        {R"({"searchPaths":["/abs"]})", false},
        {R"({"assets":{"a":{"path":"..\\x"}}})", true},
        {R"({"assets":{"a":{"path":"a..b/..c/x.."}}})", true},
        {R"({"searchPaths":["", "ok/"]})", true},
    };
    for (const Case& c : cases) {
        filetest::writeFile(dir / "c.manifest", c.json);
        Manifest* m = new Manifest(dir / "c.manifest");
        EXPECT_EQ(m->isLoaded(), c.loads) << c.json;
        m->release();
    }
}

TEST_F(ManifestFile, OversizedFileIsRefused) {
    const std::string path = dir / "big.manifest";
    {
        // The block closes the stream, so the whole file is on disk before the manifest reads it.
        std::ofstream out(path, std::ios::binary);
        out << R"({"version":"1","pad":")";
        // The padding alone fills the limit and the JSON around it adds 24 bytes. The text is well
        // formed, so its size is what gets it refused.
        out << std::string(Manifest::kMaxManifestBytes, 'x');
        out << "\"}";
    }
    Manifest* m = new Manifest(path);
    EXPECT_FALSE(m->isLoaded());
    m->release();
}

} // namespace
