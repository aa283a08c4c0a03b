/*
 * Wraps the runtime's atlas attachment loader so that region and mesh attachments carry a render
 * record. Creation is forwarded to the wrapped loader, which leaves an atlas region in
 * rendererObject; configuring reads the page texture from it and then puts the record in its
 * place. Linked meshes may share one record, so _users counts them and disposeAttachment deletes
 * the record with its last user.
 */
#include "engine/spine-adaptor/EngineAttachmentLoader.h"

#include "engine/spine-adaptor/AttachmentVertices.h"
#include "engine/spine-runtime/Atlas.h"
#include "engine/spine-runtime/Extension.h"

#include "engine/middleware/Texture2D.h"

namespace {

// Valid only before the attachment is configured: afterwards rendererObject is a record and no
// longer an atlas region.
engine::middleware::Texture2D* pageTexture(void* region) {
    auto* atlasRegion = static_cast<spAtlasRegion*>(region);
    return atlasRegion ? static_cast<engine::middleware::Texture2D*>(atlasRegion->page->rendererObject) : nullptr;
}

// The record of the mesh whose texture coordinates `mesh` shares, when this
// loader made it for the same texture, vertex count and triangles.
spine::AttachmentVertices* sharedRecord(spAttachmentLoader* loader, const spMeshAttachment* mesh,
                                        engine::middleware::Texture2D* texture, int count) {
    const spMeshAttachment* holder = mesh->sharesUVsOf;
    // The cast below relies on the loader check: only a mesh configured by this loader is known to
    // hold an AttachmentVertices.
    if (!holder || holder->super.super.attachmentLoader != loader || !holder->rendererObject) {
        return nullptr;
    }
    auto* record = static_cast<spine::AttachmentVertices*>(holder->rendererObject);
    const spine::AttachmentTriangles* triangles = record->_triangles;
    // Triangle lists are compared by address, not by content, so an equal copy of the list gets
    // its own record.
    return record->_texture == texture && triangles->vertCount == count && triangles->indices == mesh->triangles &&
                   triangles->indexCount == mesh->trianglesCount
               ? record
               : nullptr;
}

void EngineAttachmentLoader_dispose(spAttachmentLoader* loader) {
    // The cast works because super is the first member of EngineAttachmentLoader.
    auto* self = reinterpret_cast<EngineAttachmentLoader*>(loader);
    // The wrapped loader was made in EngineAttachmentLoader_create and belongs to this one, so it
    // goes as well.
    spAttachmentLoader_dispose(&self->atlasAttachmentLoader->super);
    _spAttachmentLoader_deinit(loader);
}

spAttachment* EngineAttachmentLoader_createAttachment(spAttachmentLoader* loader, spSkin* skin, spAttachmentType type,
                                                      const char* name, const char* path) {
    auto* self = reinterpret_cast<EngineAttachmentLoader*>(loader);
    // The wrapped loader keeps its error texts; the reader names the
    // attachment it could not make.
    return spAttachmentLoader_createAttachment(&self->atlasAttachmentLoader->super, skin, type, name, path);
}

void EngineAttachmentLoader_configureAttachment(spAttachmentLoader* loader, spAttachment* attachment) {
    // Marks the attachment as this loader's instead of the wrapped one's; sharedRecord tests this
    // pointer before it trusts a renderer object.
    attachment->attachmentLoader = loader;
    if (attachment->type == SP_ATTACHMENT_REGION) {
        auto* region = reinterpret_cast<spRegionAttachment*>(attachment);
        auto* record = new spine::AttachmentVertices(pageTexture(region->rendererObject), 4, spine::kQuadTriangles, 6);
        // The coordinates are u, v pairs: corner 3 reads uvs[6] and uvs[7].
        for (int k = 0; k < 4; ++k) {
            record->_triangles->vertices[k].u = region->uvs[2 * k];
            record->_triangles->vertices[k].v = region->uvs[2 * k + 1];
        }
        region->rendererObject = record;
    } else if (attachment->type == SP_ATTACHMENT_MESH) {
        auto* mesh = reinterpret_cast<spMeshAttachment*>(attachment);
        // The length counts floats, two per vertex: 16 gives 8 vertices.
        int count = mesh->super.worldVerticesLength / 2;
        // Has to be read before rendererObject is overwritten below.
        engine::middleware::Texture2D* texture = pageTexture(mesh->rendererObject);
        // A linked mesh with another mesh's texture coordinates and texture
        // draws from that mesh's record: it would hold the same vertices.
        if (spine::AttachmentVertices* shared = sharedRecord(loader, mesh, texture, count)) {
            // The coordinates are already filled in, so taking a share is all that is left to do.
            ++shared->_users;
            mesh->rendererObject = shared;
            return;
        }
        auto* record = new spine::AttachmentVertices(texture, count, mesh->triangles, mesh->trianglesCount);
        for (int k = 0; k < count; ++k) {
            record->_triangles->vertices[k].u = mesh->uvs[2 * k];
            record->_triangles->vertices[k].v = mesh->uvs[2 * k + 1];
        }
        mesh->rendererObject = record;
    }
}

void EngineAttachmentLoader_disposeAttachment(spAttachmentLoader*, spAttachment* attachment) {
    // Stays null for other attachment types, which get no record.
    void* record = nullptr;
    if (attachment->type == SP_ATTACHMENT_REGION) {
        record = reinterpret_cast<spRegionAttachment*>(attachment)->rendererObject;
    } else if (attachment->type == SP_ATTACHMENT_MESH) {
        record = reinterpret_cast<spMeshAttachment*>(attachment)->rendererObject;
    }
    auto* vertices = static_cast<spine::AttachmentVertices*>(record);
    // A record used by a mesh and two linked meshes has a count of 3: two disposals leave it alive
    // and the third deletes it, in whatever order they come.
    if (vertices && --vertices->_users == 0) {
        delete vertices;
    }
}

} // namespace

// The records do not retain their page textures, so the atlas must outlive the attachments made
// through this loader.
EngineAttachmentLoader* EngineAttachmentLoader_create(spAtlas* atlas) {
    auto* self = spNew<EngineAttachmentLoader>();
    _spAttachmentLoader_init(&self->super, EngineAttachmentLoader_dispose, EngineAttachmentLoader_createAttachment,
                             EngineAttachmentLoader_configureAttachment, EngineAttachmentLoader_disposeAttachment);
    self->atlasAttachmentLoader = spAtlasAttachmentLoader_create(atlas);
    return self;
}
