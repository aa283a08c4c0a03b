#include "engine/webgl/RawBuffers.h"

#include "engine/webgl/GLStateCache.h"
#include "engine/webgl/WebGLObjects.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace {

std::unordered_set<GLuint>& rawBuffers() {
    static std::unordered_set<GLuint> names;
    return names;
}

class IndexShadows {
public:
    WebGLIndexShadow* find(GLuint name) {
        auto it = _buffers.find(name);
        return it == _buffers.end() ? nullptr : &it->second;
    }

    void bufferData(GLenum target, GLuint name, const void* data, int64_t size) {
        WebGLIndexShadow* buffer = find(name);
        if (!buffer) {
            // Only index data needs a copy; a vertex buffer never gets one.
            if (target != GL_ELEMENT_ARRAY_BUFFER) return;
            sweepIfLarge();
            buffer = &_buffers[name];
        }
        buffer->forgetIndices();
        if (data) buffer->bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        else buffer->bytes.assign(size_t(size), 0);
    }

    void bufferSubData(GLuint name, int64_t offset, const void* data, int64_t size) {
        WebGLIndexShadow* buffer = find(name);
        if (!buffer || size <= 0 || !data) return;
        // GL refuses a range outside the store and leaves it unchanged.
        if (offset < 0 || uint64_t(offset) + uint64_t(size) > buffer->bytes.size()) return;
        std::memcpy(buffer->bytes.data() + offset, data, size_t(size));
        buffer->forgetIndices();
    }

    size_t size() const { return _buffers.size(); }

private:
    // Copies of deleted buffers go once the table has doubled since the last
    // look; native code's raw buffers have no script object but stay.
    void sweepIfLarge() {
        if (_buffers.size() < _sweepAt) return;
        for (auto it = _buffers.begin(); it != _buffers.end();) {
            if (!engine::webglObjectMapFind(engine::WebGLObject::Type::BUFFER, it->first) &&
                !webglIsRawBuffer(it->first))
                it = _buffers.erase(it);
            else ++it;
        }
        _sweepAt = std::max<size_t>(64, _buffers.size() * 2);
    }

    std::unordered_map<GLuint, WebGLIndexShadow> _buffers;
    size_t _sweepAt = 64;
};

IndexShadows& indexShadows() {
    static IndexShadows shadows;
    return shadows;
}

} // namespace

void webglRegisterRawBuffer(GLuint name) {
    if (name == 0) return;
    rawBuffers().insert(name);
    // Native code changes its store behind the draw checks' back.
    glStateCacheForgetBufferSize(name);
}

void webglUnregisterRawBuffer(GLuint name) { rawBuffers().erase(name); }

bool webglIsRawBuffer(GLuint name) {
    const auto& names = rawBuffers();
    return !names.empty() && names.count(name) != 0;
}

void webglIndexShadowBufferData(GLenum target, GLuint buffer, const void* data, int64_t size) {
    indexShadows().bufferData(target, buffer, data, size);
}

void webglIndexShadowBufferSubData(GLuint buffer, int64_t offset, const void* data, int64_t size) {
    indexShadows().bufferSubData(buffer, offset, data, size);
}

WebGLIndexShadow* webglIndexShadowFind(GLuint buffer) { return indexShadows().find(buffer); }

size_t webglIndexShadowCount() { return indexShadows().size(); }
