#pragma once
// What the WebGL layer knows of buffers that native code makes and fills
// behind the scripts' back (the skeletal-animation middleware's shared vertex
// and index buffers): their names, which batched bindBuffer records accept
// although no script object owns them and delete records refuse, and the
// copies of index data that drawElements checks its indices against (ES 2
// cannot read a buffer back). Every upload of index data, by the scripts or
// by native code, must reach webglIndexShadowBufferData, or drawElements
// refuses to draw from that buffer.
// Main thread only.

#include <GLES2/gl2.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

void webglRegisterRawBuffer(GLuint name);
void webglUnregisterRawBuffer(GLuint name);
bool webglIsRawBuffer(GLuint name);

// The copy of one element buffer's store.
struct WebGLIndexShadow {
    std::vector<uint8_t> bytes;
    // Largest index per (type, offset, count) drawn since the last upload.
    std::map<std::tuple<GLenum, int64_t, int64_t>, uint32_t> maxIndex;
    // The last answer, as most draws repeat the one before.
    bool lastValid = false;
    GLenum lastType = 0;
    int64_t lastOffset = 0;
    int64_t lastCount = 0;
    uint32_t lastMax = 0;

    void forgetIndices() {
        maxIndex.clear();
        lastValid = false;
    }
};

// bufferData and bufferSubData keep the copy of the buffer they wrote; a
// buffer gets one when data is first uploaded through GL_ELEMENT_ARRAY_BUFFER.
// A buffer without a copy that matches GL's size is not drawn from as an
// element buffer.
void webglIndexShadowBufferData(GLenum target, GLuint buffer, const void* data, int64_t size);
void webglIndexShadowBufferSubData(GLuint buffer, int64_t offset, const void* data, int64_t size);
// The copy of buffer, or null.
WebGLIndexShadow* webglIndexShadowFind(GLuint buffer);
// Number of buffers with a copy (tests).
size_t webglIndexShadowCount();
