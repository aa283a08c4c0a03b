// The whole update against the fixture server on 127.0.0.1: version trees
// made at test time (make_versions.py), each run in its own process
// (hotupdate-driver) so that a run can be ended at a chosen moment.

#include "engine/hot-update/PackageFiles.h"
#include "tests/files/FileUtilsTestSupport.h"
#include "tests/support/Peer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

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

    // `interrupt`: calls the preloaded file system carries out and then
    // answers as interrupted (tests/files/interrupting_preload.c); the
    // driver's error output then joins its output.
    // interrupt: the interrupting preload's setting; faults: the fault
    // interposer's settings (tests/faults), for the driver's own calls.
    DriverRun update(std::vector<std::string> extra = {}, const std::string& storage = "",
                     const std::string& interrupt = "", const std::vector<std::string>& faults = {}) {
        std::vector<std::string> argv;
        if (!interrupt.empty())
            argv = {"/usr/bin/env", std::string("LD_PRELOAD=") + INTERRUPTING_FS, "ASAN_OPTIONS=verify_asan_link_order=0",
                    "ENGINE_TEST_INTERRUPT_AFTER_ACTING=" + interrupt, "/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1"};
        if (!faults.empty()) {
            argv = {"/usr/bin/env", std::string("LD_PRELOAD=") + FAULT_INTERPOSER,
                    "ASAN_OPTIONS=verify_asan_link_order=0", "FAULT_PROGRAM=hotupdate-driver"};
            argv.insert(argv.end(), faults.begin(), faults.end());
            argv.insert(argv.end(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1"});
        }
        for (const std::string& arg : {std::string(HOTUPDATE_DRIVER), std::string("--local"),
                                       dir / "bundle/project.manifest", std::string("--storage"),
                                       storage.empty() ? dir / "storage" : storage, std::string("--writable"),
                                       dir / "writable/"})
            argv.push_back(arg);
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

    // "md5  path" of every file in the storage folder but its manifest (links
    // not followed), one line each.
    std::string storageTree() {
        const std::string root = dir / "storage/";
        std::vector<std::pair<std::string, std::string>> rows;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->symlink_status(ec).type() != fs::file_type::regular) continue;
            const std::string relative = it->path().string().substr(root.size());
            if (relative != "project.manifest")
                rows.emplace_back(relative, engine::extension::md5OfFile(it->path().string()));
        }
        std::sort(rows.begin(), rows.end());
        std::string out;
        for (const auto& [relative, md5] : rows) out += md5 + "  " + relative + "\n";
        return out.empty() ? "\n" : out;
    }
    std::string expectedTree() { return filetest::readFile(dir / "expected.txt"); }
    std::string versionOneTree() { return filetest::readFile(dir / "expected-v1.txt"); }
    // Version 1 installed anew, with make_versions.py's options.
    void remake(std::vector<std::string> options = {}) {
        filetest::python("import shutil,sys\nfor d in sys.argv[1:]: shutil.rmtree(d, True)",
                         {dir / "storage", dir / "storage_temp", dir / "storage_state"});
        std::vector<std::string> argv{"/usr/bin/python3", testsupport::sourceFile("tests/hot-update/make_versions.py"),
                                      dir.path(), std::to_string(server.port())};
        argv.insert(argv.end(), options.begin(), options.end());
        ASSERT_EQ(filetest::run(argv), 0);
        std::error_code ec;
        fs::remove_all(dir / "storage.pristine", ec);
        fs::copy(dir / "storage", dir / "storage.pristine", fs::copy_options::recursive, ec);
        ASSERT_FALSE(ec) << ec.message();
    }
    // Version 1 installed again as remake() left it, with no update under way.
    void resetStorage() {
        std::error_code ec;
        for (const char* d : {"storage", "storage_temp", "storage_state"}) fs::remove_all(dir / d, ec);
        fs::copy(dir / "storage.pristine", dir / "storage", fs::copy_options::recursive, ec);
        ASSERT_FALSE(ec) << ec.message();
    }
    // The storage folder holds version 1 or version 2 whole: its manifest
    // and exactly that version's files.
    void expectOneVersionWhole(const std::string& when) {
        const std::string version = installedVersion();
        if (version == "1.0\n")
            EXPECT_EQ(storageTree(), versionOneTree()) << when;
        else if (version == "2.0\n")
            EXPECT_EQ(storageTree(), expectedTree()) << when;
        else
            ADD_FAILURE() << when << ": installed version " << version;
    }
    // The installed manifest's "version", with a line end.
    std::string installedVersion() {
        std::smatch m;
        const std::string text = filetest::readFile(dir / "storage/project.manifest");
        return std::regex_search(text, m, std::regex("\"version\"\\s*:\\s*\"([^\"]*)\"")) ? m[1].str() + "\n" : "";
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

    // The served archive was rewritten: its digest is not checked natively,
    // and its manifest size becomes the new archive's (an asset larger than
    // its manifest size is refused).
    void serveRewrittenArchive() {
        editServedManifest("import os\nm['assets']['pack.zip']['md5']='none'\n"
                           "m['assets']['pack.zip']['size']=os.path.getsize(os.path.dirname(p)+'/pack.zip')");
    }

    void stopEveryRenameOfTheCommit(bool failAtStart);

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
                               {dir / "storage_state/project.manifest.temp"}, &saved),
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
    EXPECT_TRUE(filetest::exists(dir / "storage_state/commit/project.manifest"));

    DriverRun next = update();
    EXPECT_EQ(next.milestones(), (std::vector<int>{4})) << next.out;
    EXPECT_EQ(storageTree(), expectedTree());
    EXPECT_EQ(installedVersion(), "2.0\n");
    EXPECT_FALSE(filetest::exists(dir / "storage_temp"));
    EXPECT_FALSE(filetest::exists(dir / "storage_state"));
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
                         {dir / "storage_temp", dir / "storage_state"});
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
        // The archive's content is the case.
        serveRewrittenArchive();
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
        remake();
    }
}

