/*
 * Builds and frees the vertex and triangle record that attachments draw from, using the runtime's
 * allocator throughout. The record owns its vertices and the triangle struct, but only points at
 * the indices, which must outlive it.
 */
#include "engine/spine-adaptor/AttachmentVertices.h"

#include "engine/spine-runtime/Extension.h"

#include <new>

namespace spine {

// Both triangles share the diagonal between corners 0 and 2.
const uint16_t kQuadTriangles[6] = {0, 1, 2, 2, 3, 0};

AttachmentVertices::AttachmentVertices(engine::middleware::Texture2D* texture, int32_t vertexCount,
                                       const uint16_t* indices, int32_t indexCount)
    : _texture(texture), _triangles(spNew<AttachmentTriangles>()) {
    if (!_triangles) {
        throw std::bad_alloc();
    }
    const size_t count = size_t(vertexCount > 0 ? vertexCount : 0);
    _triangles->vertices = static_cast<engine::middleware::Vertex*>(spCalloc(count, sizeof(engine::middleware::Vertex)));
    if (!_triangles->vertices) {
        // The destructor does not run when a constructor throws, so the struct is freed by hand.
        spFree(_triangles);
        throw std::bad_alloc();
    }
    _triangles->vertCount = int32_t(count);
    _triangles->indices = indices;
    _triangles->indexCount = indexCount;
}

AttachmentVertices::~AttachmentVertices() {
    spFree(_triangles->vertices);
    spFree(_triangles);
}

void* AttachmentVertices::operator new(std::size_t size) {
    if (void* p = spMalloc(size)) {
        return p;
    }
    throw std::bad_alloc();
}

void AttachmentVertices::operator delete(void* p) noexcept { spFree(p); }

} // namespace spine
