#pragma once
// Attachments: what a slot shows. Region and mesh attachments are drawn;
// bounding boxes, paths, points and clippings are read and kept for scripts.
// Records are C-style: each subtype starts with its base record, so a pointer
// to it is a pointer to the base. Main thread only.

#include <cstdint>

struct spAttachmentLoader;
struct spSlot;
struct spBone;

// Type numbers as FORMAT.md fixes them (they reach scripts).
enum spAttachmentType {
    SP_ATTACHMENT_REGION = 0,
    SP_ATTACHMENT_BOUNDING_BOX = 1,
    SP_ATTACHMENT_MESH = 2,
    SP_ATTACHMENT_LINKED_MESH = 3,
    SP_ATTACHMENT_PATH = 4,
    SP_ATTACHMENT_POINT = 5,
    SP_ATTACHMENT_CLIPPING = 6,
};

struct spAttachment {
    // Not owned: the skeleton data's name pool holds it.
    const char* name = nullptr;
    int32_t type = 0;
    // The loader whose dispose-attachment runs when this attachment is
    // disposed; set when the attachment is configured.
    spAttachmentLoader* attachmentLoader = nullptr;
};

// Corner order of a region: bottom-left, top-left, top-right, bottom-right.
enum { SP_VERTEX_X1 = 0, SP_VERTEX_Y1, SP_VERTEX_X2, SP_VERTEX_Y2, SP_VERTEX_X3, SP_VERTEX_Y3, SP_VERTEX_X4, SP_VERTEX_Y4 };

struct spRegionAttachment {
    spAttachment super;
    const char* path = nullptr;  // not owned, as the name
    float x = 0, y = 0, scaleX = 1, scaleY = 1, rotation = 0, width = 0, height = 0;
    float r = 1, g = 1, b = 1, a = 1;
    // The atlas region until the loader configures it; then the loader's own.
    void* rendererObject = nullptr;
    int regionOffsetX = 0, regionOffsetY = 0;
    int regionWidth = 0, regionHeight = 0;
    int regionOriginalWidth = 0, regionOriginalHeight = 0;
    // Corner positions relative to the bone, and the corners' UVs.
    float offset[8] = {};
    float uvs[8] = {};
};

struct spVertexAttachment {
    spAttachment super;
    // Weighted: per vertex a bone count then that many bone indices; null
    // when unweighted.
    int bonesCount = 0;
    int* bones = nullptr;
    // Unweighted: x, y per vertex; weighted: x, y, weight per bone entry.
    int verticesCount = 0;
    float* vertices = nullptr;
    // Two floats per vertex.
    int worldVerticesLength = 0;
};

struct spMeshAttachment {
    spVertexAttachment super;
    void* rendererObject = nullptr;
    const char* path = nullptr;  // not owned, as the name
    float* regionUVs = nullptr;
    float* uvs = nullptr;
    // A linked mesh whose texture coordinates are another mesh's (the same
    // parent and region coordinates) holds that mesh's array here, not its
    // own; loaders may share that mesh's renderer object too. Null when the
    // mesh owns its coordinates.
    const spMeshAttachment* sharesUVsOf = nullptr;
    int trianglesCount = 0;
    unsigned short* triangles = nullptr;
    float r = 1, g = 1, b = 1, a = 1;
    int hullLength = 0;
    // A linked mesh shares its parent's vertices, bones, triangles and
    // region coordinates.
    spMeshAttachment* parentMesh = nullptr;
    int inheritDeform = 0;
    float width = 0, height = 0;
    float regionU = 0, regionV = 0, regionU2 = 0, regionV2 = 0;
    int regionRotate = 0;
};

struct spBoundingBoxAttachment {
    spVertexAttachment super;
    float r = 1, g = 1, b = 1, a = 1;
};

struct spPathAttachment {
    spVertexAttachment super;
    int lengthsLength = 0;
    float* lengths = nullptr;
    int closed = 0, constantSpeed = 1;
    float r = 1, g = 1, b = 1, a = 1;
};

struct spPointAttachment {
    spAttachment super;
    float x = 0, y = 0, rotation = 0;
    float r = 1, g = 1, b = 1, a = 1;
};

struct spSlotData;

struct spClippingAttachment {
    spVertexAttachment super;
    const spSlotData* endSlot = nullptr;
    float r = 1, g = 1, b = 1, a = 1;
};

// A new attachment of the type (a linked mesh is made as a mesh). The name
// is kept, not copied: it must outlive the attachment.
spAttachment* spAttachment_create(spAttachmentType type, const char* name);
// Calls dispose-attachment of the attachment's loader, then frees it.
void spAttachment_dispose(spAttachment* attachment);
bool spAttachment_isVertexAttachment(const spAttachment* attachment);

// Texture coordinates of the region's four corners (FORMAT.md).
void spRegionAttachment_setUVs(spRegionAttachment* self, float u, float v, float u2, float v2, int rotate);
// Corner offsets from placement, size and the region's whitespace.
void spRegionAttachment_updateOffset(spRegionAttachment* self);
// The four world corners (eight floats) for the bone.
void spRegionAttachment_computeWorldVertices(const spRegionAttachment* self, const spBone* bone, float* vertices,
                                             int offset, int stride);

// Texture coordinates of every vertex from the region coordinates, in an
// array of the mesh's own.
void spMeshAttachment_updateUVs(spMeshAttachment* self);
// Makes the mesh share the parent's geometry (a linked mesh).
void spMeshAttachment_setParentMesh(spMeshAttachment* self, spMeshAttachment* parent);
// Makes the mesh use the owner's texture coordinates, which must be what
// its own would be and outlive it.
void spMeshAttachment_shareUVs(spMeshAttachment* self, const spMeshAttachment* owner);

// World positions of count floats of the attachment's world vertices from
// start, for the slot's bone (or the weights' bones), with the slot's deform
// when it has the attachment's deform length.
void spVertexAttachment_computeWorldVertices(const spVertexAttachment* self, const spSlot* slot, int start, int count,
                                             float* worldVertices, int offset, int stride);
// The deform length the slot's deform must have for this attachment.
int spVertexAttachment_deformLength(const spVertexAttachment* self);
