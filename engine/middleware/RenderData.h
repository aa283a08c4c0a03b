#pragma once
// The render data shared with the scripts, to the byte:
// - vertices: 20 bytes, x y u v (float32) then r g b a (uint8), little-endian;
// - indices: uint16, offset by the vertices already in the frame's buffer;
// - material record: a Uint32Array of 128 words, [segment count, first index
//   offset, then per segment: texture index, blend source, blend
//   destination, index count], at most 31 segments;
// - debug array: a Float32Array of 10240 floats.
// MaterialWriter is the one writer of the material record and of the shared
// buffers, used by every skeletal renderer; while one is open nothing else
// writes the shared buffers. Main thread only.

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
//
// While a writer is open (from its constructor to finish() or its
// destructor) it keeps the shared buffers' write positions and storage to
// itself: nothing else may write or resize the manager's vertex and index
// buffers meanwhile, and their lengths may lag behind what the writer has
// appended until it closes. One writer is open at a time per manager.
#if defined(__GNUC__)
#define ENGINE_MW_INLINE inline __attribute__((always_inline))
#else
#define ENGINE_MW_INLINE inline
#endif

class MaterialWriter {
public:
    ENGINE_MW_INLINE MaterialWriter(MiddlewareManager& manager, IOBuffer& material);
    // Hands the write positions back to the buffers when finish() did not.
    ENGINE_MW_INLINE ~MaterialWriter() {
        if (!_c.finished) _c.flush();
    }
    MaterialWriter(const MaterialWriter&) = delete;
    MaterialWriter& operator=(const MaterialWriter&) = delete;

    // Opens a new segment when texture or blend pair change, then appends the
    // block: vertexCount vertices (20 bytes each) and indexCount indices local
    // to the block. False when nothing was appended because the frame's
    // vertices would pass the 16-bit limit (the node then draws nothing).
    ENGINE_MW_INLINE bool append(uint32_t textureIndex, uint32_t blendSrc, uint32_t blendDst, const void* vertices,
                                 uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount);

    // Room for one block in the shared buffers, already counted as appended:
    // the caller writes all vertexCount vertices and indexCount indices
    // (each local index plus base) before it next calls the writer. Lets a
    // renderer write its vertices in place instead of copying them. The
    // segment rule is append's. On the vertex limit or a buffer that cannot
    // grow, vertices and indices are null and nothing is reserved (the node
    // then draws nothing).
    struct Room {
        Vertex* vertices;
        uint16_t* indices;
        uint16_t base;
    };
    ENGINE_MW_INLINE Room reserve(uint32_t textureIndex, uint32_t blendSrc, uint32_t blendDst, uint32_t vertexCount,
                                  uint32_t indexCount);

    // Hands the write positions back to the shared buffers, stores the
    // segment count (0 after any overflow or the vertex limit) and the open
    // segment's index count. Returns the stored count.
    ENGINE_MW_INLINE uint32_t finish() {
        if (!_c.finished) {
            Core copy = _c;
            finishRecord(copy);
            _c = copy;
        }
        return _c.segmentCount;
    }

    uint32_t segmentCount() const { return _c.segmentCount; }

private:
    // All of the writer's state. Every member function of the writer is
    // inline and the out-of-line paths work on a copy, so the
    // writer's address never leaves the renderer's function: its state can
    // stay in registers through the renderer's loop. A block's common path
    // reads and moves only the first seven members (two write pointers,
    // their stops, the vertex count and the open segment), few enough to
    // stay in registers beside the renderer's own.
    struct Core {
        // Write pointers into the shared buffers while the writer is open.
        // A block takes the common path when its vertex bytes are below
        // vbStop - vbCur (room in the buffer and under the frame's vertex
        // limit; 0 once the limit is reached) and its index bytes at most
        // ibEnd - ibCur.
        uint8_t* vbCur;
        uint8_t* vbStop;
        uint8_t* ibCur;
        uint8_t* ibEnd;
        // The open segment as two words, compared per block: texture index
        // and blend source, then blend destination with bit 32 set (0: no
        // segment).
        uint64_t key0;
        uint64_t key1;
        // Vertices in the frame's buffer before vbCur: the next block's
        // index base.
        uint32_t vertexIndex;
        uint32_t lostIndices;
        MiddlewareManager* manager;
        IOBuffer* material;
        // The buffers' storage.
        uint8_t* vb;
        uint8_t* ib;
        size_t countPos;
        // The open segment's index count is (ibPos() - segmentStart) / 2
        // plus the indices of blocks whose write failed (lostIndices).
        size_t segmentStart;
        uint32_t segmentCount;
        bool limitReached;
        bool finished;

