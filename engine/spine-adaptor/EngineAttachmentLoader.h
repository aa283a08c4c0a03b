#pragma once
// The attachment loader the engine reads skeleton data with: the runtime's
// atlas attachment loader makes the attachments, and every region and mesh
// attachment then gets its render record (spine::AttachmentVertices) as
// renderer object. Main thread only.

#include "engine/spine-runtime/AttachmentLoader.h"

struct EngineAttachmentLoader {
    spAttachmentLoader super;
    spAtlasAttachmentLoader* atlasAttachmentLoader = nullptr;
};

// Allocated with the runtime's allocator; spAttachmentLoader_dispose frees it.
EngineAttachmentLoader* EngineAttachmentLoader_create(spAtlas* atlas);
