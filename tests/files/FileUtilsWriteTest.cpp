// Writing files, directories, removal, renaming, sizes and listings.

#include <algorithm>
#include <functional>
#include <csignal>
#include <gtest/gtest.h>
#include <set>
#include <sys/resource.h>

#include "FileUtilsTestSupport.h"
#include "InterruptingFileSystem.h"
#include "engine/files/AtomicFile.h"
#include "engine/foundation/RetryInterrupted.h"

namespace {

// Runs write, create, remove, rename and listing calls in a scratch directory and checks the disk
// afterwards by independent means: plain streams for contents and the find tool for names.
// Comparing whole directory listings also exposes temporary files left behind. Failures are
// brought about by a file size limit in a forked child and by injected interruptions, and the last
// test checks the permission bits that AtomicFile gives new files.
class FileUtilsWrite : public ::testing::Test {
protected:
    // Names directly inside folder, hidden ones included, sorted because find prints them in
    // directory order. Using find keeps the listing code under test from vouching for itself.
    std::vector<std::string> entriesOf(const std::string& folder)
    {
        std::vector<std::string> names;
        std::string out;
        filetest::run({"/usr/bin/find", folder, "-mindepth", "1", "-maxdepth", "1", "-printf", "%f\\n"}, &out);
        // find ends each name with a newline, so nothing is left over after the last one: "a\nb\n"
        // gives a and b, and empty output gives an empty list.
        for (size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
            names.push_back(out.substr(start, end - start));
        std::sort(names.begin(), names.end());
        return names;
    }

    filetest::ScratchDir dir;
    std::unique_ptr<engine::FileUtilsLinux> files = filetest::makeFileUtils();
};

TEST_F(FileUtilsWrite, WritesReplaceTheWholeFile)
{
    std::string path = dir / "out.bin";
    // The length 7 covers "first", the zero byte and "x"; without it the string would end at the
    // zero.
    ASSERT_TRUE(files->writeStringToFile(std::string("first\0x", 7), path));
    EXPECT_EQ(filetest::readFile(path), std::string("first\0x", 7));

    engine::Data data;
    // Three bytes replace seven, so any remainder of the longer file would show.
    data.copy(reinterpret_cast<const unsigned char*>("2nd"), 3);
    ASSERT_TRUE(files->writeDataToFile(data, path));
    EXPECT_EQ(filetest::readFile(path), "2nd");

    // Empty Data is written as an empty file, not refused.
    ASSERT_TRUE(files->writeDataToFile(engine::Data(), path));
    EXPECT_EQ(filetest::readFile(path), "");
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"out.bin"}); // no temporary left
}

TEST_F(FileUtilsWrite, WriteIntoMissingDirectoryCreatesNothing)
{
    // Writing does not create parent directories, and the failure must not leave a temporary file
    // either.
    EXPECT_FALSE(files->writeStringToFile("x", dir / "nowhere/out.txt"));
    EXPECT_TRUE(entriesOf(dir.path()).empty());
}

// The child may write only 64 KiB per file; with SIGXFSZ ignored the write
// fails with EFBIG instead of killing it.
TEST_F(FileUtilsWrite, FailedWriteLeavesTheOldFileByteForByte)
{
    std::string path = dir / "manifest.json";
    std::string old = "{\"version\": \"1.0\", \"assets\": {}}\n";
    filetest::writeFile(path, old);

    // The limit and the ignored signal apply to a whole process, so they are confined to a child.
    // It leaves through _exit, which runs no destructors; otherwise it would remove the scratch
    // directory that the parent still has to inspect.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        // 64 KiB is 65536 bytes, and each write below tries 1048576, sixteen times as much, so
        // neither can complete.
        struct rlimit limit {64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        auto* sink = files.get();
        bool stringWritten = sink->writeStringToFile(std::string(1 << 20, 'x'), path);
        engine::Data data;
        // The temporary string lives until the end of this statement, so the pointer stays valid
        // throughout the call.
        data.copy(reinterpret_cast<const unsigned char*>(std::string(1 << 20, 'y').data()), 1 << 20);
        bool dataWritten = sink->writeDataToFile(data, path);
        ::_exit(stringWritten || dataWritten ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by the signal did not exit normally, which would mean the write was never
    // given the chance to report its failure.
    ASSERT_TRUE(WIFEXITED(status));
    // The child exits with 0 when both writes answered false.
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a write past the file size limit answered true";
    EXPECT_EQ(filetest::readFile(path), old);
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"manifest.json"});
}

