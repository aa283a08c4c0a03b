// jsb.FileUtils against a temporary directory, checked by reading the files
// back; the count, overload and conversion failures; the pointer arguments.

#include "EngineBindingsFixture.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace {

// Runs scripts against two globals set up once per test: fu, the FileUtils instance, and dir, the
// temporary folder.
class FileUtilsBindingTest : public EngineBindingsTest {
protected:
    // The base SetUp has to come first: eval needs the started engine, and the folder name exists
    // only after it. The script's dir ends in a slash while the C++ member dir does not, so
    // scripts write dir + 'a.txt' where the C++ side writes dir + "/a.txt".
    void SetUp() override {
        EngineBindingsTest::SetUp();
        eval("var fu = jsb.FileUtils.getInstance(); var dir = " + literal(dir + "/") + ";");
    }
};

// Each step works on what the earlier ones left: a.txt is written, read, renamed twice and
// removed, so the order of the lines matters.
TEST_F(FileUtilsBindingTest, WritesAndReadsFiles) {
    EXPECT_EQ(display("fu.writeStringToFile('h\\u00e9llo', dir + 'a.txt')"), "true");
    // U+00E9 becomes the two UTF-8 bytes C3 A9 on disk; the C++ escape ends at the l, which is no
    // hex digit.
    EXPECT_EQ(readFile(dir + "/a.txt"), "h\xC3\xA9llo");
    EXPECT_EQ(display("fu.writeDataToFile(new Uint8Array([0, 1, 255]), dir + 'b.bin')"), "true");
    // The length 3 is spelled out because the first byte is zero: built from the bare literal, the
    // string would be empty.
    EXPECT_EQ(readFile(dir + "/b.bin"), std::string("\x00\x01\xff", 3));
    EXPECT_EQ(json("Array.from(fu.getDataFromFile(dir + 'b.bin'))"), "[0,1,255]");
    EXPECT_EQ(display("fu.getStringFromFile(dir + 'a.txt')"), "h\xC3\xA9llo");
    EXPECT_EQ(display("fu.getFileSize(dir + 'b.bin')"), "3");
    EXPECT_EQ(display("fu.isFileExist(dir + 'a.txt')"), "true");
    // Missing and empty files give null.
    writeFile(dir + "/empty", "");
    EXPECT_EQ(display("fu.getDataFromFile(dir + 'empty')"), "null");
    EXPECT_EQ(display("fu.getDataFromFile(dir + 'missing')"), "null");

    // The form with three arguments takes a folder and two names inside it, the one with two
    // arguments takes two full paths. After both calls the text written to a.txt must sit in
    // d.txt.
    EXPECT_EQ(display("fu.renameFile(dir, 'a.txt', 'c.txt')"), "true");
    EXPECT_EQ(display("fu.renameFile(dir + 'c.txt', dir + 'd.txt')"), "true");
    EXPECT_EQ(readFile(dir + "/d.txt"), "h\xC3\xA9llo");
    EXPECT_EQ(display("fu.removeFile(dir + 'd.txt')"), "true");
    EXPECT_FALSE(std::filesystem::exists(dir + "/d.txt"));

    // Neither sub nor deeper exists yet, so the call has to make the parent as well.
    EXPECT_EQ(display("fu.createDirectory(dir + 'sub/deeper/')"), "true");
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/sub/deeper"));
    EXPECT_EQ(display("fu.isDirectoryExist(dir + 'sub')"), "true");
    // A folder is listed in no promised order, hence the sort. The entries for the folder itself
    // and its parent are part of the result, and "../" sorts before "./" because '.' (0x2E) is
    // less than '/' (0x2F).
    std::string listing = display("fu.listFiles(dir + 'sub/').sort().join('|')");
    EXPECT_EQ(listing, dir + "/sub/../|" + dir + "/sub/./|" + dir + "/sub/deeper/");
    // sub still holds deeper here, so the removal has to be recursive.
    EXPECT_EQ(display("fu.removeDirectory(dir + 'sub/')"), "true");
    EXPECT_FALSE(std::filesystem::exists(dir + "/sub"));
}