        static constexpr uint64_t kSegmentOpen = uint64_t(1) << 32;
        size_t vbPos() const { return size_t(vbCur - vb); }
        size_t ibPos() const { return size_t(ibCur - ib); }
        bool hasSegment() const { return key1 != 0; }
        // True when a block of this texture and blend pair needs a new segment.
        bool needsSegment(uint32_t textureIndex, uint32_t blendSrc, uint32_t blendDst) const {
            const uint64_t k0 = uint64_t(textureIndex) | uint64_t(blendSrc) << 32;
            const uint64_t k1 = uint64_t(blendDst) | kSegmentOpen;
            return ((k0 ^ key0) | (k1 ^ key1)) != 0;
        }
        uint32_t segmentIndexCount() const { return uint32_t((ibPos() - segmentStart) / 2) + lostIndices; }
        // The buffers' positions and storage into the core, and back.
        ENGINE_MW_INLINE void load();
        ENGINE_MW_INLINE void flush() {
            manager->getVB()._writePos = vbPos();
            manager->getIB()._writePos = ibPos();
        }
        ENGINE_MW_INLINE void openSegment(uint32_t textureIndex, uint32_t blendSrc, uint32_t blendDst);
    };
    struct Block {
        uint32_t textureIndex, blendSrc, blendDst;
        const void* vertices;
        uint32_t vertexCount;
        const uint16_t* indices;
        uint32_t indexCount;
    };
    // Everything but the common case: the vertex limit, a buffer to grow.
    // They work on a copy of the state (the caller's own stays unaliased).
    static bool appendSlow(Core& core, const Block& block);
    static Room reserveSlow(Core& core, const Block& block);
    static void finishRecord(Core& core);

    Core _c;
};

ENGINE_MW_INLINE void MaterialWriter::Core::load() {
    IOBuffer& vbuf = manager->getVB();
    IOBuffer& ibuf = manager->getIB();
    // A buffer's position never passes its capacity (bounded appends).
    vb = vbuf._buffer;
    ib = ibuf._buffer;
    const size_t vbAt = vbuf._writePos;
    const size_t ibAt = ibuf._writePos;
    vbCur = vb + vbAt;
    ibCur = ib + ibAt;
    // No storage (an allocation that failed): every block takes the slow path.
    ibEnd = ib ? ib + ibuf._capacity : ibCur;
    vertexIndex = uint32_t(vbAt / kVertexBytes);
    // A block of n bytes at position p ends at vertex (p + n) / 20, which
    // stays within the 16-bit indices while p + n < 65537 * 20.
    limitReached = manager->isVertexLimitReached();
    const size_t limit = kMaxFrameVertices * kVertexBytes + kVertexBytes;
    size_t stop = limitReached ? vbAt : (vbuf._capacity + 1 < limit ? vbuf._capacity + 1 : limit);
    if (stop < vbAt) stop = vbAt;
    vbStop = vb ? vb + stop : vbCur;
}

ENGINE_MW_INLINE MaterialWriter::MaterialWriter(MiddlewareManager& manager, IOBuffer& material)
    : _c{nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, &manager, &material, nullptr, nullptr, 0, 0, 0, false, false} {
    material.reset();
    material.writeUint32(0);
    material.writeUint32(uint32_t(manager.getIB().length() / 2));
    _c.load();
}

