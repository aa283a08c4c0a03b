/*
 * Creates and frees attachments of each type and computes their geometry: texture coordinates, a
 * region's corner offsets and world vertices. Region corners are worked out in two stages, once
 * relative to the bone and then per pose through the bone's matrix, so updateOffset has to run
 * again after a placement change. Mesh-like types share one vertex routine that handles
 * single-bone and weighted vertices with an optional deform from the slot. Linked meshes borrow
 * arrays from other meshes, and the parentMesh and sharesUVsOf fields decide what disposal may
 * free.
 */
#include "engine/spine-runtime/Attachment.h"

#include "engine/spine-runtime/AttachmentLoader.h"
#include "engine/spine-runtime/Extension.h"
#include "engine/spine-runtime/Skeleton.h"

#include <cmath>

namespace {

constexpr float kDegRad = 3.14159265358979323846f / 180.0f;

// The arrays of a linked mesh belong to its parent, so freeing them here as well would release
// them twice.
void freeVertexArrays(spVertexAttachment* self, bool shared) {
    if (!shared) {
        spFree(self->bones);
        spFree(self->vertices);
    }
}

} // namespace

// Returns the base record inside the new subtype, or null for an unknown type. A null name becomes
// an empty literal, so name is never null after creation.
spAttachment* spAttachment_create(spAttachmentType type, const char* name) {
    spAttachment* attachment = nullptr;
    switch (type) {
    case SP_ATTACHMENT_REGION: attachment = &spNew<spRegionAttachment>()->super; break;
    case SP_ATTACHMENT_MESH:
    case SP_ATTACHMENT_LINKED_MESH:
        attachment = &spNew<spMeshAttachment>()->super.super;
        // The stored type becomes a plain mesh, so code that switches on type needs one mesh case;
        // a linked mesh is told apart by its parentMesh.
        type = SP_ATTACHMENT_MESH;
        break;
    case SP_ATTACHMENT_BOUNDING_BOX: attachment = &spNew<spBoundingBoxAttachment>()->super.super; break;
    case SP_ATTACHMENT_PATH: attachment = &spNew<spPathAttachment>()->super.super; break;
    case SP_ATTACHMENT_POINT: attachment = &spNew<spPointAttachment>()->super; break;
    case SP_ATTACHMENT_CLIPPING: attachment = &spNew<spClippingAttachment>()->super.super; break;
    default: return nullptr;
    }
    attachment->type = type;
    attachment->name = name ? name : "";
    return attachment;
}

bool spAttachment_isVertexAttachment(const spAttachment* attachment) {
    return attachment &&
           (attachment->type == SP_ATTACHMENT_MESH || attachment->type == SP_ATTACHMENT_BOUNDING_BOX ||
            attachment->type == SP_ATTACHMENT_PATH || attachment->type == SP_ATTACHMENT_CLIPPING);
}

void spAttachment_dispose(spAttachment* attachment) {
    if (!attachment) {
        return;
    }
    // The loader goes first, while the record and its arrays are still intact.
    if (attachment->attachmentLoader) {
        spAttachmentLoader_disposeAttachment(attachment->attachmentLoader, attachment);
    }
    switch (attachment->type) {
    case SP_ATTACHMENT_MESH: {
        auto* mesh = reinterpret_cast<spMeshAttachment*>(attachment);
        // The parent pointer is only compared with null, not followed, so this part works even
        // when the parent was freed earlier.
        bool shared = mesh->parentMesh != nullptr;
        freeVertexArrays(&mesh->super, shared);
        if (!shared) {
            spFree(mesh->regionUVs);
            spFree(mesh->triangles);
        }
        // Texture coordinates are tested separately, because a linked mesh can have its own even
        // though its other arrays are the parent's.
        if (!mesh->sharesUVsOf) {
            spFree(mesh->uvs);
        }
        break;
    }
    case SP_ATTACHMENT_BOUNDING_BOX:
    case SP_ATTACHMENT_CLIPPING: freeVertexArrays(reinterpret_cast<spVertexAttachment*>(attachment), false); break;
    case SP_ATTACHMENT_PATH: {
        auto* path = reinterpret_cast<spPathAttachment*>(attachment);
        freeVertexArrays(&path->super, false);
        spFree(path->lengths);
        break;
    }
    default: break;
    }
    spFree(attachment);
}

// Fills the corners in the order bottom-left, top-left, top-right, bottom-right. Upright, the
// bottom-left corner takes (u, v2), as v grows downwards; for a rotated region it takes (u, v) and
// the top-left takes (u2, v), a quarter turn on the page.
void spRegionAttachment_setUVs(spRegionAttachment* self, float u, float v, float u2, float v2, int rotate) {
    float* uvs = self->uvs;
    if (rotate) {
        uvs[0] = u, uvs[1] = v;
        uvs[2] = u2, uvs[3] = v;
        uvs[4] = u2, uvs[5] = v2;
        uvs[6] = u, uvs[7] = v2;
    } else {
        uvs[0] = u, uvs[1] = v2;
        uvs[2] = u, uvs[3] = v;
        uvs[4] = u2, uvs[5] = v;
        uvs[6] = u2, uvs[7] = v2;
    }
}

