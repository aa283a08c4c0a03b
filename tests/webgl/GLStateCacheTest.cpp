// The GL state cache against a real headless GLES context: GL state read back
// with glGet*, and the calls that reach the driver counted with apitrace.

#include "engine/webgl/GLStateCache.h"
#include "platform/gl/Surface.h"
#include "tests/support/Spawn.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A program of one attribute that links, its shaders flagged for deletion.
GLuint linkedProgram() {
    // The smallest pair of shaders that links; the one attribute is used, so the vertex shader has
    // an input.
    const char* sources[2] = {"attribute vec4 p; void main() { gl_Position = p; }",
                              "precision mediump float; void main() { gl_FragColor = vec4(1.0); }"};
    const GLenum types[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
    GLuint program = glCreateProgram();
    for (int i = 0; i < 2; ++i) {
        GLuint shader = glCreateShader(types[i]);
        glShaderSource(shader, 1, &sources[i], nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        // An attached shader is only marked here and lives until it is detached.
        // UseProgramSkippedOnlyForTheCurrentLinkedProgram relies on this when it detaches both.
        glDeleteShader(shader);
    }
    // Linked through the cache rather than GL, because the cache may skip glUseProgram only for a
    // program it knows to have linked.
    glStateCacheLinkProgram(program);
    return program;
}

// All tests share one context, so SetUp has to bring both GL and the cache back to a known state.
// GL is set first with direct calls and the cache is told to forget afterwards; the other way
// round, the cache would hold values that GL no longer has.
class GLStateCacheTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { surface = platform::Surface::create(platform::SurfaceOptions{}); }
    static void TearDownTestSuite() { surface.reset(); }

    void SetUp() override {
        // A failed assertion in SetUp keeps the test body from running, so no GL call is made
        // without a current context.
        ASSERT_NE(surface, nullptr);
        ASSERT_TRUE(surface->makeCurrent());
        // Direct GL calls: a cache left over from the previous test might skip them as redundant.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        for (GLuint i = 0; i < 16; ++i) glDisableVertexAttribArray(i);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glActiveTexture(GL_TEXTURE0);
        // GL may hold more than one error flag and glGetError clears one per call, so it is called
        // until none is left.
        while (glGetError() != GL_NO_ERROR) {}
        glStateCacheReset();
        // A reset keeps the recorded texture unit, which may be that of the previous test, so unit
        // 0 has to be selected through the cache too.
        glStateCacheActiveTexture(GL_TEXTURE0);
    }

    // With a size above 0 the new buffer stays bound to GL_ARRAY_BUFFER, and several tests set
    // attribute pointers straight afterwards relying on that. With size 0 only a name is reserved
    // and no binding changes.
    static GLuint newBuffer(GLsizeiptr size = 0) {
        GLuint name = 0;
        glGenBuffers(1, &name);
        if (size > 0) {
            glStateCacheBindBuffer(GL_ARRAY_BUFFER, name);
            glBufferData(GL_ARRAY_BUFFER, size, nullptr, GL_STATIC_DRAW);
        }
        return name;
    }

    static GLint glInteger(GLenum pname) {
        // glGetIntegerv writes nothing when it refuses the name, so -1 shows up as a failed query.
        GLint value = -1;
        glGetIntegerv(pname, &value);
        return value;
    }

    // Sizes as the draw wrappers read them: bind through the cache, ask GL.
    static int64_t bufferSize(GLuint buffer) {
        // Asking for a size changes the array buffer binding, so a test that uses this as its
        // callback must not count on the earlier one.
        glStateCacheBindBuffer(GL_ARRAY_BUFFER, buffer);
        GLint size = 0;
        glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
        return size;
    }

    // Created once for the whole suite and released after its last test.
    static inline std::unique_ptr<platform::Surface> surface;
};

TEST_F(GLStateCacheTest, DeletingADualCachedNameForgetsBothBindings) {
    GLuint shared = newBuffer(64);
    GLuint other = newBuffer(64);
    // Attributes 0 and 1 take their data from `shared` and attribute 2 from `other`, so the delete
    // must clear two records and leave the third alone.
    glStateCacheBindBuffer(GL_ARRAY_BUFFER, shared);
    glStateCacheVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, 0);
    glStateCacheVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 8, 0);
    glStateCacheBindBuffer(GL_ARRAY_BUFFER, other);
    glStateCacheVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, 0);
    glStateCacheBindBuffer(GL_ARRAY_BUFFER, shared);
    glStateCacheBindBuffer(GL_ELEMENT_ARRAY_BUFFER, shared);

    glStateCacheDeleteBuffers(1, &shared);

    // Unknown rather than 0: whatever is bound next, 0 included, then has to be sent to GL.
    EXPECT_EQ(glStateCacheArrayBuffer(), kGLStateCacheUnknown);
    EXPECT_EQ(glStateCacheElementArrayBuffer(), kGLStateCacheUnknown);
    // GL reset the attribute bindings to 0 too.
    EXPECT_EQ(glStateCacheVertexAttribute(0)->buffer, 0u);
    EXPECT_EQ(glStateCacheVertexAttribute(1)->buffer, 0u);
    EXPECT_EQ(glStateCacheVertexAttribute(2)->buffer, other);
    GLint attribBinding = -1;
    // Asks GL itself, to show that the cleared record matches what the delete did there.
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &attribBinding);
    EXPECT_EQ(attribBinding, 0);

    // Names are reused: binding the same name again must reach GL on both targets.
    glBindBuffer(GL_ARRAY_BUFFER, shared); // recreates the name
    // Both targets are now at 0 in GL, and the cache has seen neither direct call. If it still
    // remembered `shared`, the two binds below would be skipped and GL would report 0.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glStateCacheBindBuffer(GL_ELEMENT_ARRAY_BUFFER, shared);
    glStateCacheBindBuffer(GL_ARRAY_BUFFER, shared);
    EXPECT_EQ(glInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING), GLint(shared));
    EXPECT_EQ(glInteger(GL_ARRAY_BUFFER_BINDING), GLint(shared));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    GLuint names[] = {shared, other};
    glStateCacheDeleteBuffers(2, names);
}

