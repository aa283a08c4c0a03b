// The typed-array shim against the real typed-array functions of the same
// JavaScriptCore: every copy and write is compared with the bytes that
// JSObjectGetTypedArrayBytesPtr / JSObjectGetArrayBufferBytesPtr see.

#include "EngineFixture.h"

#include "engine/script-engine/PooledBuffer.h"
#include "engine/script-engine/TypedArrayShim.h"
#include "engine/script-engine/ValueBridge.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// POSIX leaves it to the program to declare this variable. The last test copies it to build the
// environment of its child processes.
extern char** environ;

using se::Object;
using se::TypedArrayShim;
using Bytes = std::vector<uint8_t>;

namespace {

// The bytes as the real typed-array functions see them.
Bytes realBytes(JSContextRef ctx, JSObjectRef obj) {
    JSTypedArrayType type = JSValueGetTypedArrayType(ctx, obj, nullptr);
    // An ArrayBuffer has its own pair of C functions, so it is told apart before the typed-array
    // ones are called.
    if (type == kJSTypedArrayTypeArrayBuffer) {
        auto* p = static_cast<uint8_t*>(JSObjectGetArrayBufferBytesPtr(ctx, obj, nullptr));
        return Bytes(p, p + JSObjectGetArrayBufferByteLength(ctx, obj, nullptr));
    }
    // The pointer is taken as the start of the backing buffer, so the view's byte offset is added.
    // For subarray(4, 41) the bytes begin 4 further on and the length is 37.
    auto* p = static_cast<uint8_t*>(JSObjectGetTypedArrayBytesPtr(ctx, obj, nullptr)) +
              JSObjectGetTypedArrayByteOffset(ctx, obj, nullptr);
    return Bytes(p, p + JSObjectGetTypedArrayByteLength(ctx, obj, nullptr));
}

JSValueRef evalIn(JSContextRef ctx, const char* script) {
    JSStringRef text = JSStringCreateWithUTF8CString(script);
    JSValueRef exception = nullptr;
    // For contexts other than the engine's own, whose exceptions do not reach the fixture's
    // callback. On an exception the test fails with the script text and the result is null. The
    // value is not protected, so callers use it at once.
    JSValueRef value = JSEvaluateScript(ctx, text, nullptr, nullptr, 1, &exception);
    JSStringRelease(text);
    EXPECT_EQ(exception, nullptr) << script;
    return value;
}

Bytes pattern(size_t length) {
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i) {
        // The shifted index keeps neighbouring blocks of 256 bytes apart: byte 0 is 7, but byte
        // 256 is 7 ^ 1 = 6. Without it, data displaced by 256 bytes would still compare equal.
        bytes[i] = uint8_t((i * 131 + 7) ^ (i >> 8));
    }
    return bytes;
}

} // namespace

// An engine started with the shim switched on.
class TypedArrayShimTest : public EngineTest {
protected:
    void SetUp() override {
        // The override has to come before the base SetUp, because the choice between shim and real
        // functions is made when the engine starts.
        se::overrideSystemHasTypedArrayApi(false);
        EngineTest::SetUp();
        // Failing tests read these messages to see what was reported and how often. The lambda
        // holds the fixture's address, so TearDown takes it out before the fixture goes.
        engine->setExceptionCallback([this](const char*, const char* message, const char*) {
            exceptions.push_back(message);
        });
    }
    void TearDown() override {
        // References are given back before the base TearDown, while the engine the objects belong
        // to is still there.
        dropHandles();
        engine->setExceptionCallback(nullptr);
        EngineTest::TearDown();
        // An empty optional lifts the override, so that later tests such as EnvironmentDecides see
        // the answer of the environment again.
        se::overrideSystemHasTypedArrayApi(std::nullopt);
    }

    JSContextRef ctx() const { return engine->getContext(); }