void spRegionAttachment_updateOffset(spRegionAttachment* self) {
    // An original size of 0 is replaced by 1 to keep the divisions below finite.
    float originalW = self->regionOriginalWidth > 0 ? float(self->regionOriginalWidth) : 1.0f;
    float originalH = self->regionOriginalHeight > 0 ? float(self->regionOriginalHeight) : 1.0f;
    float regionScaleX = self->width / originalW * self->scaleX;
    float regionScaleY = self->height / originalH * self->scaleY;
    // The attachment is centered on its full, untrimmed size, then moved in by the trimmed margin.
    // With width 200, original width 100, offset 10, region width 80 and scale 1, the region scale
    // is 2, so left is -100 + 20 = -80 and right is -80 + 160 = 80.
    float left = -self->width / 2 * self->scaleX + float(self->regionOffsetX) * regionScaleX;
    float bottom = -self->height / 2 * self->scaleY + float(self->regionOffsetY) * regionScaleY;
    float right = left + float(self->regionWidth) * regionScaleX;
    float top = bottom + float(self->regionHeight) * regionScaleY;
    float radians = self->rotation * kDegRad;
    float cosine = std::cos(radians), sine = std::sin(radians);
    const float corners[8] = {left, bottom, left, top, right, top, right, bottom};
    for (int k = 0; k < 4; ++k) {
        float lx = corners[2 * k], ly = corners[2 * k + 1];
        // Scale is already in the corners, so the order is scale, rotate, then move by x and y.
        self->offset[2 * k] = lx * cosine - ly * sine + self->x;
        self->offset[2 * k + 1] = lx * sine + ly * cosine + self->y;
    }
}

// Needs offsets from updateOffset and an up-to-date bone matrix. Two floats are written per corner
// and the rest of each stride is left alone: offset 0 and stride 5 touch 0, 1, 5, 6, 10, 11, 15
// and 16.
void spRegionAttachment_computeWorldVertices(const spRegionAttachment* self, const spBone* bone, float* vertices,
                                             int offset, int stride) {
    const float* local = self->offset;
    for (int k = 0; k < 4; ++k, offset += stride) {
        float lx = local[2 * k], ly = local[2 * k + 1];
        vertices[offset] = lx * bone->m00 + ly * bone->m01 + bone->worldX;
        vertices[offset + 1] = lx * bone->m10 + ly * bone->m11 + bone->worldY;
    }
}

// Needs regionUVs, worldVerticesLength and the region coordinates to be set beforehand.
void spMeshAttachment_updateUVs(spMeshAttachment* self) {
    int n = self->super.worldVerticesLength;
    // A borrowed array belongs to its owner and is just let go; an own one is freed before it is
    // replaced.
    if (!self->sharesUVsOf) {
        spFree(self->uvs);
    }
    self->sharesUVsOf = nullptr;
    self->uvs = static_cast<float*>(spCalloc(size_t(n), sizeof(float)));
    float width = self->regionU2 - self->regionU, height = self->regionV2 - self->regionV;
    const float* st = self->regionUVs;
    for (int i = 0; i + 1 < n; i += 2) {
        // For a rotated region the image's vertical axis runs backwards along u and its horizontal
        // axis along v. The image's top-left (0, 0) lands on (regionU2, regionV), matching the
        // corner that setUVs gives.
        if (self->regionRotate) {
            self->uvs[i] = self->regionU + (1 - st[i + 1]) * width;
            self->uvs[i + 1] = self->regionV + st[i] * height;
        } else {
            self->uvs[i] = self->regionU + st[i] * width;
            self->uvs[i + 1] = self->regionV + st[i + 1] * height;
        }
    }
}

// Copies pointers and counts as they are now, so the parent must be filled in first. The mesh's
// previous pointers are overwritten without being freed, so call this before it has arrays of its
// own. Its uvs are left to updateUVs or shareUVs, since its region may differ from the parent's.
void spMeshAttachment_setParentMesh(spMeshAttachment* self, spMeshAttachment* parent) {
    self->parentMesh = parent;
    self->super.bonesCount = parent->super.bonesCount;
    self->super.bones = parent->super.bones;
    self->super.verticesCount = parent->super.verticesCount;
    self->super.vertices = parent->super.vertices;
    self->super.worldVerticesLength = parent->super.worldVerticesLength;
    self->regionUVs = parent->regionUVs;
    self->triangles = parent->triangles;
    self->trianglesCount = parent->trianglesCount;
    self->hullLength = parent->hullLength;
}

