// The `__gl` functions that feed shader programs: attribute and uniform
// locations, uniform values, constant attributes, attribute arrays, and the
// two draws with their checks against the bound buffers.
// Main thread only, with the GL context current.

#include "engine/bindings/webgl/jsb_opengl_lean.h"
#include "engine/bindings/webgl/jsb_opengl_manual.h"
#include "engine/bindings/webgl/jsb_opengl_transfer.h"
#include "engine/script-engine/Object.h"
#include "engine/webgl/GLStateCache.h"
#include "engine/webgl/RawBuffers.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

// The checks of these bodies name the wrapper through fn, since the shared
// helpers below serve several wrappers.
#define DRAW_CHECK_ARGC(n)                                                                \
    do {                                                                                  \
        if (s.args().size() != size_t(n)) {                                               \
            ::jsb::gl::printFailure(__FILE__, __LINE__, fn, "Invalid number of arguments"); \
            return false;                                                                 \
        }                                                                                 \
    } while (0)
// Conversion failures only print here and store no code, unlike DRAW_CHECK. Returning before any
// GL call means a half-converted argument list never reaches GL.
#define DRAW_CHECK_ARGS(ok)                                                               \
    do {                                                                                  \
        if (!(ok)) {                                                                      \
            ::jsb::gl::printFailure(__FILE__, __LINE__, fn, "Error processing arguments"); \
            return false;                                                                 \
        }                                                                                 \
    } while (0)
// Returns from the enclosing function, so it fits only bodies that return bool and have fn in
// scope. The code goes through failCheck, which makes it the emulated error.
#define DRAW_CHECK(cond, code)                                      \
    do {                                                            \
        if (!(cond)) {                                              \
            ::jsb::gl::failCheck(__FILE__, __LINE__, fn, (code));   \
            return false;                                           \
        }                                                           \
    } while (0)

namespace {

// ---- Draw checks -------------------------------------------------------------

// The store size of buffer, as GL reports it. Sizes are kept between uploads
// only for buffers the scripts own, which are deleted only through the state
// cache; native code's raw buffers change and go behind our back.
// target is where the caller has buffer bound, or 0.
int64_t bufferSizeOf(GLuint buffer, GLenum target = 0) {
    // A remembered size answers without a GL query. Only an unknown one goes on to the paths
    // below.
    int64_t size = glStateCacheBufferSize(buffer);
    if (size != kGLStateCacheUnknownSize) return size;
    GLint answer = 0;
    // A caller that has the buffer bound names the target, and the size is read there without
    // touching any binding.
    if (target != 0) {
        glGetBufferParameteriv(target, GL_BUFFER_SIZE, &answer);
    } else {
        GLuint bound = webglBoundBuffer(GL_ARRAY_BUFFER);
        // The buffer may already sit on GL_ARRAY_BUFFER, which spares the rebinding below.
        if (buffer == bound) {
            glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &answer);
        } else {
            // Binding a name GL does not know would create a buffer.
            if (!glIsBuffer(buffer)) return -1;
            // GL_ARRAY_BUFFER is only borrowed for the query. The old binding must come back
            // before returning, because the next glVertexAttribPointer or buffer upload acts on
            // whatever is bound there.
            glBindBuffer(GL_ARRAY_BUFFER, buffer);
            glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &answer);
            glBindBuffer(GL_ARRAY_BUFFER, bound);
        }
    }
    // Having a script-side record is the test for a buffer the scripts own. Its size is stored, so
    // later draws stop at the first lookup; a raw buffer is queried again each time.
    if (engine::webglObjectMapFind(engine::WebGLObject::Type::BUFFER, buffer))
        glStateCacheSetBufferSize(buffer, answer);
    return answer;
}

// Every enabled attribute the program reads must fetch vertexCount vertices
// from a live buffer that holds them. Attributes the program ignores are
// looked at only when the quick test over all enabled ones fails.
GLenum checkVertexFetch(GLuint program, uint64_t vertexCount) {
    // No target is passed, because an attribute's buffer need not be the one bound now.
    // bufferSizeOf then goes through GL_ARRAY_BUFFER if the size is unknown.
    auto sizeOf = [](GLuint buffer) { return bufferSizeOf(buffer); };
    // All mask bits are set, so this tests every enabled attribute and needs no program
    // information. Passing here implies passing for any subset the program reads.
    if (glStateCacheCheckVertexFetch(vertexCount, 0xFFFFFFFFu, sizeOf) == GL_NO_ERROR) return GL_NO_ERROR;
    // The final answer counts only what the program reads. If attribute 3 is still enabled from an
    // earlier program with a buffer that is too short, the first test fails, but this one passes
    // when bit 3 of attributeMask is clear.
    return glStateCacheCheckVertexFetch(vertexCount, glStateCacheProgramInfo(program).attributeMask, sizeOf);
}