    // A handle on the script value of expr, released with the fixture.
    Object* handle(const std::string& expr) {
        // The parentheses make the text an expression, so that one starting with a brace is not
        // read as a block.
        se::Value v = eval("(" + expr + ")");
        EXPECT_TRUE(v.isObject()) << expr;
        if (!v.isObject()) {
            return nullptr;
        }
        Object* obj = v.asObject();
        // The local value gives up its hold when the function returns. This reference, paired with
        // the one dropReference per entry in dropHandles, keeps the object for the test.
        obj->addReference();
        handles.push_back(obj);
        return obj;
    }
    // The shim's copy through the handle, as a caller sees it.
    bool shimBytes(Object* obj, Bytes* out) {
        uint8_t* ptr = nullptr;
        size_t length = 0;
        // Whatever is not an ArrayBuffer goes to the typed-array call, plain objects included, and
        // has to be refused there. On failure the pointer must be null and the length 0, and the
        // caller's vector is left as it was.
        bool ok = obj->isArrayBuffer() ? obj->getArrayBufferBytes(&ptr, &length)
                                       : obj->getTypedArrayBytes(&ptr, &length);
        if (ok) {
            EXPECT_NE(ptr, nullptr);
            out->assign(ptr, ptr + length);
        } else {
            EXPECT_EQ(ptr, nullptr);
            EXPECT_EQ(length, 0u);
        }
        return ok;
    }

    void dropHandles() {
        // One reference is dropped per entry, so an object may be listed only with a reference of
        // its own. Clearing the list makes a second call, as in TearDown after a test that already
        // called this, do nothing.
        for (Object* obj : handles) {
            obj->dropReference();
        }
        handles.clear();
    }

    std::vector<Object*> handles;
    std::vector<std::string> exceptions;
};

TEST_F(TypedArrayShimTest, CopiesEqualTheRealBytes) {
    for (const char* name : {"Int8Array", "Uint8Array", "Uint8ClampedArray", "Int16Array", "Uint16Array",
                             "Uint32Array", "Float32Array", "Float64Array"}) {
        // The constructors are kept under a second name before two of them are wrapped below. The
        // table builds its arrays with these names, so only views made during the copy are
        // recorded.
        eval(std::string("var Real") + name + " = " + name + ";");
    }
    // Views the shim makes are recorded by wrapping the global constructors.
    eval("var views = [];"
         "for (const name of ['Int32Array', 'Uint8Array']) {"
         "  const real = globalThis[name];"
         "  globalThis[name] = new Proxy(real, {construct(t, a) {"
         "    views.push(name + ' ' + a[2]); return Reflect.construct(t, a); }});"
         "}");
    // The second column lists the recorded constructor calls with their third argument, the view's
    // length in elements. The 35-byte Uint8Array gives 8 words, and its last 3 bytes are read from
    // the array itself. The clamped array of 33 bytes gives 8 words too, but needs a Uint8Array
    // view for the last byte. The Float32Array holds NaN bit patterns, which a copy by number
    // value might change and a copy by words keeps.
    struct Case {
        const char* expr;
        const char* views;
    } cases[] = {
        // Below 32 bytes: byte by byte, through the array itself when it is a Uint8Array.
        {"new RealUint8Array([1, 2, 3, 250, 255])", ""},
        {"new RealInt8Array([-1, -128, 127, 0, 5, 6, 7])", "Uint8Array 7"},
        {"new RealUint8Array(0)", ""},
        // 32 bytes and more: whole words, then up to 3 bytes.
        {"new RealFloat64Array([1.5, -2.25, Math.PI, -0])", "Int32Array 8"},
        {"new RealUint32Array([0xffffffff, 0x80000000, 1, 0, 0x7fffffff, 0xdeadbeef, 0x12345678, 0xcafebabe, 9])",
         "Int32Array 9"},
        {"new RealFloat32Array(new RealUint32Array([0x7fc00001, 0xff800000, 0x7f800001, 0xffffffff,"
         " 0x00000001, 0x80000000, 0x3f800000, 0x7fbfffff]).buffer)",
         "Int32Array 8"},
        {"new RealUint8Array(35).map((_, i) => 255 - i)", "Int32Array 8"},
        {"new RealUint8ClampedArray(33).map((_, i) => i * 9)", "Int32Array 8,Uint8Array 33"},
        {"new RealInt16Array(20).map((_, i) => i * 3000 - 30000)", "Int32Array 10"},
        // A view's own range at a byte offset of 4.
        {"new RealUint8Array(64).map((_, i) => i * 7).subarray(4, 41)", "Int32Array 9"},
        {"new RealUint16Array(50).map((_, i) => i * 1311).buffer", "Int32Array 25"},
    };
    for (const Case& c : cases) {
        Object* obj = handle(c.expr);
        ASSERT_NE(obj, nullptr);
        // Drops the views that the previous case's copy recorded.
        eval("views = [];");
        Bytes copy;
        ASSERT_TRUE(shimBytes(obj, &copy)) << c.expr;
        EXPECT_EQ(copy, realBytes(ctx(), obj->getJSObject())) << c.expr;
        EXPECT_EQ(evalString("views.join()"), c.views) << c.expr;
    }
}

