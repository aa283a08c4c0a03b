// The dragonBones namespace where only native code reaches: the script
// renderer's pixels of "hero" against the native twin drawing the same
// frame's buffers, an event the runtime hands to the event manager inside a
// manager update (the script's callback destroying the factory there), the
// recycle hook inside a collection, and a namespace object that existed
// before the registration.

#include "engine/bindings/dragonbones/jsb_dragonbones_manual.h"
#include "engine/bindings/dragonbones/jsb_engine_dragonbones_auto.h"
#include "engine/dragonbones-adaptor/CCArmatureDisplay.h"
#include "engine/dragonbones-adaptor/CCFactory.h"
#include "engine/script-engine/NativePtrToSeObjectMap.h"
#include "tests/middleware/MiddlewareFixture.h"
#include "tests/support/MiddlewareRendererTwin.h"
#include "tests/webgl/WebGLTestHarnessPrelude.h"

#include <fstream>
#include <sstream>

// Exported by JavaScriptCore but not declared: a collection of new objects
// that finds the dead ones, with finalizers left for later.
extern "C" void JSSynchronousEdenCollectForDebugging(JSContextRef ctx);

namespace {

using engine::middleware::MiddlewareManager;

std::string source(const std::string& path) {
    std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/" + path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A page whose every pixel differs from its neighbours, so a wrong texture
// coordinate shows.
uint8_t pagePixel(int x, int y, int channel) {
    switch (channel) {
    case 0: return uint8_t(x * 2);
    case 1: return uint8_t(y * 2);
    case 2: return uint8_t((x ^ y) * 4);
    default: return 255;
    }
}

bool seedNamespace(se::Object* global) {
    se::Object* ns = se::Object::newPlainObject();
    ns->setProperty("seed", se::Value(7));
    global->setProperty("dragonBones", se::Value(ns));
    ns->dropReference();
    return true;
}

class DragonBonesBindingsTest : public mwtest::MiddlewareTest {
protected:
    void SetUp() override {
        WebGLTest::SetUp();
        engine->cleanup();
        drain();
        NativeClassRegistry::destroy();
        ASSERT_TRUE(NativeClassRegistry::init());
        engine->addRegistrationCallback(register_all_editor_support_auto);
        engine->addRegistrationCallback(seedNamespace);
        engine->addRegistrationCallback(register_all_dragonbones_auto);
        engine->addRegistrationCallback(register_all_dragonbones_manual);
        start();
        engine->getGlobalObject()->setProperty("HERO", se::Value(source("tests/data/dragonbones/hero.json")));
        engine->getGlobalObject()->setProperty("ATLAS", se::Value(source("tests/data/dragonbones/hero_tex.json")));
        // "hero" at a scale that puts it into clip space, its atlas on a
        // script texture of index 1.
        eval(R"(
            var db = dragonBones;
            var factory = db.CCFactory.getInstance();
            factory.parseDragonBonesData(HERO, '', 0.01);
            var page = new middleware.Texture2D();
            page.setPixelsWide(128); page.setPixelsHigh(128); page.setRealTextureIndex(1);
            factory.parseTextureAtlasData(ATLAS, page);
            var display = factory.buildArmatureDisplay('hero');
            var armature = display.armature();
            true;
        )");
    }

    void TearDown() override {
        // The engine cleanup returns the DragonBones state to nothing.
        engine->cleanup();
        drain();
        EXPECT_FALSE(dragonBones::CCFactory::isInit());
        EXPECT_TRUE(dragonBones::BaseObject::getAllObjects().empty());
        MiddlewareTest::TearDown();
    }
};

TEST_F(DragonBonesBindingsTest, ANamespaceObjectThatExistedIsKept) {
    EXPECT_EQ(number("dragonBones.seed"), 7);
    EXPECT_EQ(text("typeof dragonBones.Armature.prototype.getName + ' ' + Object.keys(dragonBones).length"), "function 26");
}

TEST_F(DragonBonesBindingsTest, ScriptRendererDrawsTheTwinsPixels) {
    eval(kWebGLPrelude);
    eval(source("tests/webgl/scenes/lib/batch-decoder.js"));
    eval(source("tests/webgl/scenes/lib/batch-encoder.js"));
    eval(source("tests/bundles/common/middleware-renderer.js"));
    std::vector<uint8_t> pixels(128 * 128 * 4);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            for (int c = 0; c < 4; ++c) pixels[size_t((y * 128 + x) * 4 + c)] = pagePixel(x, y, c);
    engine->getGlobalObject()->setProperty(
        "PIXELS", se::Value(se::Object::createTypedArray(se::Object::TypedArrayType::UINT8, pixels.data(),
                                                         pixels.size()), true));
    eval(R"(
        var glPage = gl.createTexture();
        gl.bindTexture(GL.TEXTURE_2D, glPage);
        gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 128, 128, 0, GL.RGBA, GL.UNSIGNED_BYTE, PIXELS, 4);
        gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MIN_FILTER, GL.NEAREST);
        gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MAG_FILTER, GL.NEAREST);
        var target = makeTarget(64, 64);
        var renderer = new MiddlewareRenderer(gl);
        renderer.setTexture(1, glPage);
        display.getAnimation().play('walk');
        true;
    )");
    MiddlewareManager* manager = MiddlewareManager::getInstance();
    manager->update(0.1f);
    manager->update(0.1f);
    // Walk's z-order frame moves a slot, which joins two segments of one
    // blend mode: three at least.
    EXPECT_GE(number("gl.clearColor(0.25, 0.5, 0.75, 1); gl.clear(GL.COLOR_BUFFER_BIT); renderer.draw(display.getMaterialData())"), 3);
    EXPECT_EQ(scriptError(), GL_NO_ERROR);
    std::vector<std::array<uint8_t, 4>> script;
    size_t drawn = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            script.push_back(pixel(x, y));
            drawn += script.back() != std::array<uint8_t, 4>{64, 128, 191, 255};
        }
    }
    EXPECT_GT(drawn, 50u) << "the hero covers part of the target";

    GLuint page = 0;
    glGenTextures(1, &page);
    glBindTexture(GL_TEXTURE_2D, page);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 128, 128, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glClearColor(0.25f, 0.5f, 0.75f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    se::Value record = eval("display.getMaterialData()");
    uint8_t* bytes = nullptr;
    size_t length = 0;
    ASSERT_TRUE(record.isObject() && record.asObject()->getTypedArrayBytes(&bytes, &length));
    {
        testsupport::MiddlewareRendererTwin twin;
        twin.setTexture(1, page);
        EXPECT_GE(twin.draw(bytes, manager->getGLVBID(), manager->getGLIBID()), 3u);
    }
    size_t differ = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) differ += pixel(x, y) != script[size_t(y * 64 + x)];
    EXPECT_EQ(differ, 0u);
    glDeleteTextures(1, &page);
    glStateCacheReset();
}

