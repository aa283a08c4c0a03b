// libFuzzer target: the batched WebGL command decoder on arbitrary float
// records, under ASan and UBSan. No GL context is ever made current, so every
// GL entry point lands in the GL dispatch library's no-op table (a null GL):
// what is tested is the decoding, the name checks and the shared checks.
#include "engine/bindings/webgl/jsb_opengl_batch.h"
#include "engine/webgl/WebGLObjects.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Refused records log a line each; keep the fuzzer's own output readable.
    std::freopen("/dev/null", "w", stdout);
    webglRegisterRawBuffer(3); // a raw middleware buffer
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

    // Exactly the floats the input holds, on the heap, so that a read past
    // the batch is an ASan report.
    const size_t length = size / sizeof(float);
    std::unique_ptr<float[]> batch(new float[length ? length : 1]);
    if (length) std::memcpy(batch.get(), data, length * sizeof(float));
    webglRunCommandBuffer(batch.get(), length);

    for (engine::WebGLObject* record : records) record->release();
    return 0;
}