// Largest index of count indices of the given type from offset; false when the
// buffer has no copy matching GL's store.
bool maxIndexOf(GLuint buffer, int64_t bufferSize, GLenum type, int64_t offset, int64_t count, uint32_t* out) {
    WebGLIndexShadow* shadow = webglIndexShadowFind(buffer);
    // A copy of a different length cannot be what GL will read, so its indices prove nothing about
    // the draw. webglDrawElements turns this false into GL_INVALID_OPERATION.
    if (!shadow || int64_t(shadow->bytes.size()) != bufferSize) return false;
    // A memo of the last answer sits in front of the map, so drawing the same range again costs
    // four comparisons.
    if (shadow->lastValid && shadow->lastType == type && shadow->lastOffset == offset && shadow->lastCount == count) {
        *out = shadow->lastMax;
        return true;
    }
    // The type belongs in the key because the same bytes give other indices when read as shorts.
    // Neither the memo nor the map looks at the bytes again, so code that changes shadow->bytes
    // must also drop both.
    auto key = std::make_tuple(type, offset, count);
    if (auto it = shadow->maxIndex.find(key); it != shadow->maxIndex.end()) {
        *out = it->second;
        // A map hit also becomes the memo, so the next identical draw skips the map.
        shadow->lastValid = true;
        std::tie(shadow->lastType, shadow->lastOffset, shadow->lastCount, shadow->lastMax) =
            std::make_tuple(type, offset, count, it->second);
        return true;
    }
    uint32_t highest = 0;
    // There is no bounds test here. The caller must have shown that offset plus count indices fit
    // in bufferSize, which the test above made equal to the copy's length; webglDrawElements does
    // so before calling.
    const uint8_t* bytes = shadow->bytes.data() + offset;
    if (type == GL_UNSIGNED_BYTE) {
        // std::max_element returns the end iterator for an empty range, which must not be
        // dereferenced, hence the test of count.
        highest = count > 0 ? *std::max_element(bytes, bytes + count) : 0;
    } else {
        for (int64_t i = 0; i < count; ++i) {
            uint16_t index = 0;
            // memcpy reads the two bytes without alignment or aliasing assumptions, in the
            // machine's byte order. On a little-endian machine the bytes 5, 0, 2, 1 are the
            // indices 5 and 258, so highest ends as 258.
            std::memcpy(&index, bytes + i * 2, 2);
            highest = std::max<uint32_t>(highest, index);
        }
    }
    // Draws with ever-changing ranges would otherwise grow the map without limit. Emptying it at
    // 256 entries loses no correctness, only the time to scan those ranges again.
    if (shadow->maxIndex.size() >= 256) shadow->maxIndex.clear();
    shadow->maxIndex.emplace(key, highest);
    // The memo is filled after a scan too, so all three ways to a true result leave it describing
    // the range just asked for.
    shadow->lastValid = true;
    std::tie(shadow->lastType, shadow->lastOffset, shadow->lastCount, shadow->lastMax) =
        std::make_tuple(type, offset, count, highest);
    *out = highest;
    return true;
}

} // namespace

// ---- Shared work -------------------------------------------------------------


