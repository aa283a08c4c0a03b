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
    _material.writeUint32(textureIndex);
    _material.writeUint32(blendSrc);
    _material.writeUint32(blendDst);
    _countPos = _material.length();
    _material.writeUint32(0);
    _hasSegment = true;
    _texture = textureIndex;
    _blendSrc = blendSrc;
    _blendDst = blendDst;
    _indexCount = 0;
    ++_segmentCount;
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