TEST_F(GLStateCacheTest, DeletingAnUnboundNameKeepsTheCachedBindings) {
    GLuint bound = newBuffer(16);
    GLuint unrelated = newBuffer(16);
    // Needed because newBuffer left `unrelated` bound to the array target.
    glStateCacheBindBuffer(GL_ARRAY_BUFFER, bound);
    glStateCacheBindBuffer(GL_ELEMENT_ARRAY_BUFFER, bound);
    glStateCacheDeleteBuffers(1, &unrelated);
    EXPECT_EQ(glStateCacheArrayBuffer(), bound);
    EXPECT_EQ(glStateCacheElementArrayBuffer(), bound);
    glStateCacheDeleteBuffers(1, &bound);
}

TEST_F(GLStateCacheTest, DrawCheckRefusesAttributesOfADeletedBuffer) {
    // 36 bytes are exactly three vertices of three 4-byte floats. The buffer is left bound, so the
    // pointer on the next line refers to it.
    GLuint buffer = newBuffer(36);
    glStateCacheVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, 0);
    glStateCacheEnableVertexAttribArray(0);
    // The second argument is a mask of the attributes the program reads: 1u is attribute 0, and 2u
    // further down is attribute 1.
    EXPECT_EQ(glStateCacheCheckVertexFetch(3, 1u, bufferSize), GLenum(GL_NO_ERROR));
    glStateCacheDeleteBuffers(1, &buffer);
    // Whatever size a reused name may report, GL now reads a client address.
    auto anySize = [](GLuint) -> int64_t { return 1 << 20; };
    EXPECT_EQ(glStateCacheCheckVertexFetch(3, 1u, anySize), GLenum(GL_INVALID_OPERATION));
    // The same for an attribute set with no array buffer bound.
    glStateCacheBindBuffer(GL_ARRAY_BUFFER, 0);
    glStateCacheVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, 0);
    glStateCacheEnableVertexAttribArray(1);
    EXPECT_EQ(glStateCacheCheckVertexFetch(1, 2u, anySize), GLenum(GL_INVALID_OPERATION));
}

// One attribute layout and one draw: whether `vertexCount` vertices read with it stay inside
// `bufferBytes`.
struct FetchCase {
    const char* name;
    GLint size;
    GLenum type;
    // 0 means tightly packed, so the step is the size of the element itself, as in
    // glVertexAttribPointer.
    GLsizei stride;
    GLintptr offset;
    uint64_t vertexCount;
    // What the size callback reports, which is not always what the real buffer holds.
    int64_t bufferBytes;
    GLenum expected;
};

TEST_F(GLStateCacheTest, DrawCheckCountsStrideAndOffset) {
    // The end of the data read is offset + (count - 1) x stride + element size. A fourth packed
    // vec3 ends at 0 + 3 x 12 + 12 = 48, past 36. With stride 4 and a vec4 of floats, two vertices
    // overlap and end at 4 + 16 = 20, which just fits. With no vertices nothing is read, so even 0
    // bytes are enough.
    const FetchCase cases[] = {
        {"three packed vec3 fill 36 bytes", 3, GL_FLOAT, 0, 0, 3, 36, GL_NO_ERROR},
        {"a fourth vertex does not fit", 3, GL_FLOAT, 0, 0, 4, 36, GL_INVALID_OPERATION},
        // Interleaved: last vertex at 12 + 2 x 20, 8 bytes long.
        {"interleaved vec2 at offset 12", 2, GL_FLOAT, 20, 12, 3, 60, GL_NO_ERROR},
        {"interleaved vec2 one byte short", 2, GL_FLOAT, 20, 12, 3, 59, GL_INVALID_OPERATION},
        {"offset alone past the end", 4, GL_UNSIGNED_BYTE, 0, 40, 1, 40, GL_INVALID_OPERATION},
        {"no vertex fetched", 4, GL_FLOAT, 0, 0, 0, 0, GL_NO_ERROR},
        {"stride below the packed size", 4, GL_FLOAT, 4, 0, 2, 20, GL_NO_ERROR},
        {"negative offset from an unchecked road", 1, GL_BYTE, 0, -4, 1, 1 << 20, GL_INVALID_OPERATION},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // At least 1 byte, because newBuffer binds only when the size is above 0 and the pointer
        // below needs the buffer bound.
        GLuint buffer = newBuffer(c.bufferBytes > 0 ? c.bufferBytes : 1);
        glStateCacheVertexAttribPointer(5, c.size, c.type, GL_FALSE, c.stride, c.offset);
        glStateCacheEnableVertexAttribArray(5);
        // Gives the size from the table, so the buffer's real size plays no part in the check.
        auto size = [&](GLuint) { return c.bufferBytes; };
        EXPECT_EQ(glStateCacheCheckVertexFetch(c.vertexCount, 1u << 5, size), c.expected);
        // Attributes the program does not use are not checked.
        EXPECT_EQ(glStateCacheCheckVertexFetch(c.vertexCount, 1u << 6, size), GLenum(GL_NO_ERROR));
        glStateCacheDeleteBuffers(1, &buffer);
    }
    while (glGetError() != GL_NO_ERROR) {}
}