GLenum webglVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                GLint offset) {
    // GL_FIXED, which OpenGL ES 2.0 itself takes, is refused here as WebGL requires. The component
    // size of the type becomes a divisor below, so unknown types have to stop first.
    if (type != GL_BYTE && type != GL_UNSIGNED_BYTE && type != GL_SHORT && type != GL_UNSIGNED_SHORT &&
        type != GL_FLOAT)
        return GL_INVALID_ENUM;
    // The cast makes one comparison cover both ends: -1 becomes 4294967295 and is refused like
    // 256, while 0 to 255 pass.
    if (uint32_t(stride) >= 256) return GL_INVALID_VALUE;
    // Must come before the remainder test, where the cast to unsigned would turn a negative offset
    // into a large positive one.
    if (offset < 0) return GL_INVALID_VALUE;
    // GL would refuse it and keep the old pointer while the cache records this one.
    if (size < 1 || size > 4) return GL_INVALID_VALUE;
    uint32_t component = glStateCacheComponentSize(type);
    // Both values are in bytes and must be whole components. With 4-byte floats, stride 12 and
    // offset 8 pass, but offset 6 leaves 2 and is refused; stride 0 passes and means tightly
    // packed.
    if ((uint32_t(offset) % component) != 0 || (uint32_t(stride) % component) != 0) return GL_INVALID_OPERATION;
    // With no buffer GL takes the offset for a client address. Offset 0 is a
    // null pointer, accepted as WebGL does: the attribute's record names no
    // buffer, so the draw check refuses any draw that reads it.
    if (offset != 0 && webglBoundBuffer(GL_ARRAY_BUFFER) == 0) return GL_INVALID_OPERATION;
    // This goes through the cache because the draw checks judge each attribute by the cache's
    // record, not by asking GL. A direct GL call would leave them testing an old pointer.
    glStateCacheVertexAttribPointer(index, size, type, normalized, stride, offset);
    return GL_NO_ERROR;
}

// Reports a failed check as a return value and records nothing, so the caller decides how to raise
// it. The mode is not checked here; GL reports a bad one itself.
GLenum webglDrawArrays(GLenum mode, GLint first, GLsizei count) {
    // Has to precede the casts to uint64_t below, which would turn a negative number into a huge
    // vertex count.
    if (first < 0 || count < 0) return GL_INVALID_VALUE;
    GLuint program = glStateCacheCurrentProgram();
    if (program == 0) return GL_INVALID_OPERATION;
    // Drawing nothing fetches nothing, so the buffers are not examined. The GL call is still made,
    // which lets GL refuse an invalid mode.
    if (count > 0) {
        // Vertices are counted from 0, not from first: first 10 and count 6 need 16 vertices.
        // Adding in 64 bits cannot wrap even for the two largest int32 values.
        GLenum error = checkVertexFetch(program, uint64_t(first) + uint64_t(count));
        if (error != GL_NO_ERROR) return error;
    }
    glDrawArrays(mode, first, count);
    return GL_NO_ERROR;
}

// Adds to the array draw's checks that the indices lie inside the element buffer and that the
// highest of them can be fetched. The order of the tests decides which error a call with several
// faults gets.
GLenum webglDrawElements(GLenum mode, GLsizei count, GLenum type, GLint offset) {
    // 32-bit indices are refused as well, so no index passed on to the fetch check exceeds 65535.
    if (type != GL_UNSIGNED_BYTE && type != GL_UNSIGNED_SHORT) return GL_INVALID_ENUM;
    if (count < 0 || offset < 0) return GL_INVALID_VALUE;
    const int64_t indexSize = type == GL_UNSIGNED_BYTE ? 1 : 2;
    // The offset is in bytes, so 16-bit indices need an even one.
    if (offset % indexSize != 0) return GL_INVALID_OPERATION;
    GLuint program = glStateCacheCurrentProgram();
    if (program == 0) return GL_INVALID_OPERATION;
    GLuint elements = webglBoundBuffer(GL_ELEMENT_ARRAY_BUFFER);
    // Without an element buffer GL would take the offset for a client memory address and read
    // indices from there.
    if (elements == 0) return GL_INVALID_OPERATION;
    if (count > 0) {
        const int64_t size = bufferSizeOf(elements, GL_ELEMENT_ARRAY_BUFFER);
        // Comparing by division avoids multiplying count. For 16-bit indices in 12 bytes from
        // offset 4, (12 - 4) / 2 allows 4, so a count of 5 is refused. An empty store, or an
        // offset at or past its end, fails the first half.
        if (size <= offset || count > (size - offset) / indexSize) return GL_INVALID_OPERATION;
        uint32_t highest = 0;
        // If the indices cannot be examined, the draw is refused rather than sent to GL unchecked.
        if (!maxIndexOf(elements, size, type, offset, count, &highest)) return GL_INVALID_OPERATION;
        // Indices start at 0, so a highest index of 9 needs 10 vertices. Each attribute must hold
        // that whole run even if the indices skip some of it.
        GLenum error = checkVertexFetch(program, uint64_t(highest) + 1);
        if (error != GL_NO_ERROR) return error;
    }
    // With an element buffer bound, GL reads this pointer parameter as a byte offset into it; the
    // cast only fits the signature.
    glDrawElements(mode, count, type, reinterpret_cast<const void*>(intptr_t(offset)));
    return GL_NO_ERROR;
}

