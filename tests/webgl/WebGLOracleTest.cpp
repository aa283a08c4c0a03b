// The scene suite and the validation table run through `__gl` here and
// through real WebGL in headless Chromium over the same Mesa: pixels must be
// identical, error codes equal except the committed deliberate differences.
// Skipped when chromium is not installed.

#include "WebGLTestFixture.h"
#include "platform/gl/Surface.h"
#include "tests/webgl/scenes/ChromiumOracle.h"

#include <rapidjson/document.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

const char* kLibScripts[] = {"lib/prelude.js", "lib/validation-cases.js"};

std::vector<std::string> sharedScripts() {
    std::vector<std::string> scripts;
    for (const char* lib : kLibScripts) scripts.push_back(ChromiumOracle::readFile(ChromiumOracle::scenesDir() + "/" + lib));
    for (const std::string& file : ChromiumOracle::sceneFiles()) scripts.push_back(ChromiumOracle::readFile(file));
    return scripts;
}

struct SceneResult {
    int width = 0;
    int height = 0;
    std::string pixels; // hex
    std::string extra;  // hex
    std::string error;
    int glError = 0;
};

bool parseScene(const rapidjson::Value& v, SceneResult* out) {
    if (!v.IsObject() || !v.HasMember("pixels")) return false;
    out->width = v["width"].GetInt();
    out->height = v["height"].GetInt();
    out->pixels = v["pixels"].GetString();
    out->extra = v["extra"].GetString();
    out->error = v["error"].GetString();
    out->glError = v["glError"].GetInt();
    return true;
}

// Everything Chromium gives, from one run shared by all tests.
struct ChromiumResults {
    std::string error;
    std::map<std::string, SceneResult> scenes;
    std::map<std::string, std::string> validation;
};

const ChromiumResults& chromium() {
    static const ChromiumResults results = [] {
        ChromiumResults r;
        std::vector<std::string> scripts = sharedScripts();
        scripts.push_back(ChromiumOracle::readFile(ChromiumOracle::scenesDir() + "/lib/webgl-adapter.js"));
        scripts.push_back(R"JS(
function oracleContext() {
  var c = document.createElement('canvas');
  c.width = 64; c.height = 64;
  var ctx = c.getContext('webgl', { antialias: false, premultipliedAlpha: false, preserveDrawingBuffer: true,
                                    alpha: true, depth: true, stencil: true });
  if (!ctx) throw new Error('no WebGL context');
  return ctx;
}
function oracleRun() {
  var out = { scenes: {}, validation: null };
  Object.keys(SCENES).forEach(function (name) {
    var ctx = oracleContext();
    out.scenes[name] = JSON.parse(runScene(adaptWebGL(ctx), name));
    var lose = ctx.getExtension('WEBGL_lose_context');
    if (lose) lose.loseContext();
  });
  out.validation = JSON.parse(runValidation(adaptWebGL(oracleContext())));
  return JSON.stringify(out);
}
)JS");
        std::string text = ChromiumOracle::evaluate(scripts, "oracleRun()", &r.error);
        if (text.empty()) return r;
        rapidjson::Document doc;
        doc.Parse(text.c_str());
        if (doc.HasParseError() || !doc.IsObject()) {
            r.error = "unreadable page output: " + text.substr(0, 200);
            return r;
        }
        for (auto& m : doc["scenes"].GetObject()) parseScene(m.value, &r.scenes[m.name.GetString()]);
        for (auto& m : doc["validation"].GetObject()) r.validation[m.name.GetString()] = m.value.GetString();
        return r;
    }();
    return results;
}

std::vector<std::string> sceneNames() {
    // The names the scene files register, read the way the registry sees them.
    std::vector<std::string> names;
    for (const std::string& file : ChromiumOracle::sceneFiles()) {
        std::string text = ChromiumOracle::readFile(file);
        for (size_t at = text.find("\nscene('"); at != std::string::npos; at = text.find("\nscene('", at + 1)) {
            size_t start = at + 8;
            names.push_back(text.substr(start, text.find('\'', start) - start));
        }
    }
    return names;
}

