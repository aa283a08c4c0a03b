// `__gl._flushCommands`: the decoder of batched WebGL records, and the raw
// buffer names native code lends to batches.
// Main thread only, with the GL context current.

#include "engine/bindings/webgl/jsb_opengl_batch.h"

#include "engine/bindings/webgl/jsb_opengl_manual.h"
#include "engine/bindings/webgl/jsb_opengl_transfer.h"
#include "engine/foundation/Log.h"
#include "engine/webgl/GLStateCache.h"
#include "engine/webgl/WebGLObjects.h"

#include <GLES2/gl2.h>

#include <array>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_set>
#include <vector>

using engine::WebGLObject;

namespace {

// ---- Record shapes -------------------------------------------------------------

// length: floats of the fixed part, id included (0: no command).
// countAt: for variable records, the element holding n; n values follow it.
struct RecordShape {
    uint8_t length = 0;
    uint8_t countAt = 0;
};

constexpr uint32_t kMaxId = 97;

constexpr std::array<RecordShape, kMaxId + 1> makeShapes() {
    std::array<RecordShape, kMaxId + 1> s{};
    auto fixed = [&s](uint32_t id, uint8_t length) { s[id] = {length, 0}; };
    fixed(0, 2);  // activeTexture
    fixed(1, 3);  // attachShader
    fixed(3, 3);  // bindBuffer
    fixed(4, 3);  // bindFramebuffer
    fixed(5, 3);  // bindRenderbuffer
    fixed(6, 3);  // bindTexture
    fixed(7, 5);  // blendColor
    fixed(8, 2);  // blendEquation
    fixed(9, 3);  // blendEquationSeparate
    fixed(10, 3); // blendFunc
    fixed(11, 5); // blendFuncSeparate
    fixed(14, 2); // clear
    fixed(15, 5); // clearColor
    fixed(16, 2); // clearDepth
    fixed(17, 2); // clearStencil
    fixed(18, 5); // colorMask
    fixed(20, 2); // compileShader
    fixed(23, 9); // copyTexImage2D
    fixed(24, 9); // copyTexSubImage2D
    fixed(25, 2); // cullFace
    for (uint32_t id = 26; id <= 31; ++id) fixed(id, 2); // delete*
    fixed(32, 2); // depthFunc
    fixed(33, 2); // depthMask
    fixed(34, 3); // depthRange
    fixed(35, 3); // detachShader
    fixed(36, 2); // disable
    fixed(37, 2); // disableVertexAttribArray
    fixed(38, 4); // drawArrays
    fixed(39, 5); // drawElements
    fixed(40, 2); // enable
    fixed(41, 2); // enableVertexAttribArray
    fixed(42, 1); // finish
    fixed(43, 1); // flush
    fixed(44, 5); // framebufferRenderbuffer
    fixed(45, 6); // framebufferTexture2D
    fixed(46, 2); // frontFace
    fixed(47, 2); // generateMipmap
    fixed(48, 3); // hint
    fixed(49, 2); // lineWidth
    fixed(50, 2); // linkProgram
    fixed(51, 3); // pixelStorei
    fixed(52, 3); // polygonOffset
    fixed(53, 5); // renderbufferStorage
    fixed(54, 3); // sampleCoverage
    fixed(55, 5); // scissor
    fixed(57, 4); // stencilFunc
    fixed(58, 5); // stencilFuncSeparate
    fixed(59, 2); // stencilMask
    fixed(60, 3); // stencilMaskSeparate
    fixed(61, 4); // stencilOp
    fixed(62, 5); // stencilOpSeparate
    fixed(64, 4); // texParameterf
    fixed(65, 4); // texParameteri
    // uniform1f .. uniform4iv: scalars have 1 + components + id, vectors [id, loc, n, values]
    for (uint32_t k = 0; k < 4; ++k) {
        uint8_t scalarLength = uint8_t(3 + k);
        fixed(67 + 4 * k, scalarLength);      // uniformNf
        s[68 + 4 * k] = {3, 2};               // uniformNfv
        fixed(69 + 4 * k, scalarLength);      // uniformNi
        s[70 + 4 * k] = {3, 2};               // uniformNiv
    }
    for (uint32_t id = 83; id <= 85; ++id) s[id] = {4, 3}; // uniformMatrixNfv
    fixed(86, 2); // useProgram
    fixed(87, 2); // validateProgram
    for (uint32_t k = 0; k < 4; ++k) {
        fixed(88 + k, uint8_t(3 + k)); // vertexAttribNf
        s[92 + k] = {3, 2};            // vertexAttribNfv
    }
    fixed(96, 7); // vertexAttribPointer
    fixed(97, 5); // viewport
    return s;
}

constexpr std::array<RecordShape, kMaxId + 1> kShapes = makeShapes();

// ---- Value conversions ---------------------------------------------------------

// Toward zero, saturating; NaN and negatives give 0.
inline uint32_t toU(float f) {
    if (!(f > 0.0f)) return 0;
    if (f >= 4294967296.0f) return UINT32_MAX;
    return uint32_t(f);
}

// Toward zero, saturating; NaN gives 0.
inline int32_t toS(float f) {
    if (!(f == f)) return 0;
    if (f >= 2147483648.0f) return INT32_MAX;
    if (f <= -2147483648.0f) return INT32_MIN;
    return int32_t(f);
}

// Booleans follow script truthiness, as in the immediate wrappers.
inline GLboolean toBool(float f) { return f != 0.0f && f == f ? GL_TRUE : GL_FALSE; }

// ---- Checks ------------------------------------------------------------------

constexpr const char* kFunction = "JSB_glFlushCommand";

// A failed WebGL check of one record: the error is recorded and the record skipped.
void failRecord(int line, GLenum code) { jsb::gl::failCheck(__FILE__, line, kFunction, code); }

#define RECORD_CHECK(cond, code)                 \
    do {                                         \
        if (!(cond)) {                           \
            failRecord(__LINE__, (code));        \
            return true;                         \
        }                                        \
    } while (0)

// The last name of each kind found known in this batch. Within one batch the
// maps change only through its own delete records, which forget these; no
// script runs and nothing is collected while a batch runs.
std::array<GLuint, WebGLObject::kTypeCount> verifiedNames;

void forgetVerifiedNames() { verifiedNames.fill(0); }

// Only names the scripts own (or 0, "none") reach GL: binding any other name
// would make GL create an object nothing tracks, or touch an unrelated one.
inline bool knownName(WebGLObject::Type type, GLuint name) {
    GLuint& verified = verifiedNames[size_t(type)];
    if (name == 0 || name == verified) return true;
    if (!engine::webglObjectMapFind(type, name)) return false;
    verified = name;
    return true;
}

inline bool knownBuffer(GLuint name) {
    GLuint& verified = verifiedNames[size_t(WebGLObject::Type::BUFFER)];
    if (name == 0 || name == verified) return true;
    if (!engine::webglObjectMapFind(WebGLObject::Type::BUFFER, name) && !webglIsRawBuffer(name)) return false;
    verified = name;
    return true;
}

// ---- Record execution --------------------------------------------------------

template <int N>
void uniformFloats(GLint location, GLsizei count, const float* v) {
    if constexpr (N == 1) glUniform1fv(location, count, v);
    else if constexpr (N == 2) glUniform2fv(location, count, v);
    else if constexpr (N == 3) glUniform3fv(location, count, v);
    else glUniform4fv(location, count, v);
}

// Out of line: its stack buffer would otherwise widen every record's frame.
template <int N>
[[gnu::noinline]] void uniformInts(GLint location, const float* values, int32_t n) {
    // Small vectors convert on the stack; larger ones into a buffer kept for the next batch.
    int32_t stack[64];
    static std::vector<int32_t> heap;
    int32_t* ints = stack;
    if (n > int32_t(std::size(stack))) {
        heap.resize(size_t(n));
        ints = heap.data();
    }
    for (int32_t i = 0; i < n; ++i) ints[i] = toS(values[i]);
    GLsizei count = n / N;
    if constexpr (N == 1) glUniform1iv(location, count, ints);
    else if constexpr (N == 2) glUniform2iv(location, count, ints);
    else if constexpr (N == 3) glUniform3iv(location, count, ints);
    else glUniform4iv(location, count, ints);
}

void deleteRecord(WebGLObject::Type type, GLuint name);

// Runs one record r (r[0] is the id) whose n values lie inside the batch.
// Returns false when the batch must end here.
bool execute(uint32_t id, const float* r, int32_t n) {
    using Type = WebGLObject::Type;
    switch (id) {
    case 0: glStateCacheActiveTexture(toU(r[1])); return true;
    case 1:
    case 35: {
        GLuint program = toU(r[1]), shader = toU(r[2]);
        RECORD_CHECK(knownName(Type::PROGRAM, program) && knownName(Type::SHADER, shader), GL_INVALID_OPERATION);
        webglAttachShader(program, shader, id == 1);
        return true;
    }
    case 3: {
        GLuint buffer = toU(r[2]);
        RECORD_CHECK(knownBuffer(buffer), GL_INVALID_OPERATION);
        GLenum error = webglBindBuffer(toU(r[1]), buffer);
        RECORD_CHECK(error == GL_NO_ERROR, error);
        return true;
    }
    case 4: {
        if (toU(r[1]) != GL_FRAMEBUFFER) {
            failRecord(__LINE__, GL_INVALID_ENUM);
            return false;
        }
        GLuint framebuffer = toU(r[2]);
        RECORD_CHECK(knownName(Type::FRAMEBUFFER, framebuffer) || framebuffer == engine::webglDefaultFramebuffer(),
                     GL_INVALID_OPERATION);
        glStateCacheBindFramebuffer(GL_FRAMEBUFFER, framebuffer == 0 ? engine::webglDefaultFramebuffer() : framebuffer);
        return true;
    }
    case 5: {
        GLuint renderbuffer = toU(r[2]);
        RECORD_CHECK(knownName(Type::RENDERBUFFER, renderbuffer), GL_INVALID_OPERATION);
        glStateCacheBindRenderbuffer(toU(r[1]), renderbuffer);
        return true;
    }
    case 6: {
        GLuint texture = toU(r[2]);
        RECORD_CHECK(knownName(Type::TEXTURE, texture), GL_INVALID_OPERATION);
        GLenum error = webglBindTexture(toU(r[1]), texture);
        RECORD_CHECK(error == GL_NO_ERROR, error);
        return true;
    }
    case 7: glBlendColor(r[1], r[2], r[3], r[4]); return true;
    case 8: glBlendEquation(toU(r[1])); return true;
    case 9: glBlendEquationSeparate(toU(r[1]), toU(r[2])); return true;
    case 10: glStateCacheBlendFunc(toU(r[1]), toU(r[2])); return true;
    case 11: glStateCacheBlendFuncSeparate(toU(r[1]), toU(r[2]), toU(r[3]), toU(r[4])); return true;
    case 14: glClear(toU(r[1])); return true;
    case 15: glClearColor(r[1], r[2], r[3], r[4]); return true;
    case 16: glClearDepthf(r[1]); return true;
    case 17: glClearStencil(toS(r[1])); return true;
    case 18: glColorMask(toBool(r[1]), toBool(r[2]), toBool(r[3]), toBool(r[4])); return true;
    case 20: {
        GLuint shader = toU(r[1]);
        RECORD_CHECK(knownName(Type::SHADER, shader), GL_INVALID_OPERATION);
        glCompileShader(shader);
        engine::webglShaderCompiled(shader);
        return true;
    }
    case 23: {
        GLenum error = webglCopyTexImage2D(toU(r[1]), toS(r[2]), toU(r[3]), toS(r[4]), toS(r[5]), toS(r[6]),
                                           toS(r[7]), toS(r[8]));
        RECORD_CHECK(error == GL_NO_ERROR, error);
        return true;
    }
    case 24: {
        GLenum error = webglCopyTexSubImage2D(toU(r[1]), toS(r[2]), toS(r[3]), toS(r[4]), toS(r[5]), toS(r[6]),
                                              toS(r[7]), toS(r[8]));
        RECORD_CHECK(error == GL_NO_ERROR, error);
        return true;
    }
    case 25: glCullFace(toU(r[1])); return true;
    case 26: deleteRecord(Type::BUFFER, toU(r[1])); return true;
    case 27: deleteRecord(Type::FRAMEBUFFER, toU(r[1])); return true;
    case 28: deleteRecord(Type::PROGRAM, toU(r[1])); return true;
    case 29: deleteRecord(Type::RENDERBUFFER, toU(r[1])); return true;
    case 30: deleteRecord(Type::SHADER, toU(r[1])); return true;
    case 31: deleteRecord(Type::TEXTURE, toU(r[1])); return true;
    case 32: glDepthFunc(toU(r[1])); return true;
    case 33: glDepthMask(toBool(r[1])); return true;
    case 34: glDepthRangef(r[1], r[2]); return true;
    case 36: glDisable(toU(r[1])); return true;
    case 37: glStateCacheDisableVertexAttribArray(toU(r[1])); return true;
    case 38: {
        GLenum error = webglDrawArrays(toU(r[1]), toS(r[2]), toS(r[3]));
        RECORD_CHECK(error == GL_NO_ERROR, error);
        return true;
    }
    case 39: {
        GLenum error = webglDrawElements(toU(r[1]), toS(r[2]), toU(r[3]), toS(r[4]));
        RECORD_CHECK(error == GL_NO_ERROR, error);
        return true;
    }
    case 40: glEnable(toU(r[1])); return true;
    case 41: glStateCacheEnableVertexAttribArray(toU(r[1])); return true;
    case 42: glFinish(); return true;
    case 43: glFlush(); return true;
    case 44: {
        GLuint renderbuffer = toU(r[4]);
        RECORD_CHECK(knownName(Type::RENDERBUFFER, renderbuffer), GL_INVALID_OPERATION);
        GLenum error = webglFramebufferRenderbuffer(toU(r[1]), toU(r[2]), toU(r[3]), renderbuffer);
        RECORD_CHECK(error == GL_NO_ERROR, error);
        return true;
    }
    case 45: {
        GLuint texture = toU(r[4]);
        RECORD_CHECK(knownName(Type::TEXTURE, texture), GL_INVALID_OPERATION);
        GLenum error = webglFramebufferTexture2D(toU(r[1]), toU(r[2]), toU(r[3]), texture, toS(r[5]));
        RECORD_CHECK(error == GL_NO_ERROR, error);
        return true;
    }
    case 46: glFrontFace(toU(r[1])); return true;
    case 47: webglGenerateMipmap(toU(r[1])); return true;
    case 48: glHint(toU(r[1]), toU(r[2])); return true;
    case 49: glLineWidth(r[1]); return true;
    case 50:
    case 86:
    case 87: {
        GLuint program = toU(r[1]);
        RECORD_CHECK(knownName(Type::PROGRAM, program), GL_INVALID_OPERATION);
        if (id == 50) {
            glStateCacheLinkProgram(program);
            engine::webglProgramLinked(program);
        } else if (id == 86) glStateCacheUseProgram(program);
        else glValidateProgram(program);
        return true;
    }
    case 51: {
        GLenum error = webglPixelStorei(toU(r[1]), toS(r[2]));
        RECORD_CHECK(error == GL_NO_ERROR, error);
        return true;
    }
    case 52: glPolygonOffset(r[1], r[2]); return true;
    case 53: webglRenderbufferStorage(toU(r[1]), toU(r[2]), toS(r[3]), toS(r[4])); return true;
    case 54: glSampleCoverage(r[1], toBool(r[2])); return true;
    case 55: glStateCacheScissor(toS(r[1]), toS(r[2]), toS(r[3]), toS(r[4])); return true;
    case 57: glStencilFunc(toU(r[1]), toS(r[2]), toU(r[3])); return true;
    case 58: glStencilFuncSeparate(toU(r[1]), toU(r[2]), toS(r[3]), toU(r[4])); return true;
    case 59: glStencilMask(toU(r[1])); return true;
    case 60: glStencilMaskSeparate(toU(r[1]), toU(r[2])); return true;
    case 61: glStencilOp(toU(r[1]), toU(r[2]), toU(r[3])); return true;
    case 62: glStencilOpSeparate(toU(r[1]), toU(r[2]), toU(r[3]), toU(r[4])); return true;
    case 64: glTexParameterf(toU(r[1]), toU(r[2]), r[3]); return true;
    case 65: glTexParameteri(toU(r[1]), toU(r[2]), toS(r[3])); return true;
    case 67: glUniform1f(toS(r[1]), r[2]); return true;
    case 68: uniformFloats<1>(toS(r[1]), n, r + 3); return true;
    case 69: glUniform1i(toS(r[1]), toS(r[2])); return true;
    case 70: uniformInts<1>(toS(r[1]), r + 3, n); return true;
    case 71: glUniform2f(toS(r[1]), r[2], r[3]); return true;
    case 72: uniformFloats<2>(toS(r[1]), n / 2, r + 3); return true;
    case 73: glUniform2i(toS(r[1]), toS(r[2]), toS(r[3])); return true;
    case 74: uniformInts<2>(toS(r[1]), r + 3, n); return true;
    case 75: glUniform3f(toS(r[1]), r[2], r[3], r[4]); return true;
    case 76: uniformFloats<3>(toS(r[1]), n / 3, r + 3); return true;
    case 77: glUniform3i(toS(r[1]), toS(r[2]), toS(r[3]), toS(r[4])); return true;
    case 78: uniformInts<3>(toS(r[1]), r + 3, n); return true;
    case 79: glUniform4f(toS(r[1]), r[2], r[3], r[4], r[5]); return true;
    case 80: uniformFloats<4>(toS(r[1]), n / 4, r + 3); return true;
    case 81: glUniform4i(toS(r[1]), toS(r[2]), toS(r[3]), toS(r[4]), toS(r[5])); return true;
    case 82: uniformInts<4>(toS(r[1]), r + 3, n); return true;
    case 83:
    case 84:
    case 85: {
        // ES 2 has no transposed uniforms; the immediate wrappers refuse them too.
        RECORD_CHECK(toBool(r[2]) == GL_FALSE, GL_INVALID_VALUE);
        GLint location = toS(r[1]);
        if (id == 83) glUniformMatrix2fv(location, n / 4, GL_FALSE, r + 4);
        else if (id == 84) glUniformMatrix3fv(location, n / 9, GL_FALSE, r + 4);
        else glUniformMatrix4fv(location, n / 16, GL_FALSE, r + 4);
        return true;
    }
    case 88: glVertexAttrib1f(toU(r[1]), r[2]); return true;
    case 89: glVertexAttrib2f(toU(r[1]), r[2], r[3]); return true;
    case 90: glVertexAttrib3f(toU(r[1]), r[2], r[3], r[4]); return true;
    case 91: glVertexAttrib4f(toU(r[1]), r[2], r[3], r[4], r[5]); return true;
    case 92:
    case 93:
    case 94:
    case 95: {
        // GL reads that many floats whatever n says.
        const int32_t components = int32_t(id - 91);
        RECORD_CHECK(n >= components, GL_INVALID_VALUE);
        GLuint index = GLuint(toS(r[1]));
        if (id == 92) glVertexAttrib1fv(index, r + 3);
        else if (id == 93) glVertexAttrib2fv(index, r + 3);
        else if (id == 94) glVertexAttrib3fv(index, r + 3);
        else glVertexAttrib4fv(index, r + 3);
        return true;
    }
    case 96: {
        GLenum error =
            webglVertexAttribPointer(toU(r[1]), toS(r[2]), toU(r[3]), toBool(r[4]), toS(r[5]), toS(r[6]));
        RECORD_CHECK(error == GL_NO_ERROR, error);
        return true;
    }
    case 97: glStateCacheViewport(toS(r[1]), toS(r[2]), toS(r[3]), toS(r[4])); return true;
    default: return false; // kShapes lets no other id through
    }
}

// A name the script owns goes as the immediate delete would take it; 0 is
// "none"; anything else (a stale, foreign or raw name) is refused.
void deleteRecord(WebGLObject::Type type, GLuint name) {
    if (name == 0) return;
    if (!engine::webglObjectMapFind(type, name)) {
        failRecord(__LINE__, GL_INVALID_OPERATION);
        return;
    }
    forgetVerifiedNames();
    webglDeleteObjectName(type, name);
}

// Records are read as floats in place; a view that does not start on a float
// boundary is copied once.
const float* alignedFloats(const uint8_t* bytes, size_t count, std::vector<float>* copy) {
    if (reinterpret_cast<uintptr_t>(bytes) % alignof(float) == 0) return reinterpret_cast<const float*>(bytes);
    copy->resize(count);
    if (count > 0) std::memcpy(copy->data(), bytes, count * sizeof(float));
    return copy->data();
}

} // namespace