TEST_F(GLStateCacheTest, VertexStrideSumsEnabledAttributesOfTheBoundBuffer) {
    GLuint bound = newBuffer(64);
    GLuint other = newBuffer(64);
    glStateCacheBindBuffer(GL_ARRAY_BUFFER, bound);
    // The two enabled attributes on `bound` take 3 x 4 and 4 x 1 bytes, together 16. Attribute 2
    // would add 4 more and make it 20 if disabled attributes were counted.
    glStateCacheVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 16, 0);
    glStateCacheVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 16, 12);
    glStateCacheVertexAttribPointer(2, 2, GL_SHORT, GL_FALSE, 0, 0); // never enabled
    glStateCacheBindBuffer(GL_ARRAY_BUFFER, other);
    // Declared with stride 0, yet 8 is expected for this buffer: the result comes from the element
    // size, 2 x 4, not from the stride argument.
    glStateCacheVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, 0, 0);
    glStateCacheEnableVertexAttribArray(0);
    glStateCacheEnableVertexAttribArray(1);
    glStateCacheEnableVertexAttribArray(3);

    // The answer depends on the buffer bound at the time of the call, so each is bound before it
    // is asked about.
    glStateCacheBindBuffer(GL_ARRAY_BUFFER, bound);
    EXPECT_EQ(glStateCacheVertexStride(), 16u);
    glStateCacheBindBuffer(GL_ARRAY_BUFFER, other);
    EXPECT_EQ(glStateCacheVertexStride(), 8u);
    GLuint names[] = {bound, other};
    glStateCacheDeleteBuffers(2, names);
}

TEST_F(GLStateCacheTest, PointerAfterResetRecordsTheBufferGLHasBound) {
    GLuint buffer = newBuffer(16);
    glStateCacheReset(); // GL still has buffer bound; the cache does not know
    // With the binding unknown the cache has to find it out from GL. Recording "unknown" or 0
    // would make the draw check refuse a valid attribute.
    glStateCacheVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, 0);
    EXPECT_EQ(glStateCacheVertexAttribute(0)->buffer, buffer);
    // The answer is kept as the array binding too, not just in the attribute's record.
    EXPECT_EQ(glStateCacheArrayBuffer(), buffer);
    glStateCacheDeleteBuffers(1, &buffer);
}

TEST_F(GLStateCacheTest, ResetForgetsBindingsButKeepsTextureUnits) {
    GLuint buffer = newBuffer(16);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // Unit 3 rather than 0, so that a reset which went back to the first unit would be noticed.
    glStateCacheActiveTexture(GL_TEXTURE3);
    glStateCacheBindTexture(GL_TEXTURE_2D, texture);
    glStateCacheBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    glStateCacheVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, 0, 8);
    glStateCacheEnableVertexAttribArray(4);
    glStateCachePixelStorei(GL_UNPACK_ALIGNMENT, 2);
    glStateCachePixelStorei(0x9240, 1);
    glStateCachePixelStorei(0x9241, 1);

    // Everything set above differs from the values expected below, except for the texture unit and
    // its texture, which must survive.
    glStateCacheReset();

    EXPECT_EQ(glStateCacheArrayBuffer(), kGLStateCacheUnknown);
    EXPECT_EQ(glStateCacheElementArrayBuffer(), kGLStateCacheUnknown);
    EXPECT_EQ(glStateCacheEnabledVertexAttribMask(), 0u);
    GLint enabled = -1;
    // The cache's mask is empty, so attribute 4 must be disabled in GL as well; otherwise GL would
    // go on reading an array the cache takes to be off.
    glGetVertexAttribiv(4, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, GL_FALSE); // GL agrees with the cache
    const auto* record = glStateCacheVertexAttribute(4);
    EXPECT_EQ(record->buffer, 0u);
    EXPECT_EQ(record->offset, 0);
    EXPECT_EQ(record->type, GLenum(GL_UNSIGNED_BYTE));
    // -1 stands for "not known", so the next alignment is sent to GL whatever its value.
    EXPECT_EQ(glStateCacheUnpackAlignment(), -1);
    EXPECT_FALSE(glStateCacheUnpackFlipY());
    EXPECT_FALSE(glStateCacheUnpackPremultiplyAlpha());
    EXPECT_EQ(glStateCacheActiveTextureUnit(), 3u);
    EXPECT_EQ(glStateCacheTextureUnit(3).texture, texture);

    // After a reset the first bind reaches GL, name 0 included.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    glStateCacheBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    EXPECT_EQ(glInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING), 0);
    glStateCacheDeleteBuffers(1, &buffer);
    glDeleteTextures(1, &texture);
}