TEST_F(FileUtilsWrite, CreateDirectory)
{
    // None of a, b and c exists yet, so the call has to create the parents too. Below, a path
    // ending in '/' is accepted as well.
    std::string nested = dir / "a/b/c";
    EXPECT_TRUE(files->createDirectory(nested));
    EXPECT_TRUE(files->isDirectoryExist(dir / "a/b/c"));
    EXPECT_TRUE(files->createDirectory(nested)); // again: already there
    EXPECT_TRUE(files->createDirectory(dir / "a/b/d/"));

    filetest::writeFile(dir / "file", "x");
    // A regular file stands where a parent directory is needed, so the call has to fail without
    // creating anything.
    EXPECT_FALSE(files->createDirectory(dir / "file/sub/deeper"));
    EXPECT_FALSE(filetest::exists(dir / "file/sub"));
}

// The script engine's collector stops the engine thread with a signal; a
// call it interrupts is made again, not taken for a failure.
TEST_F(FileUtilsWrite, InterruptedCallsAreMadeAgain)
{
    // Every call below is interrupted once.
    engine::interrupted::interruptNextCallsOnThisThread(1000);
    // Results are stored and judged after the injection is switched off, so the checks' own file
    // calls are not interrupted as well.
    bool made = files->createDirectory(dir / "made/while/interrupted");
    bool written = files->writeStringToFile("written", dir / "made/file");
    std::string read = files->getStringFromFile(dir / "made/file");
    engine::interrupted::interruptNextCallsOnThisThread(0);
    EXPECT_TRUE(made);
    EXPECT_TRUE(files->isDirectoryExist(dir / "made/while/interrupted"));
    EXPECT_TRUE(written);
    EXPECT_EQ(filetest::readFile(dir / "made/file"), "written");
    EXPECT_EQ(read, "written");
}