TEST_F(FileUtilsBindingTest, PropertyListsRoundTrip) {
    EXPECT_EQ(display("fu.writeValueMapToFile({name: 'x', n: 3, list: [1, 'two']}, dir + 'm.plist')"), "true");
    // Python reads the file independently, so a mistake shared by the writer and the reader of the
    // bindings would still show. Sorted keys make the text independent of the order in the file.
    std::string python = run("/usr/bin/python3 -c \"import plistlib,json,sys; "
                             "print(json.dumps(plistlib.load(open(sys.argv[1],'rb')), sort_keys=True))\" " +
                             dir + "/m.plist");
    // Script numbers are doubles, written as reals.
    EXPECT_EQ(python, "{\"list\": [1.0, \"two\"], \"n\": 3.0, \"name\": \"x\"}\n");
    // Read back into a script, the real 1.0 is the number 1 again, which JSON prints without a
    // fraction.
    EXPECT_EQ(json("fu.getValueMapFromFile(dir + 'm.plist').list"), "[1,\"two\"]");
    EXPECT_EQ(display("fu.writeValueVectorToFile([true, 'a'], dir + 'v.plist')"), "true");
    EXPECT_EQ(json("fu.getValueVectorFromFile(dir + 'v.plist')"), "[true,\"a\"]");
    std::string xml = readFile(dir + "/m.plist");
    eval("var xml = " + literal(xml) + ";");
    EXPECT_EQ(display("fu.getValueMapFromData(xml, xml.length).name"), "x");
    // A size beyond the text is cut to the text.
    EXPECT_EQ(display("fu.getValueMapFromData(xml, 1e9).name"), "x");
    // Ten characters do not reach past the opening of the document, so nothing can be parsed and
    // the map comes back empty.
    EXPECT_EQ(json("fu.getValueMapFromData(xml, 10)"), "{}");
}

TEST_F(FileUtilsBindingTest, SearchPathsAndNames) {
    // The second argument true puts a path at the head of the list. front/ is added last and must
    // still come before back/.
    eval("fu.addSearchPath(dir + 'back/'); fu.addSearchPath(dir + 'front/', true);");
    std::string paths = json("fu.getSearchPaths()");
    EXPECT_LT(paths.find("front"), paths.find("back")) << paths;
    EXPECT_EQ(display("fu.getSearchPaths()[0]"), dir + "/front/");
    // Only back/ is created; front/ stays a search path without a folder, so the lookup has to
    // pass over it to find the file.
    std::filesystem::create_directories(dir + "/back");
    writeFile(dir + "/back/found.txt", "ok");
    EXPECT_EQ(display("fu.fullPathForFilename('found.txt')"), dir + "/back/found.txt");
    EXPECT_EQ(display("fu.getFileExtension('/x/Y.PNG')"), ".png");
    EXPECT_EQ(display("fu.isAbsolutePath('/x')"), "true");
    EXPECT_EQ(display("fu.getFileDir('/a/b/c.txt')"), "/a/b");
    EXPECT_EQ(display("fu.getWritablePath()"), dir + "/");
    EXPECT_EQ(display("fu.normalizePath('/a/./b/../c')"), "/a/c");
    // The number 0 is accepted as a boolean and means false. The flag is turned on again at the
    // end because the FileUtils object lives on after this test's engine.
    eval("fu.setPopupNotify(0)");
    EXPECT_EQ(display("fu.isPopupNotify()"), "false");
    eval("fu.setPopupNotify(true)");
}

// True only when the path is a directory afterwards: EEXIST from mkdir is
// no proof of one.
TEST_F(FileUtilsBindingTest, CreateDirectoryAnswersWhetherADirectoryIsThere) {
    // One entry of each kind that can already stand at a path: a file, a folder, a link to each,
    // and a link to nothing.
    writeFile(dir + "/file", "x");
    std::filesystem::create_directory(dir + "/real");
    std::filesystem::create_symlink(dir + "/real", dir + "/to-dir");
    std::filesystem::create_symlink(dir + "/file", dir + "/to-file");
    std::filesystem::create_symlink(dir + "/nowhere", dir + "/dangling");
    const struct {
        const char* path;
        const char* result;
    } cases[] = {
        {"file", "false"},      {"file/", "false"},      {"file/sub", "false"}, {"to-file", "false"},
        {"dangling", "false"},  {"to-dir", "true"},      {"real/new", "true"},  {"to-dir/new/", "true"},
    };
    // The cases run in order and share the folder. real/new is made first, and as to-dir links to
    // real, to-dir/new/ then names a folder that is already there, which must also answer true.
    for (const auto& c : cases) {
        EXPECT_EQ(display(std::string("fu.createDirectory(dir + '") + c.path + "')"), c.result) << c.path;
        // is_directory follows links, so to-dir counts as a folder while to-file and dangling do
        // not.
        EXPECT_EQ(std::filesystem::is_directory(dir + "/" + c.path), std::string(c.result) == "true") << c.path;
    }
    EXPECT_EQ(readFile(dir + "/file"), "x");
}