// ---- Uniforms ----------------------------------------------------------------

namespace {

// N and T choose the GL entry point at compile time. The array has four slots for every N so that
// both callers can share this, and only the first N are read. GL silently ignores a location of
// -1.
template <int N, typename T>
void setUniformScalars(int32_t location, const T (&v)[4]) {
    if constexpr (std::is_same_v<T, float>) {
        if constexpr (N == 1) glUniform1f(location, v[0]);
        else if constexpr (N == 2) glUniform2f(location, v[0], v[1]);
        else if constexpr (N == 3) glUniform3f(location, v[0], v[1], v[2]);
        else glUniform4f(location, v[0], v[1], v[2], v[3]);
    } else {
        if constexpr (N == 1) glUniform1i(location, v[0]);
        else if constexpr (N == 2) glUniform2i(location, v[0], v[1]);
        else if constexpr (N == 3) glUniform3i(location, v[0], v[1], v[2]);
        else glUniform4i(location, v[0], v[1], v[2], v[3]);
    }
}

// The full path, taken when uniformScalarsLean has declined the call. It converts everything again
// from s.args() and prints the failure lines that the lean path leaves out.
template <int N, typename T>
bool uniformScalars(se::State& s, const char* fn) {
    DRAW_CHECK_ARGC(N + 1);
    const se::ValueArray& args = s.args();
    int32_t location = 0;
    T v[4]{};
    bool ok = jsb_value_to_int32(args[0], &location);
    for (int i = 0; i < N; ++i) {
        if constexpr (std::is_same_v<T, float>) ok &= jsb_value_to_float(args[i + 1], &v[i]);
        else ok &= jsb_value_to_int32(args[i + 1], &v[i]);
    }
    DRAW_CHECK_ARGS(ok);
    setUniformScalars<N>(location, v);
    return true;
}

// The plain call of uniformScalars: an int32 location, then int32 numbers
// (or, for floats, any number not NaN as a float).
template <int N, typename T>
bool uniformScalarsLean(size_t argc, const JSValueRef argv[]) {
    // A wrong count is left to the body, which prints the message for it.
    if (argc != size_t(N + 1)) return false;
    int32_t location = 0;
    T v[4]{};
    if (!jsb::gl::lean::int32Arg(argv[0], &location)) return false;
    // Values collect in locals and GL is called only after the last one is read. A refusal at any
    // argument has therefore changed nothing, and the body can run the whole call from the start.
    for (int i = 0; i < N; ++i) {
        if constexpr (std::is_same_v<T, float>) {
            if (!jsb::gl::lean::floatArg(argv[i + 1], &v[i])) return false;
        } else if (!jsb::gl::lean::int32Arg(argv[i + 1], &v[i])) {
            return false;
        }
    }
    setUniformScalars<N>(location, v);
    return true;
}

// Sets an array of N-component uniforms; the number of elements comes from the length of the
// script's array, not from an argument.
template <int N, bool Ints>
bool uniformVectors(se::State& s, const char* fn) {
    DRAW_CHECK_ARGC(2);
    const se::ValueArray& args = s.args();
    int32_t location = 0;
    WebGLArrayData values;
    bool ok = jsb_value_to_int32(args[0], &location);
    // Reading argument 1 this way depends on the wrapper naming it in its viewArgs, which
    // UNIFORM_VIEW_WRAPPER does with its last parameter.
    ok &= Ints ? jsb::gl::intArrayArg(s, 1, &values) : jsb::gl::floatArrayArg(s, 1, &values);
    DRAW_CHECK_ARGS(ok);
    // A remainder would be dropped silently, and count 0 sets nothing.
    DRAW_CHECK(values.count != 0 && values.count % N == 0, GL_INVALID_VALUE);
    // GL counts vectors, not numbers: 8 floats with N of 4 give a count of 2.
    GLsizei count = GLsizei(values.count / N);
    if constexpr (Ints) {
        if constexpr (N == 1) glUniform1iv(location, count, values.ints());
        else if constexpr (N == 2) glUniform2iv(location, count, values.ints());
        else if constexpr (N == 3) glUniform3iv(location, count, values.ints());
        else glUniform4iv(location, count, values.ints());
    } else {
        if constexpr (N == 1) glUniform1fv(location, count, values.floats());
        else if constexpr (N == 2) glUniform2fv(location, count, values.floats());
        else if constexpr (N == 3) glUniform3fv(location, count, values.floats());
        else glUniform4fv(location, count, values.floats());
    }
    return true;
}

// The data is argument 2 here, after the transpose flag, so these wrappers are declared with 2
// where the vector ones have 1.
template <int M>
bool uniformMatrices(se::State& s, const char* fn) {
    DRAW_CHECK_ARGC(3);
    const se::ValueArray& args = s.args();
    int32_t location = 0;
    GLboolean transpose = GL_FALSE;
    WebGLArrayData values;
    bool ok = jsb_value_to_int32(args[0], &location);
    ok &= jsb_webgl_value_to_boolean(args[1], &transpose);
    ok &= jsb::gl::floatArrayArg(s, 2, &values);
    DRAW_CHECK_ARGS(ok);
    // OpenGL ES 2.0 cannot transpose on upload. Testing it here makes it an emulated error with
    // its own line, and the calls below can pass GL_FALSE outright.
    DRAW_CHECK(transpose == GL_FALSE, GL_INVALID_VALUE);
    // Whole matrices only: for M of 4, 32 floats make two matrices and 20 are refused.
    DRAW_CHECK(values.count != 0 && values.count % (M * M) == 0, GL_INVALID_VALUE);
    GLsizei count = GLsizei(values.count / (M * M));
    if constexpr (M == 2) glUniformMatrix2fv(location, count, GL_FALSE, values.floats());
    else if constexpr (M == 3) glUniformMatrix3fv(location, count, GL_FALSE, values.floats());
    else glUniformMatrix4fv(location, count, GL_FALSE, values.floats());
    return true;
}

// Sets the constant that GL feeds to an attribute whose array is disabled. Components not given
// take GL's defaults, 0 for the second and third and 1 for the fourth.
template <int N>
bool vertexAttribScalars(se::State& s, const char* fn) {
    DRAW_CHECK_ARGC(N + 1);
    const se::ValueArray& args = s.args();
    uint32_t index = 0;
    float v[4]{};
    // Only the conversion is checked; an index at or beyond GL_MAX_VERTEX_ATTRIBS is left for GL
    // to report.
    bool ok = jsb_value_to_uint32(args[0], &index);
    for (int i = 0; i < N; ++i) ok &= jsb_value_to_float(args[i + 1], &v[i]);
    DRAW_CHECK_ARGS(ok);
    if constexpr (N == 1) glVertexAttrib1f(index, v[0]);
    else if constexpr (N == 2) glVertexAttrib2f(index, v[0], v[1]);
    else if constexpr (N == 3) glVertexAttrib3f(index, v[0], v[1], v[2]);
    else glVertexAttrib4f(index, v[0], v[1], v[2], v[3]);
    return true;
}

// Unlike uniformVectors, this accepts an array longer than N and ignores the rest, since one call
// sets exactly one attribute.
template <int N>
bool vertexAttribVector(se::State& s, const char* fn) {
    DRAW_CHECK_ARGC(2);
    const se::ValueArray& args = s.args();
    uint32_t index = 0;
    WebGLArrayData values;
    bool ok = jsb_value_to_uint32(args[0], &index);
    ok &= jsb::gl::floatArrayArg(s, 1, &values);
    DRAW_CHECK_ARGS(ok);
    // GL reads N floats whatever the array holds.
    DRAW_CHECK(values.count >= uint32_t(N), GL_INVALID_VALUE);
    if constexpr (N == 1) glVertexAttrib1fv(index, values.floats());
    else if constexpr (N == 2) glVertexAttrib2fv(index, values.floats());
    else if constexpr (N == 3) glVertexAttrib3fv(index, values.floats());
    else glVertexAttrib4fv(index, values.floats());
    return true;
}

} // namespace

