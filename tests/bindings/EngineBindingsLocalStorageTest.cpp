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

// U+0000 is kept whole, a deliberate departure from the cut at the first NUL
// that a NUL-terminated bind would make: a game's value must read back as it
// was written.
TEST_F(LocalStorageBindingTest, ValuesAreKeptWhole) {
    eval("sys.localStorage.setItem('nul', 'a\\u0000b\\u00e9')");
    EXPECT_EQ(display("sys.localStorage.getItem('nul').length"), "4");
    EXPECT_EQ(display("sys.localStorage.getItem('nul') === 'a\\u0000b\\u00e9'"), "true");
    EXPECT_EQ(sql("SELECT hex(CAST(value AS BLOB)) FROM data WHERE key='nul'"), "610062C3A9\n");
}

// Lone surrogates are stored in their three-byte form (WTF-8), so '\uD800'
// and '\uD801' stay two keys; valid text is stored as plain UTF-8.
TEST_F(LocalStorageBindingTest, LoneSurrogatesAreKept) {
    eval("sys.localStorage.setItem('\\uD800', 'lead'); sys.localStorage.setItem('\\uD801', 'next');"
         "sys.localStorage.setItem('\\uDFFF', 'x\\uDC00\\uD83D\\uDE00\\uD83Dy');"
         "sys.localStorage.setItem('text', 'h\\u00e9 \\u2713 \\uD83D\\uDE00');");
    EXPECT_EQ(display("sys.localStorage.length"), "4");
    EXPECT_EQ(display("sys.localStorage.getItem('\\uD800') + ',' + sys.localStorage.getItem('\\uD801')"), "lead,next");
    EXPECT_EQ(display("sys.localStorage.getItem('\\uDFFF') === 'x\\uDC00\\uD83D\\uDE00\\uD83Dy'"), "true");
    EXPECT_EQ(display("sys.localStorage.key(0) === '\\uD800' && sys.localStorage.key(2) === '\\uDFFF'"), "true");
    EXPECT_EQ(sql("SELECT hex(CAST(key AS BLOB)) || '=' || hex(CAST(value AS BLOB)) FROM data ORDER BY rowid"),
              "EDA080=6C656164\n"
              "EDA081=6E657874\n"
              "EDBFBF=78EDB080F09F9880EDA0BD79\n"
              "74657874=68C3A920E29C9320F09F9880\n");
    eval("sys.localStorage.removeItem('\\uD800')");
    EXPECT_EQ(display("String(sys.localStorage.getItem('\\uD800')) + ',' + sys.localStorage.getItem('\\uD801')"),
              "null,next");
}

// Every code unit 0 to 0xFFFF, alone and beside its neighbours, in keys and
// values: 64 keys of 1,024 consecutive units, each value the same units
// reversed, and one value holding all 65,536 in order.
TEST_F(LocalStorageBindingTest, EveryCodeUnitRoundTrips) {
    eval("function units(from, count, step) {"
         "  var a = []; for (var i = 0; i < count; ++i) a.push(from + i * step);"
         "  return String.fromCharCode.apply(null, a); }"
         "var keys = [], values = [];"
         "for (var c = 0; c < 64; ++c) {"
         "  keys.push(units(c * 1024, 1024, 1)); values.push(units(c * 1024 + 1023, 1024, -1));"
         "  sys.localStorage.setItem(keys[c], values[c]); }"
         "var all = ''; for (var c = 0; c < 64; ++c) all += keys[c];"
         "sys.localStorage.setItem('all', all);");
    EXPECT_EQ(display("var wrong = [];"
                      "for (var c = 0; c < 64; ++c) {"
                      "  if (sys.localStorage.getItem(keys[c]) !== values[c]) wrong.push('value ' + c);"
                      "  if (sys.localStorage.key(c) !== keys[c]) wrong.push('key ' + c); }"
                      "if (sys.localStorage.getItem('all') !== all || all.length !== 65536) wrong.push('all');"
                      "wrong.join(',') + '|' + sys.localStorage.length"),
              "|65");
    // The surrogates' chunk (0xD800-0xDBFF) as the sqlite3 tool sees it: the
    // three-byte forms in order; the chunk crossing into the trail surrogates
    // from below ends in 0xDBFF, whose next unit 0xDC00 starts another key.
    EXPECT_EQ(sql("SELECT substr(hex(CAST(key AS BLOB)), 1, 18) FROM data WHERE rowid = 55"), "EDA080EDA081EDA082\n");
    EXPECT_EQ(sql("SELECT substr(hex(CAST(key AS BLOB)), -12) FROM data WHERE rowid = 55"), "EDAFBEEDAFBF\n");
}

// A store written by another program: plain UTF-8 reads as before, the
// three-byte form of a surrogate as that code unit, invalid bytes as U+FFFD.
TEST_F(LocalStorageBindingTest, StoreWrittenBySqliteToolReads) {
    sql("INSERT INTO data VALUES ('plain', CAST(X'68C3A96C6C6F20E29C9320F09F9880' AS TEXT));"
        "INSERT INTO data VALUES (CAST(X'EDA080' AS TEXT), CAST(X'61EDB08062' AS TEXT));"
        "INSERT INTO data VALUES ('bad', CAST(X'61FF62C0AF' AS TEXT));");
    EXPECT_EQ(display("sys.localStorage.getItem('plain') === 'h\\u00e9llo \\u2713 \\uD83D\\uDE00'"), "true");
    EXPECT_EQ(display("sys.localStorage.getItem('\\uD800') === 'a\\uDC00b'"), "true");
    EXPECT_EQ(display("sys.localStorage.key(1) === '\\uD800'"), "true");
    EXPECT_EQ(display("sys.localStorage.getItem('bad') === 'a\\uFFFDb\\uFFFD\\uFFFD'"), "true");
    // Written back unchanged, the valid row keeps its bytes.
    eval("sys.localStorage.setItem('plain', sys.localStorage.getItem('plain'))");
    EXPECT_EQ(sql("SELECT hex(CAST(value AS BLOB)) FROM data WHERE key = 'plain'"),
              "68C3A96C6C6F20E29C9320F09F9880\n");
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

    // A store that cannot be opened: its folder cannot be made (a file
    // stands where a folder above it belongs).
    std::ofstream(dir + "/file") << "in the way";
    engine::FileUtils::getInstance()->setWritablePath(dir + "/file/missing/");
    restartEngine();
    err = stderrOf("sys.localStorage.setItem('k', 'v')", &result);
    EXPECT_NE(err.find("Failed to invoke JSB_localStorageSetItem"), std::string::npos) << err;
    EXPECT_EQ(display("sys.localStorage.getItem('k')"), "null");
}

} // namespace
