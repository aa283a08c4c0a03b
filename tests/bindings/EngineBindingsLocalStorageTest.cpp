// sys.localStorage, checked from outside with the sqlite3 tool.

#include "EngineBindingsFixture.h"

namespace {

class LocalStorageBindingTest : public EngineBindingsTest {
protected:
    std::string sql(const std::string& query) {
        return run("/usr/bin/sqlite3 " + dir + "/jsb.sqlite \"" + query + "\"");
    }
};

TEST_F(LocalStorageBindingTest, OperationsReachTheDatabase) {
    eval("sys.localStorage.setItem('a', '1'); sys.localStorage.setItem('b', 5); sys.localStorage.setItem('c', true);");
    EXPECT_EQ(sql("SELECT key || '=' || value FROM data ORDER BY rowid"), "a=1\nb=5\nc=true\n");
    EXPECT_EQ(display("sys.localStorage.getItem('b')"), "5");
    EXPECT_EQ(display("typeof sys.localStorage.getItem('b')"), "string");
    EXPECT_EQ(display("sys.localStorage.getItem('never')"), "null");
    // Writing a key again moves it to the end.
    eval("sys.localStorage.setItem('a', 'again')");
    EXPECT_EQ(sql("SELECT key FROM data ORDER BY rowid"), "b\nc\na\n");
    EXPECT_EQ(display("sys.localStorage.key(2)"), "a");
    EXPECT_EQ(display("sys.localStorage.length"), "3");
    EXPECT_EQ(display("sys.localStorage.key(sys.localStorage.length)"), "");
    EXPECT_EQ(display("sys.localStorage.key(-1)"), "");
    eval("sys.localStorage.removeItem('b')");
    EXPECT_EQ(sql("SELECT key FROM data ORDER BY rowid"), "c\na\n");
    eval("sys.localStorage.clear()");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM data"), "0\n");
    EXPECT_EQ(display("sys.localStorage.length"), "0");
}

// key(i) answers from a key list read once; every change, ours or another
// process's, shows in the next listing.
TEST_F(LocalStorageBindingTest, KeysFollowEveryWriter) {
    const std::string listing =
        "Array.from({length: sys.localStorage.length}, (_, i) => sys.localStorage.key(i)).join(',')";
    eval("sys.localStorage.setItem('a', '1'); sys.localStorage.setItem('b', '2');");
    EXPECT_EQ(display(listing), "a,b");
    sql("INSERT INTO data VALUES ('outside', 'x');");
    EXPECT_EQ(display(listing), "a,b,outside");
    sql("DELETE FROM data WHERE key = 'a';");
    EXPECT_EQ(display(listing), "b,outside");
    eval("sys.localStorage.setItem('b', 'again')");
    EXPECT_EQ(display(listing), "outside,b");
    eval("sys.localStorage.removeItem('outside')");
    EXPECT_EQ(display(listing), "b");
    EXPECT_EQ(display("sys.localStorage.key(1)"), "");
    eval("sys.localStorage.clear()");
    EXPECT_EQ(display(listing + " + '|' + sys.localStorage.key(0)"), "|");
}

TEST_F(LocalStorageBindingTest, ValuesAreKeptWhole) {
    eval("sys.localStorage.setItem('nul', 'a\\u0000b\\u00e9')");
    EXPECT_EQ(display("sys.localStorage.getItem('nul').length"), "4");
    EXPECT_EQ(display("sys.localStorage.getItem('nul') === 'a\\u0000b\\u00e9'"), "true");
    EXPECT_EQ(sql("SELECT hex(CAST(value AS BLOB)) FROM data WHERE key='nul'"), "610062C3A9\n");
}

TEST_F(LocalStorageBindingTest, RowsSurviveARestart) {
    eval("var old = sys.localStorage; sys.localStorage.setItem('kept', 'yes');");
    restartEngine();
    EXPECT_EQ(display("sys.localStorage.getItem('kept')"), "yes");
    EXPECT_EQ(display("typeof old"), "undefined");
}

TEST_F(LocalStorageBindingTest, FailuresReachTheScript) {
    std::string result;
    std::string err = stderrOf("sys.localStorage.getItem()", &result);
    EXPECT_EQ(result, "undefined");
    EXPECT_NE(err.find("): Invalid number of arguments\n[ERROR] Failed to invoke JSB_localStorageGetItem"),
              std::string::npos)
        << err;
    err = stderrOf("sys.localStorage.key('x')", &result);
    EXPECT_EQ(result, "undefined");
    EXPECT_NE(err.find("Error processing arguments"), std::string::npos) << err;

    // A store that cannot be opened.
    engine::FileUtils::getInstance()->setWritablePath(dir + "/missing/");
    restartEngine();
    err = stderrOf("sys.localStorage.setItem('k', 'v')", &result);
    EXPECT_NE(err.find("Failed to invoke JSB_localStorageSetItem"), std::string::npos) << err;
    EXPECT_EQ(display("sys.localStorage.getItem('k')"), "null");
}

} // namespace
