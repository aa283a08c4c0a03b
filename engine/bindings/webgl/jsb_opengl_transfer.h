#pragma once
// The work behind the transfer, uniform, attribute and draw functions of
// `__gl`, with native arguments: the immediate wrappers convert script
// arguments and call these; the batched command buffer calls the same ones.
// Each returns GL_NO_ERROR when it made its GL call, or the WebGL error code
// the caller records as the emulated error (no GL call was made then).
// Main thread only, with the GL context current.

#include "engine/webgl/WebGLObjects.h"

#include <GLES2/gl2.h>

#include <cstddef>
#include <cstdint>

// ---- Bindings, objects and framebuffers --------------------------------------

// Binds for GL_ARRAY_BUFFER and GL_ELEMENT_ARRAY_BUFFER only: other targets of
// an ES 3 context would turn later pointers into buffer offsets.
GLenum webglBindBuffer(GLenum target, GLuint buffer);
GLenum webglBindTexture(GLenum target, GLuint texture);
// Deletes the GL object of that name and makes the map's record forget it;
// a shader also leaves the map that keeps its script object alive.
void webglDeleteObjectName(engine::WebGLObject::Type type, GLuint name);
// The attachment checks of WebGL; DEPTH_STENCIL_ATTACHMENT attaches the
// renderbuffer as depth and as stencil, since GLES 2 has no combined point.
GLenum webglFramebufferRenderbuffer(GLenum target, GLenum attachment, GLenum renderbufferTarget,
                                    GLuint renderbuffer);
GLenum webglFramebufferTexture2D(GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level);
// glAttachShader (attach) or glDetachShader; the program's record then
// holds the shaders GL has attached.
void webglAttachShader(GLuint program, GLuint shader, bool attach);
// WebGL's DEPTH_STENCIL is the packed DEPTH24_STENCIL8 format in GLES.
void webglRenderbufferStorage(GLenum target, GLenum internalformat, GLsizei width, GLsizei height);

// ---- Buffers -----------------------------------------------------------------

// The buffer bound to GL_ARRAY_BUFFER or GL_ELEMENT_ARRAY_BUFFER: the state
// cache's record, or GL's answer when the cache does not know it.
GLuint webglBoundBuffer(GLenum target);

// size bytes from data; data null gives a store of size bytes, zero-filled
// for element buffers so that their indices are known.
GLenum webglBufferData(GLenum target, int64_t size, const void* data, GLenum usage);
GLenum webglBufferSubData(GLenum target, int64_t offset, const void* data, int64_t size);

// ---- Textures and pixels -----------------------------------------------------

// One texImage2D or texSubImage2D call. alignment 0 picks the unpack alignment
// that reads tightly packed rows; pixels may be null (no data).
struct WebGLTexUpload {
    GLenum target = GL_TEXTURE_2D;
    GLint level = 0;
    GLint internalformat = GL_RGBA; // texImage2D only
    GLint xoffset = 0;              // texSubImage2D only
    GLint yoffset = 0;
    GLsizei width = 0;
    GLsizei height = 0;
    GLint border = 0;
    GLenum format = GL_RGBA;
    GLenum type = GL_UNSIGNED_BYTE;
    const uint8_t* pixels = nullptr;
    size_t byteLength = 0;
    uint32_t alignment = 0;
};
GLenum webglTexImage2D(const WebGLTexUpload& upload);
GLenum webglTexSubImage2D(const WebGLTexUpload& upload);

// The image-defining calls record each level's size on the bound texture's
// record (texImage2D above, compressed and copied images, mipmap generation);
// the sub-image calls refuse a rectangle outside the level as recorded
// (INVALID_VALUE), a negative offset or size (INVALID_VALUE), a target that
// names no image (INVALID_ENUM), no script texture bound and a level never
// defined (INVALID_OPERATION).
// A framebuffer rectangle (readPixels, the copies' source) whose far edge
// does not fit in a GLint is refused with INVALID_VALUE.
GLenum webglCompressedTexImage2D(GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height,
                                 GLint border, const void* data, size_t byteLength);
// imageSize above byteLength: INVALID_VALUE.
GLenum webglCompressedTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width,
                                    GLsizei height, GLenum format, GLsizei imageSize, const void* data,
                                    size_t byteLength);
// internalformat outside ALPHA..LUMINANCE_ALPHA: INVALID_ENUM.
GLenum webglCopyTexImage2D(GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width,
                           GLsizei height, GLint border);
GLenum webglCopyTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y,
                              GLsizei width, GLsizei height);
void webglGenerateMipmap(GLenum target);

GLenum webglPixelStorei(GLenum pname, GLint param);
GLenum webglReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                       uint8_t* pixels, size_t byteLength);

// ---- Attributes and draws ----------------------------------------------------

GLenum webglVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                GLint offset);
GLenum webglDrawArrays(GLenum mode, GLint first, GLsizei count);
GLenum webglDrawElements(GLenum mode, GLsizei count, GLenum type, GLint offset);

// ---- Index data of element buffers -------------------------------------------

// ES 2 cannot read a buffer back, so drawElements finds its largest index in a
// copy of what was uploaded (engine/webgl/RawBuffers.h).
#include "engine/webgl/RawBuffers.h"
