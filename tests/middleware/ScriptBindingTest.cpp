// What the `middleware` bindings do that only native code can trigger or
// see: the texture parameter callback, reference counts, and native types
// that reach their script objects through interface and base pointers.

#include "MiddlewareFixture.h"

#include "engine/bindings/core/jsb_conversions.h"
#include "engine/foundation/Ref.h"
#include "engine/middleware/SpriteFrame.h"
#include "engine/middleware/Texture2D.h"
#include "engine/script-engine/BindingFrame.h"
#include "engine/script-engine/Class.h"
#include "engine/script-engine/NativeType.h"

#include <cmath>

namespace {

using namespace mwtest;

// Runs scripts against the middleware bindings and checks the results from native code. A test
// usually creates an object in a script, fetches its native pointer, acts on it natively and reads
// script globals back. The lifetime tests depend on two steps in order: collect() runs the
// finalizers of unreachable script objects, then drain() carries out the releases waiting in the
// pool. The later tests register small classes of their own, to show that pointers to different
// bases of one object lead to the same script object.
class ScriptBindingTest : public MiddlewareTest {
protected:
    // The pointer is borrowed: the script object holds the reference, so the texture has to stay
    // reachable from scripts or be retained. A failed conversion returns null and fails the test.
    Texture2D* textureOf(const char* global) {
        Texture2D* texture = nullptr;
        EXPECT_TRUE(jsb_value_to_native_ptr(eval(global), &texture));
        return texture;
    }
};

// Four different values, so swapped arguments would show. In decimal they are 9729, 9728, 33071
// and 10497, the order in which the callback's text lists them.
const Texture2D::TexParams kParams{0x2601, 0x2600, 0x812F, 0x2901};

TEST_F(ScriptBindingTest, ParameterCallbackGetsIndexAndParameters) {
    eval(R"(
        var calls = [];
        var t = new middleware.Texture2D();
        t.setTexParamCallback(function (i, min, mag, s, w) { calls.push([this === t, i, min, mag, s, w].join()); });
        true;
    )");
    Texture2D* texture = textureOf("t");
    ASSERT_NE(texture, nullptr);
    texture->setTexParameters(kParams);
    eval("t.setRealTextureIndex(7)");
    texture->setTexParameters(kParams);
    // The index is 0 until setRealTextureIndex is called, and the next callback already gets the
    // new one.
    EXPECT_EQ(text("calls.join(';')"), "true,0,9729,9728,33071,10497;true,7,9729,9728,33071,10497");
    eval("t.setTexParamCallback(null)");
    // With the callback cleared this call reaches no script, so the count stays at 2.
    texture->setTexParameters(kParams);
    EXPECT_EQ(number("calls.length"), 2);
}

TEST_F(ScriptBindingTest, ScriptsSeeTheSingletonsBuffersAndAFailedUpdateRendersNothing) {
    MiddlewareManager* manager = MiddlewareManager::getInstance();
    EXPECT_EQ(number("middleware.MiddlewareManager.getInstance().getGLVBID()"), manager->getGLVBID());
    EXPECT_EQ(number("middleware.MiddlewareManager.getInstance().getGLIBID()"), manager->getGLIBID());
    QuadNode node(manager);
    manager->addTimer(&node);
    ::testing::internal::CaptureStderr();
    // A string is not accepted as the time step. The binding reports the error before it calls
    // update, so the node is not visited.
    eval("middleware.MiddlewareManager.getInstance().update('x')");
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("js_engine_editor_support_MiddlewareManager_update : Error processing arguments"),
              std::string::npos) << err;
    EXPECT_EQ(node.updates, 0);
    eval("middleware.MiddlewareManager.getInstance().update(0.5)");
    EXPECT_EQ(node.updates, 1);
}

// An embedder that restarts the engine with cleanup and start alone, the
// class registry neither destroyed nor made anew: each start's scripts still
// get the singleton as an object of that start's class.
TEST_F(ScriptBindingTest, SingletonReachesScriptsAfterRestartsThatKeepTheRegistry) {
    // The native singleton is fetched once, outside the loop: it outlives the restarts, while the
    // scripts' class and object for it are made anew.
    MiddlewareManager* manager = MiddlewareManager::getInstance();
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        EXPECT_EQ(number("middleware.MiddlewareManager.getInstance().getGLVBID()"), manager->getGLVBID());
        EXPECT_TRUE(truth("middleware.MiddlewareManager.getInstance() instanceof middleware.MiddlewareManager"));
        // Unlike restartWithMiddleware, this leaves NativeClassRegistry alone, so the next
        // registration meets the entry of the previous start and has to replace it.
        engine->cleanup();
        drain();
        engine->addRegistrationCallback(register_all_editor_support_auto);
        start();
    }
}

TEST_F(ScriptBindingTest, CallbackClosingOverItsTextureSurvivesCollection) {
    // The texture holds the callback and the callback holds the texture through t, a cycle that is
    // reachable only through keep.
    eval(R"(
        var hits = 0;
        var keep = (function () {
            var t = new middleware.Texture2D();
            t.setTexParamCallback(function () { hits += t.getPixelsWide() + 1; });
            return t;
        })();
        true;
    )");
    collect();
    Texture2D* texture = textureOf("keep");
    texture->setTexParameters(kParams);
    // A new texture is 0 pixels wide, so one call adds 0 + 1. The result also shows that t was
    // still usable inside the callback.
    EXPECT_EQ(number("hits"), 1);
}