// The helper gets __func__ from inside the generated body, so one template prints the name of
// whichever native called it.
#define UNIFORM_WRAPPER(native, helper) \
    JSB_GL_FUNC(native) { return helper(s, __func__); }
// The same with the helper's lean path.
#define UNIFORM_LEAN_WRAPPER(native, helper, leanCall) \
    JSB_GL_FUNC_LEAN(native, 0u, leanCall) { return helper(s, __func__); }
// The same for a helper that takes its data as argument `arg`.
#define UNIFORM_VIEW_WRAPPER(native, helper, arg) \
    JSB_GL_FUNC_VIEWS(native, JSB_GL_ARG(arg)) { return helper(s, __func__); }

// The parentheses around the helpers keep the comma in the template arguments from splitting the
// macro's arguments. Single-parameter helpers such as uniformMatrices<2> need none.
UNIFORM_LEAN_WRAPPER(JSB_glUniform1f, (uniformScalars<1, float>), (uniformScalarsLean<1, float>))
UNIFORM_LEAN_WRAPPER(JSB_glUniform2f, (uniformScalars<2, float>), (uniformScalarsLean<2, float>))
UNIFORM_LEAN_WRAPPER(JSB_glUniform3f, (uniformScalars<3, float>), (uniformScalarsLean<3, float>))
UNIFORM_LEAN_WRAPPER(JSB_glUniform4f, (uniformScalars<4, float>), (uniformScalarsLean<4, float>))
UNIFORM_LEAN_WRAPPER(JSB_glUniform1i, (uniformScalars<1, int32_t>), (uniformScalarsLean<1, int32_t>))
UNIFORM_LEAN_WRAPPER(JSB_glUniform2i, (uniformScalars<2, int32_t>), (uniformScalarsLean<2, int32_t>))
UNIFORM_LEAN_WRAPPER(JSB_glUniform3i, (uniformScalars<3, int32_t>), (uniformScalarsLean<3, int32_t>))
UNIFORM_LEAN_WRAPPER(JSB_glUniform4i, (uniformScalars<4, int32_t>), (uniformScalarsLean<4, int32_t>))
UNIFORM_VIEW_WRAPPER(JSB_glUniform1fv, (uniformVectors<1, false>), 1)
UNIFORM_VIEW_WRAPPER(JSB_glUniform2fv, (uniformVectors<2, false>), 1)
UNIFORM_VIEW_WRAPPER(JSB_glUniform3fv, (uniformVectors<3, false>), 1)
UNIFORM_VIEW_WRAPPER(JSB_glUniform4fv, (uniformVectors<4, false>), 1)
UNIFORM_VIEW_WRAPPER(JSB_glUniform1iv, (uniformVectors<1, true>), 1)
UNIFORM_VIEW_WRAPPER(JSB_glUniform2iv, (uniformVectors<2, true>), 1)
UNIFORM_VIEW_WRAPPER(JSB_glUniform3iv, (uniformVectors<3, true>), 1)
UNIFORM_VIEW_WRAPPER(JSB_glUniform4iv, (uniformVectors<4, true>), 1)
UNIFORM_VIEW_WRAPPER(JSB_glUniformMatrix2fv, uniformMatrices<2>, 2)
UNIFORM_VIEW_WRAPPER(JSB_glUniformMatrix3fv, uniformMatrices<3>, 2)
UNIFORM_VIEW_WRAPPER(JSB_glUniformMatrix4fv, uniformMatrices<4>, 2)
UNIFORM_WRAPPER(JSB_glVertexAttrib1f, vertexAttribScalars<1>)
UNIFORM_WRAPPER(JSB_glVertexAttrib2f, vertexAttribScalars<2>)
UNIFORM_WRAPPER(JSB_glVertexAttrib3f, vertexAttribScalars<3>)
UNIFORM_WRAPPER(JSB_glVertexAttrib4f, vertexAttribScalars<4>)
UNIFORM_VIEW_WRAPPER(JSB_glVertexAttrib1fv, vertexAttribVector<1>, 1)
UNIFORM_VIEW_WRAPPER(JSB_glVertexAttrib2fv, vertexAttribVector<2>, 1)
UNIFORM_VIEW_WRAPPER(JSB_glVertexAttrib3fv, vertexAttribVector<3>, 1)
UNIFORM_VIEW_WRAPPER(JSB_glVertexAttrib4fv, vertexAttribVector<4>, 1)