TEST_F(TypedArrayShimTest, CopyIsOwnedByTheReleasePool) {
    Object* obj = handle("new Uint8Array([9, 8, 7])");
    engine::ReleasePool* pool = engine::ReleasePoolStack::getInstance()->currentPool();
    // Only the difference is compared, since the pool may already hold other objects. One copy
    // adds one object, and the test frees nothing itself.
    size_t before = pool->getObjectCount();
    Bytes copy;
    ASSERT_TRUE(shimBytes(obj, &copy));
    EXPECT_EQ(pool->getObjectCount(), before + 1);
    // Writing into the copy leaves the script array alone.
    uint8_t* ptr = nullptr;
    size_t length = 0;
    // A second request makes another copy, so the write below changes neither the array nor the
    // first copy.
    ASSERT_TRUE(obj->getTypedArrayBytes(&ptr, &length));
    ptr[0] = 1;
    EXPECT_EQ(realBytes(ctx(), obj->getJSObject()), (Bytes{9, 8, 7}));
}

// A second context of the engine's group, so that the shim's own "apply"
// can be a recording one installed before the shim takes it.
TEST_F(TypedArrayShimTest, LargeBuffersMoveAtMost16384WordsPerApply) {
    JSGlobalContextRef other = JSGlobalContextCreateInGroup(JSContextGetGroup(ctx()), nullptr);
    // The wrapper notes how many arguments each apply passes, which is the number of words in that
    // chunk, and then forwards to the real function so that the copy still works.
    evalIn(other, "var applied = []; const realApply = Function.prototype.apply;"
                  "Function.prototype.apply = function(self, args) {"
                  "  applied.push(args.length); return realApply.call(this, self, args); };");
    ASSERT_TRUE(TypedArrayShim::install(other));
    // Sizes around the limit of 16384 words, which is 65536 bytes. 100000 bytes are 25000 words,
    // moved as 16384 and 8616. 65539 bytes are 16384 words and 3 bytes, and those 3 do not go
    // through apply. 65532 bytes are one word short of a full chunk.
    struct Case {
        size_t bytes;
        const char* applied;
    } cases[] = {
        {100000, "16384,8616"},
        {65536, "16384"},
        {65539, "16384"},
        {65532, "16383"},
    };
    for (const Case& c : cases) {
        Bytes data = pattern(c.bytes);
        JSObjectRef buffer = TypedArrayShim::create(other, TypedArrayShim::TypeId::ARRAY_BUFFER, int32_t(c.bytes));
        ASSERT_NE(buffer, nullptr);
        // The buffer is filled through the real pointer, so a mistake in the shim's own writing
        // cannot hide one in its copying.
        memcpy(JSObjectGetArrayBufferBytesPtr(other, buffer, nullptr), data.data(), data.size());
        // Cleared after the buffer is made, so that only calls from copyBytes are counted.
        evalIn(other, "applied = [];");
        se::PooledBuffer* copy = TypedArrayShim::copyBytes(other, buffer);
        ASSERT_NE(copy, nullptr) << c.bytes;
        EXPECT_EQ(Bytes(copy->bytes(), copy->bytes() + copy->length()), data) << c.bytes;
        JSValueRef applied = evalIn(other, "applied.join()");
        JSStringRef text = JSValueToStringCopy(other, applied, nullptr);
        // The longest expected text, "16384,8616", needs 11 bytes with its terminator.
        char buf[64];
        JSStringGetUTF8CString(text, buf, sizeof(buf));
        JSStringRelease(text);
        EXPECT_STREQ(buf, c.applied) << c.bytes;
    }
    JSGlobalContextRelease(other);
}

