/*
 * Dispatches attachment creation, configuration and disposal through a per-loader table of
 * callbacks, and supplies one loader that binds region and mesh attachments to regions of an
 * atlas. A concrete loader embeds the base record as its first member, so its callbacks can cast
 * the base pointer back to the derived one. Creation first clears the two error texts; a null
 * result for an unknown region comes with both set. Init must run before creation or
 * configuration, since it allocates the table they read.
 */
#include "engine/spine-runtime/AttachmentLoader.h"

#include "engine/spine-runtime/Atlas.h"
#include "engine/spine-runtime/Extension.h"

#include <string>

void _spAttachmentLoader_init(spAttachmentLoader* self, void (*dispose)(spAttachmentLoader* self),
                              spAttachment* (*createAttachment)(spAttachmentLoader* self, spSkin* skin,
                                                                spAttachmentType type, const char* name,
                                                                const char* path),
                              void (*configureAttachment)(spAttachmentLoader* self, spAttachment*),
                              void (*disposeAttachment)(spAttachmentLoader* self, spAttachment*)) {
    auto* vtable = spNew<spAttachmentLoaderVtable>();
    vtable->createAttachment = createAttachment;
    vtable->configureAttachment = configureAttachment;
    vtable->disposeAttachment = disposeAttachment;
    vtable->dispose = dispose;
    self->vtable = vtable;
}

void _spAttachmentLoader_deinit(spAttachmentLoader* self) {
    // The table was allocated by _spAttachmentLoader_init and belongs to this loader, so the const
    // can be cast away to free it.
    spFree(const_cast<spAttachmentLoaderVtable*>(self->vtable));
    self->vtable = nullptr;
    _spAttachmentLoader_setError(self, nullptr, nullptr);
}

// Stores duplicates of the texts. The old ones are freed first, so neither argument may point at
// the loader's current error1 or error2.
void _spAttachmentLoader_setError(spAttachmentLoader* self, const char* error1, const char* error2) {
    spFree(const_cast<char*>(self->error1));
    spFree(const_cast<char*>(self->error2));
    self->error1 = spStrdup(error1);
    self->error2 = spStrdup(error2);
}

void spAttachmentLoader_dispose(spAttachmentLoader* self) {
    if (!self) {
        return;
    }
    if (self->vtable && self->vtable->dispose) {
        // The callback releases what the record holds but must not free the record itself, which
        // happens just below.
        self->vtable->dispose(self);
    }
    spFree(self);
}

spAttachment* spAttachmentLoader_createAttachment(spAttachmentLoader* self, spSkin* skin, spAttachmentType type,
                                                  const char* name, const char* path) {
    _spAttachmentLoader_setError(self, nullptr, nullptr);
    return self->vtable->createAttachment(self, skin, type, name, path);
}

void spAttachmentLoader_configureAttachment(spAttachmentLoader* self, spAttachment* attachment) {
    if (self->vtable->configureAttachment) {
        self->vtable->configureAttachment(self, attachment);
    }
}

void spAttachmentLoader_disposeAttachment(spAttachmentLoader* self, spAttachment* attachment) {
    if (self->vtable && self->vtable->disposeAttachment) {
        self->vtable->disposeAttachment(self, attachment);
    }
}

namespace {

spAttachment* atlasCreate(spAttachmentLoader* loader, spSkin*, spAttachmentType type, const char* name,
                          const char* path) {
    auto* self = reinterpret_cast<spAtlasAttachmentLoader*>(loader);
    if (type != SP_ATTACHMENT_REGION && type != SP_ATTACHMENT_MESH && type != SP_ATTACHMENT_LINKED_MESH) {
        // Other types, such as paths, have no atlas image, so path is ignored for them.
        return spAttachment_create(type, name);
    }
    // Looking up the region before creating the attachment means a missing region leaves nothing
    // to release.
    spAtlasRegion* region = spAtlas_findRegion(self->atlas, path);
    if (!region) {
        _spAttachmentLoader_setError(loader, "Region not found: ", path);
        return nullptr;
    }
    spAttachment* attachment = spAttachment_create(type, name);
    if (type == SP_ATTACHMENT_REGION) {
        auto* r = reinterpret_cast<spRegionAttachment*>(attachment);
        // Refers to the atlas's own region, so the atlas must outlive any use of this pointer.
        r->rendererObject = region;
        spRegionAttachment_setUVs(r, region->u, region->v, region->u2, region->v2, region->rotate);
        r->regionOffsetX = region->offsetX;
        r->regionOffsetY = region->offsetY;
        r->regionWidth = region->width;
        r->regionHeight = region->height;
        r->regionOriginalWidth = region->originalWidth;
        r->regionOriginalHeight = region->originalHeight;
    } else {
        auto* mesh = reinterpret_cast<spMeshAttachment*>(attachment);
        mesh->rendererObject = region;
        // Meshes just record the region's rectangle and rotation; unlike the branch above, no UVs
        // are computed here.
        mesh->regionU = region->u;
        mesh->regionV = region->v;
        mesh->regionU2 = region->u2;
        mesh->regionV2 = region->v2;
        mesh->regionRotate = region->rotate;
    }
    return attachment;
}

void atlasDispose(spAttachmentLoader* loader) { _spAttachmentLoader_deinit(loader); }

} // namespace

// The atlas is borrowed: atlasDispose does not free it, so it must stay alive while the loader is
// in use.
spAtlasAttachmentLoader* spAtlasAttachmentLoader_create(spAtlas* atlas) {
    auto* self = spNew<spAtlasAttachmentLoader>();
    _spAttachmentLoader_init(&self->super, atlasDispose, atlasCreate, nullptr, nullptr);
    self->atlas = atlas;
    return self;
}
