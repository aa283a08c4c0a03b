#pragma once
// The render data shared with the scripts, to the byte:
// - vertices: 20 bytes, x y u v (float32) then r g b a (uint8), little-endian;
// - indices: uint16, offset by the vertices already in the frame's buffer;
// - material record: a Uint32Array of 128 words, [segment count, first index
//   offset, then per segment: texture index, blend source, blend
//   destination, index count], at most 31 segments;
// - debug array: a Float32Array of 10240 floats.
// MaterialWriter is the one writer of the material record and of the shared
// buffers, used by every skeletal renderer. Main thread only.

#include "engine/middleware/IOTypedArray.h"
#include "engine/middleware/MiddlewareManager.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace engine::middleware {

constexpr size_t kVertexBytes = 20;
constexpr size_t kMaterialRecordBytes = 512;
constexpr size_t kMaxSegments = 31;
constexpr size_t kDebugArrayBytes = 40960;
// 16-bit indices reach vertices 0 to 65535 of a frame.
constexpr size_t kMaxFrameVertices = 65536;

struct Vertex {
    float x, y, u, v;
    uint8_t r, g, b, a;
};
static_assert(sizeof(Vertex) == kVertexBytes, "the vertex layout is 20 packed bytes");

// A node's material array (pool off) and its debug array.
inline IOTypedArray* createMaterialArray() {
    return new IOTypedArray(se::Object::TypedArrayType::UINT32, kMaterialRecordBytes, false);
}
inline IOTypedArray* createDebugArray() {
    return new IOTypedArray(se::Object::TypedArrayType::FLOAT32, kDebugArrayBytes, false);
}

// One node's render: made when the node starts (resets the record and writes
// its header), fed each drawn attachment in drawing order, closed once.
//
//   MaterialWriter writer(*manager, *material);
//   for (each attachment) writer.append(texIndex, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, verts, 4, quad, 6);
//   writer.finish();
class MaterialWriter {
public:
    MaterialWriter(MiddlewareManager& manager, IOBuffer& material);
    MaterialWriter(const MaterialWriter&) = delete;
    MaterialWriter& operator=(const MaterialWriter&) = delete;

    // Opens a new segment when texture or blend pair change, then appends the
    // block: vertexCount vertices (20 bytes each) and indexCount indices local
    // to the block. False when nothing was appended because the frame's
    // vertices would pass the 16-bit limit (the node then draws nothing).
    bool append(uint32_t textureIndex, uint32_t blendSrc, uint32_t blendDst, const void* vertices,
                uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount);

    // Stores the segment count (0 after any overflow or the vertex limit) and
    // the open segment's index count. Returns the stored count.
    uint32_t finish();

    uint32_t segmentCount() const { return _segmentCount; }

private:
    void openSegment(uint32_t textureIndex, uint32_t blendSrc, uint32_t blendDst);
    void closeSegment();
    void appendSlow(const void* vertices, size_t vertexBytes, const uint16_t* indices, uint32_t indexCount,
                    uint16_t base);

    MiddlewareManager& _manager;
    IOBuffer& _material;
    bool _hasSegment = false;
    uint32_t _texture = 0;
    uint32_t _blendSrc = 0;
    uint32_t _blendDst = 0;
    size_t _countPos = 0;
    uint32_t _indexCount = 0;
    uint32_t _segmentCount = 0;
    bool _finished = false;
};

// Inline: renderers call it once per attachment, thousands of times a frame.
// The common case, a block that fits both shared buffers as they are, takes
// one bound check per buffer and writes through locals, so the byte stores
// do not force the buffers' fields to be read again. Anything else (a buffer
// to grow, a size that overflows) goes through appendSlow, which keeps the
// bounded-append rules.
inline bool MaterialWriter::append(uint32_t textureIndex, uint32_t blendSrc, uint32_t blendDst, const void* vertices,
                            uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount) {
    if (_manager.isVertexLimitReached()) {
        return false;
    }
    IOBuffer& vb = _manager.getVB();
    IOBuffer& ib = _manager.getIB();
    size_t vbPos = vb._writePos;
    size_t base = vbPos / kVertexBytes;
    if (base + vertexCount > kMaxFrameVertices) {
        _manager.reachVertexLimit();
        return false;
    }
    if (!_hasSegment || textureIndex != _texture || blendSrc != _blendSrc || blendDst != _blendDst) {
        openSegment(textureIndex, blendSrc, blendDst);
    }
    // vertexCount < 2^32, so neither product wraps.
    size_t vertexBytes = size_t(vertexCount) * kVertexBytes;
    size_t indexBytes = size_t(indexCount) * 2;
    size_t ibPos = ib._writePos;
    if (!vb.fits(vertexBytes) || !ib.fits(indexBytes)) {
        appendSlow(vertices, vertexBytes, indices, indexCount, uint16_t(base));
        return true;
    }
    uint8_t* __restrict vout = vb._buffer + vbPos;
    uint8_t* __restrict iout = ib._buffer + ibPos;
    std::memcpy(vout, vertices, vertexBytes);
    // The first block of a frame keeps its indices: base is 0 then.
    uint16_t add = uint16_t(base);
    for (uint32_t i = 0; i < indexCount; ++i) {
        uint16_t value = uint16_t(indices[i] + add);
        std::memcpy(iout + size_t(i) * 2, &value, 2);
    }
    vb._writePos = vbPos + vertexBytes;
    ib._writePos = ibPos + indexBytes;
    _indexCount += indexCount;
    return true;
}

} // namespace engine::middleware