// v1 has f/x.txt, h/deep/y.txt and files g and z; v2 has files f and h, and
// g/x.txt and the archive's z/ folder.
TEST_F(HotUpdate, FolderThatBecomesAFileAndTheReverse) {
    remake({"--types"});
    ASSERT_EQ(storageTree(), versionOneTree());
    DriverRun r = update();
    EXPECT_EQ(r.milestones(), (std::vector<int>{3, 3, 8})) << r.out;
    EXPECT_EQ(installedVersion(), "2.0\n");
    EXPECT_EQ(storageTree(), expectedTree());
    EXPECT_FALSE(filetest::exists(dir / "storage_temp"));
    EXPECT_FALSE(filetest::exists(dir / "storage_state"));
}

// A stop after every rename of the commit: the next start finishes it, or,
// when a step fails there too, undoes it; either way one version is whole,
// and the next update ends on version 2.
void HotUpdate::stopEveryRenameOfTheCommit(bool failAtStart) {
    int stops = 0;
    remake({"--types"});
    for (int n = 1;; ++n) {
        SCOPED_TRACE("stop after rename " + std::to_string(n) + (failAtStart ? ", start fails" : ""));
        ASSERT_LT(n, 100);
        resetStorage();
        DriverRun killed = update({"--kill-after-moves", std::to_string(n)});
        if (!killed.has("killed after")) {
            EXPECT_EQ(killed.milestones().back(), 8) << killed.out;
            break;
        }
        ++stops;
        DriverRun start = update(failAtStart ? std::vector<std::string>{"--start-only", "--fail-step", "1"}
                                             : std::vector<std::string>{"--start-only"});
        expectOneVersionWhole("at the next start");
        // The update after an undo is the failed-step test's.
        if (failAtStart) continue;
        const bool installed = installedVersion() == "2.0\n";
        DriverRun next = update();
        EXPECT_EQ(next.milestones().back(), installed ? 4 : 8) << next.out;
        EXPECT_EQ(installedVersion(), "2.0\n");
        EXPECT_EQ(storageTree(), expectedTree());
    }
    EXPECT_GT(stops, 10) << "every file moves and what it replaces is kept";
}

TEST_F(HotUpdate, EveryStopOfTheCommitIsFinishedWhole) { stopEveryRenameOfTheCommit(false); }
TEST_F(HotUpdate, EveryStopOfTheCommitIsUndoneWholeWhenFinishingFails) { stopEveryRenameOfTheCommit(true); }