TEST_F(TypedArrayShimTest, CreatedArraysHoldTheDataBytes) {
    // Records the element count of each source handed to Int32Array's set, which is the number of
    // whole words written that way.
    eval("var sets = []; const realSet = Int32Array.prototype.set;"
         "Int32Array.prototype.set = function(src) { sets.push(src.length); return realSet.call(this, src); };");
    // Bytes beyond the last whole word must not show up in the last column: 6 bytes give one word
    // and 2 left over, and 3 bytes give no word and so no call. The script length is the byte
    // count divided by the element size, so 40 bytes make 10 floats.
    struct Case {
        Object::TypedArrayType type;
        size_t bytes;
        const char* ctor;
        double length;
        Object::Kind kind;
        const char* sets;
    } cases[] = {
        {Object::TypedArrayType::INT16, 6, "Int16Array", 3, Object::Kind::INT16_ARRAY, "1"},
        {Object::TypedArrayType::UINT8, 7, "Uint8Array", 7, Object::Kind::UINT8_ARRAY, "1"},
        {Object::TypedArrayType::INT8, 3, "Int8Array", 3, Object::Kind::INT8_ARRAY, ""},
        {Object::TypedArrayType::UINT32, 8, "Uint32Array", 2, Object::Kind::UINT32_ARRAY, "2"},
        {Object::TypedArrayType::FLOAT32, 40, "Float32Array", 10, Object::Kind::FLOAT32_ARRAY, "10"},
        {Object::TypedArrayType::FLOAT64, 16, "Float64Array", 2, Object::Kind::FLOAT64_ARRAY, "4"},
        {Object::TypedArrayType::UINT16, 0, "Uint16Array", 0, Object::Kind::UINT16_ARRAY, ""},
    };
    for (const Case& c : cases) {
        Bytes data = pattern(c.bytes);
        eval("sets = [];");
        // With 0 bytes the vector's data pointer may be null, and an empty array must still come
        // back.
        Object* arr = Object::createTypedArray(c.type, data.data(), data.size());
        ASSERT_NE(arr, nullptr) << c.ctor;
        // The create functions return an object the caller already owns a reference to, so no
        // addReference is needed here, unlike in handle().
        handles.push_back(arr);
        EXPECT_EQ(arr->getKind(), c.kind);
        // The array is put on the global object so that the scripts below can inspect it.
        global->setProperty("made", se::Value(arr));
        EXPECT_EQ(evalString("made.constructor.name"), c.ctor);
        EXPECT_EQ(eval("made.length").asDouble(), c.length) << c.ctor;
        EXPECT_EQ(realBytes(ctx(), arr->getJSObject()), data) << c.ctor;
        EXPECT_EQ(evalString("sets.join()"), c.sets) << c.ctor;
    }

    // An ArrayBuffer's whole words go in one "set".
    Bytes data = pattern(100001);
    eval("sets = [];");
    Object* buffer = Object::createArrayBuffer(data.data(), data.size());
    ASSERT_NE(buffer, nullptr);
    handles.push_back(buffer);
    EXPECT_EQ(realBytes(ctx(), buffer->getJSObject()), data);
    // 100001 bytes are 25000 words and 1 byte. Writing is not split at 16384 words as copying is.
    EXPECT_EQ(evalString("sets.join()"), "25000");
    // A null source asks for a zero-filled buffer. Length 9 is no multiple of 4, so the odd last
    // byte is covered as well.
    Object* zeros = Object::createArrayBuffer(nullptr, 9);
    ASSERT_NE(zeros, nullptr);
    handles.push_back(zeros);
    EXPECT_EQ(realBytes(ctx(), zeros->getJSObject()), Bytes(9, 0));
}