TEST_F(GLStateCacheTest, ActiveTextureOutsideTheRecordedUnitsStillReachesGL) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glStateCacheActiveTexture(GL_TEXTURE2);
    // Unit 40 lies past the units the cache has records for.
    glStateCacheActiveTexture(GL_TEXTURE0 + 40);
    // Mesa has more than 40 units, so GL takes the call the cache does not record.
    EXPECT_EQ(glInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE0 + 40);
    // The recorded unit stays at the last one the cache could store.
    EXPECT_EQ(glStateCacheActiveTextureUnit(), 2u);
    glStateCacheBindTexture(GL_TEXTURE_2D, texture);
    EXPECT_EQ(glStateCacheTextureUnit(2).texture, texture);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glDeleteTextures(1, &texture);
}

// Skipped binds must leave GL exactly as the calls would have.
TEST_F(GLStateCacheTest, TextureBindsSkippedOnlyWhenGLHoldsThem) {
    GLuint textures[2] = {};
    glGenTextures(2, textures);
    // Changes the active unit directly in GL, so after a call GL and the cache may disagree about
    // it. Code that goes on binding afterwards has to select its unit again.
    auto bound = [](GLenum unit, GLenum binding) {
        glActiveTexture(unit);
        return glInteger(binding);
    };
    glStateCacheActiveTexture(GL_TEXTURE1);
    glStateCacheBindTexture(GL_TEXTURE_2D, textures[0]);
    // The repeated bind may be skipped; either way there must be no error and the same texture in
    // place.
    glStateCacheBindTexture(GL_TEXTURE_2D, textures[0]);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // A 2D texture on the cube target: GL refuses it every time, never taken as done.
    glStateCacheBindTexture(GL_TEXTURE_CUBE_MAP, textures[0]);
    EXPECT_EQ(glGetError(), GLenum(GL_INVALID_OPERATION));
    glStateCacheBindTexture(GL_TEXTURE_CUBE_MAP, textures[0]);
    EXPECT_EQ(glGetError(), GLenum(GL_INVALID_OPERATION));

    glStateCacheActiveTexture(GL_TEXTURE2);
    // The texture is now bound on units 1 and 2, so the delete below has to clear the record of
    // the inactive unit as well as that of the active one.
    glStateCacheBindTexture(GL_TEXTURE_2D, textures[0]);
    // Deleting it leaves 0 on both units; its name, in use again, must be bound anew
    // (GLES makes a texture of a free name on bind).
    glStateCacheDeleteTextures(1, &textures[0]);
    // Deleting does not change the variable, so it still holds the number that is now free.
    const GLuint reused = textures[0];
    glStateCacheBindTexture(GL_TEXTURE_2D, reused);
    glStateCacheActiveTexture(GL_TEXTURE1);
    // Unit 1 already holds 0 after the delete, so these two binds change nothing, sent or skipped.
    glStateCacheBindTexture(GL_TEXTURE_2D, 0);
    glStateCacheBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    EXPECT_EQ(bound(GL_TEXTURE1, GL_TEXTURE_BINDING_2D), 0);
    EXPECT_EQ(bound(GL_TEXTURE1, GL_TEXTURE_BINDING_CUBE_MAP), 0);
    EXPECT_EQ(bound(GL_TEXTURE2, GL_TEXTURE_BINDING_2D), GLint(reused));
    // The checks above left GL on unit 2 while the cache was last told unit 1. Selecting unit 3 in
    // both brings them together again.
    glActiveTexture(GL_TEXTURE3);
    glStateCacheActiveTexture(GL_TEXTURE3);
    glStateCacheBindTexture(GL_TEXTURE_2D, reused);
    EXPECT_EQ(bound(GL_TEXTURE3, GL_TEXTURE_BINDING_2D), GLint(reused));

    // GL changed behind the cache, then a reset: the unit and its binding are asked anew.
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, reused);
    glStateCacheReset();
    // Has to land on unit 2, which GL has active, and not on unit 3, which the cache recorded
    // before the reset. The check of unit 3 below shows that it was left alone.
    glStateCacheBindTexture(GL_TEXTURE_2D, textures[1]);
    EXPECT_EQ(bound(GL_TEXTURE2, GL_TEXTURE_BINDING_2D), GLint(textures[1]));
    EXPECT_EQ(bound(GL_TEXTURE3, GL_TEXTURE_BINDING_2D), GLint(reused));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // After a reset the cache learns targets anew: a 2D texture first bound to the
    // cube target is taken for a cube map, yet its later 2D bind must not leave a
    // stale 2D binding behind.
    glStateCacheReset();
    glStateCacheActiveTexture(GL_TEXTURE2);
    glStateCacheBindTexture(GL_TEXTURE_2D, textures[1]);
    glStateCacheBindTexture(GL_TEXTURE_CUBE_MAP, reused);
    EXPECT_EQ(glGetError(), GLenum(GL_INVALID_OPERATION));
    // This bind puts `reused` on the 2D target in GL. If the cache went on believing that
    // textures[1] was there, it would skip the next bind and GL would keep `reused`.
    glStateCacheBindTexture(GL_TEXTURE_2D, reused);
    glStateCacheBindTexture(GL_TEXTURE_2D, textures[1]);
    EXPECT_EQ(bound(GL_TEXTURE2, GL_TEXTURE_BINDING_2D), GLint(textures[1]));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glStateCacheDeleteTextures(1, &textures[1]);
    glStateCacheDeleteTextures(1, &reused);
}

