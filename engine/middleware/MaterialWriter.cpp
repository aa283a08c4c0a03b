/*
 * Appends blocks of vertices and indices to the buffers that all nodes of a frame share, and
 * closes a node's material record. Both slow paths flush the cursors of Core before using the
 * buffers directly and load them again afterwards, because growth can replace the storage the
 * cursors point into. Blocks are either copied in or given room for the caller to fill, and
 * finishRecord then decides whether the node's segments count.
 */
#include "engine/middleware/RenderData.h"

namespace engine::middleware {

bool MaterialWriter::appendSlow(Core& c, const Block& block) {
    const uint32_t vertexCount = block.vertexCount;
    const uint32_t indexCount = block.indexCount;
    if (c.limitReached) {
        return false;
    }
    // Vertices already written this frame. It is added to each index of the block, so with 100
    // vertices before it, index 2 becomes 102. A block that reaches the limit exactly still
    // passes.
    size_t base = c.vbPos() / kVertexBytes;
    if (base + vertexCount > kMaxFrameVertices) {
        c.limitReached = true;
        c.vbStop = c.vbCur;
        c.manager->reachVertexLimit();
        return false;
    }
    if (c.needsSegment(block.textureIndex, block.blendSrc, block.blendDst)) {
        c.openSegment(block.textureIndex, block.blendSrc, block.blendDst);
    }
    IOBuffer& vb = c.manager->getVB();
    IOBuffer& ib = c.manager->getIB();
    c.flush();
    size_t vertexBytes = size_t(vertexCount) * kVertexBytes;
    vb.ensureSpace(vertexBytes, true);
    vb.writeBytes(block.vertices, vertexBytes);
    size_t ibBefore = ib._writePos;
    ib.ensureSpace(size_t(indexCount) * 2, true);
    ib.writeUint16Block(block.indices, indexCount, uint16_t(base));
    // A refused index block leaves the position unmoved, so its indices are counted as lost. An
    // empty block lands here too and adds 0.
    if (ib._writePos == ibBefore) {
        c.lostIndices += indexCount;
    }
    c.load();
    // True even when a write did not fit: the buffer's out-of-range flag carries that to
    // finishRecord.
    return true;
}

MaterialWriter::Room MaterialWriter::reserveSlow(Core& c, const Block& block) {
    const Room none{nullptr, nullptr, 0};
    if (c.limitReached) {
        return none;
    }
    size_t base = c.vbPos() / kVertexBytes;
    if (base + block.vertexCount > kMaxFrameVertices) {
        c.limitReached = true;
        c.vbStop = c.vbCur;
        c.manager->reachVertexLimit();
        return none;
    }
    IOBuffer& vb = c.manager->getVB();
    IOBuffer& ib = c.manager->getIB();
    c.flush();
    size_t vertexBytes = size_t(block.vertexCount) * kVertexBytes;
    size_t indexBytes = size_t(block.indexCount) * 2;
    vb.ensureSpace(vertexBytes, true);
    ib.ensureSpace(indexBytes, true);
    c.load();
    // A buffer that could not grow: flagged, as the bounded write would be.
    if (vertexBytes > vb._capacity - c.vbPos()) {
        vb._outRange = true;
        return none;
    }
    if (indexBytes > ib._capacity - c.ibPos()) {
        ib._outRange = true;
        return none;
    }
    // Opened only once both buffers have room, so a failed reservation leaves no segment behind.
    if (c.needsSegment(block.textureIndex, block.blendSrc, block.blendDst)) {
        c.openSegment(block.textureIndex, block.blendSrc, block.blendDst);
    }
    // The pointers lead straight into the shared buffers and hold only until one of them grows.
    // The cursors move past the room before the caller has filled it.
    Room room{reinterpret_cast<Vertex*>(c.vbCur), reinterpret_cast<uint16_t*>(c.ibCur), uint16_t(base)};
    c.vbCur += vertexBytes;
    c.ibCur += indexBytes;
    c.vertexIndex += block.vertexCount;
    return room;
}

void MaterialWriter::finishRecord(Core& c) {
    c.finished = true;
    c.flush();
    IOBuffer& material = *c.material;
    // The flags of the shared buffers belong to the whole frame, so once one is set, nodes that
    // finish later in the same update also record zero segments.
    bool overflow = c.manager->getVB().isOutRange() || c.manager->getIB().isOutRange() || material.isOutRange() ||
                    c.manager->isVertexLimitReached();
    if (overflow) {
        c.segmentCount = 0;
        material.writeUint32At(0, 0);
        return;
    }
    // The first word was left for the segment count, known only now. The last segment is still
    // open, so its index count is filled in as well.
    material.writeUint32At(0, c.segmentCount);
    if (c.hasSegment()) {
        material.writeUint32At(c.countPos, c.segmentIndexCount());
    }
}

} // namespace engine::middleware