TEST_F(TypedArrayShimTest, FailedCopiesReportFalse) {
    // The first array has 40 bytes so that it takes the word path, where a view at byte offset 1
    // throws. An object made from a prototype inherits the type mark but has no elements, so
    // reading it throws. 100000 bytes need two chunks, and a subarray of 1 or 20000 elements
    // instead of 16384 must end the copy without a script exception. Where the engine lacks
    // transfer, a plain object stands in for the detached array and must fail just as quietly.
    struct Case {
        const char* name;
        const char* setup; // runs before the copy; the array is "a"
        const char* exception; // part of the reported message, or ""
    } cases[] = {
        {"byte offset not a multiple of 4", "a = new Uint8Array(new ArrayBuffer(64), 1, 40)", "RangeError"},
        {"a prototype, not an array", "a = Object.create(Float32Array.prototype)", "TypeError"},
        {"views refused by the script",
         "a = new Uint8Array(40); Int32Array = function() { throw new Error('no views'); }", "no views"},
        {"chunks shorter than asked",
         "a = new Uint8Array(100000); Int32Array.prototype.subarray = function() { return new Int32Array(1); }",
         ""},
        {"chunks longer than asked",
         "a = new Uint8Array(100000);"
         "Int32Array.prototype.subarray = function() { return new Int32Array(20000).fill(-1); }",
         ""},
        {"detached buffer", "a = new Uint8Array(8);"
         "if (typeof ArrayBuffer.prototype.transfer === 'function') a.buffer.transfer(); else a = {}", ""},
    };
    for (const Case& c : cases) {
        // A fresh engine per case: the setups replace globals.
        engine->cleanup();
        ASSERT_TRUE(engine->init());
        // The old global object went with the old engine. The exception callback is not set again,
        // so the cases that expect a message rely on it outliving cleanup().
        global = engine->getGlobalObject();
        exceptions.clear();
        eval(std::string("var a; ") + c.setup + ";");
        Object* a = handle("a");
        Bytes copy;
        EXPECT_FALSE(shimBytes(a, &copy)) << c.name;
        // The messages are joined, so an expected part may be in any of them, while an empty
        // expectation means that nothing at all was reported.
        std::string reported;
        for (const std::string& e : exceptions) {
            reported += e + "\n";
        }
        if (*c.exception) {
            EXPECT_NE(reported.find(c.exception), std::string::npos) << c.name << ": " << reported;
        } else {
            EXPECT_EQ(reported, "") << c.name;
        }
        // These handles belong to this case's engine, so they are released before the next pass
        // shuts it down.
        dropHandles();
    }
}

TEST_F(TypedArrayShimTest, FailedWritesReportTheScriptException) {
    JSObjectRef small = TypedArrayShim::create(ctx(), TypedArrayShim::TypeId::UINT8, 4);
    ASSERT_NE(small, nullptr);
    Bytes data = pattern(8);
    // 8 bytes do not fit into 4 one-byte elements, so the script side throws instead of writing
    // past the end.
    EXPECT_FALSE(TypedArrayShim::writeBytes(ctx(), small, data.data(), data.size()));
    // Exactly one message: a failure must not be reported again on its way up to the caller.
    ASSERT_EQ(exceptions.size(), 1u);
    EXPECT_NE(exceptions[0].find("RangeError"), std::string::npos) << exceptions[0];

    exceptions.clear();
    eval("Int32Array.prototype.set = function() { throw new Error('set refused'); };");
    // 8 bytes are two whole words, so creation needs the replaced set. The half-made array must
    // not be returned.
    EXPECT_EQ(Object::createTypedArray(Object::TypedArrayType::FLOAT32, data.data(), data.size()), nullptr);
    ASSERT_EQ(exceptions.size(), 1u);
    EXPECT_NE(exceptions[0].find("set refused"), std::string::npos) << exceptions[0];

    exceptions.clear();
    eval("Uint8Array = function() { throw new Error('no bytes'); };");
    // 2 bytes hold no whole word, so the set still refusing from the step above is not reached.
    // The failure comes from the byte view alone.
    EXPECT_EQ(Object::createTypedArray(Object::TypedArrayType::UINT16, data.data(), 2), nullptr);
    ASSERT_EQ(exceptions.size(), 1u);
    EXPECT_NE(exceptions[0].find("no bytes"), std::string::npos) << exceptions[0];
}

