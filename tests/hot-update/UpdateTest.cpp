// The whole update against the fixture server on 127.0.0.1: version trees
// made at test time (make_versions.py), each run in its own process
// (hotupdate-driver) so that a run can be ended at a chosen moment.

#include "tests/files/FileUtilsTestSupport.h"
#include "tests/support/Peer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct DriverRun {
    std::string out;
    std::vector<int> codes;             // every event code in order
    std::vector<std::string> events;    // "code assetId|message"
    int state = -1;
    std::vector<std::string> searchPaths;
    bool has(const std::string& text) const { return out.find(text) != std::string::npos; }
    // The codes without progress (5) and asset (6) events.
    std::vector<int> milestones() const {
        std::vector<int> r;
        for (int c : codes)
            if (c != 5 && c != 6) r.push_back(c);
        return r;
    }
    int count(int code) const { return int(std::count(codes.begin(), codes.end(), code)); }
};

class HotUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        filetest::writeFile(dir / "server/.keep", "");
        filetest::writeFile(dir / "writable/.keep", "");
        ASSERT_TRUE(server.start(testsupport::httpFixture({"--root", dir / "server"})));
        ASSERT_EQ(filetest::run({"/usr/bin/python3", testsupport::sourceFile("tests/hot-update/make_versions.py"),
                                 dir.path(), std::to_string(server.port())}),
                  0);
    }

    DriverRun update(std::vector<std::string> extra = {}, const std::string& storage = "") {
        std::vector<std::string> argv{HOTUPDATE_DRIVER, "--local", dir / "bundle/project.manifest", "--storage",
                                      storage.empty() ? dir / "storage" : storage, "--writable",
                                      dir / "writable/"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        DriverRun r;
        filetest::run(argv, &r.out);
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("event ", 0) == 0) {
                r.codes.push_back(std::atoi(line.c_str() + 6));
                r.events.push_back(line.substr(6));
            } else if (line.rfind("state ", 0) == 0) {
                r.state = std::atoi(line.c_str() + 6);
            } else if (line.rfind("searchpath ", 0) == 0) {
                r.searchPaths.push_back(line.substr(11));
            }
        }
        return r;
    }

    // "md5  path" of every file in the storage folder but its manifest.
    std::string storageTree() {
        std::string out;
        filetest::python(R"(
import hashlib, os, sys
root = sys.argv[1]
rows = []
for base, dirs, files in os.walk(root):
    for f in files:
        p = os.path.join(base, f)
        rel = os.path.relpath(p, root)
        if rel != "project.manifest":
            rows.append((rel, hashlib.md5(open(p, "rb").read()).hexdigest()))
print("\n".join("%s  %s" % (m, r) for r, m in sorted(rows)))
)",
                         {dir / "storage"}, &out);
        return out;
    }
    std::string expectedTree() { return filetest::readFile(dir / "expected.txt"); }
    std::string installedVersion() {
        std::string out;
        filetest::python("import json,sys; print(json.load(open(sys.argv[1]))['version'])",
                         {dir / "storage/project.manifest"}, &out);
        return out;
    }
    // The server's line count once no line came for 200 ms (at most 10 s):
    // a line reaches us through a pipe and a reader thread, so it can come
    // after the driver that caused it has ended.
    size_t settledLineCount() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        size_t count = server.lines().size();
        while (std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const size_t now = server.lines().size();
            if (now == count) break;
            count = now;
        }
        return count;
    }
    // Paths the server was asked for since line `from` of its log.
    std::vector<std::string> requestedSince(size_t from) {
        std::vector<std::string> paths;
        std::vector<std::string> lines = server.lines();
        for (size_t i = from; i < lines.size(); ++i) {
            size_t p = lines[i].find("\"path\": \"");
            if (p == std::string::npos) continue;
            p += 9;
            paths.push_back(lines[i].substr(p, lines[i].find('"', p) - p));
        }
        return paths;
    }
    // Edits the served manifest with a Python statement over `m`.
    void editServedManifest(const std::string& statement) {
        ASSERT_EQ(filetest::python("import json,sys\np=sys.argv[1]\nm=json.load(open(p))\n" + statement +
                                       "\njson.dump(m,open(p,'w'))",
                                   {dir / "server/v2/project.manifest"}),
                  0);
    }

    filetest::ScratchDir dir;
    testsupport::Peer server;
};

