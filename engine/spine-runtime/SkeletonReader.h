#pragma once
// The skeleton readers: JSON text, and binary data (the editor's .skel 3.8
// or our own form, FORMAT.md). Both read into the same data through one
// builder. Main thread only.

#include "engine/spine-runtime/SkeletonData.h"

struct spAttachmentLoader;
struct spAtlas;

struct spSkeletonJson {
    float scale = 1;
    spAttachmentLoader* attachmentLoader = nullptr;
    // Why the last read failed; null after a successful one.
    const char* error = nullptr;
    int ownsLoader = 0;
    // What the last successful read made, as counted against its load
    // budget; 0 after a failed one.
    size_t madeBytes = 0;
};

struct spSkeletonBinary {
    float scale = 1;
    spAttachmentLoader* attachmentLoader = nullptr;
    const char* error = nullptr;
    int ownsLoader = 0;
    size_t madeBytes = 0;
};

// The reader uses the loader, which the caller keeps and disposes.
spSkeletonJson* spSkeletonJson_create(spAttachmentLoader* loader);
// The reader makes and owns an atlas attachment loader.
spSkeletonJson* spSkeletonJson_createWithAtlas(spAtlas* atlas);
void spSkeletonJson_dispose(spSkeletonJson* self);
// Reads length bytes of text (no terminator needed); null on a fault, with
// the reader's error set.
spSkeletonData* spSkeletonJson_readSkeletonData(spSkeletonJson* self, const char* text, int length);
spSkeletonData* spSkeletonJson_readSkeletonDataFile(spSkeletonJson* self, const char* path);

spSkeletonBinary* spSkeletonBinary_create(spAttachmentLoader* loader);
spSkeletonBinary* spSkeletonBinary_createWithAtlas(spAtlas* atlas);
void spSkeletonBinary_dispose(spSkeletonBinary* self);
spSkeletonData* spSkeletonBinary_readSkeletonData(spSkeletonBinary* self, const unsigned char* bytes, int length);
spSkeletonData* spSkeletonBinary_readSkeletonDataFile(spSkeletonBinary* self, const char* path);