// ---- Locations ---------------------------------------------------------------

JSB_GL_FUNC_OBJECTS(JSB_glBindAttribLocation, JSB_GL_ARG(0)) {
    JSB_GL_CHECK_ARGC(s, 3);
    const se::ValueArray& args = s.args();
    engine::WebGLProgram* program = nullptr;
    uint32_t index = 0;
    std::string name;
    // The program comes through objectArg because the frame reads arguments marked in objectArgs
    // as records; s.args()[0] must not be used for it.
    bool ok = jsb::gl::objectArg(s, 0, &program);
    ok &= jsb_value_to_uint32(args[1], &index);
    ok &= jsb_value_to_std_string(args[2], &name);
    JSB_GL_CHECK_ARGS(ok);
    // GL applies the binding at the next link of the program; one that is already linked keeps its
    // locations.
    glBindAttribLocation(webglNameOf(program), index, name.c_str());
    return true;
}

JSB_GL_FUNC_OBJECTS(JSB_glGetAttribLocation, JSB_GL_ARG(0)) {
    JSB_GL_CHECK_ARGC(s, 2);
    const se::ValueArray& args = s.args();
    engine::WebGLProgram* program = nullptr;
    std::string name;
    bool ok = jsb::gl::objectArg(s, 0, &program);
    ok &= jsb_value_to_std_string(args[1], &name);
    JSB_GL_CHECK_ARGS(ok);
    // An unknown attribute name reaches the script as the number -1, whereas getUniformLocation
    // answers null.
    s.rval().assignInt32(glGetAttribLocation(webglNameOf(program), name.c_str()));
    return true;
}