TEST_F(HotUpdate, CheckThenUpdateInstallsVersionTwo) {
    DriverRun r = update({"--check-first"});
    EXPECT_EQ(r.milestones(), (std::vector<int>{3, 3, 8})) << r.out;
    EXPECT_EQ(r.count(6), 23) << r.out;
    EXPECT_TRUE(r.has("Start to update 23 files from remote package.")) << r.out;
    EXPECT_EQ(r.state, 12);
    EXPECT_EQ(storageTree(), expectedTree());
    EXPECT_FALSE(filetest::exists(dir / "storage/old.txt"));
    EXPECT_FALSE(filetest::exists(dir / "storage_temp"));
    EXPECT_EQ(installedVersion(), "2.0\n");
    ASSERT_GE(r.searchPaths.size(), 2u);
    EXPECT_EQ(r.searchPaths[0], dir / "storage/sp/");
    auto storage = std::find(r.searchPaths.begin(), r.searchPaths.end(), dir / "storage/");
    auto bundle = std::find(r.searchPaths.begin(), r.searchPaths.end(), "");
    EXPECT_TRUE(storage < bundle) << "the storage folder comes before the application's own files";

    DriverRun again = update();
    EXPECT_EQ(again.milestones(), (std::vector<int>{4})) << again.out;
}

TEST_F(HotUpdate, KilledDuringTheBatchResumesWithoutRefetching) {
    DriverRun killed = update({"--kill-after-updated", "12", "--max-concurrent", "4"});
    ASSERT_EQ(killed.count(8), 0) << killed.out;
    std::string saved;
    ASSERT_EQ(filetest::python(R"(
import json, sys
m = json.load(open(sys.argv[1]))
print("\n".join(sorted(k for k in m["assets"] if m["assets"][k].get("downloadState") == 2)))
)",
                               {dir / "storage_temp/project.manifest.temp"}, &saved),
              0);
    std::vector<std::string> done;
    std::istringstream in(saved);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) done.push_back(line);
    ASSERT_FALSE(done.empty()) << "a save point passed before the kill";

    const size_t before = settledLineCount();
    DriverRun resumed = update();
    EXPECT_TRUE(resumed.has("Resuming from previous unfinished update, ")) << resumed.out;
    EXPECT_EQ(resumed.milestones().back(), 8) << resumed.out;
    settledLineCount();
    for (const std::string& path : requestedSince(before))
        for (const std::string& d : done) EXPECT_NE(path, "/v2/" + d) << "fetched again";
    EXPECT_EQ(storageTree(), expectedTree());
}

TEST_F(HotUpdate, KilledDuringTheCommitFinishesAtTheNextStart) {
    DriverRun killed = update({"--kill-after-moves", "3"});
    ASSERT_TRUE(killed.has("killed after 3 moves")) << killed.out;
    EXPECT_EQ(installedVersion(), "1.0\n") << "the manifest moves last";
    EXPECT_TRUE(filetest::exists(dir / "storage_temp/project.manifest"));

    DriverRun next = update();
    EXPECT_EQ(next.milestones(), (std::vector<int>{4})) << next.out;
    EXPECT_EQ(storageTree(), expectedTree());
    EXPECT_EQ(installedVersion(), "2.0\n");
    EXPECT_FALSE(filetest::exists(dir / "storage_temp"));
}

TEST_F(HotUpdate, MissingAssetFailsAndTheRetryFinishes) {
    ASSERT_EQ(std::rename((dir / "server/v2/b.txt").c_str(), (dir / "b.aside").c_str()), 0);
    DriverRun failed = update();
    EXPECT_EQ(failed.milestones(), (std::vector<int>{3, 3, 7, 9})) << failed.out;
    EXPECT_EQ(failed.state, 13);
    EXPECT_EQ(installedVersion(), "1.0\n");
    EXPECT_EQ(filetest::readFile(dir / "storage/old.txt"), "gone in v2\n") << "deleted only at commit";
    EXPECT_EQ(filetest::readFile(dir / "storage/b.txt"), "version one of b\n");

    DriverRun retried = update({"--fix", dir / "b.aside", dir / "server/v2/b.txt"});
    EXPECT_EQ(retried.milestones(), (std::vector<int>{3, 3, 7, 9, 8})) << retried.out;
    EXPECT_EQ(storageTree(), expectedTree());
}

TEST_F(HotUpdate, CorruptedAssetFailsItsCheck) {
    filetest::writeFile(dir / "server/v2/c/new.txt", "tampered\n");
    DriverRun r = update();
    EXPECT_TRUE(r.has("event 7 c/new.txt|Asset file verification failed after downloaded")) << r.out;
    EXPECT_EQ(r.milestones().back(), 9);
    EXPECT_EQ(installedVersion(), "1.0\n");
}