TEST_F(GLStateCacheTest, UseProgramSkippedOnlyForTheCurrentLinkedProgram) {
    GLuint program = linkedProgram();
    // Never given shaders or linked, so GL refuses to use it.
    GLuint unlinked = glCreateProgram();
    glStateCacheUseProgram(program);
    glStateCacheUseProgram(program);
    EXPECT_EQ(glInteger(GL_CURRENT_PROGRAM), GLint(program));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // Two tries, because a cache that recorded the refused program as current would skip the
    // second one and no error would appear.
    for (int i = 0; i < 2; ++i) {
        glStateCacheUseProgram(unlinked);
        EXPECT_EQ(glGetError(), GLenum(GL_INVALID_OPERATION)) << "try " << i;
    }
    // A failed relink of the current program: GL refuses to install it again.
    GLuint shaders[2] = {};
    GLsizei count = 0;
    glGetAttachedShaders(program, 2, &count, shaders);
    // Without shaders the link below must fail. The program is still the current one, so a cache
    // that compared only the name would skip glUseProgram and hide the error.
    for (GLsizei i = 0; i < count; ++i) glDetachShader(program, shaders[i]);
    glStateCacheLinkProgram(program);
    glStateCacheUseProgram(program);
    EXPECT_EQ(glGetError(), GLenum(GL_INVALID_OPERATION));
    // 0 after a reset reaches GL, whatever the cache held.
    glStateCacheReset();
    // Also takes the program out of use, so that the delete below can take effect at once.
    glStateCacheUseProgram(0);
    EXPECT_EQ(glInteger(GL_CURRENT_PROGRAM), 0);
    glStateCacheDeleteProgram(program);
    glStateCacheDeleteProgram(unlinked);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLStateCacheTest, BlendFactorsSkippedOnlyWhenGLHoldsThem) {
    // The steps run in order on the same context, and each starts from the factors the one before
    // it left. A refused step therefore expects the factors of the step before.
    struct Step {
        const char* name;
        std::function<void()> run;
        GLenum error;
        // The order must match `names` below, which is used to read the values back.
        GLint expected[4]; // src RGB, dst RGB, src alpha, dst alpha
    };
    // The refused factor is sent in two steps in a row. Had the cache stored it after the first,
    // the second would be skipped and report no error.
    const Step steps[] = {
        {"blendFunc twice", [] { glStateCacheBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); glStateCacheBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); },
         GL_NO_ERROR, {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}},
        {"separate factors replace them", [] { glStateCacheBlendFuncSeparate(GL_ONE, GL_ZERO, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); },
         GL_NO_ERROR, {GL_ONE, GL_ZERO, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}},
        {"the first pair again reaches GL", [] { glStateCacheBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); },
         GL_NO_ERROR, {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}},
        {"a refused factor changes nothing", [] { glStateCacheBlendFunc(GL_ONE, 0x1234); },
         GL_INVALID_ENUM, {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}},
        {"and is refused again", [] { glStateCacheBlendFunc(GL_ONE, 0x1234); },
         GL_INVALID_ENUM, {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}},
        {"GL changed behind the cache, then a reset", [] { glBlendFunc(GL_ONE, GL_ONE); glStateCacheReset(); glStateCacheBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); },
         GL_NO_ERROR, {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}},
    };
    const GLenum names[4] = {GL_BLEND_SRC_RGB, GL_BLEND_DST_RGB, GL_BLEND_SRC_ALPHA, GL_BLEND_DST_ALPHA};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.run();
        // Read before the queries, so the error belongs to the step, and reading it clears the
        // flag for the next one.
        EXPECT_EQ(glGetError(), step.error);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(glInteger(names[i]), step.expected[i]) << i;
    }
}

