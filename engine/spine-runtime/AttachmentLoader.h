#pragma once
// The attachment-loader interface the skeleton readers create attachments
// through, and the atlas attachment loader, which gives region and mesh
// attachments their atlas region. Main thread only.

#include "engine/spine-runtime/Attachment.h"

struct spAtlas;
struct spSkin;
struct spAttachmentLoader;

struct spAttachmentLoaderVtable {
    spAttachment* (*createAttachment)(spAttachmentLoader* self, spSkin* skin, spAttachmentType type, const char* name,
                                      const char* path);
    void (*configureAttachment)(spAttachmentLoader* self, spAttachment* attachment);
    void (*disposeAttachment)(spAttachmentLoader* self, spAttachment* attachment);
    void (*dispose)(spAttachmentLoader* self);
};

struct spAttachmentLoader {
    const char* error1 = nullptr;
    const char* error2 = nullptr;
    const spAttachmentLoaderVtable* vtable = nullptr;
};

// Sets up the loader part of a derived record with its four callbacks
// (configure and dispose-attachment may be null).
void _spAttachmentLoader_init(spAttachmentLoader* self, void (*dispose)(spAttachmentLoader* self),
                              spAttachment* (*createAttachment)(spAttachmentLoader* self, spSkin* skin,
                                                                spAttachmentType type, const char* name,
                                                                const char* path),
                              void (*configureAttachment)(spAttachmentLoader* self, spAttachment*),
                              void (*disposeAttachment)(spAttachmentLoader* self, spAttachment*));
// Frees the error texts and the callback table.
void _spAttachmentLoader_deinit(spAttachmentLoader* self);
void _spAttachmentLoader_setError(spAttachmentLoader* self, const char* error1, const char* error2);

// Calls the loader's dispose, then frees the record.
void spAttachmentLoader_dispose(spAttachmentLoader* self);
spAttachment* spAttachmentLoader_createAttachment(spAttachmentLoader* self, spSkin* skin, spAttachmentType type,
                                                  const char* name, const char* path);
void spAttachmentLoader_configureAttachment(spAttachmentLoader* self, spAttachment* attachment);
void spAttachmentLoader_disposeAttachment(spAttachmentLoader* self, spAttachment* attachment);

struct spAtlasAttachmentLoader {
    spAttachmentLoader super;
    spAtlas* atlas = nullptr;
};

// Region and mesh attachments get the atlas region named by their path as
// renderer object (none when the atlas lacks it: the error texts say so).
spAtlasAttachmentLoader* spAtlasAttachmentLoader_create(spAtlas* atlas);