TEST_F(TypedArrayShimTest, ClassifiesByTheTypeMark) {
    // A DataView counts as neither kind. The last object carries a property with the mark's name
    // but a value of its own, which must not make it a typed array.
    struct Case {
        const char* expr;
        bool typedArray;
        bool arrayBuffer;
    } cases[] = {
        {"new Int8Array(1)", true, false},          {"new Uint8ClampedArray(1)", true, false},
        {"new Float64Array(1)", true, false},       {"new Uint16Array(8).subarray(2)", true, false},
        {"new ArrayBuffer(4)", false, true},        {"({})", false, false},
        {"[1, 2]", false, false},                   {"new DataView(new ArrayBuffer(4))", false, false},
        {"({__ejTypedArrayType: 'x'})", false, false},
    };
    for (const Case& c : cases) {
        Object* obj = handle(c.expr);
        ASSERT_NE(obj, nullptr);
        EXPECT_EQ(obj->isTypedArray(), c.typedArray) << c.expr;
        EXPECT_EQ(obj->isArrayBuffer(), c.arrayBuffer) << c.expr;
    }
    // Scripts can neither see, change nor remove the mark.
    eval("delete Uint8Array.prototype.__ejTypedArrayType; Uint8Array.prototype.__ejTypedArrayType = 1;");
    // Outside strict mode a refused delete or assignment passes silently, so the proof is in
    // reading the mark back: it is still 4 and not the 1 just assigned. The empty key list shows
    // that it is not enumerable.
    EXPECT_EQ(evalString("String(new Uint8Array(1).__ejTypedArrayType)"), "4");
    EXPECT_EQ(evalString("Object.keys(Uint8Array.prototype).join()"), "");
}

TEST(TypedArrayShimSwitch, OverrideDecidesAtEngineInit) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    for (bool shim : {true, false}) {
        // The override says whether the system has the functions, hence the negation. It must be
        // set before init(), as changing it later would not switch a running engine.
        se::overrideSystemHasTypedArrayApi(!shim);
        EXPECT_EQ(se::systemHasTypedArrayApi(), !shim);
        ASSERT_TRUE(engine->init());
        se::Value state;
        // getProperty returns whether the property was found. The shim's state object is on the
        // global object only when the shim is in use.
        EXPECT_EQ(engine->getGlobalObject()->getProperty("__ejTypedArrayState", &state), shim);
        uint8_t bytes[4] = {1, 2, 3, 4};
        Object* arr = Object::createTypedArray(Object::TypedArrayType::UINT8, bytes, 4);
        ASSERT_NE(arr, nullptr);
        uint8_t* ptr = nullptr;
        size_t length = 0;
        ASSERT_TRUE(arr->getTypedArrayBytes(&ptr, &length));
        EXPECT_EQ(Bytes(ptr, ptr + length), Bytes(bytes, bytes + 4));
        // The real functions hand out the array's own storage, the shim a copy.
        EXPECT_EQ(ptr == JSObjectGetTypedArrayBytesPtr(engine->getContext(), arr->getJSObject(), nullptr), !shim);
        // The order matters: first the object goes, then its engine. The shim's copy sits in the
        // release pool and is freed by the clear below, after which ptr is dead.
        arr->dropReference();
        engine->cleanup();
        engine::ReleasePoolStack::getInstance()->currentPool()->clear();
    }
    se::overrideSystemHasTypedArrayApi(std::nullopt);
}