JSB_GL_FUNC_OBJECTS(JSB_glGetUniformLocation, JSB_GL_ARG(0)) {
    JSB_GL_CHECK_ARGC(s, 2);
    const se::ValueArray& args = s.args();
    engine::WebGLProgram* program = nullptr;
    std::string name;
    bool ok = jsb::gl::objectArg(s, 0, &program);
    ok &= jsb_value_to_std_string(args[1], &name);
    // Set before the conversion check, so a failed conversion also answers null. A wrong argument
    // count has already returned by then and leaves undefined.
    s.rval().assignNull();
    JSB_GL_CHECK_ARGS(ok);
    GLint location = glGetUniformLocation(webglNameOf(program), name.c_str());
    // GL's -1 for a name that is not an active uniform leaves the null in place; 0 is a valid
    // location.
    if (location >= 0) s.rval().assignInt32(location);
    return true;
}

// ---- Attribute arrays --------------------------------------------------------

JSB_GL_FUNC(JSB_glEnableVertexAttribArray) {
    JSB_GL_CHECK_ARGC(s, 1);
    uint32_t index = 0;
    JSB_GL_CHECK_ARGS(jsb_value_to_uint32(s.args()[0], &index));
    // Enabling through the cache matters because the draw checks walk the enabled attributes the
    // cache knows of.
    glStateCacheEnableVertexAttribArray(index);
    return true;
}

JSB_GL_FUNC(JSB_glDisableVertexAttribArray) {
    JSB_GL_CHECK_ARGC(s, 1);
    uint32_t index = 0;
    JSB_GL_CHECK_ARGS(jsb_value_to_uint32(s.args()[0], &index));
    // Once disabled, the attribute draws from its constant value, and the draw checks must no
    // longer ask for its buffer; the cache therefore has to hear of it.
    glStateCacheDisableVertexAttribArray(index);
    return true;
}

JSB_GL_FUNC(JSB_glVertexAttribPointer) {
    JSB_GL_CHECK_ARGC(s, 6);
    const se::ValueArray& args = s.args();
    uint32_t index = 0, type = 0;
    int32_t size = 0, stride = 0, offset = 0;
    GLboolean normalized = GL_FALSE;
    bool ok = jsb_value_to_uint32(args[0], &index);
    ok &= jsb_value_to_int32(args[1], &size);
    ok &= jsb_value_to_uint32(args[2], &type);
    ok &= jsb_webgl_value_to_boolean(args[3], &normalized);
    ok &= jsb_value_to_int32(args[4], &stride);
    ok &= jsb_value_to_int32(args[5], &offset);
    JSB_GL_CHECK_ARGS(ok);
    GLenum error = webglVertexAttribPointer(index, size, type, normalized, stride, offset);
    // The shared function only returns its code; this is where it becomes the emulated error and
    // the failure line.
    JSB_GL_CHECK(error == GL_NO_ERROR, error);
    return true;
}