TEST_F(GLStateCacheTest, AttributePointerSkippedOnlyOnTheSameBuffer) {
    GLuint first = newBuffer(64);
    GLuint second = newBuffer(64);
    // Reads the buffer GL itself has stored for attribute 0, which is fixed when the pointer is
    // set and not by later binds.
    auto attribBuffer = [] {
        GLint name = -1;
        glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &name);
        return name;
    };
    glStateCacheBindBuffer(GL_ARRAY_BUFFER, first);
    glStateCacheVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, 8);
    glStateCacheVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, 8);
    glStateCacheBindBuffer(GL_ARRAY_BUFFER, second);
    // The arguments are the same as before but the bound buffer is not. Comparing the arguments
    // alone would skip the call and leave the attribute on `first`.
    glStateCacheVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, 8);
    EXPECT_EQ(attribBuffer(), GLint(second));

    // The buffer goes and its name comes back: the pointer reaches GL again.
    glStateCacheDeleteBuffers(1, &second);
    // GL may give out the number just freed. The pointer then looks identical to the deleted one,
    // name included, and must be sent all the same.
    GLuint reused = newBuffer(64);
    glStateCacheVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, 8);
    EXPECT_EQ(attribBuffer(), GLint(reused));

    // GL changed behind the cache, then a reset.
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    glStateCacheReset();
    glStateCacheVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, 8);
    GLint size = 0;
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
    EXPECT_EQ(size, 2);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    GLuint names[] = {first, reused};
    glStateCacheDeleteBuffers(2, names);
}

TEST_F(GLStateCacheTest, InvalidUnpackAlignmentIsRefusedByGLAndNotCached) {
    glStateCachePixelStorei(GL_UNPACK_ALIGNMENT, 8);
    // GL takes only 1, 2, 4 and 8. The cache has to keep 8, since storing 3 would make it disagree
    // with GL from here on.
    glStateCachePixelStorei(GL_UNPACK_ALIGNMENT, 3);
    EXPECT_EQ(glGetError(), GLenum(GL_INVALID_VALUE));
    EXPECT_EQ(glStateCacheUnpackAlignment(), 8);
    EXPECT_EQ(glInteger(GL_UNPACK_ALIGNMENT), 8);

    // A value other than 1, to show that any nonzero number counts as true.
    glStateCachePixelStorei(0x9240, 7);
    // Accepted without an error and without touching the premultiply flag.
    glStateCachePixelStorei(0x9243, 0);
    EXPECT_TRUE(glStateCacheUnpackFlipY());
    EXPECT_FALSE(glStateCacheUnpackPremultiplyAlpha());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "the WebGL names never reach GL";
    glStateCachePixelStorei(GL_PACK_ALIGNMENT, 2);
    EXPECT_EQ(glInteger(GL_PACK_ALIGNMENT), 2);
    // Put back by hand, since SetUp restores only the unpack alignment and the context is shared.
    glStateCachePixelStorei(GL_PACK_ALIGNMENT, 4);
}

TEST_F(GLStateCacheTest, AttributesFromSixteenOnAreIgnored) {
    // 16 is the first index past the records, which cover 0 to 15. Sent to GL, it could enable an
    // attribute that the cache has no way to track.
    glStateCacheEnableVertexAttribArray(16);
    glStateCacheVertexAttribPointer(16, 4, GL_FLOAT, GL_FALSE, 0, 0);
    EXPECT_EQ(glStateCacheEnabledVertexAttribMask(), 0u);
    // Callers get null for an index without a record and must check before they dereference it.
    EXPECT_EQ(glStateCacheVertexAttribute(16), nullptr);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "GL was not called";
}

TEST_F(GLStateCacheTest, SeesABoundVertexArrayObject) {
    EXPECT_TRUE(glStateCacheDefaultVertexArrayBound());
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    // Bound directly in GL, so the cache can notice it only by asking.
    glBindVertexArray(vao);
    EXPECT_FALSE(glStateCacheDefaultVertexArrayBound());
#ifndef NDEBUG
    // Only where NDEBUG is not defined, since the check is expected to end the process only in
    // those builds.
    EXPECT_DEATH(glStateCacheAssertDefaultVertexArray(), "vertex array 0");
#endif
    // Attribute state belongs to the bound vertex array object, so later tests need object 0 back.
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vao);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// --- Calls that reach the driver, counted by apitrace ---------------------

// Each step runs between two glViewport markers of distinctive width; the
// traced child runs the steps, the parent counts calls between markers.
struct TracedStep {
    const char* name;
    std::function<void()> run;
    const char* call;
    int expectedCalls;
};

// Step i is preceded by a viewport of width 7100 + i, so step 2 starts at width 7102. The width
// after the last step's ends the last segment.
constexpr int kMarkerBase = 7100;