// A rename of the commit that fails undoes it at once: version 1 whole, and
// the next update installs version 2 without fetching again.
TEST_F(HotUpdate, EveryFailedStepOfTheCommitUndoesIt) {
    remake({"--types"});
    for (int n = 1;; ++n) {
        SCOPED_TRACE("rename " + std::to_string(n) + " fails");
        ASSERT_LT(n, 100);
        resetStorage();
        DriverRun failed = update({"--fail-step", std::to_string(n)});
        if (!failed.has("failed step")) {
            EXPECT_EQ(failed.milestones().back(), 8) << failed.out;
            break;
        }
        EXPECT_EQ(failed.milestones().back(), 9) << failed.out;
        EXPECT_EQ(installedVersion(), "1.0\n");
        EXPECT_EQ(storageTree(), versionOneTree());
        const size_t before = settledLineCount();
        DriverRun next = update();
        EXPECT_EQ(next.milestones().back(), 8) << next.out;
        EXPECT_EQ(storageTree(), expectedTree());
        settledLineCount();
        for (const std::string& path : requestedSince(before))
            EXPECT_TRUE(path == "/v2/version.manifest" || path == "/v2/project.manifest") << path << " fetched again";
    }
}

// An undo that cannot open the commit's backup (the old version's only
// copy of what the commit replaced) keeps it, record and all: the next
// start takes the commit over and leaves one version whole.
TEST_F(HotUpdate, AnUndoThatCannotOpenTheBackupKeepsItForTheNextStart) {
    remake();
    resetStorage();
    // The commit opens the backup first; every later open of it fails.
    DriverRun failed = update({"--fail-step", "2"}, "", "",
                              {"FAULT_KIND=open", "FAULT_PATH=commit/backup", "FAULT_AT=2", "FAULT_TIMES=1000",
                               "FAULT_ERRNO=EIO"});
    EXPECT_TRUE(failed.has("failed open 2 EIO")) << "the undo's open never came:\n" << failed.out;
    ASSERT_FALSE(failed.milestones().empty()) << failed.out;
    EXPECT_EQ(failed.milestones().back(), 9) << failed.out;
    EXPECT_TRUE(filetest::exists(dir / "storage_state/commit/project.manifest")) << "the record is kept";
    EXPECT_TRUE(filetest::exists(dir / "storage_state/commit/backup")) << "the backup is kept";
    DriverRun start = update({"--start-only"});
    expectOneVersionWhole("the next start");
    EXPECT_FALSE(filetest::exists(dir / "storage_state/commit")) << start.out;
}

// A start after an interrupted commit whose list or record cannot be read
// does nothing on it; the next start finishes or undoes it whole.
TEST_F(HotUpdate, AnInterruptedCommitWhoseRecordsCannotBeReadWaitsForTheNextStart) {
    struct Case {
        const char* what;
        std::string path;
    } cases[] = {
        {"the list of moves", "commit/moves"},
        {"the commit's record", "commit/project.manifest"},
    };
    remake();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetStorage();
        DriverRun killed = update({"--kill-after-moves", "3"});
        ASSERT_TRUE(killed.has("killed after")) << killed.out;
        const std::string before = storageTree();
        DriverRun unread = update({"--start-only"}, "", "",
                                  {"FAULT_KIND=read", "FAULT_PATH=" + c.path, "FAULT_AT=1", "FAULT_TIMES=1000",
                                   "FAULT_ERRNO=EIO"});
        EXPECT_TRUE(unread.has("failed read 1 EIO")) << "the read never came:\n" << unread.out;
        EXPECT_EQ(storageTree(), before) << "nothing finished or undone:\n" << unread.out;
        EXPECT_TRUE(filetest::exists(dir / "storage_state/commit/project.manifest")) << "the record is kept";
        DriverRun start = update({"--start-only"});
        expectOneVersionWhole("the next start");
        EXPECT_FALSE(filetest::exists(dir / "storage_state/commit")) << start.out;
    }
}

