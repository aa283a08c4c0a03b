/*
 * Runs the localStorage functions against a new database file for each test and checks the outcome
 * both through those functions and through the sqlite3 tool in another process. The functions take
 * no handle, so every call works on the one open store: SetUp opens it, TearDown closes it, and a
 * test that wants another path must close it first. Child runs the tool, either for a single
 * statement through sqlite() or kept alive on its pipes to hold a lock. Several tests also capture
 * standard output, since the wording of the error lines is part of what they pin.
 */
#include "engine/files/LocalStorage.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using namespace engine;
namespace fs = std::filesystem;

// A child process with its stdin and stdout (stderr too) on pipes.
class Child {
public:
    // If the pipes cannot be made, the members keep their -1 and wait() just returns -1.
    explicit Child(const std::vector<std::string>& args) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        // The copies on 0, 1 and 2 were made first and survive this. in[1] has to go as well: a
        // child holding the write end of its own stdin would never see end of input.
        for (int fd : {in[0], in[1], out[0], out[1]}) {
            posix_spawn_file_actions_addclose(&actions, fd);
        }
        // The pointers lead into `args`, which outlives the spawn, and the list must end with a
        // null.
        std::vector<char*> argv;
        for (const auto& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        if (posix_spawn(&_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            _pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        // The parent gives up the child's ends. While it held out[1], reading would never reach
        // end of file after the child exits.
        close(in[0]);
        close(out[1]);
        _stdin = in[1];
        _stdout = out[0];
    }
    // Reaps the child even when a test leaves early; after an explicit wait() there is nothing
    // left to do.
    ~Child() { wait(); }

    void write(const std::string& text) { ASSERT_EQ(::write(_stdin, text.data(), text.size()), ssize_t(text.size())); }

    // Reads until `marker` shows up, the child closes its output, or a long
    // bound passes; the caller checks what came.
    std::string readUntil(const std::string& marker) {
        // Searches all output so far, so a marker split over two reads is found and one that came
        // earlier returns at once.
        while (_output.find(marker) == std::string::npos) {
            pollfd fd = {_stdout, POLLIN, 0};
            char buffer[1024];
            ssize_t n = 0;
            // The 20 seconds count for each wait, not the whole call, and start anew whenever a
            // piece arrives.
            if (poll(&fd, 1, 20000) <= 0 || (n = read(_stdout, buffer, sizeof buffer)) <= 0) {
                break;
            }
            _output.append(buffer, n);
        }
        return _output;
    }

    // Closes stdin (sqlite3 ends at end of input) and returns the exit status.
    int wait() {
        // Stdin is closed first: a tool still waiting for input would keep its output open, and
        // the read below would run into its time limit.
        if (_stdin >= 0) {
            close(_stdin);
            _stdin = -1;
        }
        if (_stdout >= 0) {
            // The marker is not expected to turn up, so this drains the output until the child
            // closes it. Reaping first could hang on a child blocked by a full pipe.
            readUntil("\x04never");
            close(_stdout);
            _stdout = -1;
        }
        if (_pid > 0) {
            int status = 0;
            waitpid(_pid, &status, 0);
            _pid = -1;
            // Death by a signal counts as -1. The status is kept, so a second call returns the
            // same answer.
            _status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return _status;
    }
    const std::string& output() const { return _output; }

private:
    pid_t _pid = -1;
    int _stdin = -1;
    int _stdout = -1;
    int _status = -1;
    std::string _output;
};

class LocalStorageTest : public ::testing::Test {
protected:
    // Writing to a child that has already ended then fails with EPIPE, which write() reports,
    // instead of killing the test program.
    static void SetUpTestSuite() { signal(SIGPIPE, SIG_IGN); }

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "storage-test-XXXXXX").string();
        // mkdtemp replaces the X's in place, so `pattern` holds the real directory name
        // afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        _dir = pattern;
        _db = (_dir / "jsb.sqlite").string();
        ASSERT_TRUE(localStorageInit(_db));
    }
    void TearDown() override {
        localStorageFree();
        fs::remove_all(_dir);
    }

    // The sqlite3 command-line tool's answer to `sql` on the store's file.
    std::string sqlite(const std::string& sql) {
        Child child({"/usr/bin/sqlite3", "-batch", _db, sql});
        // The child's error output is on the same pipe, so a failing statement shows its message
        // here.
        EXPECT_EQ(child.wait(), 0) << child.output();
        return child.output();
    }

    static std::vector<std::string> keys() {
        std::vector<std::string> result;
        int length = -1;
        localStorageGetLength(length);
        for (int i = 0; i < length; ++i) {
            std::string key;
            EXPECT_TRUE(localStorageGetKey(i, &key));
            result.push_back(key);
        }
        return result;
    }

    static std::string item(const std::string& key) {
        // The marker tells a missing key from an empty value; it relies on a failed lookup leaving
        // the string alone.
        std::string value = "<missing>";
        localStorageGetItem(key, &value);
        return value;
    }

    fs::path _dir;
    std::string _db;
};

using Keys = std::vector<std::string>;

TEST_F(LocalStorageTest, TableHasTheKnownSchemaOnDisk) {
    EXPECT_EQ(sqlite(".schema data"), "CREATE TABLE data(key TEXT PRIMARY KEY,value TEXT);\n");
}

TEST_F(LocalStorageTest, KeyOrderFollowsTheLastWrite) {
    const struct {
        const char* op; // "set", "remove" or "clear"
        const char* key;
        const char* value;
        Keys keysAfter;
    } steps[] = {
        {"set", "a", "1", {"a"}},
        {"set", "b", "2", {"a", "b"}},
        {"set", "a", "3", {"b", "a"}},
        {"set", "c", "4", {"b", "a", "c"}},
        {"remove", "a", "", {"b", "c"}},
        {"remove", "never", "", {"b", "c"}},
        {"set", "a", "5", {"b", "c", "a"}},
    };
    for (const auto& step : steps) {
        const std::string op = step.op;
        // Anything but "set" is a removal. Removing the unknown key "never" must answer true and
        // change nothing.
        EXPECT_TRUE(op == "set" ? localStorageSetItem(step.key, step.value) : localStorageRemoveItem(step.key));
        EXPECT_EQ(keys(), step.keysAfter) << op << " " << step.key;
    }
    EXPECT_EQ(item("a"), "5");
    EXPECT_EQ(item("b"), "2");
    // The outside view agrees: rows in rowid order.
    EXPECT_EQ(sqlite("SELECT key, value FROM data ORDER BY rowid;"), "b|2\nc|4\na|5\n");

    EXPECT_TRUE(localStorageClear());
    EXPECT_EQ(keys(), Keys{});
    EXPECT_EQ(sqlite("SELECT count(*) FROM data;"), "0\n");
}

TEST_F(LocalStorageTest, MissingKeysAndIndexes) {
    ASSERT_TRUE(localStorageSetItem("a", "1"));
    ASSERT_TRUE(localStorageSetItem("b", "2"));
    std::string out = "untouched";

    // A key or index that is simply not there is an ordinary answer and prints nothing; only the
    // negative index further down is logged as an error.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(localStorageGetItem("never", &out));
    EXPECT_FALSE(localStorageGetKey(2, &out)); // index equal to the length
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(out, "untouched");

    testing::internal::CaptureStdout();
    EXPECT_FALSE(localStorageGetKey(-1, &out));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error in input localStorage index Less than zero\n");
    EXPECT_EQ(out, "untouched");
}

// Every byte is kept, U+0000 included: a deliberate departure from binding
// the text NUL-terminated, which would cut a key or value at its first NUL.
TEST_F(LocalStorageTest, ValuesAndKeysKeepEveryByte) {
    // The explicit length is needed, as the constructor would otherwise stop at the NUL: a, NUL, b
    // and the three bytes of the check mark make 6.
    const std::string value("a\0b\xe2\x9c\x93", 6);
    const std::string key("k\0ey", 4);
    ASSERT_TRUE(localStorageSetItem(key, value));
    ASSERT_TRUE(localStorageSetItem("empty", ""));
    EXPECT_EQ(item(key), value);
    // If the key had been cut at its NUL, it would have been stored as "k" and found here.
    EXPECT_EQ(item("k"), "<missing>");
    EXPECT_EQ(item("empty"), "");
    EXPECT_EQ(keys(), (Keys{key, "empty"}));
    // hex() makes the NUL visible in the tool's text output, as the 00 in 6B006579. The empty
    // value must be stored as text, not NULL.
    EXPECT_EQ(sqlite("SELECT hex(key), hex(value), typeof(value) FROM data ORDER BY rowid;"),
              "6B006579|610062E29C93|text\n"
              "656D707479||text\n");
}

TEST_F(LocalStorageTest, RowsOutliveAReopen) {
    ASSERT_TRUE(localStorageSetItem("kept", "yes"));
    localStorageFree();
    localStorageFree(); // closing a closed store does nothing
    ASSERT_TRUE(localStorageInit(_db));
    ASSERT_TRUE(localStorageInit(_db)); // opening an open store does nothing
    EXPECT_EQ(item("kept"), "yes");
}

TEST_F(LocalStorageTest, EmptyPathKeepsTheStoreInMemory) {
    localStorageFree();
    ASSERT_TRUE(localStorageInit(""));
    ASSERT_TRUE(localStorageSetItem("x", "1"));
    EXPECT_EQ(item("x"), "1");
    localStorageFree();
    ASSERT_TRUE(localStorageInit(""));
    EXPECT_EQ(keys(), Keys{});
    // The in-memory name must not be taken for a file in the working directory.
    EXPECT_EQ(fs::exists(":memory:"), false);
}

// A store that cannot open fails each call, quietly trying to open again
// at every call: once the file can be opened, the next call works.
TEST_F(LocalStorageTest, AStoreThatCannotOpenOpensAtTheFirstCallThatCan) {
    localStorageFree();
    // SQLite reads the header only when a statement needs it, so opening this file succeeds and
    // CREATE TABLE fails. That is why this case logs two lines and the missing folder only one.
    std::ofstream(_dir / "garbage.sqlite", std::ios::binary) << std::string(4096, 'x');
    const struct {
        std::string path;
        const char* log;
    } cases[] = {
        {(_dir / "missing" / "jsb.sqlite").string(), "Error initializing DB\n"},
        {(_dir / "garbage.sqlite").string(), "Error in CREATE TABLE\nError initializing DB\n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_FALSE(localStorageInit(c.path));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.log) << c.path;

        testing::internal::CaptureStdout();
        EXPECT_FALSE(localStorageSetItem("a", "1"));
        // Starting from -1 shows that a failed call sets the length to 0 rather than leaving it
        // alone.
        int length = -1;
        localStorageGetLength(length);
        EXPECT_EQ(length, 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error in localStorage.setItem()\nError in localStorage.length\n");
    }
    // The garbage replaced by nothing: the next call opens the file.
    fs::remove(_dir / "garbage.sqlite");
    EXPECT_TRUE(localStorageSetItem("a", "1"));
    EXPECT_EQ(item("a"), "1");
    localStorageFree();
    ASSERT_TRUE(localStorageInit(_db)); // and a good path opens afterwards
}

TEST_F(LocalStorageTest, AnotherProcessHoldingTheLockMakesEveryCallFail) {
    ASSERT_TRUE(localStorageSetItem("a", "1"));
    Child holder({"/usr/bin/sqlite3", "-batch", _db});
    holder.write("BEGIN EXCLUSIVE;\nSELECT 'locked';\n");
    // The tool reaches the SELECT only after the BEGIN, so its output is the signal to go on.
    // Without this wait the calls below could run before the lock is taken.
    ASSERT_NE(holder.readUntil("locked\n").find("locked\n"), std::string::npos) << holder.output();

    testing::internal::CaptureStdout();
    EXPECT_FALSE(localStorageSetItem("b", "2"));
    EXPECT_FALSE(localStorageRemoveItem("a"));
    EXPECT_FALSE(localStorageClear());
    std::string out = "untouched";
    EXPECT_FALSE(localStorageGetItem("a", &out));
    EXPECT_FALSE(localStorageGetKey(0, &out)); // busy, not "no more rows"
    int length = -1;
    localStorageGetLength(length);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error in localStorage.setItem()\n"
              "Error in localStorage.removeItem()\n"
              "Error in localStorage.clear()\n"
              "Error in localStorage.getItem()\n"
              "Error in localStorage.key(n)\n"
              "Error in localStorage.length\n");
    EXPECT_EQ(out, "untouched");
    EXPECT_EQ(length, 0);

    holder.write("COMMIT;\n");
    // Waiting for the tool to exit makes sure the lock is gone before the store is used again.
    EXPECT_EQ(holder.wait(), 0) << holder.output();
    EXPECT_TRUE(localStorageSetItem("b", "2"));
    // `a` is still there, which shows that the refused remove and clear changed nothing.
    EXPECT_EQ(keys(), (Keys{"a", "b"}));
}

TEST_F(LocalStorageTest, ReadsLeaveNoLockBehind) {
    ASSERT_TRUE(localStorageSetItem("a", "1"));
    ASSERT_TRUE(localStorageSetItem("b", "2"));
    EXPECT_EQ(item("a"), "1");
    std::string key;
    EXPECT_TRUE(localStorageGetKey(0, &key));
    int length = 0;
    localStorageGetLength(length);
    // A statement left stepped would hold a shared lock and refuse this writer.
    sqlite("BEGIN EXCLUSIVE; UPDATE data SET value = 'outside' WHERE key = 'a'; COMMIT;");
    // The new value must come from the file: a copy kept in memory would still answer "1".
    EXPECT_EQ(item("a"), "outside");
}

} // namespace
