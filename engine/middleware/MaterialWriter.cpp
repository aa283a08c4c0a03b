#include "engine/middleware/RenderData.h"

namespace engine::middleware {

MaterialWriter::MaterialWriter(MiddlewareManager& manager, IOBuffer& material)
    : _manager(manager), _material(material) {
    _material.reset();
    _material.writeUint32(0);
    _material.writeUint32(uint32_t(_manager.getIB().length() / 2));
}

void MaterialWriter::closeSegment() {
    if (_hasSegment) {
        _material.writeUint32At(_countPos, _indexCount);
    }
}

void MaterialWriter::openSegment(uint32_t textureIndex, uint32_t blendSrc, uint32_t blendDst) {
    closeSegment();
    // One bound check for the segment's four words; a record that cannot
    // take them all stores none and is flagged, as four writes would be.
    const uint32_t words[4] = {textureIndex, blendSrc, blendDst, 0};
    _countPos = _material.length() + 12;
    _material.writeBytes(words, sizeof(words));
    _hasSegment = true;
    _texture = textureIndex;
    _blendSrc = blendSrc;
    _blendDst = blendDst;
    _indexCount = 0;
    ++_segmentCount;
}

void MaterialWriter::appendSlow(const void* vertices, size_t vertexBytes, const uint16_t* indices,
                                uint32_t indexCount, uint16_t base) {
    IOBuffer& vb = _manager.getVB();
    IOBuffer& ib = _manager.getIB();
    vb.ensureSpace(vertexBytes, true);
    vb.writeBytes(vertices, vertexBytes);
    ib.ensureSpace(size_t(indexCount) * 2, true);
    ib.writeUint16Block(indices, indexCount, base);
    _indexCount += indexCount;
}

uint32_t MaterialWriter::finish() {
    if (_finished) {
        return _segmentCount;
    }
    _finished = true;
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
