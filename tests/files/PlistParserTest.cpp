/*
 * Feeds XML to the event parser and to the property list converter, and compares the events or
 * JSON text that come back. The parser tests record events as strings in a vector; the converter
 * tests go through toJson. Where the meaning of the JSON counts rather than its exact bytes, a
 * Python child process reads it back, and plistlib supplies some of the input, so the conversion
 * is checked against an independent implementation. Tests on the fixture get a temporary folder of
 * their own for the scripts and files handed to that child. Error cases also capture standard
 * output, where the log line is expected.
 */
#include "engine/files/PlistJsonDelegator.h"
#include "engine/files/SAXParser.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using engine::PlistJsonDelegator;
using engine::SAXParser;
namespace fs = std::filesystem;

// The status stays -1 when the pipe or the spawn fails or a signal ends the child, so a comparison
// with 0 fails in those cases too.
struct CommandResult {
    int status = -1;
    std::string output; // stdout and stderr
};

// Runs a program to its end and collects what it prints. The first argument must be a path to the
// executable, because posix_spawn does not search PATH.
CommandResult runCommand(const std::vector<std::string>& args) {
    CommandResult result;
    int fds[2];
    if (pipe(fds) != 0) {
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the order they were added: both output streams must be pointed at the
    // pipe before the child closes the original descriptors.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<char*> argv;
    for (const auto& arg : args) {
        // The pointers borrow from `args`, which outlives the spawn. The cast is there because
        // posix_spawn takes pointers to non-const char.
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own write end before reading. While it is open, read never reports
    // the end of the pipe and the loop below would hang.
    close(fds[1]);
    char buffer[4096];
    // The pipe is drained before waitpid because a child that fills it blocks until someone reads.
    // After a failed spawn no writer is left, so the loop ends at once with empty output.
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
        result.output.append(buffer, n);
    }
    close(fds[0]);
    int status = 0;
    // The pid is meaningful only after a successful spawn, hence the order of the tests.
    // WEXITSTATUS in turn is valid only for a child that exited normally.
    if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
    }
    return result;
}

// Binary mode keeps the bytes unchanged. A file that cannot be opened reads as an empty string.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the
// file, so a child started next sees all of it. Existing content is replaced.
void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class PlistParserTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "plist-test-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a mutable buffer, and `pattern`
        // holds the real folder name afterwards. If it fails, the test body is skipped and _dir
        // stays empty.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        _dir = pattern;
    }
    void TearDown() override { fs::remove_all(_dir); }

    // Runs a Python script with its arguments; the output says what went wrong.
    CommandResult python(const std::string& script, std::vector<std::string> args = {}) {
        // Each call overwrites the same script file, which works because runCommand waits for the
        // child to finish. The caller's first argument arrives as sys.argv[1].
        const fs::path file = _dir / "script.py";
        writeFile(file, script);
        args.insert(args.begin(), {"/usr/bin/python3", file.string()});
        return runCommand(args);
    }

    // The value Python's json module reads from our text, compared with `expected`.
    void expectJsonEquals(const std::string& json, const std::string& expected) {
        // `expected` is pasted into the script as source, so it must be a single Python
        // expression. Comparing parsed values ignores member order and spacing; text that is not
        // JSON raises an exception, which also gives a nonzero status.
        const fs::path file = _dir / "out.json";
        writeFile(file, json);
        const auto check = python("import json, sys\n"
                                  "got = json.loads(open(sys.argv[1], 'rb').read())\n"
                                  "expected = " + expected + "\n"
                                  "if got != expected:\n"
                                  "    print('got', repr(got)); sys.exit(1)\n",
                                  {file.string()});
        EXPECT_EQ(check.status, 0) << check.output << "\nJSON: " << json;
    }

    static std::string toJson(const std::string& xml) { return PlistJsonDelegator::getInstance()->parseText(xml); }

    fs::path _dir;
};

// The body goes in unescaped, so callers can pass entities, raw control characters or deliberately
// broken markup.
std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

class RecordingDelegator : public engine::SAXDelegator {
public:
    void elementStarted(SAXParser*, const char* name, const char** atts) override {
        std::string line = "start " + std::string(name);
        // Names and values alternate in one array that ends with a null pointer, so a="1" b="2" is
        // recorded as " a 1 b 2". The array itself must not be null, even for an element without
        // attributes.
        for (; *atts; ++atts) {
            line += " " + std::string(*atts);
        }
        events.push_back(line);
    }
    void elementEnded(SAXParser*, const char* name) override { events.push_back("end " + std::string(name)); }
    void textFound(SAXParser*, const char* text, size_t length) override {
        // The length decides where the text ends; a terminating null is not relied on.
        events.push_back("text " + std::string(text, length));
    }
    std::vector<std::string> events;
};

