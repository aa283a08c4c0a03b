// The scene suite and the validation table run through `__gl` here and
// through real WebGL in headless Chromium over the same Mesa: pixels must be
// identical, error codes equal except the committed deliberate differences.
// Skipped when chromium is not installed.

#include "WebGLTestFixture.h"
#include "engine/files/AtomicFile.h"
#include "platform/gl/Surface.h"
#include "tests/webgl/scenes/ChromiumOracle.h"
#include "tests/webgl/scenes/SceneSuite.h"

#include <rapidjson/document.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using SceneSuite::describeDifference;
using SceneSuite::fromHex;
using SceneSuite::parseScene;
using SceneSuite::sceneNames;
using SceneSuite::SceneResult;
using SceneSuite::sharedScripts;

// Everything Chromium gives, from one run shared by all tests.
struct ChromiumResults {
    // Not empty when the run gave no usable output. SetUp asserts that it is empty, so no test
    // goes on to compare against empty maps.
    std::string error;
    std::map<std::string, SceneResult> scenes;
    std::map<std::string, SceneResult> batched; // recorded, then replayed by the reference decoder
    // How many records the recorder counted for each scene; filled in step with batched, so both
    // have the same keys.
    std::map<std::string, int> batchedRecords;
    // Error code by case name, kept as the text that runValidation gives.
    std::map<std::string, std::string> validation;
};

const ChromiumResults& chromium() {
    // A local static runs the lambda at the first call and keeps what it returns. A failed run is
    // kept too, so later tests in the process see the same error without another start of the
    // browser.
    static const ChromiumResults results = [] {
        ChromiumResults r;
        std::vector<std::string> scripts = sharedScripts();
        scripts.push_back(ChromiumOracle::readFile(ChromiumOracle::scenesDir() + "/lib/webgl-adapter.js"));
        scripts.push_back(R"JS(
function oracleScene(name, batched) {
  var ctx = oracleContext(64), gl = adaptWebGL(ctx);
  var run = batched ? replayingGL(gl) : { gl: gl, stats: { records: 0 } };
  var result = JSON.parse(runScene(run.gl, name));
  result.records = run.stats.records;
  var lose = ctx.getExtension('WEBGL_lose_context');
  if (lose) lose.loseContext();
  return result;
}
function oracleRun() {
  var out = { scenes: {}, batched: {}, validation: null };
  Object.keys(SCENES).forEach(function (name) {
    out.scenes[name] = oracleScene(name, false);
    out.batched[name] = oracleScene(name, true);
  });
  out.validation = JSON.parse(runValidation(adaptWebGL(oracleContext(64))));
  return JSON.stringify(out);
}
)JS");
        std::string text = ChromiumOracle::evaluate(scripts, "oracleRun()", &r.error);
        if (text.empty()) return r;
        rapidjson::Document doc;
        doc.Parse(text.c_str());
        // The lookups by name below need an object at the top level, so other output becomes an
        // error with its first 200 characters for the log.
        if (doc.HasParseError() || !doc.IsObject()) {
            r.error = "unreadable page output: " + text.substr(0, 200);
            return r;
        }
        for (auto& m : doc["scenes"].GetObject()) parseScene(m.value, &r.scenes[m.name.GetString()]);
        for (auto& m : doc["batched"].GetObject()) {
            parseScene(m.value, &r.batched[m.name.GetString()]);
            r.batchedRecords[m.name.GetString()] = m.value["records"].GetInt();
        }
        for (auto& m : doc["validation"].GetObject()) r.validation[m.name.GetString()] = m.value.GetString();
        return r;
    }();
    return results;
}

// Writes both images (top row first) next to the build for a look.
void writeImages(const std::string& name, const SceneResult& ours, const SceneResult& theirs) {
    std::string dir = std::string(ENGINE_BINARY_DIR) + "/webgl-oracle";
    std::filesystem::create_directories(dir);
    for (auto [suffix, result] : {std::pair{"ours", &ours}, std::pair{"chromium", &theirs}}) {
        // The pixels come as hex text of four bytes each, with the bottom row first as GL reads
        // them.
        std::vector<uint8_t> bytes = fromHex(result->pixels);
        std::vector<uint8_t> flipped(bytes.size());
        size_t row = size_t(result->width) * 4;
        // PNG wants the top row first, so row y goes to height - 1 - y. In a 64 by 64 image a row
        // is 256 bytes, and row 0 moves to row 63, at byte 16128.
        for (int y = 0; y < result->height; ++y)
            std::copy_n(bytes.begin() + long(y * row), row, flipped.begin() + long((result->height - 1 - y) * row));
        std::vector<uint8_t> png = platform::encodePng(flipped.data(), result->width, result->height);
        engine::AtomicFile::write(dir + "/" + name + "-" + suffix + ".png", png.data(), png.size());
    }
}