JSB_GL_FUNC(JSB_glGetVertexAttrib) {
    JSB_GL_CHECK_ARGC(s, 2);
    const se::ValueArray& args = s.args();
    uint32_t index = 0, pname = 0;
    bool ok = jsb_value_to_uint32(args[0], &index);
    ok &= jsb_value_to_uint32(args[1], &pname);
    JSB_GL_CHECK_ARGS(ok);
    // The one query here whose answer is four floats, so it gets a Float32Array instead of a
    // number.
    if (pname == GL_CURRENT_VERTEX_ATTRIB) {
        GLfloat values[4] = {0, 0, 0, 0};
        glGetVertexAttribfv(index, pname, values);
        se::Object* array = se::Object::createTypedArray(se::Object::TypedArrayType::FLOAT32, values, sizeof values);
        if (array) {
            // The result takes the array before the creation reference is dropped, so it is held
            // throughout. If no array could be made, the script gets undefined.
            s.rval().assignObject(array, true);
            array->dropReference();
        }
        return true;
    }
    // GL writes nothing for a pname or index it refuses.
    GLint value = 0;
    glGetVertexAttribiv(index, pname, &value);
    // GL answers with a buffer name, but the script expects its own WebGL object, so the name is
    // looked up among the known buffer records.
    if (pname == GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING) {
        engine::webglRecordToValue(engine::webglObjectMapFind(engine::WebGLObject::Type::BUFFER, GLuint(value)),
                                   &s.rval());
    } else if (pname == GL_VERTEX_ATTRIB_ARRAY_NORMALIZED || pname == GL_VERTEX_ATTRIB_ARRAY_ENABLED) {
        // WebGL defines these two as booleans, while GL hands back 0 or 1.
        s.rval().assignBool(value != 0);
    } else {
        s.rval().assignInt32(value);
    }
    return true;
}

JSB_GL_FUNC(JSB_glGetVertexAttribOffset) {
    JSB_GL_CHECK_ARGC(s, 2);
    const se::ValueArray& args = s.args();
    uint32_t index = 0, pname = 0;
    bool ok = jsb_value_to_uint32(args[0], &index);
    ok &= jsb_value_to_uint32(args[1], &pname);
    JSB_GL_CHECK_ARGS(ok);
    // Any other pname succeeds with undefined and raises no error.
    if (pname != GL_VERTEX_ATTRIB_ARRAY_POINTER) return true;
    void* pointer = nullptr;
    glGetVertexAttribPointerv(index, pname, &pointer);
    // GL hands back the offset in pointer form. An attribute set up with offset 12 gives 12 here,
    // not an address.
    s.rval().assignInt64(int64_t(reinterpret_cast<intptr_t>(pointer)));
    return true;
}

// ---- Draws -------------------------------------------------------------------

JSB_GL_FUNC(JSB_glDrawArrays) {
    JSB_GL_CHECK_ARGC(s, 3);
    const se::ValueArray& args = s.args();
    uint32_t mode = 0;
    int32_t first = 0, count = 0;
    bool ok = jsb_value_to_uint32(args[0], &mode);
    ok &= jsb_value_to_int32(args[1], &first);
    ok &= jsb_value_to_int32(args[2], &count);
    JSB_GL_CHECK_ARGS(ok);
    // All tests on the values are in webglDrawArrays; this body only converts and passes its error
    // on.
    GLenum error = webglDrawArrays(mode, first, count);
    JSB_GL_CHECK(error == GL_NO_ERROR, error);
    return true;
}

// The call needs exactly four arguments, but only the first three must convert for it to go ahead.
JSB_GL_FUNC(JSB_glDrawElements) {
    JSB_GL_CHECK_ARGC(s, 4);
    const se::ValueArray& args = s.args();
    uint32_t mode = 0, type = 0;
    int32_t count = 0, offset = 0;
    bool ok = jsb_value_to_uint32(args[0], &mode);
    ok &= jsb_value_to_int32(args[1], &count);
    ok &= jsb_value_to_uint32(args[2], &type);
    JSB_GL_CHECK_ARGS(ok);
    // Anything but a number stands for offset 0.
    if (args[3].isNumber()) jsb_value_to_int32(args[3], &offset);
    GLenum error = webglDrawElements(mode, count, type, offset);
    // Covers each refusal of webglDrawElements, from a bad index type to an index past the vertex
    // data. In all of them glDrawElements was not called.
    JSB_GL_CHECK(error == GL_NO_ERROR, error);
    return true;
}