// Only the pointer is taken over. When the owner runs updateUVs its old array is freed, so
// borrowers then have to call this again.
void spMeshAttachment_shareUVs(spMeshAttachment* self, const spMeshAttachment* owner) {
    if (!self->sharesUVsOf) {
        spFree(self->uvs);
    }
    self->uvs = owner->uvs;
    self->sharesUVsOf = owner;
}

int spVertexAttachment_deformLength(const spVertexAttachment* self) {
    if (!self->bones) {
        return self->verticesCount;
    }
    // Each bone entry has three floats (x, y, weight) but only two can be deformed. Four vertices
    // with two bones each make 8 entries, 24 floats and a deform length of 16.
    return self->verticesCount / 3 * 2;
}

void spVertexAttachment_computeWorldVertices(const spVertexAttachment* self, const spSlot* slot, int start, int count,
                                             float* worldVertices, int offset, int stride) {
    // Count is in floats, two per vertex: a count of 8 with stride 5 ends the output 20 floats
    // after offset.
    int end = offset + (count >> 1) * stride;
    const float* deform = nullptr;
    // A deform of another length doesn't fit these vertices and is ignored, leaving the setup
    // shape.
    if (slot->attachmentVerticesCount > 0 && slot->attachmentVerticesCount == spVertexAttachment_deformLength(self)) {
        deform = slot->attachmentVertices;
    }
    if (!self->bones) {
        const spBone* bone = slot->bone;
        // Without weights the deform holds complete positions and replaces the vertices; with
        // weights it holds offsets that are added to them.
        const float* vertices = deform ? deform : self->vertices;
        for (int v = start, w = offset; w < end; v += 2, w += stride) {
            float vx = vertices[v], vy = vertices[v + 1];
            worldVertices[w] = vx * bone->m00 + vy * bone->m01 + bone->worldX;
            worldVertices[w + 1] = vx * bone->m10 + vy * bone->m11 + bone->worldY;
        }
        return;
    }
    // Skip the weight entries of the vertices before start.
    int v = 0, skip = 0;
    // Vertices vary in size, so the start can only be found by walking. With bone data 2, 0, 1, 1,
    // 3 and start 4, v ends at 5 and skip at 3, which makes b 9 and f 6.
    for (int i = 0; i < start; i += 2) {
        int n = self->bones[v];
        v += n + 1;
        skip += n;
    }
    spBone* const* bones = slot->bone->skeleton->bones;
    // The restrict qualifiers promise that the output buffer doesn't overlap the bone or vertex
    // arrays.
    const int* __restrict weights = self->bones;
    const float* __restrict local = self->vertices;
    int b = skip * 3, f = skip * 2;
    if (!deform) {
        // The common case: no deform, one or two bones per vertex in
        // straight code.
        for (int w = offset; w < end; w += stride) {
            int n = weights[v++];
            float wx, wy;
            if (n == 2) {
                const spBone* b0 = bones[weights[v]];
                const spBone* b1 = bones[weights[v + 1]];
                const float* l = local + b;
                wx = (l[0] * b0->m00 + l[1] * b0->m01 + b0->worldX) * l[2] +
                     (l[3] * b1->m00 + l[4] * b1->m01 + b1->worldX) * l[5];
                wy = (l[0] * b0->m10 + l[1] * b0->m11 + b0->worldY) * l[2] +
                     (l[3] * b1->m10 + l[4] * b1->m11 + b1->worldY) * l[5];
                v += 2;
                b += 6;
            } else {
                // Sums the weighted bone results without normalizing, so the weights should add up
                // to 1; a vertex with no bones ends at (0, 0).
                wx = 0, wy = 0;
                for (int last = v + n; v < last; ++v, b += 3) {
                    const spBone* bone = bones[weights[v]];
                    float vx = local[b], vy = local[b + 1], weight = local[b + 2];
                    wx += (vx * bone->m00 + vy * bone->m01 + bone->worldX) * weight;
                    wy += (vx * bone->m10 + vy * bone->m11 + bone->worldY) * weight;
                }
            }
            worldVertices[w] = wx;
            worldVertices[w + 1] = wy;
        }
        return;
    }
    for (int w = offset; w < end; w += stride) {
        float wx = 0, wy = 0;
        int n = weights[v++];
        // Turns the bone count into the index just past this vertex's last bone.
        n += v;
        for (; v < n; ++v, b += 3, f += 2) {
            const spBone* bone = bones[weights[v]];
            // The offset is added in each bone's local space before the transform, so one vertex
            // has a separate offset for each of its bones.
            float vx = local[b] + deform[f], vy = local[b + 1] + deform[f + 1], weight = local[b + 2];
            wx += (vx * bone->m00 + vy * bone->m01 + bone->worldX) * weight;
            wy += (vx * bone->m10 + vy * bone->m11 + bone->worldY) * weight;
        }
        worldVertices[w] = wx;
        worldVertices[w + 1] = wy;
    }
}