// On a network or FUSE file system a signal can cut a call short after the
// server carried it out. What was done counts as done: the write that replaced
// the file succeeds and leaves no temporary file behind, the rename and the
// removals that were made succeed. A rename whose source another removed
// meanwhile still fails.
TEST_F(FileUtilsWrite, ChangesCarriedOutBeforeAnInterruptionSucceed)
{
    using filetest::Call;
    // target is the file that writes replace, source and moved are the two ends of the rename, and
    // tree is a folder with contents.
    struct Paths {
        std::string target, source, moved, tree;
    };
    // wantEntries is in sorted order, as entriesOf returns it.
    struct Case {
        const char* what;
        Call call;
        std::function<bool(engine::FileUtils&, const Paths&)> operation;
        bool wantResult;
        std::vector<std::string> wantEntries;
        const char* wantTarget;
        bool sourceRemovedMeanwhile = false;
    };
    auto write = [](engine::FileUtils& f, const Paths& p) { return f.writeStringToFile("new", p.target); };
    auto rename = [](engine::FileUtils& f, const Paths& p) { return f.renameFile(p.source, p.moved); };
    // The two rename cases both end with the source gone, but just the one carried out leaves
    // to.txt. Success therefore cannot be concluded from a missing source alone.
    const Case cases[] = {
        {"a write whose rename was carried out", Call::Rename, write, true, {"from.txt", "save.json", "tree"}, "new"},
        {"a write whose temporary file was created", Call::CreateExclusive, write, true,
         {"from.txt", "save.json", "tree"}, "new"},
        {"a rename carried out", Call::Rename, rename, true, {"save.json", "to.txt", "tree"}, "old"},
        {"a removal carried out", Call::Remove, [](engine::FileUtils& f, const Paths& p) { return f.removeFile(p.source); },
         true, {"save.json", "tree"}, "old"},
        {"a folder's removal carried out", Call::Remove,
         [](engine::FileUtils& f, const Paths& p) { return f.removeDirectory(p.tree); }, true,
         {"from.txt", "save.json"}, "old"},
        {"a rename whose source another removed", Call::Rename, rename, false, {"save.json", "tree"}, "old", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new directory for each case, since the operations change or remove the files they
        // start from.
        filetest::ScratchDir scratch;
        const Paths paths{scratch / "save.json", scratch / "from.txt", scratch / "to.txt", scratch / "tree"};
        filetest::writeFile(paths.target, "old");
        filetest::writeFile(paths.source, "moving");
        filetest::writeFile(paths.tree + "/a/b.txt", "b");
        // Stays empty unless another party is to remove the source; then it runs in place of the
        // interrupted call. It captures paths by reference, which is declared before it and so
        // outlives it.
        std::function<void()> instead;
        if (c.sourceRemovedMeanwhile)
            instead = [&] { ::unlink(paths.source.c_str()); };
        // Armed after the fixture files are written, right before the operation, so that the
        // operation is what meets the interruption.
        filetest::interruptAfterActing(c.call, instead);
        const bool result = c.operation(*files, paths);
        // If the operation never made the chosen call, the interruption would still be waiting and
        // the case would have tested nothing.
        EXPECT_FALSE(filetest::interruptionPending());
        EXPECT_EQ(result, c.wantResult);
        EXPECT_EQ(entriesOf(scratch.path()), c.wantEntries);
        EXPECT_EQ(filetest::readFile(paths.target), c.wantTarget);
    }
}

TEST_F(FileUtilsWrite, RemoveDirectoryAndFiles)
{
    filetest::writeFile(dir / "tree/x/y/z.txt", "z");
    filetest::writeFile(dir / "target.txt", "keep");
    // The link lies inside the tree and its target outside, so following it would delete
    // target.txt.
    ASSERT_EQ(::symlink((dir / "target.txt").c_str(), (dir / "tree/link").c_str()), 0);
    EXPECT_TRUE(files->removeDirectory(dir / "tree"));
    EXPECT_FALSE(filetest::exists(dir / "tree"));
    EXPECT_EQ(filetest::readFile(dir / "target.txt"), "keep"); // links are removed, not followed

    // An empty path is refused, and removing something that is already gone answers false for
    // folders and files alike.
    EXPECT_FALSE(files->removeDirectory(""));
    EXPECT_FALSE(files->removeDirectory(dir / "tree"));
    EXPECT_TRUE(files->removeFile(dir / "target.txt"));
    EXPECT_FALSE(files->removeFile(dir / "target.txt"));
}

TEST_F(FileUtilsWrite, RenameJoinsDirectoryAndNamesAsGiven)
{
    filetest::writeFile(dir / "prea.txt", "a");
    // The directory and the name are joined as text: "pre" and "a.txt" give prea.txt. A caller who
    // means a folder supplies the slash, as in the next rename.
    EXPECT_TRUE(files->renameFile(dir / "pre", "a.txt", "b.txt")); // no '/' after the directory
    EXPECT_EQ(filetest::readFile(dir / "preb.txt"), "a");
    EXPECT_TRUE(files->renameFile(dir.path() + "/", "preb.txt", "c.txt"));
    EXPECT_TRUE(filetest::exists(dir / "c.txt"));
    EXPECT_FALSE(files->renameFile(dir / "absent", dir / "other"));
}

TEST_F(FileUtilsWrite, FileSize)
{
    filetest::writeFile(dir / "five.txt", "12345");
    filetest::writeFile(dir / "empty.txt", "");
    files->setDefaultResourceRootPath(dir.path());
    EXPECT_EQ(files->getFileSize(dir / "five.txt"), 5);
    EXPECT_EQ(files->getFileSize("five.txt"), 5);
    EXPECT_EQ(files->getFileSize("empty.txt"), 0);
    // A missing name looked up through the search paths gives 0, as an empty file does, while a
    // missing absolute path gives -1.
    EXPECT_EQ(files->getFileSize("not-found.txt"), 0);
    EXPECT_EQ(files->getFileSize(dir / "not-found.txt"), -1);
}

TEST_F(FileUtilsWrite, ListingsMatchFindAndSkipDanglingLinks)
{
    // A mix of plain, nested and hidden names, because the two listings treat hidden entries
    // differently: listFiles returns them and the recursive one leaves them out.
    for (const char* name : {"x", "d/y", "d/e/z", ".hidden", ".dotdir/w"})
        filetest::writeFile(dir / name, name);
    // One dangling link at the top and one in d, so both listings meet one.
    ASSERT_EQ(::symlink((dir / "gone").c_str(), (dir / "dangling").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "gone").c_str(), (dir / "d/dangling").c_str()), 0);

    std::vector<std::string> listed = files->listFiles(dir.path());
    std::sort(listed.begin(), listed.end());
    // Directories carry a trailing '/', and the entries for the folder itself and its parent are
    // included.
    std::vector<std::string> expected{dir / "./", dir / "../", dir / ".dotdir/", dir / ".hidden", dir / "d/",
                                      dir / "x"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);

    std::vector<std::string> recursive;
    files->listFilesRecursively(dir.path() + "/", &recursive);
    for (size_t i = 0; i < recursive.size(); ++i) { // each directory before its contents
        if (recursive[i].back() == '/') {
            // rfind with position 0 returns 0 exactly when the string starts with the given text.
            // No earlier entry may start with this directory's path, and the trailing '/' keeps
            // "d/" from matching a sibling such as "dx".
            for (size_t j = 0; j < i; ++j)
                EXPECT_NE(recursive[j].rfind(recursive[i], 0), 0u) << recursive[j] << " before " << recursive[i];
        }
    }
    std::string out;
    // Builds the expected list: hidden names are pruned with what lies below them, directories get
    // a '/', and files are printed as they are. -xtype looks at what a link points to, so a
    // dangling link matches neither d nor f and drops out.
    filetest::run({"/usr/bin/find", dir.path(), "-mindepth", "1", "-name", ".*", "-prune", "-o", "-xtype", "d",
                   "-printf", "%p/\\n", "-o", "-xtype", "f", "-printf", "%p\\n"},
                  &out);
    std::set<std::string> fromFind;
    for (size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
        fromFind.insert(out.substr(start, end - start));
    EXPECT_EQ(std::set<std::string>(recursive.begin(), recursive.end()), fromFind);
    // The sets above would hide an entry listed twice; the count catches it.
    EXPECT_EQ(recursive.size(), 5u); // d/, d/e/, d/e/z, d/y, x

    // A path that is a file and one that does not exist both give an empty list.
    EXPECT_TRUE(files->listFiles(dir / "x").empty());
    EXPECT_TRUE(files->listFiles(dir / "absent").empty());
}

} // namespace

// A secret's file is made 0600 from its first byte on; other files keep 0666
// less the umask.
TEST(AtomicFileMode, NewFileGetsTheModeLessTheUmask)
{
    filetest::ScratchDir dir;
    // The umask belongs to the whole process and varies between environments, so it is fixed here
    // and restored before the assertions, which may leave the test early.
    mode_t old = ::umask(022);
    std::string secret = dir / "secret", plain = dir / "plain";
    bool wroteSecret = engine::AtomicFile::write(secret, "s", 1, 0600);
    bool wrotePlain = engine::AtomicFile::write(plain, "p", 1);
    ::umask(old);
    ASSERT_TRUE(wroteSecret && wrotePlain);
    struct stat st{};
    ASSERT_EQ(::stat(secret.c_str(), &st), 0);
    // The mask drops the file type bits from st_mode. 0600 less 022 stays 0600, as the umask takes
    // away group and other write bits that were never asked for.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(plain.c_str(), &st), 0);
    // 0666 less 022 is 0644.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}
