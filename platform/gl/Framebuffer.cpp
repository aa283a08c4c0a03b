/*
 * Builds an offscreen framebuffer from renderbuffers, deletes it and reads its pixels back. create
 * can be called again for another size, as it releases the earlier objects itself. It leaves the
 * new framebuffer bound with a viewport covering it, while readPixels puts back the binding it
 * found.
 */
#include "platform/gl/Framebuffer.h"

#include "engine/foundation/Log.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <GLES3/gl3.h>

#include <cstring>

namespace platform {

Framebuffer::~Framebuffer() { destroy(); }

bool Framebuffer::create(int width, int height, bool depthStencil) {
    FAIL_IF(width <= 0 || height <= 0, false, "bad framebuffer size %dx%d", width, height);
    GLint largest = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
    FAIL_IF(width > largest || height > largest, false,
            "framebuffer of %dx%d pixels is larger than GL_MAX_RENDERBUFFER_SIZE %d", width, height, largest);
    // Comes after the size checks, so a refused size leaves the existing framebuffer as it was.
    destroy();
    _width = width;
    _height = height;
    glGenFramebuffers(1, &_fbo);
    glGenRenderbuffers(1, &_color);
    glBindRenderbuffer(GL_RENDERBUFFER, _color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _color);
    if (depthStencil) {
        glGenRenderbuffers(1, &_depthStencil);
        glBindRenderbuffer(GL_RENDERBUFFER, _depthStencil);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
        // One packed renderbuffer serves both the depth and the stencil attachment.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, _depthStencil);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, _depthStencil);
    }
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    FAIL_IF(status != GL_FRAMEBUFFER_COMPLETE, false, "framebuffer incomplete: 0x%x", status);
    glViewport(0, 0, width, height);
    return true;
}

void Framebuffer::destroy() {
    if (_fbo) glDeleteFramebuffers(1, &_fbo);
    if (_color) glDeleteRenderbuffers(1, &_color);
    if (_depthStencil) glDeleteRenderbuffers(1, &_depthStencil);
    // Zero means no object, so a second call, or the destructor after destroy, deletes nothing.
    _fbo = _color = _depthStencil = 0;
}

std::vector<uint8_t> Framebuffer::readPixels() const {
    // The cast makes the whole product size_t instead of int. Before any create the size is 0x0,
    // and the empty result returns without a GL call.
    std::vector<uint8_t> pixels(size_t(_width) * _height * 4);
    if (pixels.empty()) return pixels;
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
    // The stride below assumes rows without padding; at an alignment of 8, a width of 3 would take
    // 16 bytes a row instead of 12.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, _width, _height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, previous);
    // GL rows start at the bottom; images start at the top.
    size_t stride = size_t(_width) * 4;
    std::vector<uint8_t> row(stride);
    // Swaps each row with its mirror: of 5 rows, 0 and 4 then 1 and 3 change places, and the
    // middle one stays.
    for (int y = 0; y < _height / 2; ++y) {
        uint8_t* a = pixels.data() + size_t(y) * stride;
        uint8_t* b = pixels.data() + size_t(_height - 1 - y) * stride;
        memcpy(row.data(), a, stride);
        memcpy(a, b, stride);
        memcpy(b, row.data(), stride);
    }
    return pixels;
}

} // namespace platform