// The steps depend on each other: later ones use names that earlier ones created and the bindings
// they left, so a step that is added, moved or removed can change the counts after it. The parent
// test calls this too, but only for the names and counts, and never runs a step.
std::vector<TracedStep> tracedSteps() {
    // Static, so that the names outlive this function and lambdas without captures can share them.
    static GLuint buffers[2];
    static GLuint textures[1];
    static GLuint programs[2];
    return {
        {"reset, then the first bind of 0 reaches GL",
         [] {
             // Generating names makes no glBindBuffer call, so only the bind of 0 is counted.
             glGenBuffers(2, buffers);
             glStateCacheReset();
             glStateCacheBindBuffer(GL_ARRAY_BUFFER, 0);
         },
         "glBindBuffer", 1},
        {"two identical array binds",
         [] {
             glStateCacheBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
             glStateCacheBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
         },
         "glBindBuffer", 1},
        {"two identical element binds",
         [] {
             // The same buffer is already on the array target, but each target is remembered
             // separately, so one call is still needed.
             glStateCacheBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[0]);
             glStateCacheBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[0]);
         },
         "glBindBuffer", 1},
        {"uncached targets always reach GL",
         [] {
             glStateCacheBindBuffer(GL_COPY_READ_BUFFER, buffers[1]);
             glStateCacheBindBuffer(GL_COPY_READ_BUFFER, buffers[1]);
         },
         "glBindBuffer", 2},
        {"deleting the dual-cached name makes one GL delete",
         [] { glStateCacheDeleteBuffers(1, &buffers[0]); }, "glDeleteBuffers", 1},
        {"after the delete both targets bind again",
         [] {
             // The name was deleted in the step before. GLES creates a buffer when an unused name
             // is bound, so it is valid again here and in the attribute steps further down.
             glStateCacheBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
             glStateCacheBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[0]);
         },
         "glBindBuffer", 2},
        {"enabling attribute 3 twice",
         [] {
             glStateCacheEnableVertexAttribArray(3);
             glStateCacheEnableVertexAttribArray(3);
         },
         "glEnableVertexAttribArray", 1},
        {"enabling attribute 16", [] { glStateCacheEnableVertexAttribArray(16); }, "glEnableVertexAttribArray", 0},
        {"disabling attribute 3 twice",
         [] {
             glStateCacheDisableVertexAttribArray(3);
             glStateCacheDisableVertexAttribArray(3);
         },
         "glDisableVertexAttribArray", 1},
        {"alignment 4 twice",
         [] {
             // The reset in the first step made the alignment unknown, so the first call is sent
             // although 4 is also GL's default.
             glStateCachePixelStorei(GL_UNPACK_ALIGNMENT, 4);
             glStateCachePixelStorei(GL_UNPACK_ALIGNMENT, 4);
         },
         "glPixelStorei", 1},
        {"the WebGL unpack names",
         [] {
             glStateCachePixelStorei(0x9240, 1);
             glStateCachePixelStorei(0x9241, 1);
             glStateCachePixelStorei(0x9243, 0);
         },
         "glPixelStorei", 0},
        {"an invalid alignment is sent each time, then 4 is still known",
         [] {
             // The two refused calls are sent and the last one is skipped: 2. If a refusal wiped
             // or replaced the stored 4, the count would be 3.
             glStateCachePixelStorei(GL_UNPACK_ALIGNMENT, 3);
             glStateCachePixelStorei(GL_UNPACK_ALIGNMENT, 3);
             glStateCachePixelStorei(GL_UNPACK_ALIGNMENT, 4);
         },
         "glPixelStorei", 2},
        {"activeTexture(TEXTURE0 + 40)", [] { glStateCacheActiveTexture(GL_TEXTURE0 + 40); }, "glActiveTexture", 1},
        {"bindTexture on a unit past the recorded ones always reaches GL",
         [] {
             // Unit 40 is still active from the step before, and with no record for it there is
             // nothing to compare with, so nothing may be skipped.
             glStateCacheBindTexture(GL_TEXTURE_2D, 0);
             glStateCacheBindTexture(GL_TEXTURE_2D, 0);
         },
         "glBindTexture", 2},
        {"two identical texture binds on unit 1",
         [] {
             glGenTextures(1, textures);
             // Goes back to a recorded unit, where the second bind can be skipped.
             glStateCacheActiveTexture(GL_TEXTURE1);
             glStateCacheBindTexture(GL_TEXTURE_2D, textures[0]);
             glStateCacheBindTexture(GL_TEXTURE_2D, textures[0]);
         },
         "glBindTexture", 1},
        {"a texture bound to the other target reaches GL each time",
         [] {
             // GL refuses both binds because the texture already became a 2D one, so the cube
             // target never holds it and neither call is redundant.
             glStateCacheBindTexture(GL_TEXTURE_CUBE_MAP, textures[0]);
             glStateCacheBindTexture(GL_TEXTURE_CUBE_MAP, textures[0]);
         },
         "glBindTexture", 2},
        {"once the bound texture is deleted its unit holds 0",
         [] {
             glStateCacheDeleteTextures(1, textures);
             // The delete already left 0 on this unit and the cache has noted it, so the bind is
             // redundant and the expected count is 0.
             glStateCacheBindTexture(GL_TEXTURE_2D, 0);
         },
         "glBindTexture", 0},
        {"useProgram of the current linked program",
         [] {
             programs[0] = linkedProgram();
             // Stays unlinked for the next step, which expects each attempt to use it to be sent.
             programs[1] = glCreateProgram();
             glStateCacheUseProgram(programs[0]);
             glStateCacheUseProgram(programs[0]);
         },
         "glUseProgram", 1},
        {"useProgram of a program that never linked reaches GL each time",
         [] {
             glStateCacheUseProgram(programs[1]);
             glStateCacheUseProgram(programs[1]);
         },
         "glUseProgram", 2},
        {"blendFunc twice, then the same factors separately",
         [] {
             glStateCacheBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
             glStateCacheBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
             // The same factors in the other form. The count here covers glBlendFunc alone; the
             // next step checks that the separate form is not sent.
             glStateCacheBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
         },
         "glBlendFunc", 1},
        {"separate factors GL already has",
         [] {
             glStateCacheBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
         },
         "glBlendFuncSeparate", 0},
        {"a factor GL refuses reaches GL each time",
         [] {
             // A refused call must not be recorded; if it were, the second would be skipped and
             // the count would be 1.
             glStateCacheBlendFunc(GL_SRC_ALPHA, GL_SRC_ALPHA_SATURATE);
             glStateCacheBlendFunc(GL_SRC_ALPHA, GL_SRC_ALPHA_SATURATE);
         },
         "glBlendFunc", 2},
        {"the same attribute pointer twice",
         [] {
             glStateCacheBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
             glStateCacheVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, 8);
             glStateCacheVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, 8);
         },
         "glVertexAttribPointer", 1},
        {"the same pointer on another buffer",
         [] {
             // Only the buffer differs from the step before, which is enough to make the pointer a
             // new one.
             glStateCacheBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
             glStateCacheVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, 8);
         },
         "glVertexAttribPointer", 1},
        {"after a reset the same pointer and program reach GL",
         [] {
             // The reset leaves GL as it was, so both calls repeat what GL already has. They are
             // sent because the cache can no longer know that.
             glStateCacheReset();
             glStateCacheVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, 8);
             glStateCacheUseProgram(programs[0]);
         },
         "glVertexAttribPointer", 1},
    };
}