TEST(SAXParser, DeliversEventsInDocumentOrder) {
    const std::string xml = "<root a=\"1\" b=\"x &amp; y\">hi<child/><leaf>t&lt;</leaf></root>";
    RecordingDelegator delegator;
    SAXParser parser;
    ASSERT_TRUE(parser.init("UTF-8"));
    parser.setDelegator(&delegator);
    ASSERT_TRUE(parser.parse(xml.data(), xml.size()));
    // The whole vector is compared, so text around an entity must arrive as one event: "t&lt;" is
    // a single "text t<", not two pieces. The self-closing child still gives both a start and an
    // end.
    const std::vector<std::string> expected = {"start root a 1 b x & y", "text hi", "start child", "end child",
                                               "start leaf", "text t<", "end leaf", "end root"};
    EXPECT_EQ(delegator.events, expected);
}

TEST(SAXParser, MalformedXmlGivesNoEventsAndALogLine) {
    // Several inputs begin well: "<a>x</a>trailing" goes wrong only after a complete root element.
    // No event may be delivered even then, so a delegator does not see part of a document that is
    // later refused.
    for (const std::string xml : {"", "   ", "not xml", "<a>", "<a></b>", "<a>x</a>trailing", "<a b=1/>"}) {
        RecordingDelegator delegator;
        SAXParser parser;
        parser.setDelegator(&delegator);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(parser.parse(xml.data(), xml.size())) << xml;
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(delegator.events.empty()) << xml;
        EXPECT_NE(log.find("SAXParser"), std::string::npos) << xml << " logged: " << log;
    }
}

TEST_F(PlistParserTest, WritesPlistlibsDictAsCompactJson) {
    const fs::path file = _dir / "example.plist";
    const auto made = python("import plistlib, sys\n"
                             "open(sys.argv[1], 'wb').write(plistlib.dumps({'a': 1, 'b': ['x', True]}))\n",
                             {file.string()});
    ASSERT_EQ(made.status, 0) << made.output;
    // The comparison is byte for byte, so it also fixes member order and the absence of spaces,
    // which a check through Python's json would not notice.
    EXPECT_EQ(toJson(readFile(file)), R"({"a":1,"b":["x",true]})");
}

TEST_F(PlistParserTest, SmallShapes) {
    // Whitespace between elements disappears, but whitespace inside a number is kept: " 1 " is
    // copied with its spaces, which JSON allows around a value.
    const struct {
        const char* body;
        const char* json;
    } cases[] = {
        {"<dict/>", "{}"},
        {"<dict>\n</dict>", "{}"},
        {"<array/>", "[]"},
        {"<array><true/><false/><false></false></array>", "[true,false,false]"},
        {"<dict>\n\t<key>n</key>\n\t<integer> 1 </integer>\n</dict>", R"({"n": 1 })"},
        {"<array><array><dict/></array><string></string></array>", R"([[{}],""])"},
        {"<string>top</string>", R"("top")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toJson(plist(c.body)), c.json) << c.body;
    }
    // A bare root without the plist element is read the same way.
    EXPECT_EQ(toJson("<array><integer>2</integer></array>"), "[2]");
}

// Output or nesting left over from the first parse would show up in the second result, for
// instance as a leading "[1]".
TEST_F(PlistParserTest, TwoParsesInARowAreIndependent) {
    EXPECT_EQ(toJson(plist("<array><integer>1</integer></array>")), "[1]");
    EXPECT_EQ(toJson(plist("<dict><key>k</key><string>v</string></dict>")), R"({"k":"v"})");
}

TEST_F(PlistParserTest, EveryPlistlibTypeReadsBackWithPythonJson) {
    // "make" writes the plist; "check" reads our JSON, where dates and data
    // are strings of their plist text.
    const std::string script = R"(import base64, datetime, json, plistlib, sys
value = {'nested': {'list': [1, 'two', [True, False], {}], 'empty': []},
         'yes': True, 'no': False, 'int': 42, 'negative': -7,
         'above_int32': 2**31 + 5, 'int64_max': 2**63 - 1,
         'real': 3.25, 'exponent': 1e100, 'tiny': -2.5e-300,
         'date': datetime.datetime(2024, 5, 6, 7, 8, 9), 'data': bytes(range(100)),
         'text': 'h\u00e9llo \u2713 <&> \u4e16\u754c'}
if sys.argv[1] == 'make':
    open(sys.argv[2], 'wb').write(plistlib.dumps(value))
else:
    got = json.loads(open(sys.argv[2], 'rb').read())
    expected = dict(value, date='2024-05-06T07:08:09Z', data=base64.b64encode(value['data']).decode())
    if got != expected:
        print('got', repr(got))
        sys.exit(1)
)";
    // One script holds the value for both modes, so writer and checker cannot drift apart. 2**63 -
    // 1 would come back one too large if it passed through a double. The 100 data bytes make 136
    // base64 characters, which plistlib breaks over lines, while the check expects them unbroken.
    const fs::path plistFile = _dir / "types.plist";
    const fs::path jsonFile = _dir / "types.json";
    const auto made = python(script, {"make", plistFile.string()});
    ASSERT_EQ(made.status, 0) << made.output;
    const std::string json = toJson(readFile(plistFile));
    // An empty result means the conversion was refused; stopping here reports that rather than a
    // JSON error from Python.
    ASSERT_FALSE(json.empty());
    writeFile(jsonFile, json);
    const auto checked = python(script, {"check", jsonFile.string()});
    EXPECT_EQ(checked.status, 0) << checked.output << "\nJSON: " << json;
}