// ---- The decoder -------------------------------------------------------------

bool webglRunCommandBuffer(const float* commands, size_t length) {
    forgetVerifiedNames();
    size_t at = 0;
    while (at < length) {
        const size_t remaining = length - at;
        const uint32_t id = toU(commands[at]);
        const RecordShape shape = id <= kMaxId ? kShapes[id] : RecordShape{};
        bool malformed = shape.length == 0 || shape.length > remaining;
        int32_t n = 0;
        size_t recordLength = shape.length;
        if (!malformed && shape.countAt != 0) {
            n = toS(commands[at + shape.countAt]);
            malformed = n < 0 || size_t(n) > remaining - shape.length;
            recordLength += size_t(n);
        }
        if (malformed) {
            webglSetEmulatedError(GL_INVALID_VALUE);
            FAIL_IF(true, false, "_flushCommands: record %u at element %zu of %zu is unknown or runs past the batch",
                    id, at, length);
        }
        if (!execute(id, commands + at, n)) return false;
        at += recordLength;
    }
    return true;
}

JSB_GL_FUNC_VIEWS(JSB_glFlushCommand, JSB_GL_ARG(1)) {
    JSB_GL_CHECK_ARGC(s, 3);
    const se::ValueArray& args = s.args();
    uint32_t count = 0, reserved = 0;
    if (!jsb_value_to_uint32(args[0], &count)) {
        jsb::gl::printFailure(__FILE__, __LINE__, __func__, "arg0 isn't a number!");
        return false;
    }
    size_t byteLength = 0;
    uint8_t* bytes = nullptr;
    if (!jsb::gl::viewArg(s, 1, &byteLength, &bytes)) {
        jsb::gl::printFailure(__FILE__, __LINE__, __func__, "Convert arg1 as typed array failed!");
        return false;
    }
    if (!jsb_value_to_uint32(args[2], &reserved)) {
        jsb::gl::printFailure(__FILE__, __LINE__, __func__, "arg2 isn't a number!");
        return false;
    }
    // Never past the array, whatever count says.
    size_t length = std::min<size_t>(count, byteLength / sizeof(float));
    if (length == 0) return true;
    static std::vector<float> unaligned;
    // A batch ended early fails the call, so the frame prints its line.
    return webglRunCommandBuffer(alignedFloats(bytes, length, &unaligned), length);
}