// Runs in every process: the answer follows ENGINE_TYPED_ARRAY_SHIM.
TEST(TypedArrayShimSwitch, EnvironmentDecides) {
    const char* value = getenv("ENGINE_TYPED_ARRAY_SHIM");
    // Only the exact text "1" turns the shim on; "0", an empty value or no variable leaves it off.
    // The test needs the override to be lifted, or it would read that instead.
    bool shim = value && strcmp(value, "1") == 0;
    EXPECT_EQ(se::systemHasTypedArrayApi(), !shim);
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    ASSERT_TRUE(engine->init());
    se::Value state;
    EXPECT_EQ(engine->getGlobalObject()->getProperty("__ejTypedArrayState", &state), shim);
    engine->cleanup();
}

// The switch as the process sees it at start, in child processes of this
// test program.
TEST(TypedArrayShimSwitch, EnvironmentTurnsTheShimOn) {
    // The first two children check the switch itself. The third runs with a negative filter, which
    // means everything except the names listed. This test is among them, since a child running it
    // would start children without end.
    struct Case {
        const char* env;
        const char* filter;
    } cases[] = {
        {"ENGINE_TYPED_ARRAY_SHIM=1", "--gtest_filter=TypedArrayShimSwitch.EnvironmentDecides"},
        {"ENGINE_TYPED_ARRAY_SHIM=0", "--gtest_filter=TypedArrayShimSwitch.EnvironmentDecides"},
        // Every other test of the engine with the shim on, except writes
        // through the returned pointer, which cannot reach a copy's array.
        {"ENGINE_TYPED_ARRAY_SHIM=1",
         "--gtest_filter=-ScriptObject.TypedArrayBytesHonourViewOffsets:"
         "TypedArrayShimSwitch.EnvironmentTurnsTheShimOn"},
    };
    // mkstemp writes the chosen name into the array, so it cannot be a string literal.
    char logPath[] = "/tmp/typed-array-shim-XXXXXX";
    int logFd = mkstemp(logPath);
    ASSERT_GE(logFd, 0);
    for (const Case& c : cases) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            // 24 is the length of the name with its equals sign. The inherited setting is dropped
            // so that the case's own is the only one, and the GTEST_ variables because a filter,
            // shard or output setting of the parent would change what the child runs.
            if (strncmp(*e, "ENGINE_TYPED_ARRAY_SHIM=", 24) != 0 && strncmp(*e, "GTEST_", 6) != 0) {
                env.emplace_back(*e);
            }
        }
        env.emplace_back(c.env);
        std::vector<char*> envp;
        for (std::string& e : env) {
            // Pointers are taken only once the list is complete. Adding to it may move the strings
            // and leave earlier pointers dangling.
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        // On Linux this link leads to the running program, wherever it was started from.
        std::string self = "/proc/self/exe";
        std::string filter = c.filter;
        char* argv[] = {self.data(), filter.data(), nullptr};

        // Empties the log, so that a failure does not show the output of the case before.
        ASSERT_EQ(ftruncate(logFd, 0), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, logFd, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, logFd, STDERR_FILENO);
        pid_t pid = 0;
        int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        // posix_spawn returns the error number itself rather than setting errno.
        ASSERT_EQ(spawned, 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // A child ended by a signal has no exit code and counts as failed.
        bool passed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        std::string log;
        if (!passed) {
            char chunk[4096];
            ssize_t n;
            // The child wrote through a duplicate of this descriptor and so moved the shared file
            // position. Reading has to go back to the start.
            lseek(logFd, 0, SEEK_SET);
            while ((n = read(logFd, chunk, sizeof(chunk))) > 0) {
                log.append(chunk, size_t(n));
            }
        }
        EXPECT_TRUE(passed) << c.env << " " << c.filter << "\n" << log;
    }
    close(logFd);
    unlink(logPath);
}