// Native code keeps the texture after its script object is collected: the
// callback calls nothing (ASan checks the freed script objects stay untouched).
TEST_F(ScriptBindingTest, TextureOutlivingItsScriptObjectCallsNothing) {
    eval(R"(
        var hits = 0;
        var holder = { t: new middleware.Texture2D() };
        holder.t.setTexParamCallback(function () { hits++; });
        true;
    )");
    Texture2D* texture = textureOf("holder.t");
    texture->retain();
    // One reference belongs to the script object and one to this test.
    EXPECT_EQ(texture->getReferenceCount(), 2u);
    eval("holder.t = null; true");
    collect();
    drain();
    EXPECT_EQ(texture->getReferenceCount(), 1u) << "the finalizer released the script object's reference";
    texture->setTexParameters(kParams);
    EXPECT_EQ(number("hits"), 0);
    // Gives back the last reference, which the test took with retain().
    texture->release();
}

TEST_F(ScriptBindingTest, SpriteFramesHoldTheirTexture) {
    // The test owns this first reference and gives it back with release() below.
    auto* texture = new Texture2D();
    {
        SpriteFrame* frame =
            SpriteFrame::createWithTexture(texture, engine::Rect(1, 2, 3, 4), true, engine::Vec2(5, 6), engine::Size(7, 8));
        ASSERT_NE(frame, nullptr);
        // The frame adds its own reference to the texture.
        EXPECT_EQ(texture->getReferenceCount(), 2u);
        frame->retain();
        drain();
        EXPECT_EQ(frame->getReferenceCount(), 1u) << "the pool's count went at the drain";
        // A frame without an anchor point reports NaN in both coordinates. NaN does not equal
        // itself, so an equality check could not be used.
        EXPECT_TRUE(std::isnan(frame->getAnchorPoint().x) && std::isnan(frame->getAnchorPoint().y));
        EXPECT_EQ(frame->getRect(), engine::Rect(1, 2, 3, 4));
        EXPECT_TRUE(frame->isRotated());
        // This was the frame's last reference; its destruction lets go of the texture, whose count
        // returns to 1.
        frame->release();
    }
    EXPECT_EQ(texture->getReferenceCount(), 1u);
    texture->release();
    SpriteFrame* empty = SpriteFrame::createWithTexture(nullptr, engine::Rect(), false, engine::Vec2(), engine::Size());
    EXPECT_EQ(empty->getTexture(), nullptr);
    drain(); // releases a frame without texture
}

// ---- Native types behind script classes -----------------------------------

struct Left {
    virtual ~Left() = default;
    int left = 1;
};
struct Probe {
    virtual ~Probe() = default;
    virtual int id() const = 0;
};
// Ref first, two more polymorphic bases: the Probe and Left parts do not
// begin the object, and it is an updater too.
struct Node final : engine::Ref, Left, Probe, IMiddleware {
    int id() const override { return 42; }
    void update(float) override { ++updates; }
    int updates = 0;
    // Counts the living nodes, so a test can see that the last release really destroyed one.
    static int live;
    Node() { ++live; }
    ~Node() override { --live; }
};
int Node::live = 0;

// Set again by each SetUp, because the class belongs to one start of the engine.
se::Class* s_nodeClass = nullptr;

bool js_test_Node_finalize(se::State& s) {
    // The finalizer gets an untyped pointer, so the class is used to find the Node address in it.
    // It releases and does not delete, since native code may still hold references.
    se::nativeAs<Node>(s.nativeThisObject(), s_nodeClass)->release();
    return true;
}
SE_BIND_FINALIZE_FUNC(js_test_Node_finalize)

bool js_test_Node_id(se::State& s) {
    // Written against Probe, whose part does not begin the object. nativeThisAs adjusts the
    // address; reading the raw pointer as a Probe would use the wrong virtual table.
    s.rval().assignInt32(se::nativeThisAs<Probe>(s)->id());
    return true;
}
SE_BIND_METHOD(js_test_Node_id, s_nodeClass)

class NativeTypeTest : public ScriptBindingTest {
protected:
    void SetUp() override {
        // The base SetUp starts the engine, which has to run before a class can be created on its
        // global object.
        ScriptBindingTest::SetUp();
        s_nodeClass = se::Class::create("Node", engine->getGlobalObject(), nullptr, nullptr);
        s_nodeClass->addInstanceFunction("id", SE_FRAME(js_test_Node_id));
        s_nodeClass->defineFinalizeFunction(SE_FRAME(js_test_Node_finalize));
        s_nodeClass->install();
        // Names the bases through which a Node may be reached, so that conversions can shift the
        // pointer to the right part.
        se::setNativeHierarchy<Node, Left, Probe, IMiddleware>(s_nodeClass);
        // Registered under the name of the dynamic type, so a Probe or Left pointer to a Node can
        // be traced to this class.
        NativeClassRegistry::emplace(typeid(Node).name(), s_nodeClass);
    }
};

