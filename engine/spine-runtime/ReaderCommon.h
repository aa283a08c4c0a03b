#pragma once
// What the JSON and the binary skeleton readers share: creation, disposal and
// the owned error text. Internal to the runtime.

#include "engine/spine-runtime/AttachmentLoader.h"
#include "engine/spine-runtime/Extension.h"

#include <string>

namespace spine_reader {

// Replaces the reader's error text; an empty one clears it.
inline void setError(const char** slot, const std::string& error) {
    spFree(const_cast<char*>(*slot));
    *slot = error.empty() ? nullptr : spStrdup(error.c_str());
}

template <typename Reader>
Reader* create(spAttachmentLoader* loader) {
    Reader* self = spNew<Reader>();
    self->attachmentLoader = loader;
    return self;
}

// The reader owns the atlas loader it makes here.
template <typename Reader>
Reader* createWithAtlas(spAtlas* atlas) {
    Reader* self = create<Reader>(&spAtlasAttachmentLoader_create(atlas)->super);
    self->ownsLoader = 1;
    return self;
}

template <typename Reader>
void dispose(Reader* self) {
    if (!self) {
        return;
    }
    if (self->ownsLoader) {
        spAttachmentLoader_dispose(self->attachmentLoader);
    }
    setError(&self->error, "");
    spFree(self);
}

} // namespace spine_reader
