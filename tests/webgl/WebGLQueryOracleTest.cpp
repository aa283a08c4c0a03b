// The value queries (lib/query-cases.js) run through `__gl` here and through
// real WebGL in headless Chromium over the same Mesa: every answer and the
// error codes after it must be equal, except the committed differences of
// scenes/query-differences.json, which must be exactly as listed (numbers
// that depend on the driver or the shader text derived, not pinned). Without
// chromium only our side of that list is checked.

#include "WebGLTestFixture.h"
#include "tests/webgl/scenes/ChromiumOracle.h"

#include <rapidjson/document.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Not an answer: the whole extension list, printed for a look.
const char* const kExtensionList = "extension list";

std::vector<std::string> queryScripts() {
    std::vector<std::string> scripts;
    for (const char* lib : {"lib/prelude.js", "lib/query-cases.js"})
        scripts.push_back(ChromiumOracle::readFile(ChromiumOracle::scenesDir() + "/" + lib));
    return scripts;
}

bool parseResults(const std::string& json, std::map<std::string, std::string>* out) {
    rapidjson::Document doc;
    doc.Parse(json.c_str());
    if (doc.HasParseError() || !doc.IsObject()) return false;
    for (auto& m : doc.GetObject()) (*out)[m.name.GetString()] = m.value.GetString();
    return true;
}

struct ChromiumQueries {
    std::string error;
    std::map<std::string, std::string> results;
};

// One Chromium run for the whole test.
const ChromiumQueries& chromium() {
    static const ChromiumQueries queries = [] {
        ChromiumQueries q;
        std::vector<std::string> scripts = queryScripts();
        scripts.push_back(ChromiumOracle::readFile(ChromiumOracle::scenesDir() + "/lib/webgl-adapter.js"));
        scripts.push_back(R"JS(
function oracleQueries() { return runQueries(adaptWebGL(oracleContext(32))); }
)JS");
        std::string text = ChromiumOracle::evaluate(scripts, "oracleQueries()", &q.error);
        if (!text.empty() && !parseResults(text, &q.results)) q.error = "unreadable page output: " + text.substr(0, 200);
        return q;
    }();
    return queries;
}

class WebGLQueryOracleTest : public WebGLTest {
protected:
    // An answer of the list with its derived numbers filled in, so that a new
    // driver or shader text needs no edit: "${gl:0x8B4D}" is the driver's
    // own glGetIntegerv answer, "${sourceLength:NAME}" the bytes of the
    // script string NAME plus GL's terminating NUL.
    std::string expand(std::string pattern) {
        for (size_t at = pattern.find("${"); at != std::string::npos; at = pattern.find("${", at)) {
            size_t end = pattern.find('}', at);
            if (end == std::string::npos) break;
            const std::string key = pattern.substr(at + 2, end - at - 2);
            std::string value = "<unknown " + key + ">";
            if (key.rfind("gl:", 0) == 0) {
                value = std::to_string(glInteger(GLenum(std::stoul(key.substr(3), nullptr, 16))));
            } else if (key.rfind("sourceLength:", 0) == 0) {
                se::Value source = eval(key.substr(13));
                if (source.isString()) value = std::to_string(source.asString().size() + 1);
            }
            pattern.replace(at, end - at + 1, value);
            at += value.size();
        }
        return pattern;
    }
};

TEST_F(WebGLQueryOracleTest, AnswersMatchChromiumButTheListedOnes) {
    rapidjson::Document differences;
    std::string listed = ChromiumOracle::readFile(ChromiumOracle::scenesDir() + "/query-differences.json");
    differences.Parse(listed.c_str());
    ASSERT_FALSE(differences.HasParseError());
    ASSERT_TRUE(differences.IsObject());

    for (const std::string& script : queryScripts()) eval(script);
    // Refused calls print their failure lines, unknown getParameter names their own.
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    std::string json = text("runQueries(gl)");
    std::string out = ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("glGetIntegerv: pname: 0x1234\n"), std::string::npos) << out;
    std::map<std::string, std::string> ours;
    ASSERT_TRUE(parseResults(json, &ours)) << json.substr(0, 300);
    ASSERT_GE(ours.size(), 150u);
    // The fixture itself must have worked: a linked program with every uniform.
    EXPECT_EQ(ours["getProgramParameter LINK_STATUS"], "true 0");
    EXPECT_EQ(ours["getProgramParameter ACTIVE_UNIFORMS"], "23 0");

    for (auto& m : differences.GetObject()) {
        std::string name = m.name.GetString();
        ASSERT_TRUE(m.value.HasMember("ours") && m.value.HasMember("chromium") && m.value.HasMember("why")) << name;
        auto found = ours.find(name);
        ASSERT_NE(found, ours.end()) << "listed difference without a case: " << name;
        EXPECT_EQ(found->second, expand(m.value["ours"].GetString())) << name;
    }

    if (ChromiumOracle::executable().empty()) GTEST_SKIP() << "chromium is not installed";
    ASSERT_EQ(chromium().error, "");
    const auto& theirs = chromium().results;
    EXPECT_EQ(ours.size(), theirs.size());
    for (const auto& [name, ourAnswer] : ours) {
        if (name == kExtensionList) continue;
        auto found = theirs.find(name);
        if (found == theirs.end()) {
            ADD_FAILURE() << "Chromium has no case " << name;
            continue;
        }
        if (differences.HasMember(name.c_str())) {
            EXPECT_EQ(found->second, differences[name.c_str()]["chromium"].GetString()) << name;
        } else {
            EXPECT_EQ(ourAnswer, found->second) << name;
        }
    }
    RecordProperty("ours_extensions", ours[kExtensionList]);
    RecordProperty("chromium_extensions", theirs.count(kExtensionList) ? theirs.at(kExtensionList) : "");
}

} // namespace
