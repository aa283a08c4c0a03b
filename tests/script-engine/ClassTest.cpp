#include "EngineFixture.h"

#include "engine/script-engine/Class.h"
#include "engine/script-engine/CleanupTask.h"
#include "engine/script-engine/NativeClassRegistry.h"
#include "engine/script-engine/PrivateData.h"
#include "engine/script-engine/State.h"

#include <map>
#include <memory>

namespace {

struct Native {
    int id;
};

// What the finalizers saw, for the test to check.
std::map<void*, int> g_releases;
std::string g_order;
std::vector<std::unique_ptr<Native>> g_natives;
int g_nextId = 0;

se::Class* g_parentClass = nullptr;
se::Class* g_childClass = nullptr;

// A finalizer shaped as bindings write them: clean the handle, release the
// native object, clear the slot, drop the script object's reference.
template <char Tag>
void finalizerFrame(JSObjectRef obj) {
    se::ScriptEngine::getInstance()->setGarbageCollecting(true);
    g_order += Tag;
    if (void* native = JSObjectGetPrivate(obj)) {
        se::State state(native);
        se::Object* handle = state.thisObject();
        if (handle) {
            handle->_cleanup(native);
        }
        ++g_releases[native];
        JSObjectSetPrivate(obj, nullptr);
        if (handle) {
            handle->dropReference();
        }
    }
    se::ScriptEngine::getInstance()->setGarbageCollecting(false);
}

Native* makeNative() {
    g_natives.push_back(std::make_unique<Native>(Native{++g_nextId}));
    return g_natives.back().get();
}

template <se::Class** Cls>
JSObjectRef constructorFrame(JSContextRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
    se::Object* obj = se::Object::createWithClass(*Cls);
    se::Value keep(obj, true);
    obj->setPrivateData(makeNative());
    return obj->getJSObject(); // the first reference stays with the script object
}

JSValueRef getId(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t, const JSValueRef[], JSValueRef*) {
    void* native = se::getNativePrivate(thisObject);
    if (native == reinterpret_cast<void*>(-1)) {
        return JSValueMakeUndefined(ctx);
    }
    return JSValueMakeNumber(ctx, native ? static_cast<Native*>(native)->id : -1);
}

JSValueRef getKind(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
    JSStringRef s = JSStringCreateWithUTF8CString("static");
    JSValueRef v = JSValueMakeString(ctx, s);
    JSStringRelease(s);
    return v;
}

} // namespace

class ScriptClass : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        g_releases.clear();
        g_order.clear();
        g_natives.clear();
    }

    void installParent() {
        g_parentClass = se::Class::create("Parent", global, nullptr, constructorFrame<&g_parentClass>);
        g_parentClass->addInstanceFunction("getId", getId);
        g_parentClass->defineStaticFunction("kind", getKind);
        g_parentClass->defineProperty("id", getId, nullptr);
        g_parentClass->defineFinalizeFunction(finalizerFrame<'P'>);
        ASSERT_TRUE(g_parentClass->install());
    }

    void installChild(bool ownFinalizer) {
        g_childClass = se::Class::create("Child", global, g_parentClass->getProto(), constructorFrame<&g_childClass>);
        if (ownFinalizer) {
            g_childClass->defineFinalizeFunction(finalizerFrame<'C'>);
        }
        ASSERT_TRUE(g_childClass->install());
    }

    void expectEachReleasedOnce(size_t count) {
        EXPECT_EQ(g_releases.size(), count);
        for (auto& [native, times] : g_releases) {
            EXPECT_EQ(times, 1) << static_cast<Native*>(native)->id;
        }
    }
};