TEST_F(PlistParserTest, StringsAndKeysAreEscaped) {
    // XML text on the left, the Python string the script must see on the right.
    const struct {
        std::string xml;
        const char* python;
    } cases[] = {
        {"say &quot;hi&quot;", R"('say "hi"')"},
        {"x\",\"admin\":true,\"y\":\"", R"('x","admin":true,"y":"')"},
        {"back\\slash\\", R"('back\\slash\\')"},
        {"line\nbreak", "'line break'"},
        {"tab\tcr&#13;", R"('tab\tcr\r')"},
        {"ctl\x01\x08\x0c\x1f\x7f", R"('ctl\x01\x08\x0c\x1f\x7f')"},
        {"unicode \xe2\x9c\x93 \\u0041 /", R"('unicode \u2713 \\u0041 /')"},
    };
    std::string body = "<dict>";
    std::string expected = "{";
    // All entries share one dict under the keys k0, k1 and so on, so an escaping error in one can
    // also damage its neighbours. Python accepts the trailing commas.
    for (size_t i = 0; i < std::size(cases); ++i) {
        body += "<key>k" + std::to_string(i) + "</key><string>" + cases[i].xml + "</string>";
        expected += "'k" + std::to_string(i) + "': " + cases[i].python + ", ";
    }
    // Keys follow the same rules as strings: quotes and backslash are escaped, and the newline
    // becomes a space.
    body += "<key>key \"quoted\"\\\n</key><true/></dict>";
    expected += R"('key "quoted"\\ ': True})";
    expectJsonEquals(toJson(plist(body)), expected);
}

TEST_F(PlistParserTest, NumbersAreCopiedOnlyWhenTheyAreNumbers) {
    const struct {
        const char* text;
        const char* json;
    } cases[] = {
        {"0", "0"},          {"-12", "-12"},   {"3.25", "3.25"},   {"1e+100", "1e+100"},
        {"-2.5E-3", "-2.5E-3"}, {"\n 7\t", "\n 7\t"}, {"nan", "null"}, {"inf", "null"},
        {"+5", "null"},      {"007", "null"},  {"1.", "null"},     {".5", "null"},
        {"0x10", "null"},    {"", "null"},     {"1 2", "null"},    {"1e", "null"},
        {"12abc", "null"},   {"1,2", "null"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        // Each text is tried in both elements with the same expected result, so an integer element
        // accepts "3.25" too. A refused number becomes null and keeps its place: "007" gives
        // [null,null].
        const std::string json = toJson(plist("<array><integer>" + std::string(c.text) + "</integer><real>" +
                                              c.text + "</real></array>"));
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(json, "[" + std::string(c.json) + "," + c.json + "]") << c.text;
        // The log must be empty exactly when the number was copied.
        EXPECT_EQ(log.empty(), std::string(c.json) != "null") << c.text << " logged: " << log;
    }
}

TEST_F(PlistParserTest, WhatIsNotAPropertyListGivesEmptyTextAndALogLine) {
    const char* cases[] = {
        "",
        "<dict><key>a</key>",                                    // unclosed
        "<dict><key>a</key><string>x</string></array>",          // mismatched
        "<dict><integer>1</integer></dict>",                     // value without a key
        "<dict><key>a</key><key>b</key><true/></dict>",          // key after key
        "<dict><key>a</key></dict>",                             // key without a value
        "<array><key>a</key></array>",                           // key outside a dict
        "<array><blob/></array>",                                // unknown element
        "<array><string>a<true/></string></array>",              // element inside a value
        "<string>a</string><string>b</string>",                  // two values
        "<dict><key>a</key><plist><true/></plist></dict>",       // nested plist
    };
    for (const std::string xml : cases) {
        testing::internal::CaptureStdout();
        // The empty case goes in without the wrapper, since plist("") would be well-formed XML
        // with an empty plist element, a different input.
        const std::string json = toJson(xml.empty() ? xml : plist(xml));
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(json, "") << xml;
        EXPECT_FALSE(log.empty()) << xml;
    }
    EXPECT_EQ(toJson(plist("<array/>")), "[]") << "a failed parse leaves nothing behind";
}

} // namespace
