#include "engine/middleware/RenderData.h"

#include <algorithm>

namespace engine::middleware {

MaterialWriter::MaterialWriter(MiddlewareManager& manager, IOBuffer& material)
    : _manager(manager), _material(material) {
    _material.reset();
    _material.writeUint32(0);
    _material.writeUint32(uint32_t(_manager.getIB().length() / 2));
    load();
}

MaterialWriter::~MaterialWriter() {
    if (!_finished) {
        flush();
    }
}

void MaterialWriter::load() {
    IOBuffer& vb = _manager.getVB();
    IOBuffer& ib = _manager.getIB();
    // A buffer's position never passes its capacity (bounded appends).
    _vb = vb._buffer;
    _ib = ib._buffer;
    _vbPos = vb._writePos;
    _ibPos = ib._writePos;
    _ibEnd = ib._capacity;
    // A block of n bytes at position p ends at vertex (p + n) / 20, which
    // stays within the 16-bit indices while p + n < 65537 * 20.
    _limitReached = _manager.isVertexLimitReached();
    _vbStop = _limitReached ? _vbPos : std::min(vb._capacity + 1, kMaxFrameVertices * kVertexBytes + kVertexBytes);
    if (_vbStop < _vbPos) _vbStop = _vbPos;
}

void MaterialWriter::flush() {
    _manager.getVB()._writePos = _vbPos;
    _manager.getIB()._writePos = _ibPos;
}

void MaterialWriter::closeSegment() {
    if (hasSegment()) {
        _material.writeUint32At(_countPos, segmentIndexCount());
    }
}

bool MaterialWriter::appendSlow(const Block& block) {
    const uint32_t vertexCount = block.vertexCount;
    const uint32_t indexCount = block.indexCount;
    if (_limitReached) {
        return false;
    }
    size_t base = _vbPos / kVertexBytes;
    if (base + vertexCount > kMaxFrameVertices) {
        _limitReached = true;
        _vbStop = _vbPos;
        _manager.reachVertexLimit();
        return false;
    }
    if (needsSegment(block.textureIndex, block.blendSrc, block.blendDst)) {
        openSegment(block.textureIndex, block.blendSrc, block.blendDst);
    }
    IOBuffer& vb = _manager.getVB();
    IOBuffer& ib = _manager.getIB();
    flush();
    size_t vertexBytes = size_t(vertexCount) * kVertexBytes;
    vb.ensureSpace(vertexBytes, true);
    vb.writeBytes(block.vertices, vertexBytes);
    size_t ibBefore = ib._writePos;
    ib.ensureSpace(size_t(indexCount) * 2, true);
    ib.writeUint16Block(block.indices, indexCount, uint16_t(base));
    if (ib._writePos == ibBefore) {
        _lostIndices += indexCount;
    }
    load();
    return true;
}

MaterialWriter::Room MaterialWriter::reserveSlow(const Block& block) {
    const Room none{nullptr, nullptr, 0};
    if (_limitReached) {
        return none;
    }
    size_t base = _vbPos / kVertexBytes;
    if (base + block.vertexCount > kMaxFrameVertices) {
        _limitReached = true;
        _vbStop = _vbPos;
        _manager.reachVertexLimit();
        return none;
    }
    IOBuffer& vb = _manager.getVB();
    IOBuffer& ib = _manager.getIB();
    flush();
    size_t vertexBytes = size_t(block.vertexCount) * kVertexBytes;
    size_t indexBytes = size_t(block.indexCount) * 2;
    vb.ensureSpace(vertexBytes, true);
    ib.ensureSpace(indexBytes, true);
    load();
    // A buffer that could not grow: flagged, as the bounded write would be.
    if (vertexBytes > vb._capacity - _vbPos) {
        vb._outRange = true;
        return none;
    }
    if (indexBytes > ib._capacity - _ibPos) {
        ib._outRange = true;
        return none;
    }
    if (needsSegment(block.textureIndex, block.blendSrc, block.blendDst)) {
        openSegment(block.textureIndex, block.blendSrc, block.blendDst);
    }
    Room room{reinterpret_cast<Vertex*>(_vb + _vbPos), reinterpret_cast<uint16_t*>(_ib + _ibPos), uint16_t(base)};
    _vbPos += vertexBytes;
    _ibPos += indexBytes;
    return room;
}

uint32_t MaterialWriter::finish() {
    if (_finished) {
        return _segmentCount;
    }
    _finished = true;
    flush();
    bool overflow = _manager.getVB().isOutRange() || _manager.getIB().isOutRange() || _material.isOutRange() ||
                    _manager.isVertexLimitReached();
    if (overflow) {
        _segmentCount = 0;
        _material.writeUint32At(0, 0);
        return 0;
    }
    _material.writeUint32At(0, _segmentCount);
    closeSegment();
    return _segmentCount;
}

} // namespace engine::middleware