TEST_F(ScriptClass, InstallWiresConstructorAndPrototype) {
    installParent();
    EXPECT_TRUE(eval("Parent.prototype.constructor === Parent && Parent.constructor === Function").asBool());
    EXPECT_EQ(se::getNativePrivate(g_parentClass->getProto()->getJSObject()), reinterpret_cast<void*>(-1));
    std::string out = captureStdout([&] { EXPECT_TRUE(eval("Parent.prototype.getId()").isUndefined()); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(evalString("Parent.kind()"), "static");
    EXPECT_EQ(eval("var p = new Parent(); p.getId() === p.id && p.id > 0").asBool(), true);
}

TEST_F(ScriptClass, ClassWithoutConstructorMakesObjectsWithoutNative) {
    se::Class* cls = se::Class::create("Bare", global, nullptr, nullptr);
    cls->addInstanceFunction("getId", getId);
    ASSERT_TRUE(cls->install());
    EXPECT_EQ(eval("new Bare().getId()").asInt32(), -1);
}

TEST_F(ScriptClass, ChildInheritsParentFunctions) {
    installParent();
    installChild(false);
    EXPECT_TRUE(eval("var c = new Child(); c instanceof Parent && c.getId() > 0 && c.id === c.getId()").asBool());
}

TEST_F(ScriptClass, NativeReleasedOnceWithOrWithoutChildFinalizer) {
    struct Case {
        bool ownFinalizer;
        const char* order;
    } cases[] = {{true, "CPCPCP"}, {false, "PPP"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ownFinalizer ? "child finalizer" : "no child finalizer");
        TearDown();
        SetUp();
        installParent();
        installChild(c.ownFinalizer);
        eval("(function () { for (var i = 0; i < 3; ++i) new Child(); })();");
        collectGarbage();
        expectEachReleasedOnce(3);
        EXPECT_EQ(g_order, c.order);
    }
}

TEST_F(ScriptClass, CleanupReleasesObjectsStillReachable) {
    installParent();
    installChild(false);
    eval("var keep = [new Parent(), new Child(), new Child()];");
    se::Value kept;
    global->getProperty("keep", &kept); // a rooted handle across the cleanup
    engine->cleanup();
    expectEachReleasedOnce(3);
    EXPECT_EQ(jscspy::counts().callsAfterRelease, 0);
    kept.assignUndefined();
    EXPECT_EQ(jscspy::counts().callsAfterRelease, 0);
    ASSERT_TRUE(engine->init());
}

TEST_F(ScriptClass, PlainObjectWithClassFinalizerGoesThroughHiddenHolder) {
    installParent();
    eval("var plain = {};");
    se::Value v;
    global->getProperty("plain", &v);
    se::Object* handle = se::Object::wrapJSObject(g_parentClass, v.asObject()->getJSObject());
    handle->setPrivateDataFinalizer(finalizerFrame<'P'>);
    Native* native = makeNative();
    handle->setPrivateData(native);
    EXPECT_EQ(se::getNativePrivate(handle->getJSObject()), native);
    v.assignUndefined();
    eval("plain = null;");
    collectGarbage();
    expectEachReleasedOnce(1);
    EXPECT_EQ(g_order, "P");
}

TEST_F(ScriptClass, StateOfFinalizerHasEmptyArguments) {
    se::State state(static_cast<void*>(nullptr));
    EXPECT_TRUE(state.args().empty());
    EXPECT_EQ(state.thisObject(), nullptr);
    EXPECT_TRUE(state.rval().isUndefined());
}

namespace {
struct Base {
    virtual ~Base() = default;
};
struct Derived : Base {};
struct Plain {};
} // namespace

TEST(NativeClassRegistryTest, FindsDynamicTypeThenStaticType) {
    ASSERT_TRUE(NativeClassRegistry::init());
    auto* baseClass = reinterpret_cast<se::Class*>(0x10);
    auto* derivedClass = reinterpret_cast<se::Class*>(0x20);
    NativeClassRegistry::emplace(typeid(Base).name(), baseClass);
    NativeClassRegistry::emplace(typeid(Plain).name(), derivedClass);
    Derived derived;
    Plain plain;
    EXPECT_EQ(NativeClassRegistry::findClass<Base>(&derived), baseClass);
    EXPECT_EQ(NativeClassRegistry::findClass(&plain), derivedClass);
    NativeClassRegistry::emplace(typeid(Derived).name(), derivedClass);
    NativeClassRegistry::emplace(typeid(Derived).name(), baseClass); // first entry stays
    EXPECT_EQ(NativeClassRegistry::findClass<Base>(&derived), derivedClass);
    EXPECT_EQ(std::string(typeid(Derived).name()).find("Derived") != std::string::npos, true);
    NativeClassRegistry::destroy();
    EXPECT_EQ(NativeClassRegistry::findClass<Base>(&derived), nullptr);
}

TEST(CleanupTaskTest, RunsAtPoolDrainNotBefore) {
    int runs = 0;
    CleanupTask::deferToAutoreleasePool([&] { ++runs; });
    EXPECT_EQ(runs, 0);
    engine::ReleasePoolStack::getInstance()->currentPool()->clear();
    EXPECT_EQ(runs, 1);
    engine::ReleasePoolStack::getInstance()->currentPool()->clear();
    EXPECT_EQ(runs, 1);
}

// Enough allocation for the collector to run by itself: it finds dropped
// objects dead and sweeps (finalizes) them later, bit by bit. The debugging
// collections sweep at once, so they never show that window.
const char* kGarbage = R"JS(
function garbage() {
  function gcRec(n) { if (n < 1) return {}; var t = {i: 'ab' + n + (n / 100000)}; t += 'foo'; gcRec(n - 1); }
  for (var i = 0; i < 1000; i++) gcRec(10);
  var big = []; for (var j = 0; j < 200000; j++) big.push({j: j});
}
true;
)JS";

// What probe(deadToTheScript) saw of the dropped object's native pointer.
struct Probe {
    bool deadToTheScript;  // the script's own WeakRef was cleared
    bool finalized;
    bool alive;            // Object::isAlive of the mapped handle
    bool foundLive;        // findLiveByNativePtr gave a handle
};
void* g_probed = nullptr;
std::vector<Probe> g_probes;

JSValueRef probe(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*) {
    Probe p{argc > 0 && JSValueToBoolean(ctx, argv[0]), g_releases.count(g_probed) > 0, false, false};
    if (se::Object* handle = se::Object::findByNativePtr(g_probed)) {
        p.alive = handle->isAlive();
        handle->dropReference();
    }
    if (se::Object* live = se::Object::findLiveByNativePtr(g_probed)) {
        p.foundLive = true;
        live->dropReference();
    }
    g_probes.push_back(p);
    return JSValueMakeUndefined(ctx);
}

// Between the collection that finds a script object dead and its finalizer,
// the map still holds its handle (the finalizer needs it), but nothing may
// hand it out; an object the collector has not found dead is found live, and
// a rooted one always.
TEST_F(ScriptClass, AnObjectFoundDeadIsNotFoundLiveBeforeItsFinalizer) {
    installParent();
    eval(kGarbage);
    global->setFunctionProperty("probe", probe);
    g_probes.clear();
    // Objects of a class with its own finalizer are mostly finalized in the
    // collection's wake (the WebGL tests show the window itself), and on a
    // loaded machine most rounds see none unfinalized: rounds go on until a
    // few have been probed. What is checked is that the answer agrees with
    // the script's own WeakRef.
    size_t unfinalized = 0;
    for (int round = 0; round < 400 && unfinalized < 4; ++round) {
        eval("var testRef = (function () { var p = new Parent(); p.expando = 'v'; return new WeakRef(p); })(); true");
        g_probed = g_natives.back().get();
        // Made in an earlier turn, so the WeakRefs no longer hold it.
        eval("garbage(); probe(testRef.deref() === undefined); garbage(); probe(testRef.deref() === undefined); true");
        for (; !g_probes.empty(); g_probes.pop_back()) {
            const Probe& p = g_probes.back();
            if (p.finalized) continue;
            ++unfinalized;
            EXPECT_EQ(p.alive, !p.deadToTheScript);
            EXPECT_EQ(p.foundLive, !p.deadToTheScript);
        }
    }
    EXPECT_GE(unfinalized, 4u);
    // And a rooted object is alive whatever the collector does.
    eval("var kept = new Parent(); true");
    se::Object* rooted = se::Object::findByNativePtr(g_natives.back().get());
    ASSERT_NE(rooted, nullptr);
    rooted->root();
    eval("kept = null; garbage(); true");
    collectGarbage();
    EXPECT_TRUE(rooted->isAlive());
    rooted->unroot();
    rooted->dropReference();
}