// The system calls end a path at U+0000, so "a\0b" would reach the file "a":
// every method taking a path refuses it with its failure result and one line.
TEST_F(FileUtilsBindingTest, PathsHoldingNulAreRefused) {
    // Bait for a path cut short: p would end up at the file a, and q at the folder d.
    writeFile(dir + "/a", "old");
    std::filesystem::create_directory(dir + "/d");
    // A script expression, evaluated before and after the calls, so that a setter which stored a
    // refused path would show as a difference.
    const std::string settings = "JSON.stringify([fu.getSearchPaths(), fu.getSearchResolutionsOrder(), "
                                 "fu.getWritablePath(), fu.getDefaultResourceRootPath()])";
    // The backslashes are doubled so that the script parser, not the C++ compiler, makes the
    // U+0000: eval passes a C string, which a raw NUL would end.
    eval("var p = dir + 'a\\u0000b'; var q = dir + 'd\\u0000';");
    const std::string settingsBefore = display(settings);
    const struct {
        const char* call;
        // Setters return nothing; JSON.stringify of that is undefined, and it is displayed by that
        // word.
        const char* result;           // JSON of the result
        const char* native = nullptr; // when the script name is another
    } cases[] = {
        {"writeStringToFile('new', p)", "false"},
        {"writeDataToFile(new Uint8Array([1]), p)", "false"},
        {"writeToFile({k: 1}, p)", "false"},
        {"writeValueMapToFile({k: 1}, p)", "false"},
        {"writeValueVectorToFile([1], p)", "false"},
        {"getStringFromFile(p)", "\"\""},
        {"getDataFromFile(p)", "null"},
        {"getValueMapFromFile(p)", "{}"},
        {"getValueVectorFromFile(p)", "[]"},
        {"getFileSize(p)", "-1"},
        {"isFileExist(p)", "false"},
        {"isDirectoryExist(q)", "false"},
        {"isAbsolutePath(p)", "false"},
        {"fullPathForFilename(p)", "\"\""},
        {"fullPathFromRelativeFile('a', p)", "\"\""},
        {"fullPathFromRelativeFile('a\\u0000', dir)", "\"\""},
        {"getSuitableFOpen(p)", "\"\""},
        {"getFileDir(p)", "\"\""},
        {"getFileExtension(p)", "\"\""},
        {"normalizePath(p)", "\"\""},
        {"listFiles(q)", "[]"},
        {"removeFile(p)", "false"},
        {"removeDirectory(q)", "false"},
        {"createDirectory(q + 'x')", "false"},
        {"renameFile(p, dir + 'c')", "false"},
        {"renameFile(dir + 'a', dir + 'c\\u0000')", "false"},
        {"renameFile(dir, 'a\\u0000b', 'c')", "false"},
        {"loadFilenameLookup(p)", "undefined", "loadFilenameLookupDictionaryFromFile"},
        {"setWritablePath(p)", "undefined"},
        {"setDefaultResourceRootPath(p)", "undefined"},
        {"addSearchPath(p)", "undefined"},
        {"addSearchPath(p, true)", "undefined"},
        {"setSearchPaths([dir, p])", "undefined"},
        {"addSearchResolutionsOrder('hd\\u0000')", "undefined"},
        {"setSearchResolutionsOrder(['hd', 'sd\\u0000'])", "undefined"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        // The printed line carries the native name, by default the text before the parenthesis:
        // "getFileSize(p)" gives getFileSize and so js_engine_FileUtils_getFileSize.
        const std::string method = c.native ? c.native : std::string(c.call).substr(0, std::string(c.call).find('('));
        ::testing::internal::CaptureStdout();
        std::string result;
        std::string err = stderrOf(std::string("JSON.stringify(fu.") + c.call + ")", &result);
        std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, c.result);
        // Compared whole, so a second line or any other output fails the case too.
        EXPECT_EQ(out, "js_engine_FileUtils_" + method + ": refused a path holding U+0000\n");
        // A refusal is an ordinary result, not a failed call, so the engine reports no error.
        EXPECT_EQ(err, "");
    }
    // The writes, the removal and the renames aimed at p or a must all have left the file alone.
    EXPECT_EQ(readFile(dir + "/a"), "old");
    std::vector<std::string> entries;
    // The complete listing also shows that no c, the target of the renames, and no other new file
    // appeared.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        entries.push_back(entry.path().filename().string());
    }
    std::sort(entries.begin(), entries.end());
    // The store's journal stays, truncated, beside it.
    EXPECT_EQ(entries, (std::vector<std::string>{"a", "d", "jsb.sqlite", "jsb.sqlite-journal"}));
    EXPECT_EQ(display(settings), settingsBefore);
}

