#pragma once
// Our own default framebuffer: RGBA8 colour (+ D24S8 unless left out)
// renderbuffers in an FBO.
// Shared by every surface backend. Needs a current GLES context.

#include <cstdint>
#include <vector>

namespace platform {

class Framebuffer {
public:
    ~Framebuffer();
    bool create(int width, int height, bool depthStencil = true);
    void destroy();
    uint32_t id() const { return _fbo; }
    int width() const { return _width; }
    int height() const { return _height; }
    std::vector<uint8_t> readPixels() const; // RGBA8, top row first

private:
    uint32_t _fbo = 0;
    uint32_t _color = 0;
    uint32_t _depthStencil = 0;
    int _width = 0;
    int _height = 0;
};

} // namespace platform
