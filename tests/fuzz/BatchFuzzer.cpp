// libFuzzer target: the batched WebGL command decoder on arbitrary float
// records, under ASan and UBSan. No GL context is ever made current, so every
// GL entry point lands in the GL dispatch library's no-op table (a null GL):
// what is tested is the decoding, the name checks and the shared checks.
//
// Inputs whose first byte is odd enter as scripts do, through
// `__gl._flushCommands` on a started script engine: the next four bytes are
// the count (little-endian), the one after them the view's byte offset (0-3),
// and the rest the bytes of the view, which ends exactly where the input
// does; so the count and the view's length (any number of bytes) disagree
// freely. Other inputs go straight to the decoder as floats.
#include "engine/bindings/core/jsb_global.h"
#include "engine/bindings/webgl/jsb_opengl_batch.h"
#include "engine/bindings/webgl/jsb_opengl_manual.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/ScriptEngine.h"
#include "engine/webgl/WebGLObjects.h"

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

JSObjectRef flushFunction = nullptr;
JSObjectRef glObject = nullptr;

// The engine with `__gl` registered, and its `_flushCommands`, kept for the run.
void startScriptEngine() {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    engine->addRegistrationCallback(jsb_register_global_variables); // makes `__gl`
    engine->addRegistrationCallback(JSB_register_opengl);
    if (!engine->start()) return;
    JSGlobalContextRef ctx = engine->getContext();
    JSObjectRef global = JSContextGetGlobalObject(ctx);
    JSStringRef glName = JSStringCreateWithUTF8CString("__gl");
    JSStringRef flushName = JSStringCreateWithUTF8CString("_flushCommands");
    JSValueRef gl = JSObjectGetProperty(ctx, global, glName, nullptr);
    if (JSValueIsObject(ctx, gl)) {
        glObject = JSValueToObject(ctx, gl, nullptr);
        JSValueRef flush = JSObjectGetProperty(ctx, glObject, flushName, nullptr);
        if (JSValueIsObject(ctx, flush)) flushFunction = JSValueToObject(ctx, flush, nullptr);
    }
    JSStringRelease(glName);
    JSStringRelease(flushName);
    if (flushFunction) {
        JSValueProtect(ctx, glObject);
        JSValueProtect(ctx, flushFunction);
    }
    // The engine's memory goes back before the leak check at exit.
    std::atexit([] {
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        if (flushFunction) {
            JSValueUnprotect(engine->getContext(), flushFunction);
            JSValueUnprotect(engine->getContext(), glObject);
            flushFunction = nullptr;
        }
        engine->cleanup();
    });
}

// _flushCommands(count, a Uint8Array over exactly the input's bytes, 0).
void runThroughScript(const uint8_t* data, size_t size) {
    if (!flushFunction || size < 5) return;
    uint32_t count = 0;
    std::memcpy(&count, data, sizeof count);
    const size_t offset = std::min<size_t>(data[4] & 3u, size - 5);
    data += 5;
    size -= 5;
    // The view's bytes live in a heap block of their own size: a read past
    // the view is an ASan report. The array buffer frees it.
    uint8_t* bytes = new uint8_t[size ? size : 1];
    if (size) std::memcpy(bytes, data, size);
    JSGlobalContextRef ctx = se::ScriptEngine::getInstance()->getContext();
    JSObjectRef buffer = JSObjectMakeArrayBufferWithBytesNoCopy(
        ctx, bytes, size, [](void* p, void*) { delete[] static_cast<uint8_t*>(p); }, nullptr, nullptr);
    if (!buffer) {
        delete[] bytes;
        return;
    }
    JSObjectRef view =
        JSObjectMakeTypedArrayWithArrayBufferAndOffset(ctx, kJSTypedArrayTypeUint8Array, buffer, offset,
                                                       size - offset, nullptr);
    if (!view) return;
    JSValueRef args[3] = {JSValueMakeNumber(ctx, double(count)), view, JSValueMakeNumber(ctx, 0)};
    JSObjectCallAsFunction(ctx, flushFunction, glObject, 3, args, nullptr);
}

} // namespace

// JavaScriptCore mallocs for its own caches while scripts run (the allocating
// frame is inside the library); the per-input leak check would take those for ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libjavascriptcoregtk\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Refused records log a line each; keep the fuzzer's own output readable.
    std::freopen("/dev/null", "w", stdout);
    webglRegisterRawBuffer(3); // a raw middleware buffer
    startScriptEngine();
    return 0;
}

namespace {

// Names 1 and 2 of every kind, known to the maps for one input, so that
// records get past the name checks; made afresh for every input because a
// batch may delete them.
template <typename Record>
void keep(std::vector<engine::WebGLObject*>& records) {
    for (uint32_t name = 1; name <= 2; ++name) {
        records.push_back(new Record(name));
        engine::webglObjectMapInsert(records.back());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<engine::WebGLObject*> records;
    keep<engine::WebGLTexture>(records);
    keep<engine::WebGLBuffer>(records);
    keep<engine::WebGLRenderbuffer>(records);
    keep<engine::WebGLFramebuffer>(records);
    keep<engine::WebGLProgram>(records);
    keep<engine::WebGLShader>(records);

    if (size > 0 && (data[0] & 1u)) {
        runThroughScript(data + 1, size - 1);
    } else {
        // Exactly the floats the input holds, on the heap, so that a read past
        // the batch is an ASan report.
        const size_t length = size / sizeof(float);
        std::unique_ptr<float[]> batch(new float[length ? length : 1]);
        if (length) std::memcpy(batch.get(), data, length * sizeof(float));
        webglRunCommandBuffer(batch.get(), length);
    }

    for (engine::WebGLObject* record : records) record->release();
    return 0;
}
