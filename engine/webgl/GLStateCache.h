#pragma once
// Process-wide shadow of the GL bindings the WebGL layer sets most often, so
// redundant driver calls are skipped and draw checks can read the vertex
// layout, the current program's attributes and buffer sizes without asking GL.
// A call that repeats what GL already holds (the same buffer, texture or
// program bound, the same attribute pointer, enable or blend factors) never
// reaches the driver, whichever path (immediate or batched) made it; after a
// reset each first call does. Free functions over one unit's globals.
// Main thread only, with the GL context current. Correct only while every bind
// of the covered targets, every program use, link and delete, and every
// buffer store change goes through these functions (or forgets the name), and
// only for the default vertex array object (see glStateCacheAssertDefaultVertexArray).
//
// The bindings, attribute records, texture units, current program, framebuffer
// and renderbuffer bindings also hold the WebGL record of the object GL has
// there (engine::WebGLObjectUse), so that an object whose script object was
// collected lives on while GL uses it; its GL delete waits for the last use
// to end. A delete through the cache lets go of the uses GL drops with it.

#include <GLES2/gl2.h>

#include <cstdint>
#include <functional>

namespace engine {
class WebGLObject;
} // namespace engine

// The last pointer set for one of attributes 0..15. buffer is the array buffer
// bound when the pointer was set; 0 once that buffer has been deleted.
struct GLStateCacheVertexAttribute {
    uint32_t index = 0;
    uint32_t buffer = 0;
    int32_t size = 0;
    uint32_t type = GL_UNSIGNED_BYTE;
    bool normalized = false;
    int32_t stride = 0;
    int64_t offset = 0;
};

struct GLStateCacheTextureUnit {
    uint32_t target = GL_TEXTURE_2D;
    uint32_t texture = 0;
};

// Attributes 16 and above are outside the cache; texture units beyond 31 too.
inline constexpr uint32_t kGLStateCacheMaxVertexAttributes = 16;
inline constexpr uint32_t kGLStateCacheMaxTextureUnits = 32;
// Cached buffer value meaning "not known": the next bind always reaches GL.
inline constexpr uint32_t kGLStateCacheUnknown = 0xFFFFFFFFu;

// Lets go of every record the cache holds, then forgets buffers, attribute
// records, the enable mask, the unpack alignment,
// both unpack flags, the current program, program records, buffer sizes,
// blend factors and what each unit has bound for skipping. The texture unit
// records (glStateCacheTextureUnit), the active unit and the premultiply
// table stay.
void glStateCacheReset();
// Lets go of every record the cache holds (at the script engine's cleanup).
void glStateCacheDropUses();

// A unit GL refuses (past GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS) changes nothing;
// one GL takes beyond unit 31 leaves the bindings unknown until the next valid unit.
void glStateCacheActiveTexture(GLenum unit);
// Skipped when the active unit already has texture bound to target. A texture
// keeps the target of its first bind; binding it to the other one reaches GL,
// which refuses it, and the cache keeps what GL has.
void glStateCacheBindTexture(GLenum target, GLuint texture);
// The same with the texture's record at hand: the record that owns texture
// (null for 0), which the unit's use then holds without a lookup by name.
void glStateCacheBindTexture(GLenum target, GLuint texture, engine::WebGLObject* record);
// GL unbinds a deleted texture from every unit (its bindings fall back to 0)
// and detaches it from the bound framebuffer.
void glStateCacheDeleteTextures(GLsizei count, const GLuint* textures);

// Skipped when GL already has these factors; a factor GL refuses is sent and not cached.
void glStateCacheBlendFunc(GLenum sfactor, GLenum dfactor);
void glStateCacheBlendFuncSeparate(GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha);
void glStateCacheBindBuffer(GLenum target, GLuint buffer);
// Forgets each deleted name in the array and element caches independently and
// clears the attribute records that read from it, as GL resets those bindings to 0.
void glStateCacheDeleteBuffers(GLsizei count, const GLuint* buffers);

void glStateCacheEnableVertexAttribArray(GLuint index);
void glStateCacheDisableVertexAttribArray(GLuint index);
// Skipped when the attribute's record already holds this layout on the array
// buffer bound now. Callers pass only what GL accepts (size 1..4, a known
// type, stride below 256), or the record would disagree with GL.
void glStateCacheVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized,
                                     GLsizei stride, GLintptr offset);

// Packed bytes of one vertex: the sum of size x component width over the
// enabled attributes that read from the array buffer bound now. Stride and
// offset are not used; draw checks use glStateCacheCheckVertexFetch.
uint32_t glStateCacheVertexStride();

void glStateCacheViewport(GLint x, GLint y, GLsizei width, GLsizei height);
void glStateCacheScissor(GLint x, GLint y, GLsizei width, GLsizei height);
void glStateCacheBindFramebuffer(GLenum target, GLuint framebuffer);
void glStateCacheBindRenderbuffer(GLenum target, GLuint renderbuffer);
// GL unbinds a deleted renderbuffer and detaches it from the bound framebuffer.
void glStateCacheDeleteRenderbuffer(GLuint renderbuffer);