// Loads the shared scripts into our engine and makes sure that Chromium's results are there before
// a test body runs.
class WebGLOracleTest : public WebGLTest {
protected:
    void SetUp() override {
        // The skip returns before the base SetUp has made an engine, and gtest still calls
        // TearDown, which therefore looks at engine first.
        if (ChromiumOracle::executable().empty()) GTEST_SKIP() << "chromium is not installed";
        WebGLTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so it has to be
        // looked for here before the engine is used.
        if (HasFatalFailure()) return;
        // Scene files end in a registration call, not a value: each must run without an exception.
        for (const std::string& script : sharedScripts()) {
            se::Value ignored;
            ASSERT_TRUE(engine->evalString(script.c_str(), -1, &ignored, "scenes.js")) << script.substr(0, 200);
        }
        ASSERT_TRUE(truth("typeof runScene === 'function' && typeof runValidation === 'function'"));
        // Asked for last, so a script that fails in our own engine is reported without starting
        // the browser.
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
    // With an empty or badly shortened list the loop would pass without comparing much.
    ASSERT_GE(names.size(), 10u);
    // Equal sizes, together with the lookup of each name below, also catch a scene that Chromium
    // ran and we don't list.
    EXPECT_EQ(chromium().scenes.size(), names.size());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        auto found = chromium().scenes.find(name);
        ASSERT_NE(found, chromium().scenes.end()) << "Chromium did not run it";
        const SceneResult& theirs = found->second;
        ASSERT_EQ(theirs.error, "") << "in Chromium";

        restart();
        // The scripts that SetUp loaded belonged to the engine that restart replaced, so they are
        // loaded again for each scene.
        for (const std::string& script : sharedScripts()) eval(script);
        rapidjson::Document doc;
        std::string json = text("runScene(gl, '" + name + "')");
        doc.Parse(json.c_str());
        SceneResult ours;
        ASSERT_TRUE(!doc.HasParseError() && parseScene(doc, &ours)) << json.substr(0, 300);
        ASSERT_EQ(ours.error, "");
        EXPECT_EQ(ours.glError, 0);
        EXPECT_EQ(theirs.glError, 0);
        // These are fatal because pixel texts of different sizes can't be compared row by row. A
        // fatal failure ends the whole test, and later scenes are not run.
        ASSERT_EQ(ours.width, theirs.width);
        ASSERT_EQ(ours.height, theirs.height);
        EXPECT_EQ(ours.extra, theirs.extra) << "bytes the scene read itself";
        // The hex texts must be equal to the last digit; there is no tolerance. A difference is
        // not fatal, so one run reports and writes images for each scene that differs.
        if (ours.pixels != theirs.pixels) {
            writeImages(name, ours, theirs);
            ADD_FAILURE() << describeDifference(ours, theirs) << " (images in " << ENGINE_BINARY_DIR
                          << "/webgl-oracle)";
        }
        // A scene that draws nothing would match trivially.
        EXPECT_NE(ours.pixels.find_first_not_of('0'), std::string::npos) << "drew nothing";
    }
}

// Each scene recorded into `_flushCommands` batches and replayed by the
// script reference decoder on Chromium's WebGL draws what the scene drew
// there call by call (which the test above holds to our pixels).
TEST_F(WebGLOracleTest, BatchesReplayedByTheReferenceDecoderDrawTheSamePixels) {
    std::vector<std::string> names = sceneNames();
    EXPECT_EQ(chromium().batched.size(), names.size());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // Both sides come from Chromium's one run, and our engine draws nothing here. A failure
        // therefore points at the recording or the replay, not at our GL calls.
        auto immediate = chromium().scenes.find(name);
        auto replayed = chromium().batched.find(name);
        ASSERT_NE(immediate, chromium().scenes.end());
        ASSERT_NE(replayed, chromium().batched.end()) << "Chromium did not replay it";
        EXPECT_EQ(replayed->second.error, "");
        EXPECT_EQ(replayed->second.glError, 0);
        // If the recorder passed the calls straight through, the pixels would match without
        // testing a batch. Having more than ten records shows that batches carried the scene.
        EXPECT_GT(chromium().batchedRecords.at(name), 10) << "most of a scene's calls are in the table";
        EXPECT_EQ(replayed->second.extra, immediate->second.extra);
        if (replayed->second.pixels != immediate->second.pixels)
            ADD_FAILURE() << describeDifference(replayed->second, immediate->second, "immediate");
    }
}

TEST_F(WebGLOracleTest, ValidationCodesMatchChromiumButTheListedOnes) {
    rapidjson::Document differences;
    // Maps a case name to an object with the code expected from us under "ours" and from the
    // browser under "chromium".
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
    // The same count, with each of our names found on the other side, means that both ran the same
    // set of cases.
    EXPECT_EQ(doc.MemberCount(), theirs.size());
    for (auto& m : doc.GetObject()) {
        std::string name = m.name.GetString(), ourCode = m.value.GetString();
        auto found = theirs.find(name);
        ASSERT_NE(found, theirs.end()) << name;
        // A listed case is held to both of its codes, not skipped. If either side changes its
        // answer, even to agree with the other, the entry fails until the list is updated.
        if (differences.HasMember(name.c_str())) {
            const rapidjson::Value& d = differences[name.c_str()];
            EXPECT_EQ(ourCode, d["ours"].GetString()) << name;
            EXPECT_EQ(found->second, d["chromium"].GetString()) << name;
        } else {
            EXPECT_EQ(ourCode, found->second) << name;
        }
    }
    // The loop above starts from the cases that ran, so an entry whose case was renamed or removed
    // would go unnoticed without this pass.
    for (auto& m : differences.GetObject())
        EXPECT_TRUE(doc.HasMember(m.name)) << "listed difference without a case: " << m.name.GetString();
}

} // namespace