// On a network or FUSE file system a signal can cut a change short after the
// server made it. A step of the update so made counts as made: a move of the
// commit, an archive's entry moved into place, the archive's removal once
// unpacked; and when a failed commit is undone, the removal of its record.
TEST_F(HotUpdate, ChangesCarriedOutBeforeAnInterruptionCount) {
    struct Case {
        const char* what;
        std::string interrupt;
        std::vector<std::string> extra;
        int last;  // the last milestone: 8 finished, 9 failed
    } cases[] = {
        {"a move of the commit", "renameat:b.txt", {}, 8},
        {"an archive's entry moved into place", "renameat:two.txt", {}, 8},
        {"the archive's removal", "remove:/pack.zip", {}, 8},
        {"the record's removal when a failed commit is undone", "unlink:/commit/project.manifest",
         {"--fail-step", "2"}, 9},
    };
    remake();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetStorage();
        DriverRun r = update(c.extra, "", c.interrupt);
        const std::string call = c.interrupt.substr(0, c.interrupt.find(':'));
        EXPECT_TRUE(r.has("interrupting fs: " + call + " ")) << "the call never came:\n" << r.out;
        ASSERT_FALSE(r.milestones().empty()) << r.out;
        EXPECT_EQ(r.milestones().back(), c.last) << r.out;
        if (c.last == 8) {
            EXPECT_EQ(installedVersion(), "2.0\n");
            EXPECT_EQ(storageTree(), expectedTree());
        } else {
            EXPECT_EQ(installedVersion(), "1.0\n");
            EXPECT_EQ(storageTree(), versionOneTree());
            EXPECT_FALSE(filetest::exists(dir / "storage_state/commit")) << "the undone commit is gone";
        }
        EXPECT_FALSE(filetest::exists(dir / "storage_temp/pack.zip"));
    }
}

// A stop at each settled asset: version 1 stays whole, the next update
// resumes to version 2.
TEST_F(HotUpdate, EveryStopOfTheBatchLeavesVersionOne) {
    remake({"--types"});
    for (int n = 1;; ++n) {
        SCOPED_TRACE("stop at asset " + std::to_string(n));
        ASSERT_LT(n, 100);
        resetStorage();
        DriverRun killed = update({"--kill-after-updated", std::to_string(n), "--max-concurrent", "1"});
        if (killed.count(8) || killed.count(9)) {
            EXPECT_EQ(killed.milestones().back(), 8) << killed.out;
            break;
        }
        DriverRun start = update({"--start-only"});
        EXPECT_EQ(installedVersion(), "1.0\n");
        EXPECT_EQ(storageTree(), versionOneTree());
        DriverRun next = update();
        EXPECT_EQ(next.milestones().back(), 8) << next.out;
        EXPECT_EQ(storageTree(), expectedTree());
    }
}

// The update's own files are out of reach: an asset named "project.manifest",
// or archive entries named like the update's files, never make a failed
// update (b.txt answers 404) count as installed, with or without a stop.
TEST_F(HotUpdate, AssetsAndEntriesCannotPassForTheUpdateState) {
    struct Case {
        const char* name;
        bool entries;    // else an asset named project.manifest
        bool kill;
    } cases[] = {
        {"asset", false, false},
        {"asset, stopped", false, true},
        {"entries", true, false},
        {"entries, stopped", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        remake();
        ASSERT_EQ(std::rename((dir / "server/v2/b.txt").c_str(), (dir / "b.aside").c_str()), 0);
        if (c.entries) {
            // A manifest that claims version 9.9, and junk for the others.
            ASSERT_EQ(filetest::python(R"(
import json, sys, zipfile
m = json.load(open(sys.argv[2]))
m["version"] = "9.9"
m["assets"] = {}
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("z/one.txt", b"one\n")
    z.writestr("project.manifest", json.dumps(m))
    z.writestr("project.manifest.temp", b"{")
    z.writestr("version.manifest", b"{")
)",
                                       {dir / "server/v2/pack.zip", dir / "server/v2/project.manifest"}),
                      0);
            serveRewrittenArchive();
        } else {
            // The served manifest itself, so that it loads.
            editServedManifest("m['assets']['project.manifest']={'md5':'none'}");
        }
        DriverRun first =
            update(c.kill ? std::vector<std::string>{"--kill-at-asset", c.entries ? "pack.zip" : "project.manifest"}
                          : std::vector<std::string>{});
        if (!c.kill) {
            EXPECT_EQ(first.milestones().back(), 9) << first.out;
        }
        DriverRun second = update();
        EXPECT_TRUE(second.has("event 7 b.txt|")) << second.out;
        EXPECT_EQ(second.milestones().back(), 9) << second.out;
        EXPECT_EQ(installedVersion(), "1.0\n");
        EXPECT_EQ(filetest::readFile(dir / "storage/b.txt"), "version one of b\n");

        ASSERT_EQ(std::rename((dir / "b.aside").c_str(), (dir / "server/v2/b.txt").c_str()), 0);
        DriverRun fixed = update();
        EXPECT_EQ(fixed.milestones().back(), 8) << fixed.out;
        EXPECT_EQ(installedVersion(), "2.0\n");
        EXPECT_EQ(filetest::readFile(dir / "storage/b.txt"), "version two of b, longer\n");
    }
}