// A sound event buffered on the shared instance reaches the event manager's
// callback inside the manager's update; the callback destroys the factory,
// which waits for the advance to end. The kept event object is recycled.
TEST_F(DragonBonesBindingsTest, EventManagerCallbackMayDestroyTheFactory) {
    eval(R"(
        var sound = factory.getSoundEventManager();
        var got = [];
        sound.setDBEventCallback(function (event) {
            got.push([this === sound, event.type, event.name, event.armature === armature,
                      event.getArmature() === armature, event.getSlot() instanceof db.CCSlot]);
            kept = event;
            db.CCFactory.destroyFactory();
            got.push(db.CCFactory.isInit());
        });
        sound.addDBEventListener('soundEvent', function () { got.push('listener'); });
        var kept = null;
        true;
    )");
    dragonBones::CCFactory* factory = dragonBones::CCFactory::getFactory();
    se::Value armatureValue = eval("armature");
    auto* armature = se::nativeAs<dragonBones::Armature>(armatureValue.asObject()->getPrivateData(),
                                                         jsb_engine_dragonbones_Armature_class);
    auto* event = dragonBones::BaseObject::borrowObject<dragonBones::EventObject>();
    event->type = dragonBones::EventObject::SOUND_EVENT;
    event->name = "step";
    event->armature = armature;
    event->slot = armature->getSlot("torso");
    factory->getDragonBones()->bufferEvent(event);
    MiddlewareManager::getInstance()->update(1 / 60.0f);
    EXPECT_EQ(text("JSON.stringify(got)"), R"([[true,"soundEvent","step",true,true,true],true])");
    EXPECT_FALSE(dragonBones::CCFactory::isInit()) << "deleted once the advance returned";
    MiddlewareManager::getInstance()->update(1 / 60.0f);
    std::string err = stderrOf("kept.type");
    EXPECT_NE(err.find("js_engine_dragonbones_EventObject_get_type : Invalid Native Object"), std::string::npos)
        << err;
    err = stderrOf("factory.getDragonBonesData('hero')");
    EXPECT_NE(err.find("Invalid Native Object"), std::string::npos) << "the old singleton object is untied";
}