TEST_F(HotUpdate, ArchiveEntriesStayInTheTemporaryFolder) {
    struct Case {
        std::vector<std::string> names;
        bool ok;
    } cases[] = {
        {{"../evil"}, false},
        {{"/abs_hot_update_evil"}, false},
        {{std::string(600, 'n')}, false},
        {{"a\\b", "..\\x"}, true},
    };
    for (const Case& c : cases) {
        filetest::python("import shutil,sys\nfor d in sys.argv[1:]: shutil.rmtree(d, True)",
                         {dir / "storage_temp"});
        std::vector<std::string> args{dir / "server/v2/pack.zip"};
        args.insert(args.end(), c.names.begin(), c.names.end());
        ASSERT_EQ(filetest::python(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for n in sys.argv[2:]:
        z.writestr(n, b"x")
)",
                                   args),
                  0);
        // Digest not checked natively: the archive's content is the case. Its
        // size is the new archive's (an asset larger than its manifest size is refused).
        editServedManifest("import os\nm['assets']['pack.zip']['md5']='none'\n"
                           "m['assets']['pack.zip']['size']=os.path.getsize(os.path.dirname(p)+'/pack.zip')");
        DriverRun r = update();
        if (c.ok) {
            EXPECT_EQ(r.milestones().back(), 8) << r.out;
            EXPECT_EQ(filetest::readFile(dir / "storage/a\\b"), "x");
            EXPECT_EQ(filetest::readFile(dir / "storage/..\\x"), "x");
        } else {
            EXPECT_EQ(r.milestones(), (std::vector<int>{3, 3, 10, 7, 9})) << r.out;
            EXPECT_TRUE(r.has("|Unable to decompress file " + dir.path() + "/storage_temp/pack.zip")) << r.out;
        }
        EXPECT_FALSE(filetest::exists(dir / "evil"));
        EXPECT_FALSE(filetest::exists("/abs_hot_update_evil"));
    }
}

TEST_F(HotUpdate, ManifestThatClimbsOutIsNotParsed) {
    editServedManifest("m['assets']['x']={'path':'../x','md5':'00'}");
    DriverRun r = update();
    EXPECT_EQ(r.milestones(), (std::vector<int>{3, 2})) << r.out;
    EXPECT_EQ(r.state, 1);
}

TEST_F(HotUpdate, WritableRootAsStorageIsRefused) {
    DriverRun r = update({}, dir / "writable");
    EXPECT_EQ(r.milestones(), (std::vector<int>{0})) << r.out;
    EXPECT_EQ(r.state, 0);
    DriverRun above = update({}, dir.path());
    EXPECT_EQ(above.state, 0);
    EXPECT_TRUE(filetest::exists(dir / "writable/.keep"));
}

TEST_F(HotUpdate, FullDiskEndsFailed) {
    DriverRun r = update({"--fsize-limit", "32768"});
    EXPECT_EQ(r.count(8), 0) << r.out;
    EXPECT_EQ(r.milestones().back(), 9) << r.out;
    EXPECT_EQ(r.state, 13);
    EXPECT_EQ(installedVersion(), "1.0\n");
}

// A shipped manifest newer than the installed hot update (1.5 over 1.0)
// replaces it and decides where to look.
TEST_F(HotUpdate, ShippedManifestCases) {
    struct Case {
        const char* name;
        const char* edit;     // Python over the shipped manifest `m`
        bool dropVersionFile;
        std::vector<int> milestones;
        int state;
    } cases[] = {
        {"no URLs", "del m['remoteManifestUrl']; del m['remoteVersionUrl']", false, {1}, 1},
        {"manifest only", "del m['remoteVersionUrl']", false, {3, 8}, 12},
        {"version file 404", "", true, {3, 8}, 12},
        {"shipped newer than the cached update", "m['version']='3.0'", false, {4}, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(filetest::python("import json,sys\np=sys.argv[1]\nm=json.load(open(p))\nm['remoteVersionUrl']=m['packageUrl']+'version.manifest'\nm['remoteManifestUrl']=m['packageUrl']+'project.manifest'\nm['version']='1.5'\n" +
                                       std::string(c.edit) + "\njson.dump(m,open(p,'w'))",
                                   {dir / "bundle/project.manifest"}),
                  0);
        if (c.dropVersionFile) std::rename((dir / "server/v2/version.manifest").c_str(), (dir / "v.aside").c_str());
        DriverRun r = update();
        EXPECT_EQ(r.milestones(), c.milestones) << r.out;
        EXPECT_EQ(r.state, c.state);
        if (c.dropVersionFile) std::rename((dir / "v.aside").c_str(), (dir / "server/v2/version.manifest").c_str());
        if (c.state == 12 && c.milestones.back() == 8) EXPECT_EQ(storageTree(), expectedTree());
        if (c.milestones == std::vector<int>{4})
            EXPECT_FALSE(filetest::exists(dir / "storage/old.txt")) << "the older hot update was dropped";
        // Back to version 1 installed for the next case.
        filetest::python("import shutil,sys\nfor d in sys.argv[1:]: shutil.rmtree(d, True)",
                         {dir / "storage", dir / "storage_temp"});
        ASSERT_EQ(filetest::run({"/usr/bin/python3", testsupport::sourceFile("tests/hot-update/make_versions.py"),
                                 dir.path(), std::to_string(server.port())}),
                  0);
    }
}

} // namespace