// A call that must fail, with text to look for in what it prints on standard error.
struct FailureCase {
    const char* script;
    const char* line; // a line of the failure output
};

TEST_F(FileUtilsBindingTest, FailuresPrintTheirLines) {
    // renameFile has two forms, so its message on a wrong count names no expected number, unlike
    // that of the methods with one form or with optional arguments.
    const FailureCase cases[] = {
        {"fu.getStringFromFile()", "wrong number of arguments: 0, was expecting 1\n"},
        {"fu.renameFile(1, 2, 3, 4)", "wrong number of arguments: 4\n"},
        {"fu.addSearchPath(1, 2, 3)", "wrong number of arguments: 3, was expecting 2\n"},
        {"fu.writeDataToFile('text', dir + 'no.bin')", "js_engine_FileUtils_writeDataToFile : Error processing arguments"},
        {"fu.getValueMapFromData('<plist/>', 'x')", "js_engine_FileUtils_getValueMapFromData : Error processing arguments"},
        // No script object carries a list of strings; none is written into.
        {"fu.listFilesRecursively(dir, [])", "js_engine_FileUtils_listFilesRecursively : Error processing arguments"},
        {"fu.listFilesRecursively(dir, null)", "js_engine_FileUtils_listFilesRecursively : Error processing arguments"},
        {"fu.listFilesRecursively(dir, fu)", "js_engine_FileUtils_listFilesRecursively : Error processing arguments"},
        {"fu.getStringFromFile.call({}, 'x')", "js_engine_FileUtils_getStringFromFile : Invalid Native Object"},
        {"fu.getStringFromFile.call(jsb.PlistParser.getInstance(), 'x')",
         "js_engine_FileUtils_getStringFromFile : Invalid Native Object"},
        {"jsb.FileUtils.setDelegate({})", "js_engine_FileUtils_setDelegate : Error processing arguments"},
        {"jsb.FileUtils.setDelegate(jsb.PlistParser.getInstance())",
         "js_engine_FileUtils_setDelegate : Error processing arguments"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.script);
        std::string result;
        std::string err = stderrOf(c.script, &result);
        EXPECT_EQ(result, "undefined");
        // Searched for rather than compared, as the engine prints more around it, including the
        // line checked next.
        EXPECT_NE(err.find(c.line), std::string::npos) << err;
        EXPECT_NE(err.find("[ERROR] Failed to invoke js_engine_FileUtils_"), std::string::npos) << err;
    }
    // The refused writeDataToFile call must not have created its file before looking at the data.
    EXPECT_FALSE(std::filesystem::exists(dir + "/no.bin"));
    // Through the prototype itself: nothing, silently.
    std::string result;
    // The prototype has no native object behind it, yet unlike the plain {} above it yields
    // undefined without an error.
    EXPECT_EQ(stderrOf("jsb.FileUtils.prototype.getStringFromFile('x')", &result), "");
    EXPECT_EQ(result, "undefined");
}

TEST_F(FileUtilsBindingTest, OneWrapperAndSetDelegateKeepsIt) {
    EXPECT_EQ(display("jsb.FileUtils.getInstance() === jsb.FileUtils.getInstance()"), "true");
    // The native pointer is kept to show that neither null nor the current instance, passed as the
    // delegate, replaces the object.
    engine::FileUtils* before = engine::FileUtils::getInstance();
    eval("jsb.FileUtils.setDelegate(null); jsb.FileUtils.setDelegate(fu);");
    EXPECT_EQ(engine::FileUtils::getInstance(), before);
    // The wrapper still reaches a live object.
    EXPECT_EQ(display("fu.getWritablePath()"), dir + "/");
    // The same wrapper has to be found again after both calls, not a second one for the same
    // native object.
    EXPECT_EQ(display("jsb.FileUtils.getInstance() === fu"), "true");
}

} // namespace
