#include "engine/spine-adaptor/AttachmentVertices.h"

namespace spine {

const uint16_t kQuadTriangles[6] = {0, 1, 2, 2, 3, 0};

AttachmentVertices::AttachmentVertices(engine::middleware::Texture2D* texture, int32_t vertexCount,
                                       const uint16_t* indices, int32_t indexCount)
    : _texture(texture), _triangles(new AttachmentTriangles) {
    _triangles->vertices = new engine::middleware::Vertex[size_t(vertexCount > 0 ? vertexCount : 0)]();
    _triangles->vertCount = vertexCount > 0 ? vertexCount : 0;
    _triangles->indices = indices;
    _triangles->indexCount = indexCount;
}

AttachmentVertices::~AttachmentVertices() {
    delete[] _triangles->vertices;
    delete _triangles;
}

} // namespace spine