std::vector<uint8_t> fromHex(const std::string& hex) {
    std::vector<uint8_t> bytes(hex.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(std::stoi(hex.substr(i * 2, 2), nullptr, 16));
    return bytes;
}

// Where the two images differ: count, first pixel and largest channel step.
std::string describeDifference(const SceneResult& ours, const SceneResult& theirs) {
    std::vector<uint8_t> a = fromHex(ours.pixels), b = fromHex(theirs.pixels);
    if (a.size() != b.size()) return "sizes differ";
    int count = 0, largest = 0;
    std::string first;
    for (size_t i = 0; i < a.size(); i += 4) {
        int step = 0;
        for (int c = 0; c < 4; ++c) step = std::max(step, std::abs(int(a[i + c]) - int(b[i + c])));
        if (step == 0) continue;
        if (count++ == 0) {
            int p = int(i / 4);
            first = "first at (" + std::to_string(p % ours.width) + "," + std::to_string(p / ours.width) + ") ours " +
                    std::to_string(a[i]) + "," + std::to_string(a[i + 1]) + "," + std::to_string(a[i + 2]) + "," +
                    std::to_string(a[i + 3]) + " chromium " + std::to_string(b[i]) + "," + std::to_string(b[i + 1]) +
                    "," + std::to_string(b[i + 2]) + "," + std::to_string(b[i + 3]);
        }
        largest = std::max(largest, step);
    }
    return std::to_string(count) + " pixels differ (largest step " + std::to_string(largest) + "); " + first;
}

// Writes both images (top row first) next to the build for a look.
void writeImages(const std::string& name, const SceneResult& ours, const SceneResult& theirs) {
    std::string dir = std::string(ENGINE_BINARY_DIR) + "/webgl-oracle";
    std::filesystem::create_directories(dir);
    for (auto [suffix, result] : {std::pair{"ours", &ours}, std::pair{"chromium", &theirs}}) {
        std::vector<uint8_t> bytes = fromHex(result->pixels);
        std::vector<uint8_t> flipped(bytes.size());
        size_t row = size_t(result->width) * 4;
        for (int y = 0; y < result->height; ++y)
            std::copy_n(bytes.begin() + long(y * row), row, flipped.begin() + long((result->height - 1 - y) * row));
        platform::writePng(dir + "/" + name + "-" + suffix + ".png", flipped.data(), result->width, result->height);
    }
}

class WebGLOracleTest : public WebGLTest {
protected:
    void SetUp() override {
        if (ChromiumOracle::executable().empty()) GTEST_SKIP() << "chromium is not installed";
        WebGLTest::SetUp();
        if (HasFatalFailure()) return;
        for (const std::string& script : sharedScripts()) ASSERT_TRUE(eval(script).isBoolean() || true);
        ASSERT_TRUE(truth("typeof runScene === 'function' && typeof runValidation === 'function'"));
        ASSERT_EQ(chromium().error, "");
    }
    void TearDown() override {
        if (engine) WebGLTest::TearDown();
    }
};

// One test for the whole suite, so that ctest's process per test starts
// Chromium once here; each scene gets a fresh engine and context.
TEST_F(WebGLOracleTest, ScenesDrawTheSamePixelsAsChromium) {
    std::vector<std::string> names = sceneNames();
    ASSERT_GE(names.size(), 10u);
    EXPECT_EQ(chromium().scenes.size(), names.size());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        auto found = chromium().scenes.find(name);
        ASSERT_NE(found, chromium().scenes.end()) << "Chromium did not run it";
        const SceneResult& theirs = found->second;
        ASSERT_EQ(theirs.error, "") << "in Chromium";

        restart();
        for (const std::string& script : sharedScripts()) eval(script);
        rapidjson::Document doc;
        std::string json = text("runScene(gl, '" + name + "')");
        doc.Parse(json.c_str());
        SceneResult ours;
        ASSERT_TRUE(!doc.HasParseError() && parseScene(doc, &ours)) << json.substr(0, 300);
        ASSERT_EQ(ours.error, "");
        EXPECT_EQ(ours.glError, 0);
        EXPECT_EQ(theirs.glError, 0);
        ASSERT_EQ(ours.width, theirs.width);
        ASSERT_EQ(ours.height, theirs.height);
        EXPECT_EQ(ours.extra, theirs.extra) << "bytes the scene read itself";
        if (ours.pixels != theirs.pixels) {
            writeImages(name, ours, theirs);
            ADD_FAILURE() << describeDifference(ours, theirs) << " (images in " << ENGINE_BINARY_DIR
                          << "/webgl-oracle)";
        }
        // A scene that draws nothing would match trivially.
        EXPECT_NE(ours.pixels.find_first_not_of('0'), std::string::npos) << "drew nothing";
    }
}

TEST_F(WebGLOracleTest, ValidationCodesMatchChromiumButTheListedOnes) {
    rapidjson::Document differences;
    std::string listed = ChromiumOracle::readFile(ChromiumOracle::scenesDir() + "/deliberate-differences.json");
    differences.Parse(listed.c_str());
    ASSERT_FALSE(differences.HasParseError());
    ASSERT_TRUE(differences.IsObject());

    ::testing::internal::CaptureStderr(); // refused calls print their failure lines
    std::string json = text("runValidation(gl)");
    ::testing::internal::GetCapturedStderr();
    rapidjson::Document doc;
    doc.Parse(json.c_str());
    ASSERT_TRUE(!doc.HasParseError() && doc.IsObject()) << json.substr(0, 300);

    const auto& theirs = chromium().validation;
    EXPECT_EQ(doc.MemberCount(), theirs.size());
    for (auto& m : doc.GetObject()) {
        std::string name = m.name.GetString(), ourCode = m.value.GetString();
        auto found = theirs.find(name);
        ASSERT_NE(found, theirs.end()) << name;
        if (differences.HasMember(name.c_str())) {
            const rapidjson::Value& d = differences[name.c_str()];
            EXPECT_EQ(ourCode, d["ours"].GetString()) << name;
            EXPECT_EQ(found->second, d["chromium"].GetString()) << name;
        } else {
            EXPECT_EQ(ourCode, found->second) << name;
        }
    }
    for (auto& m : differences.GetObject())
        EXPECT_TRUE(doc.HasMember(m.name)) << "listed difference without a case: " << m.name.GetString();
}

} // namespace