// Links already in the temporary and storage folders are never written
// through: by a download, an extraction or the commit.
TEST_F(HotUpdate, LinksInTheFoldersAreNeverFollowed) {
    // First run: c/new.txt and the archive fail, the rest waits in the
    // temporary folder.
    ASSERT_EQ(std::rename((dir / "server/v2/pack.zip").c_str(), (dir / "pack.aside").c_str()), 0);
    ASSERT_EQ(std::rename((dir / "server/v2/c").c_str(), (dir / "c.aside").c_str()), 0);
    DriverRun failed = update();
    ASSERT_EQ(failed.milestones().back(), 9) << failed.out;
    ASSERT_EQ(filetest::python(R"(
import os, shutil, sys
d = sys.argv[1]
for o in ("outside-temp", "outside-storage"):
    os.makedirs(os.path.join(d, o), exist_ok=True)
for f in ("storage_temp/c", "storage_temp/z"):
    shutil.rmtree(os.path.join(d, f), True)
    os.symlink("../outside-temp", os.path.join(d, f))
for f in ("storage/c", "storage/z"):
    os.symlink("../outside-storage", os.path.join(d, f))
)",
                               {dir.path()}),
              0);
    ASSERT_EQ(std::rename((dir / "pack.aside").c_str(), (dir / "server/v2/pack.zip").c_str()), 0);
    ASSERT_EQ(std::rename((dir / "c.aside").c_str(), (dir / "server/v2/c").c_str()), 0);

    DriverRun r = update();
    EXPECT_EQ(r.milestones().back(), 8) << r.out;
    std::string outside;
    filetest::python("import os,sys\nfor d in sys.argv[1:]:\n  for b, _, fs in os.walk(d):\n    for f in fs: print(os.path.join(b, f))",
                     {dir / "outside-temp", dir / "outside-storage"}, &outside);
    EXPECT_EQ(outside, "");
    EXPECT_EQ(storageTree(), expectedTree());
    EXPECT_EQ(filetest::python("import os,sys\nsys.exit(0 if all(os.path.isdir(p) and not os.path.islink(p) for p in sys.argv[1:]) else 1)",
                               {dir / "storage/c", dir / "storage/z"}),
              0);
}