// Inline, so the renderers' loops make no call in the common case. The
// record's writes go straight to its storage, with the bounds of
// writeUint32At and writeBytes.
ENGINE_MW_INLINE void MaterialWriter::Core::openSegment(uint32_t textureIndex, uint32_t blendSrc, uint32_t blendDst) {
    IOBuffer& m = *material;
    if (hasSegment()) {
        uint32_t count = segmentIndexCount();
        if (m._capacity >= 4 && countPos <= m._capacity - 4) {
            std::memcpy(m._buffer + countPos, &count, 4);
        } else {
            m._outRange = true;
        }
    }
    // One bound check for the segment's four words; a record that cannot
    // take them all stores none and is flagged, as four writes would be.
    const uint32_t words[4] = {textureIndex, blendSrc, blendDst, 0};
    countPos = m._writePos + 12;
    m.writeBytes(words, sizeof(words));
    key0 = uint64_t(textureIndex) | uint64_t(blendSrc) << 32;
    key1 = uint64_t(blendDst) | kSegmentOpen;
    segmentStart = ibPos();
    lostIndices = 0;
    ++segmentCount;
}

// Inline: renderers call it once per attachment, thousands of times a frame.
// The common case, a block that fits both shared buffers as they are and
// stays under the vertex limit, takes one check per buffer and works on the
// writer's own write pointers, so no buffer field is read or written per
// block. Anything else goes through appendSlow, which keeps the
// bounded-append rules.
ENGINE_MW_INLINE bool MaterialWriter::append(uint32_t textureIndex, uint32_t blendSrc, uint32_t blendDst,
                                             const void* vertices, uint32_t vertexCount, const uint16_t* indices,
                                             uint32_t indexCount) {
    // vertexCount < 2^32, so neither product wraps.
    size_t vertexBytes = size_t(vertexCount) * kVertexBytes;
    size_t indexBytes = size_t(indexCount) * 2;
    uint8_t* vout = _c.vbCur;
    uint8_t* iout = _c.ibCur;
    if (vertexBytes >= size_t(_c.vbStop - vout) || indexBytes > size_t(_c.ibEnd - iout)) {
        Core copy = _c;
        const bool ok = appendSlow(copy, Block{textureIndex, blendSrc, blendDst, vertices, vertexCount, indices, indexCount});
        _c = copy;
        return ok;
    }
    if (_c.needsSegment(textureIndex, blendSrc, blendDst)) {
        _c.openSegment(textureIndex, blendSrc, blendDst);
    }
    uint8_t* __restrict vdst = vout;
    uint8_t* __restrict idst = iout;
    std::memcpy(vdst, vertices, vertexBytes);
    // The frame's vertices before the block; the first block of a frame
    // keeps its indices.
    const uint16_t add = uint16_t(_c.vertexIndex);
    for (uint32_t i = 0; i < indexCount; ++i) {
        uint16_t value = uint16_t(indices[i] + add);
        std::memcpy(idst + size_t(i) * 2, &value, 2);
    }
    _c.vbCur = vout + vertexBytes;
    _c.ibCur = iout + indexBytes;
    _c.vertexIndex += vertexCount;
    return true;
}

// Inline for the same reason as append; the storage is new[]'d, so a vertex
// position (a multiple of 20) and an index position (even) are aligned.
ENGINE_MW_INLINE MaterialWriter::Room MaterialWriter::reserve(uint32_t textureIndex, uint32_t blendSrc,
                                                              uint32_t blendDst, uint32_t vertexCount,
                                                              uint32_t indexCount) {
    size_t vertexBytes = size_t(vertexCount) * kVertexBytes;
    size_t indexBytes = size_t(indexCount) * 2;
    uint8_t* vout = _c.vbCur;
    uint8_t* iout = _c.ibCur;
    if (vertexBytes >= size_t(_c.vbStop - vout) || indexBytes > size_t(_c.ibEnd - iout)) {
        Core copy = _c;
        const Room room = reserveSlow(copy, Block{textureIndex, blendSrc, blendDst, nullptr, vertexCount, nullptr, indexCount});
        _c = copy;
        return room;
    }
    if (_c.needsSegment(textureIndex, blendSrc, blendDst)) {
        _c.openSegment(textureIndex, blendSrc, blendDst);
    }
    const uint16_t base = uint16_t(_c.vertexIndex);
    _c.vbCur = vout + vertexBytes;
    _c.ibCur = iout + indexBytes;
    _c.vertexIndex += vertexCount;
    return Room{reinterpret_cast<Vertex*>(vout), reinterpret_cast<uint16_t*>(iout), base};
}

#undef ENGINE_MW_INLINE

} // namespace engine::middleware