constexpr const char* kTraceChildVariable = "GL_STATE_CACHE_TRACE_CHILD";

// Runs only inside the traced child started by the test below.
TEST(GLStateCacheTraced, Steps) {
    // In an ordinary run of the suite the variable is not set and the test is skipped. The test
    // below sets it for the child and picks this test by its name.
    if (!std::getenv(kTraceChildVariable)) GTEST_SKIP() << "runs under apitrace only";
    auto surface = platform::Surface::create(platform::SurfaceOptions{});
    ASSERT_NE(surface, nullptr);
    auto steps = tracedSteps();
    for (size_t i = 0; i < steps.size(); ++i) {
        // The marker comes before the step, so that every call the step makes falls between its
        // own marker and the next.
        glStateCacheViewport(0, 0, kMarkerBase + int(i), 1);
        steps[i].run();
    }
    // Closes the last step, so calls made while the surface is torn down are not counted with it.
    glStateCacheViewport(0, 0, kMarkerBase + int(steps.size()), 1);
}

// Returns the output alone; a command that fails shows up as whatever it printed, often nothing.
std::string run(const std::string& command) { return testsupport::shell(command).out; }

TEST(GLStateCacheTrace, RedundantCallsNeverReachTheDriver) {
    if (testsupport::shell("command -v apitrace >/dev/null 2>&1").status != 0)
        GTEST_SKIP() << "apitrace is not installed";
    // The path holds the process id, so parallel runs do not write to the same trace.
    std::string trace = testsupport::tempPath("gl_state_cache.trace");
    std::remove(trace.c_str());
    // The tracer is preloaded ahead of the sanitizer runtime in ASan builds.
    std::string command = std::string(kTraceChildVariable) +
                          "=1 ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0 apitrace trace --api=egl -o '" +
                          trace + "' /proc/" + std::to_string(getpid()) +
                          "/exe --gtest_filter=GLStateCacheTraced.Steps >/dev/null 2>&1";
    // The child is this same executable, reached through this process's id because /proc/self
    // would mean the shell or the tracer. Its exit status is 0 only if the traced test did not
    // fail, so the counts below come from a complete run.
    ASSERT_EQ(testsupport::shell(command).status, 0) << command;
    std::string dump = run("apitrace dump --color=never '" + trace + "'");
    ASSERT_FALSE(dump.empty());

    // Split the dump at the markers: segment i holds the calls of step i.
    auto steps = tracedSteps();
    std::vector<std::vector<std::string>> segments(steps.size());
    // -1 means outside any step: calls before the first marker, such as the setup of the context,
    // and after the last one are dropped.
    int current = -1;
    size_t start = 0;
    while (start < dump.size()) {
        size_t end = dump.find('\n', start);
        // The last line may have no newline at its end.
        if (end == std::string::npos) end = dump.size();
        std::string line = dump.substr(start, end - start);
        start = end + 1;
        size_t viewport = line.find("glViewport(");
        if (viewport != std::string::npos) {
            // Runs one past the last step to recognize the closing marker, which sets `current`
            // back to -1. The comma in the text searched for makes the whole number match, so 7101
            // is not found in 71010.
            for (size_t i = 0; i <= steps.size(); ++i)
                if (line.find("width = " + std::to_string(kMarkerBase + int(i)) + ",") != std::string::npos)
                    current = i < steps.size() ? int(i) : -1;
            // The marker itself belongs to no step. A viewport of some other width leaves
            // `current` as it was.
            continue;
        }
        if (current >= 0) segments[current].push_back(line);
    }
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].name);
        int calls = 0;
        // The space before the name and the bracket after it allow whole names only:
        // glBlendFuncSeparate is not counted as glBlendFunc.
        for (const auto& line : segments[i])
            if (line.find(std::string(" ") + steps[i].call + "(") != std::string::npos) ++calls;
        EXPECT_EQ(calls, steps[i].expectedCalls);
    }
    std::remove(trace.c_str());
}

} // namespace