// An archive that is refused leaves nothing of itself in the temporary
// folder: checked against the limits before anything is written, and
// extracted whole or not at all.
TEST_F(HotUpdate, RefusedArchiveLeavesNothing) {
    struct Case {
        const char* name;
        const char* make;   // Python: writes the archive at p
        std::vector<std::string> options;
    } cases[] = {
        {"an entry above the byte limit",
         "z.writestr('z/one.txt', b'one')\nz.writestr('z/big.bin', bytes(3 << 20))",
         {"--max-archive-bytes", "1048576"}},
        {"entries above the byte limit together",
         "z.writestr('z/a.bin', bytes(600000))\nz.writestr('z/b.bin', bytes(600000))",
         {"--max-archive-bytes", "1048576"}},
        {"an entry that fails its CRC", "z.writestr('z/one.txt', b'one')\nz.writestr('z/bad.bin', b'B' * 5000)", {}},
        {"an entry longer than it declares", "z.writestr('z/one.txt', b'one')\nz.writestr('z/liar.bin', b'L' * 5000)", {}},
        {"more entries than the limit", "for i in range(101): z.writestr('z/e%d' % i, b'')",
         {"--max-archive-entries", "100"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        remake();
        ASSERT_EQ(filetest::python(std::string(R"(
import struct, sys, zipfile
p = sys.argv[1]
with zipfile.ZipFile(p, "w", zipfile.ZIP_DEFLATED) as z:
)") + "    " + std::regex_replace(std::string(c.make), std::regex("\n"), "\n    ") + R"(
data = bytearray(open(p, "rb").read())
if b"bad.bin" in data:
    cd = data.rfind(b"PK\x01\x02")
    data[cd + 16] ^= 0xFF                     # CRC in the central directory
    lh = data.rfind(b"PK\x03\x04")
    data[lh + 14] ^= 0xFF                     # and in the local header
if b"liar.bin" in data:
    cd = data.rfind(b"PK\x01\x02")
    struct.pack_into("<I", data, cd + 24, 10)
    lh = data.rfind(b"PK\x03\x04")
    struct.pack_into("<I", data, lh + 22, 10)
open(p, "wb").write(data)
)",
                                   {dir / "server/v2/pack.zip"}),
                  0);
        serveRewrittenArchive();
        std::vector<std::string> options = c.options;
        DriverRun r = update(options);
        EXPECT_EQ(r.milestones(), (std::vector<int>{3, 3, 10, 7, 9})) << r.out;
        EXPECT_FALSE(filetest::exists(dir / "storage_temp/z")) << "an entry of the refused archive stayed";
        EXPECT_FALSE(filetest::exists(dir / "storage_temp/pack.zip"));
        std::string staged;
        filetest::python("import os,sys\nfor b, _, fs in os.walk(sys.argv[1]):\n  for f in fs: print(f)",
                         {dir / "storage_state/extracting"}, &staged);
        EXPECT_EQ(staged, "");
        EXPECT_EQ(installedVersion(), "1.0\n");
    }
}

// Update files that older builds left in the temporary folder still work: an
// interrupted commit (its manifest there, no "project.manifest.temp"
// beside it) is finished; an interrupted batch resumes; a "project.manifest"
// beside a "project.manifest.temp" was an asset and is not taken for a
// commit.
TEST_F(HotUpdate, OlderBuildsUpdateFilesStillWork) {
    // Everything of version 2 as a finished batch left it.
    const char* olderBatch = R"(
import io, json, os, shutil, sys, zipfile
d = sys.argv[1]; moved = sys.argv[2:]
t = os.path.join(d, "storage_temp"); srv = os.path.join(d, "server/v2")
m = json.load(open(os.path.join(srv, "project.manifest")))
for k in m["assets"]:
    if k == "pack.zip":
        zipfile.ZipFile(os.path.join(srv, k)).extractall(t)
    else:
        os.makedirs(os.path.dirname(os.path.join(t, k)), exist_ok=True)
        shutil.copy(os.path.join(srv, k), os.path.join(t, k))
    m["assets"][k]["downloadState"] = 2
if moved == ["batch"]:
    m["updating"] = True
    m["assets"]["b.txt"]["downloadState"] = 0
    os.remove(os.path.join(t, "b.txt"))
    json.dump(m, open(os.path.join(t, "project.manifest.temp"), "w"))
    shutil.copy(os.path.join(srv, "project.manifest"), os.path.join(t, "project.manifest"))
else:
    m["updating"] = False
    json.dump(m, open(os.path.join(t, "project.manifest"), "w"))
    for f in moved:
        os.makedirs(os.path.dirname(os.path.join(d, "storage", f)), exist_ok=True)
        os.replace(os.path.join(t, f), os.path.join(d, "storage", f))
)";
    for (const std::vector<std::string>& form :
         {std::vector<std::string>{"b.txt", "c/new.txt"}, std::vector<std::string>{}, std::vector<std::string>{"batch"}}) {
        const bool batch = form == std::vector<std::string>{"batch"};
        SCOPED_TRACE(batch ? "batch" : "commit after " + std::to_string(form.size()) + " moves");
        remake();
        std::vector<std::string> args{dir.path()};
        args.insert(args.end(), form.begin(), form.end());
        ASSERT_EQ(filetest::python(olderBatch, args), 0);
        const size_t before = settledLineCount();
        DriverRun r = update();
        EXPECT_EQ(r.milestones().back(), batch ? 8 : 4) << r.out;
        if (batch) {
            EXPECT_TRUE(r.has("Resuming from previous unfinished update, 1 files")) << r.out;
        }
        EXPECT_EQ(installedVersion(), "2.0\n");
        EXPECT_EQ(storageTree(), expectedTree());
        settledLineCount();
        for (const std::string& path : requestedSince(before))
            EXPECT_TRUE(path == "/v2/version.manifest" || path == "/v2/project.manifest" || path == "/v2/b.txt")
                << path << " fetched again";
    }
}

} // namespace
