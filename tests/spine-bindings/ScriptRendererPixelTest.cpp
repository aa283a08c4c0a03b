// A skeleton playing through the script side (loaded with
// `spine._initSkeletonRenderer`, animated by the manager's updates, drawn by
// tests/bundles/common/middleware-renderer.js through `_flushCommands`) and
// the same frame's shared buffers and material record drawn by the native
// twin: the two RGBA8 targets hold the same pixels.

#include "engine/bindings/spine/jsb_engine_spine_auto.h"
#include "engine/bindings/spine/jsb_spine_manual.h"
#include "engine/bindings/core/jsb_conversions.h"
#include "tests/middleware/MiddlewareFixture.h"
#include "tests/support/MiddlewareRendererTwin.h"
#include "tests/webgl/WebGLTestHarnessPrelude.h"

#include <fstream>
#include <sstream>

namespace {

using namespace mwtest;
using Pixel = std::array<uint8_t, 4>;

// Side of the square target in pixels. The script's makeTarget(64, 64) repeats the number, so the
// two have to change together.
constexpr int kTarget = 64;

// Reads a whole file by its path below the engine source root. A file that cannot be opened gives
// an empty string instead of an error, so a wrong path shows only in what is later done with the
// text.
std::string source(const std::string& path) {
    std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/" + path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The page texels both sides upload: a colour from the texel's place, so a
// wrong coordinate shows.
std::vector<uint8_t> pagePixels(int size) {
    std::vector<uint8_t> pixels(size_t(size * size * 4));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            uint8_t* p = &pixels[size_t(y * size + x) * 4];
            p[0] = uint8_t(x * 255 / size);
            p[1] = uint8_t(y * 255 / size);
            // Blue cycles through 0, 100 and 200, so a slip of one texel along x or y changes it
            // by at least 100. Red alone would move by only about 4 on the 64 texel page.
            p[2] = uint8_t((x + y) % 3 * 100);
            p[3] = 255;
        }
    return pixels;
}

// Restarts the script engine with the spine bindings registered, then loads the script renderer
// and its helpers.
class SpineScriptRendererTest : public MiddlewareTest {
protected:
    void SetUp() override {
        // Names WebGLTest's step directly, passing over any override in MiddlewareTest. The engine
        // is then cleaned up and started again here, with the spine registrations added in
        // between.
        WebGLTest::SetUp();
        engine->cleanup();
        drain();
        NativeClassRegistry::destroy();
        ASSERT_TRUE(NativeClassRegistry::init());
        engine->addRegistrationCallback(register_all_editor_support_auto);
        engine->addRegistrationCallback(register_all_spine_auto);
        engine->addRegistrationCallback(js_register_spine_TrackEntry);
        start();
        eval(kWebGLPrelude);
        eval(source("tests/webgl/scenes/lib/batch-decoder.js"));
        eval(source("tests/webgl/scenes/lib/batch-encoder.js"));
        eval(source("tests/bundles/common/middleware-renderer.js"));
    }
};

TEST_F(SpineScriptRendererTest, ScriptRendererAndNativeTwinDrawTheSamePixels) {
    se::Object* global = engine->getGlobalObject();
    // The atlas is handed over as its text, the skeleton as a file path.
    global->setProperty("ATLAS", se::Value(source("tests/data/spine/mini.atlas")));
    global->setProperty("JSON_PATH", se::Value(std::string(ENGINE_SOURCE_DIR) + "/tests/data/spine/mini.json"));
    // Sides of mini.png and mini2.png as the atlas declares them. The native pages further down
    // are built from the same two numbers.
    const int sizes[2] = {64, 32};
    for (int i = 0; i < 2; ++i) {
        std::vector<uint8_t> page = pagePixels(sizes[i]);
        se::Object* bytes = se::Object::createTypedArray(se::Object::TypedArrayType::UINT8, page.data(), page.size());
        global->setProperty(i ? "PAGE2" : "PAGE1", se::Value(bytes));
        bytes->dropReference();
    }
    // Plays two tracks at once for 20 updates of 1/60, a third of a second, and draws once. The
    // last expression is the result, so the test stops here if nothing was drawn. The variables
    // stay global, which lets the later evals reach node and manager.
    ASSERT_TRUE(truth(R"(
        function page(index, size, pixels) {
            var t = gl.createTexture();
            gl.bindTexture(GL.TEXTURE_2D, t);
            gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, size, size, 0, GL.RGBA, GL.UNSIGNED_BYTE, pixels, 0);
            gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MIN_FILTER, GL.NEAREST);
            gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MAG_FILTER, GL.NEAREST);
            renderer.setTexture(index, t);
            var texture = new middleware.Texture2D();
            texture.setPixelsWide(size);
            texture.setPixelsHigh(size);
            texture.setRealTextureIndex(index);
            return texture;
        }
        var renderer = new MiddlewareRenderer(gl);
        var textures = { 'mini.png': page(1, 64, PAGE1), 'mini2.png': page(2, 32, PAGE2) };
        var node = new spine.SpineAnimation();
        // Skeleton units to clip space: the renderer draws positions as they are.
        spine._initSkeletonRenderer(node, JSON_PATH, ATLAS, textures, 0.02);
        node.setAnimation(0, 'idle', true);
        node.setAnimation(1, 'run', true);
        var manager = middleware.MiddlewareManager.getInstance();
        manager.addTimer(node);
        for (var i = 0; i < 20; ++i) manager.update(1 / 60);
        var target = makeTarget(64, 64);
        gl.clearColor(0.25, 0.5, 0.75, 1);
        gl.clear(GL.COLOR_BUFFER_BIT);
        renderer.draw(node.getMaterialData()) > 0;
    )"));
    EXPECT_EQ(scriptError(), GL_NO_ERROR);
    // Copied out row by row, pixel (x, y) at y * kTarget + x, before the clear and the twin's draw
    // below, because the test binds no other target in between.
    std::vector<Pixel> script;
    for (int y = 0; y < kTarget; ++y)
        for (int x = 0; x < kTarget; ++x) script.push_back(pixel(x, y));

    spine::SpineRenderer* node = nullptr;
    ASSERT_TRUE(jsb_value_to_native_ptr(eval("node"), &node) && node);
    uint8_t* record = nullptr;
    size_t recordBytes = 0;
    ASSERT_TRUE(node->getMaterialData()->getTypedArrayBytes(&record, &recordBytes));
    // The twin reads its own copy of the record, taken at the state the script drew.
    std::vector<uint8_t> recordCopy(record, record + recordBytes);

    testsupport::MiddlewareRendererTwin twin;
    GLuint pages[2] = {};
    for (int i = 0; i < 2; ++i) {
        std::vector<uint8_t> page = pagePixels(sizes[i]);
        glGenTextures(1, &pages[i]);
        glBindTexture(GL_TEXTURE_2D, pages[i]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, sizes[i], sizes[i], 0, GL_RGBA, GL_UNSIGNED_BYTE, page.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // The indices 1 and 2 must match those given to page() in the script, since the material
        // record is shared by both renderers.
        twin.setTexture(uint32_t(i + 1), pages[i]);
    }
    // The same clear colour as in the script, or every uncovered pixel would differ.
    glClearColor(0.25f, 0.5f, 0.75f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    MiddlewareManager* manager = MiddlewareManager::getInstance();
    // No manager update runs between the two draws, so these buffers still hold the frame the
    // script drew.
    EXPECT_GT(twin.draw(recordCopy.data(), manager->getGLVBID(), manager->getGLIBID()), 2u);
    size_t differ = 0, drawn = 0;
    // Relies on the skeleton leaving pixel (0, 0) uncovered; drawn counts the pixels that differ
    // from it.
    const Pixel background = script[0];
    for (int y = 0; y < kTarget; ++y)
        for (int x = 0; x < kTarget; ++x) {
            const Pixel& s = script[size_t(y * kTarget + x)];
            differ += pixel(x, y) != s;
            drawn += s != background;
        }
    EXPECT_EQ(differ, 0u);
    // Two blank targets would also be equal, so more than 200 of the 4096 pixels have to show
    // something.
    EXPECT_GT(drawn, 200u) << "the skeleton covers part of the target";
    glDeleteTextures(2, pages);
    glStateCacheReset();
    // The timer added by the script is removed before the last script variable holding the node
    // lets go of it.
    eval("manager.removeTimer(node); node = null; true");
}

} // namespace