TEST_F(NativeTypeTest, InterfacePointersReachTheObjectsOwnScriptObject) {
    auto* node = new Node();
    Probe* probe = node;
    Left* left = node;
    // If the two addresses were equal, the test would pass without any pointer adjustment.
    ASSERT_NE(static_cast<void*>(probe), static_cast<void*>(node));
    se::Value v;
    // Starts as true, so the false expected below must have been written by the conversion.
    bool cached = true;
    ASSERT_TRUE(jsb_native_ptr_to_value(probe, &v, &cached));
    EXPECT_FALSE(cached);
    EXPECT_EQ(node->getReferenceCount(), 2u) << "a reference-counted object is retained for its script object";
    engine->getGlobalObject()->setProperty("n", v);
    se::Value again;
    ASSERT_TRUE(jsb_native_ptr_to_value(left, &again, &cached));
    EXPECT_TRUE(cached) << "a base pointer finds the same script object";
    EXPECT_EQ(again.asObject(), v.asObject());
    EXPECT_EQ(number("n.id()"), 42) << "methods get their own base's address";

    Probe* probeOut = nullptr;
    Left* leftOut = nullptr;
    IMiddleware* updater = nullptr;
    // A non-null marker that is never dereferenced: the failed conversion below has to overwrite
    // it with null.
    Texture2D* texture = reinterpret_cast<Texture2D*>(1);
    EXPECT_TRUE(jsb_value_to_native_ptr(v, &probeOut));
    EXPECT_EQ(probeOut, probe);
    EXPECT_TRUE(jsb_value_to_native_ptr(v, &leftOut));
    EXPECT_EQ(leftOut, left);
    EXPECT_TRUE(jsb_value_to_native_ptr(v, &updater));
    EXPECT_EQ(updater, static_cast<IMiddleware*>(node));
    EXPECT_FALSE(jsb_value_to_native_ptr(v, &texture)) << "not a texture";
    EXPECT_EQ(texture, nullptr);
    eval("var t = new middleware.Texture2D(); true");
    EXPECT_FALSE(jsb_value_to_native_ptr(eval("t"), &probeOut));

    // addTimer from scripts takes the node as an updater; a texture is refused.
    eval("var mgr = middleware.MiddlewareManager.getInstance(); mgr.addTimer(n); mgr.update(0); true");
    EXPECT_EQ(node->updates, 1);
    // The node is removed before the second update, so its count stays at 1.
    eval("mgr.removeTimer(n); mgr.update(0); true");
    EXPECT_EQ(node->updates, 1);

    // These two values and the global n all hold the script object. Each has to let go, or the
    // collection would not finalize it.
    v.assignUndefined();
    again.assignUndefined();
    eval("n = null; true");
    collect();
    EXPECT_EQ(node->getReferenceCount(), 1u) << "the finalizer released through the class's cast";
    node->release();
    EXPECT_EQ(Node::live, 0);
}

// A node whose script object is collected gives its typed array up from the
// finalizer: the array's unroot and release wait for the pool's drain.
struct ArrayHolder {
    std::unique_ptr<IOTypedArray> array{createMaterialArray()};
};
se::Class* s_holderClass = nullptr;
// 99 is a count the test does not expect, so a finalizer that never ran cannot pass for one that
// did.
uint32_t s_rootsAfterDelete = 99;
se::Object* s_watched = nullptr;

bool js_test_ArrayHolder_finalize(se::State& s) {
    // Deleting the holder destroys its typed array in the middle of a collection. The root count
    // is read straight afterwards, before any drain, to show that the unrooting was put off.
    delete static_cast<ArrayHolder*>(s.nativeThisObject());
    s_rootsAfterDelete = s_watched->getRootCount();
    return true;
}
SE_BIND_FINALIZE_FUNC(js_test_ArrayHolder_finalize)

TEST_F(ScriptBindingTest, ArraysGivenUpDuringCollectionWaitForTheDrain) {
    s_holderClass = se::Class::create("ArrayHolder", engine->getGlobalObject(), nullptr, nullptr);
    s_holderClass->defineFinalizeFunction(SE_FRAME(js_test_ArrayHolder_finalize));
    s_holderClass->install();
    (void)[] {
        // Done inside a lambda, so no local variable of the test names the script object when the
        // collection runs.
        auto* holder = new ArrayHolder();
        s_watched = holder->array->getTypedArray();
        // An extra reference keeps the array object alive after the holder gives it up, so its
        // root count can still be read; dropReference returns it at the end.
        s_watched->addReference();
        se::Object* obj = se::Object::createWithClass(s_holderClass);
        obj->setPrivateData(holder); // the script object's reference goes with its finalizer
        return 0;
    }();
    collect();
    EXPECT_EQ(s_rootsAfterDelete, 1u) << "not unrooted inside the finalizer";
    drain();
    EXPECT_EQ(s_watched->getRootCount(), 0u) << "unrooted at the drain";
    s_watched->dropReference();
}

} // namespace