// GL_UNPACK_ALIGNMENT is cached only for the values GL accepts (1, 2, 4, 8);
// any other value still reaches GL, which refuses it with GL_INVALID_VALUE and
// keeps its own. The WebGL flip-Y and premultiply flags never reach GL;
// UNPACK_COLORSPACE_CONVERSION_WEBGL is ignored.
void glStateCachePixelStorei(GLenum pname, GLint param);
bool glStateCacheUnpackFlipY();
bool glStateCacheUnpackPremultiplyAlpha();

// Read access for the wrappers' checks and queries.
uint32_t glStateCacheArrayBuffer();        // kGLStateCacheUnknown when not known
uint32_t glStateCacheElementArrayBuffer(); // kGLStateCacheUnknown when not known
uint32_t glStateCacheEnabledVertexAttribMask();
const GLStateCacheVertexAttribute* glStateCacheVertexAttribute(GLuint index); // null above 15
int32_t glStateCacheUnpackAlignment();     // -1 when not known
uint32_t glStateCacheActiveTextureUnit();
GLStateCacheTextureUnit glStateCacheTextureUnit(uint32_t unit); // {} above 31

// Bytes of one attribute component of the given GL type: 1, 2, 4, or 0 for a
// type the attribute calls refuse.
uint32_t glStateCacheComponentSize(GLenum type);
// Distance between two vertices of the attribute: its stride, or its packed
// size when the stride is 0.
uint64_t glStateCacheEffectiveStride(const GLStateCacheVertexAttribute& attribute);
// Bytes of the attribute's buffer that fetching vertices 0..vertexCount-1
// reads: offset + (vertexCount - 1) x effective stride + packed size; 0 for no vertex.
uint64_t glStateCacheBytesNeeded(const GLStateCacheVertexAttribute& attribute, uint64_t vertexCount);

// Draw check over the enabled attributes whose bit is set in usedMask (the
// program's active attribute locations): each needs a live buffer (its record
// names a buffer that was not deleted), and fetching vertexCount vertices
// (first + count for drawArrays, highest index + 1 for drawElements) must stay
// within that buffer's size as bufferSize(GLuint) -> int64_t reports it (a
// negative size counts as no buffer). Returns GL_NO_ERROR or GL_INVALID_OPERATION.
// A template so that the draw path pays for no std::function.
template <typename BufferSize>
GLenum glStateCacheCheckVertexFetch(uint64_t vertexCount, uint32_t usedMask, BufferSize&& bufferSize);

// ---- Programs -----------------------------------------------------------------

// What the draw checks need of a program, asked of GL once per link.
struct GLStateCacheProgram {
    bool linked = false;
    // Attribute locations the program reads (a matrix takes one per column).
    uint32_t attributeMask = 0;
};

// glUseProgram, remembering the program when GL installs it (0, or a program
// whose last link succeeded; GL keeps the old one otherwise). Skipped when that
// program is already current and linked, since GL would only install it again
// (a failed relink still reaches GL, which refuses it).
void glStateCacheUseProgram(GLuint program);
// glLinkProgram; the program's record is asked of GL again afterwards.
void glStateCacheLinkProgram(GLuint program);
// glDeleteProgram. A current program stays current (GL only flags it), so
// only its record goes.
void glStateCacheDeleteProgram(GLuint program);
// Forgets a name GL has just handed out (a program created under a name that
// a deleted one used).
void glStateCacheForgetProgram(GLuint program);
// The current program: the remembered one, or GL's answer after a reset.
GLuint glStateCacheCurrentProgram();
// The program's record, asked of GL on first use after each link. program must
// name a program object.
const GLStateCacheProgram& glStateCacheProgramInfo(GLuint program);

// ---- Buffer sizes ---------------------------------------------------------------

// Store sizes as GL reported them, kept until the store changes: the owner of
// a bufferData call forgets the name, and so do deletes and resets.
inline constexpr int64_t kGLStateCacheUnknownSize = -2;
int64_t glStateCacheBufferSize(GLuint buffer); // kGLStateCacheUnknownSize when not known
void glStateCacheSetBufferSize(GLuint buffer, int64_t size);
void glStateCacheForgetBufferSize(GLuint buffer);

// The cache shadows the default vertex array object only. The wrappers call
// this before drawing; debug builds abort when any other vertex array is bound.
void glStateCacheAssertDefaultVertexArray();
// The query behind that assertion, in every build: true when vertex array 0 is bound.
bool glStateCacheDefaultVertexArrayBound();

template <typename BufferSize>
GLenum glStateCacheCheckVertexFetch(uint64_t vertexCount, uint32_t usedMask, BufferSize&& bufferSize) {
    glStateCacheAssertDefaultVertexArray();
    uint32_t mask = glStateCacheEnabledVertexAttribMask() & usedMask;
    while (mask != 0) {
        const uint32_t i = uint32_t(__builtin_ctz(mask));
        mask &= mask - 1;
        const GLStateCacheVertexAttribute& attribute = *glStateCacheVertexAttribute(i);
        // Buffer 0 makes GL read the offset as a client address.
        if (attribute.buffer == 0) return GL_INVALID_OPERATION;
        const int64_t size = bufferSize(GLuint(attribute.buffer));
        if (size < 0) return GL_INVALID_OPERATION;
        if (glStateCacheBytesNeeded(attribute, vertexCount) > uint64_t(size)) return GL_INVALID_OPERATION;
    }
    return GL_NO_ERROR;
}