// Inside a collection the recycle hook only forgets the mapping; the
// script object keeps its native pointer until the release pool drains.
TEST_F(DragonBonesBindingsTest, RecycleInsideACollectionWaitsForThePoolDrain) {
    se::Value held = eval("var slot = armature.getSlot('torso'); slot");
    se::Object* slot = held.asObject();
    void* native = slot->getPrivateData();
    ASSERT_NE(native, nullptr);
    se::Value armatureValue = eval("armature");
    auto* armature = se::nativeAs<dragonBones::Armature>(armatureValue.asObject()->getPrivateData(),
                                                         jsb_engine_dragonbones_Armature_class);
    engine->setGarbageCollecting(true);
    armature->returnToPoolUnchecked();
    engine->setGarbageCollecting(false);
    EXPECT_EQ(se::NativePtrToSeObjectMap::find(native), se::NativePtrToSeObjectMap::end()) << "mapping erased at once";
    EXPECT_EQ(slot->getPrivateData(), native) << "script side deferred";
    const uint32_t roots = slot->getRootCount();  // the mapping's root and the held value's
    drain();
    EXPECT_EQ(slot->getPrivateData(), nullptr);
    EXPECT_EQ(slot->getRootCount(), roots - 1);
    std::string err = stderrOf("slot.getName()");
    EXPECT_NE(err.find("js_engine_dragonbones_Slot_getName : Invalid Native Object"), std::string::npos) << err;
}

// Bindings that hand back an existing script object: after a collection
// that found the object dead, and before its finalizer has run, the answer
// is a new live object standing for the same native one; the dead one's
// finalizer then leaves the new object and the native alone. An object not
// found dead comes back itself, with its expando.
struct ExistingObjectCase {
    const char* name;
    // Gives the object expando1 and drops every script reference to it.
    const char* drop;
    // The binding that returns it.
    const char* query;
    // True when r (the answer) still works as the native object it stands for.
    const char* works;
    // The native object (its tied pointer).
    void* (*native)(se::ScriptEngine*);
};

void* displayOfArm(se::ScriptEngine* engine) {
    se::Value arm;
    engine->getGlobalObject()->getProperty("arm", &arm);
    auto* armature = se::nativeAs<dragonBones::Armature>(arm.asObject()->getPrivateData(),
                                                         jsb_engine_dragonbones_Armature_class);
    return dynamic_cast<void*>(armature->getProxy());
}

void* theFactory(se::ScriptEngine*) { return dynamic_cast<void*>(dragonBones::CCFactory::getFactory()); }

const ExistingObjectCase kExistingObjectCases[] = {
    {"Armature.getDisplay",
     "var arm = (function () { var d = factory.buildArmatureDisplay('hero'); d.expando1 = 'v'; return d.armature(); })();",
     "arm.getDisplay()", "r.armature() === arm && arm.getDisplay() === r", displayOfArm},
    {"CCFactory.getInstance",
     "db.CCFactory.getInstance().expando1 = 'v'; factory = null;", "db.CCFactory.getInstance()",
     "r.getDragonBonesData('hero') !== null && db.CCFactory.getInstance() === r", theFactory},
};

TEST_F(DragonBonesBindingsTest, AnObjectFoundDeadIsAnsweredWithANewOne) {
    for (const ExistingObjectCase& c : kExistingObjectCases) {
        SCOPED_TRACE(c.name);
        int windows = 0;
        for (int round = 0; round < 20; ++round) {
            SCOPED_TRACE(round);
            eval(std::string(c.drop) + " true");
            JSSynchronousEdenCollectForDebugging(engine->getContext());
            se::Object* handle = se::Object::findByNativePtr(c.native(engine));
            const bool window = handle && !handle->isAlive();
            if (handle) handle->dropReference();
            const std::string answer = text(std::string("var r = ") + c.query +
                                            "; r === null ? 'null' : (r.expando1 === 'v' &&"
                                            " Object.getOwnPropertyNames(r).indexOf('expando1') >= 0 ? 'itself' : 'new')");
            EXPECT_EQ(answer, window ? "new" : "itself");
            windows += window;
            EXPECT_EQ(text(std::string("String(") + c.query + " === r && (" + c.works + "))"), "true");
            // The dead object's finalizer runs: the new object stays tied.
            eval("r.expando2 = 'w'; true");
            collect();
            drain();
            EXPECT_EQ(text(std::string("var q = ") + c.query + "; String(q === r && q.expando2 === 'w' && (" + c.works + "))"),
                      "true");
            eval("q = null; r = null; arm = null; true");
            collect();
            drain();
        }
        EXPECT_GT(windows, 0) << "found dead, not finalized yet";
    }
}

} // namespace
