#pragma once
// The native twin of tests/bundles/common/middleware-renderer.js: draws a
// node's material record from the middleware's shared GL buffers with the
// same program, attributes, textures and blend factors, straight through GL,
// so native tests can compare the script renderer's pixels with it.
// Main thread, with the GL context current. Leaves the program, the buffer
// bindings and blending changed: reset the GL state cache after it.

#include <GLES2/gl2.h>

#include <cstdint>
#include <cstring>
#include <map>

namespace testsupport {

class MiddlewareRendererTwin {
public:
    MiddlewareRendererTwin() {
        static const char* kVertex =
            "attribute vec2 a_position; attribute vec2 a_uv; attribute vec4 a_color;"
            "varying vec2 v_uv; varying vec4 v_color;"
            "void main() { v_uv = a_uv; v_color = a_color; gl_Position = vec4(a_position, 0.0, 1.0); }";
        static const char* kFragment =
            "precision mediump float; uniform sampler2D u_texture; varying vec2 v_uv; varying vec4 v_color;"
            "void main() { gl_FragColor = texture2D(u_texture, v_uv) * v_color; }";
        _program = glCreateProgram();
        for (auto [type, source] : {std::pair{GLenum(GL_VERTEX_SHADER), kVertex}, {GL_FRAGMENT_SHADER, kFragment}}) {
            GLuint shader = glCreateShader(type);
            glShaderSource(shader, 1, &source, nullptr);
            glCompileShader(shader);
            glAttachShader(_program, shader);
            glDeleteShader(shader);
        }
        glBindAttribLocation(_program, 0, "a_position");
        glBindAttribLocation(_program, 1, "a_uv");
        glBindAttribLocation(_program, 2, "a_color");
        glLinkProgram(_program);
    }
    ~MiddlewareRendererTwin() { glDeleteProgram(_program); }
    MiddlewareRendererTwin(const MiddlewareRendererTwin&) = delete;
    MiddlewareRendererTwin& operator=(const MiddlewareRendererTwin&) = delete;

    void setTexture(uint32_t index, GLuint texture) { _textures[index] = texture; }

    // record: the 512 bytes of a material record. Returns the segments drawn.
    uint32_t draw(const uint8_t* record, GLuint vertexBuffer, GLuint indexBuffer) {
        auto word = [record](size_t i) {
            uint32_t w = 0;
            std::memcpy(&w, record + i * 4, 4);
            return w;
        };
        uint32_t count = word(0);
        if (count == 0) return 0;
        glUseProgram(_program);
        glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
        for (GLuint i = 0; i < 3; ++i) glEnableVertexAttribArray(i);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void*>(0));
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void*>(8));
        glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, 20, reinterpret_cast<const void*>(16));
        glEnable(GL_BLEND);
        glActiveTexture(GL_TEXTURE0);
        uintptr_t offset = word(1);
        for (uint32_t k = 0; k < count; ++k) {
            size_t at = 2 + 4 * k;
            auto texture = _textures.find(word(at));
            glBindTexture(GL_TEXTURE_2D, texture == _textures.end() ? 0 : texture->second);
            glBlendFunc(word(at + 1), word(at + 2));
            glDrawElements(GL_TRIANGLES, GLsizei(word(at + 3)), GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(offset * 2));
            offset += word(at + 3);
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        return count;
    }

private:
    GLuint _program = 0;
    std::map<uint32_t, GLuint> _textures;
};

} // namespace testsupport
