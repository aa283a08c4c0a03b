#pragma once
// The render record of one region or mesh attachment: the page's texture,
// and the vertices (UVs filled once, positions and colours every frame) with
// their triangle list. Main thread only.

#include "engine/middleware/RenderData.h"

#include <cstddef>
#include <cstdint>

namespace engine::middleware {
class Texture2D;
}

namespace spine {

struct AttachmentTriangles {
    engine::middleware::Vertex* vertices = nullptr;  // owned
    const uint16_t* indices = nullptr;               // not owned
    int32_t vertCount = 0;
    int32_t indexCount = 0;
};

class AttachmentVertices {
public:
    // Vertices zeroed but for u and v, which the loader fills.
    AttachmentVertices(engine::middleware::Texture2D* texture, int32_t vertexCount, const uint16_t* indices,
                       int32_t indexCount);
    virtual ~AttachmentVertices();
    // From the runtime's allocator, as the attachments they serve: a frame
    // reads a skeleton's records together with its bones and slots.
    static void* operator new(std::size_t size);
    static void operator delete(void* p) noexcept;
    AttachmentVertices(const AttachmentVertices&) = delete;
    AttachmentVertices& operator=(const AttachmentVertices&) = delete;

    // Not retained: the atlas page holds it.
    engine::middleware::Texture2D* _texture = nullptr;
    AttachmentTriangles* _triangles = nullptr;
    // The attachments whose renderer object this is: linked meshes that
    // share another mesh's texture coordinates (and texture) share its
    // record. The loader deletes it when the last of them is disposed.
    int32_t _users = 1;
};

// Two triangles over a region's corners, in the runtime's corner order.
extern const uint16_t kQuadTriangles[6];

} // namespace spine
