#include "engine/webgl/GLStateCache.h"

#include "engine/webgl/WebGLObjects.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr GLenum kUnpackFlipY = 0x9240;
constexpr GLenum kUnpackPremultiplyAlpha = 0x9241;
constexpr GLenum kUnpackColorspaceConversion = 0x9243;
// GL_VERTEX_ARRAY_BINDING of ES 3 and GL_VERTEX_ARRAY_BINDING_OES share this value.
constexpr GLenum kVertexArrayBinding = 0x85B5;

uint32_t arrayBuffer = kGLStateCacheUnknown;
uint32_t elementArrayBuffer = kGLStateCacheUnknown;
uint8_t activeUnit = 0;
std::array<GLStateCacheTextureUnit, kGLStateCacheMaxTextureUnits> textureUnits{};
std::array<GLStateCacheVertexAttribute, kGLStateCacheMaxVertexAttributes> attributes{};
uint32_t enabledMask = 0;
int32_t unpackAlignment = -1;
bool unpackFlipY = false;
bool unpackPremultiplyAlpha = false;
uint32_t currentProgram = kGLStateCacheUnknown;
std::unordered_map<GLuint, GLStateCacheProgram> programs;

// ---- What GL uses: each holds the record of the object GL has there ----
using engine::WebGLObjectType;
using engine::WebGLObjectUse;
WebGLObjectUse arrayBufferUse;
WebGLObjectUse elementArrayBufferUse;
std::array<WebGLObjectUse, kGLStateCacheMaxVertexAttributes> attributeUses;
// By unit, [0] TEXTURE_2D and [1] CUBE_MAP; every unit GL has, not only 0..31.
std::vector<std::array<WebGLObjectUse, 2>> textureUses;
WebGLObjectUse programUse;
WebGLObjectUse framebufferUse;
WebGLObjectUse renderbufferUse;
// GL's active unit for the uses; kGLStateCacheUnknown until asked or set.
uint32_t useUnit = kGLStateCacheUnknown;

// Every bind passes here: the growth stays out of its way.
[[gnu::noinline, gnu::cold]] void growTextureUses(uint32_t unit) { textureUses.resize(size_t(unit) + 1); }

inline WebGLObjectUse& textureUse(uint32_t unit, size_t slot) {
    if (__builtin_expect(unit >= textureUses.size(), 0)) growTextureUses(unit);
    return textureUses[unit][slot];
}

// ---- What the skips rely on ----
// What GL has bound on each unit, [0] for TEXTURE_2D and [1] for CUBE_MAP;
// kGLStateCacheUnknown until a bind through the cache sets it.
using UnitBindings = std::array<std::array<uint32_t, 2>, kGLStateCacheMaxTextureUnits>;
UnitBindings unknownUnitBindings() {
    UnitBindings bindings;
    for (auto& unit : bindings) unit.fill(kGLStateCacheUnknown);
    return bindings;
}
UnitBindings unitBindings = unknownUnitBindings();
// GL's active unit as the skips see it: a unit 0..31, or one of these.
constexpr uint8_t kUnitAsk = 0xFE;     // ask GL before the next bind
constexpr uint8_t kUnitOutside = 0xFF; // beyond the recorded units: never skip
uint8_t bindingUnit = kUnitAsk;
GLint maxCombinedUnits = -1; // asked of GL once after each reset
// The target each texture name was first bound to: 0 not known, 1 TEXTURE_2D, 2 CUBE_MAP.
std::vector<uint8_t> flatTextureTargets;
std::unordered_map<GLuint, uint8_t> otherTextureTargets;
// Source and destination factors, RGB then alpha; kGLStateCacheUnknown when not known.
std::array<uint32_t, 4> blendFactors{kGLStateCacheUnknown, kGLStateCacheUnknown, kGLStateCacheUnknown,
                                     kGLStateCacheUnknown};

// Sizes by name: GL hands out small names, so most sit in the flat table.
constexpr GLuint kFlatBufferNames = 4096;
std::vector<int64_t> flatBufferSizes;
std::unordered_map<GLuint, int64_t> otherBufferSizes;

[[gnu::noinline]] uint8_t& textureTargetSlow(GLuint texture) {
    if (texture >= kFlatBufferNames) return otherTextureTargets[texture];
    if (texture >= flatTextureTargets.size()) flatTextureTargets.resize(size_t(texture) + 1, 0);
    return flatTextureTargets[texture];
}

// Every bind passes here: a name already in the flat table is found inline.
inline uint8_t& textureTargetOf(GLuint texture) {
    return texture < flatTextureTargets.size() ? flatTextureTargets[texture] : textureTargetSlow(texture);
}

bool isValidAlignment(GLint value) {
    return value == 1 || value == 2 || value == 4 || value == 8;
}

// Vertex array objects exist only in ES 3 contexts or with the OES extension;
// asking for the binding elsewhere would leave a GL error for the script to see.
bool contextHasVertexArrays() {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (version && std::strncmp(version, "OpenGL ES ", 10) == 0 && std::atoi(version + 10) >= 3)
        return true;
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    return extensions && std::strstr(extensions, "GL_OES_vertex_array_object");
}

// a x b + c in 64 bits, saturating so that an absurd layout never fits a buffer.
uint64_t mulAddSaturated(uint64_t a, uint64_t b, uint64_t c) {
    uint64_t product = 0;
    uint64_t sum = 0;
    if (__builtin_mul_overflow(a, b, &product) || __builtin_add_overflow(product, c, &sum))
        return UINT64_MAX;
    return sum;
}

// GL detaches a deleted texture or renderbuffer from the bound framebuffer
// (not from others): its record lets go of it too.
void detachDeleted(WebGLObjectType type, GLuint name) {
    engine::WebGLObject* bound = framebufferUse.record();
    if (name != 0 && bound && bound->usesName(type, name)) engine::webglSyncFramebufferAttachments();
}

} // namespace

void glStateCacheDropUses() {
    // Taken out of the state first: a release may run GL deletes that come
    // back through the cache.
    std::vector<engine::WebGLObject*> records;
    auto take = [&records](WebGLObjectUse& use) {
        if (engine::WebGLObject* record = use.take()) records.push_back(record);
    };
    take(arrayBufferUse);
    take(elementArrayBufferUse);
    for (auto& use : attributeUses) take(use);
    for (auto& unit : textureUses)
        for (auto& use : unit) take(use);
    take(programUse);
    take(framebufferUse);
    take(renderbufferUse);
    for (engine::WebGLObject* record : records) engine::webglReleaseUse(record);
}

void glStateCacheReset() {
    glStateCacheDropUses();
    useUnit = kGLStateCacheUnknown;
    arrayBuffer = kGLStateCacheUnknown;
    elementArrayBuffer = kGLStateCacheUnknown;
    attributes.fill(GLStateCacheVertexAttribute{});
    // The cache now says "nothing enabled"; make GL agree, or an attribute left
    // enabled by the previous engine (its buffer deleted at cleanup) would be
    // drawn from as a client pointer without any check.
    for (GLuint i = 0; i < kGLStateCacheMaxVertexAttributes; ++i) glDisableVertexAttribArray(i);
    enabledMask = 0;
    unpackAlignment = -1;
    unpackFlipY = false;
    unpackPremultiplyAlpha = false;
    // Names may belong to another context now.
    currentProgram = kGLStateCacheUnknown;
    programs.clear();
    flatBufferSizes.clear();
    otherBufferSizes.clear();
    unitBindings = unknownUnitBindings();
    bindingUnit = kUnitAsk;
    maxCombinedUnits = -1;
    flatTextureTargets.clear();
    otherTextureTargets.clear();
    blendFactors.fill(kGLStateCacheUnknown);
}

void glStateCacheActiveTexture(GLenum unit) {
    uint32_t index = unit - GL_TEXTURE0;
    if (index < kGLStateCacheMaxTextureUnits) activeUnit = uint8_t(index);
    if (maxCombinedUnits < 0) {
        GLint units = 0;
        glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
        maxCombinedUnits = units;
    }
    // GL refuses a unit past its maximum and keeps the active one.
    if (index < uint32_t(maxCombinedUnits)) {
        bindingUnit = index < kGLStateCacheMaxTextureUnits ? uint8_t(index) : kUnitOutside;
        useUnit = index;
    }
    glActiveTexture(unit);
}

namespace {

// setUse makes a unit's use hold the texture's record.
template <typename SetUse>
inline void bindTexture(GLenum target, GLuint texture, SetUse setUse) {
    textureUnits[activeUnit] = {target, texture};
    const int slot = target == GL_TEXTURE_2D ? 0 : target == GL_TEXTURE_CUBE_MAP ? 1 : -1;
    if (slot >= 0) {
        // GL refuses a texture already bound to the other target; its unit keeps what it had.
        bool accepted = true;
        if (texture != 0) {
            uint8_t& known = textureTargetOf(texture);
            if (known == 0) known = uint8_t(slot + 1);
            accepted = known == uint8_t(slot + 1);
        }
        if (bindingUnit == kUnitAsk || useUnit == kGLStateCacheUnknown) {
            GLint active = GL_TEXTURE0;
            glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
            const uint32_t index = uint32_t(active) - GL_TEXTURE0;
            bindingUnit = index < kGLStateCacheMaxTextureUnits ? uint8_t(index) : kUnitOutside;
            useUnit = index;
        }
        if (accepted) setUse(textureUse(useUnit, size_t(slot)));
        if (bindingUnit < kGLStateCacheMaxTextureUnits) {
            uint32_t& bound = unitBindings[bindingUnit][size_t(slot)];
            if (accepted && bound == texture) return;
            // A target learnt after a reset may be wrong: then what GL does is not known.
            bound = accepted ? texture : kGLStateCacheUnknown;
        }
    }
    glBindTexture(target, texture);
}

} // namespace

void glStateCacheBindTexture(GLenum target, GLuint texture) {
    bindTexture(target, texture, [texture](WebGLObjectUse& use) { use.set(WebGLObjectType::TEXTURE, texture); });
}

void glStateCacheBindTexture(GLenum target, GLuint texture, engine::WebGLObject* record) {
    assert(engine::webglObjectMapFind(WebGLObjectType::TEXTURE, texture) == record);
    bindTexture(target, texture, [record](WebGLObjectUse& use) { use.set(record); });
}

void glStateCacheDeleteTextures(GLsizei count, const GLuint* textures) {
    for (GLsizei i = 0; i < count; ++i) {
        const GLuint name = textures[i];
        if (name == 0) continue;
        if (name < flatTextureTargets.size()) flatTextureTargets[name] = 0;
        else otherTextureTargets.erase(name);
        for (auto& unit : unitBindings)
            for (uint32_t& bound : unit)
                if (bound == name) bound = 0;
        for (auto& unit : textureUses)
            for (WebGLObjectUse& use : unit)
                if (use.holds(name)) use.clear();
    }
    glDeleteTextures(count, textures);
    for (GLsizei i = 0; i < count; ++i) detachDeleted(WebGLObjectType::TEXTURE, textures[i]);
}

namespace {

bool isBlendFactor(GLenum factor, bool source) {
    switch (factor) {
    case GL_ZERO:
    case GL_ONE:
    case GL_SRC_COLOR:
    case GL_ONE_MINUS_SRC_COLOR:
    case GL_DST_COLOR:
    case GL_ONE_MINUS_DST_COLOR:
    case GL_SRC_ALPHA:
    case GL_ONE_MINUS_SRC_ALPHA:
    case GL_DST_ALPHA:
    case GL_ONE_MINUS_DST_ALPHA:
    case GL_CONSTANT_COLOR:
    case GL_ONE_MINUS_CONSTANT_COLOR:
    case GL_CONSTANT_ALPHA:
    case GL_ONE_MINUS_CONSTANT_ALPHA: return true;
    case GL_SRC_ALPHA_SATURATE: return source;
    default: return false;
    }
}

// True when GL already has these factors; otherwise remembers them when GL
// will take them (it refuses the whole call for one bad factor).
bool blendFactorsHeld(GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha) {
    if (!isBlendFactor(srcRGB, true) || !isBlendFactor(dstRGB, false) || !isBlendFactor(srcAlpha, true) ||
        !isBlendFactor(dstAlpha, false))
        return false;
    const std::array<uint32_t, 4> next{srcRGB, dstRGB, srcAlpha, dstAlpha};
    if (next == blendFactors) return true;
    blendFactors = next;
    return false;
}

} // namespace

void glStateCacheBlendFunc(GLenum sfactor, GLenum dfactor) {
    if (blendFactorsHeld(sfactor, dfactor, sfactor, dfactor)) return;
    glBlendFunc(sfactor, dfactor);
}

void glStateCacheBlendFuncSeparate(GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha) {
    if (blendFactorsHeld(srcRGB, dstRGB, srcAlpha, dstAlpha)) return;
    glBlendFuncSeparate(srcRGB, dstRGB, srcAlpha, dstAlpha);
}

void glStateCacheBindBuffer(GLenum target, GLuint buffer) {
    if (target == GL_ARRAY_BUFFER) {
        arrayBufferUse.set(WebGLObjectType::BUFFER, buffer);
        if (arrayBuffer == buffer) return;
        arrayBuffer = buffer;
    } else if (target == GL_ELEMENT_ARRAY_BUFFER) {
        elementArrayBufferUse.set(WebGLObjectType::BUFFER, buffer);
        if (elementArrayBuffer == buffer) return;
        elementArrayBuffer = buffer;
    }
    glBindBuffer(target, buffer);
}

void glStateCacheDeleteBuffers(GLsizei count, const GLuint* buffers) {
    for (GLsizei i = 0; i < count; ++i) {
        GLuint name = buffers[i];
        if (name == 0) continue; // GL ignores 0
        // A name may be cached as both: each binding falls back to 0 in GL.
        if (arrayBuffer == name) arrayBuffer = kGLStateCacheUnknown;
        if (elementArrayBuffer == name) elementArrayBuffer = kGLStateCacheUnknown;
        for (auto& attribute : attributes)
            if (attribute.buffer == name) attribute.buffer = 0;
        for (WebGLObjectUse* use : {&arrayBufferUse, &elementArrayBufferUse})
            if (use->holds(name)) use->clear();
        for (WebGLObjectUse& use : attributeUses)
            if (use.holds(name)) use.clear();
        glStateCacheForgetBufferSize(name);
    }
    glDeleteBuffers(count, buffers);
}

void glStateCacheEnableVertexAttribArray(GLuint index) {
    if (index >= kGLStateCacheMaxVertexAttributes) return;
    uint32_t bit = 1u << index;
    if (enabledMask & bit) return;
    enabledMask |= bit;
    glEnableVertexAttribArray(index);
}

void glStateCacheDisableVertexAttribArray(GLuint index) {
    if (index >= kGLStateCacheMaxVertexAttributes) return;
    uint32_t bit = 1u << index;
    if (!(enabledMask & bit)) return;
    glDisableVertexAttribArray(index);
    enabledMask &= ~bit;
}

void glStateCacheVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized,
                                     GLsizei stride, GLintptr offset) {
    if (index >= kGLStateCacheMaxVertexAttributes) return;
    glStateCacheAssertDefaultVertexArray();
    // The record must name the buffer GL really uses, or the draw check would
    // measure the wrong one; after a reset ask GL once.
    if (arrayBuffer == kGLStateCacheUnknown) {
        GLint bound = 0;
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
        arrayBuffer = uint32_t(bound);
    }
    attributeUses[index].set(WebGLObjectType::BUFFER, arrayBuffer);
    GLStateCacheVertexAttribute& record = attributes[index];
    const bool normalizes = normalized != GL_FALSE;
    // A record on buffer 0 (reset, or its buffer deleted) never matches.
    if (record.buffer != 0 && record.buffer == arrayBuffer && record.size == size && record.type == type &&
        record.normalized == normalizes && record.stride == stride && record.offset == int64_t(offset))
        return;
    record = {index, arrayBuffer, size, type, normalizes, stride, int64_t(offset)};
    glVertexAttribPointer(index, size, type, normalized, stride, reinterpret_cast<const void*>(offset));
}

uint32_t glStateCacheComponentSize(GLenum type) {
    switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE: return 1;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT: return 2;
    case GL_FLOAT: return 4;
    default: return 0;
    }
}

uint32_t glStateCacheVertexStride() {
    uint32_t total = 0;
    for (uint32_t i = 0; i < kGLStateCacheMaxVertexAttributes; ++i) {
        const auto& attribute = attributes[i];
        if ((enabledMask & (1u << i)) && attribute.buffer == arrayBuffer)
            total += uint32_t(attribute.size) * glStateCacheComponentSize(attribute.type);
    }
    return total;
}

uint64_t glStateCacheEffectiveStride(const GLStateCacheVertexAttribute& attribute) {
    if (attribute.stride != 0) return uint64_t(uint32_t(attribute.stride));
    return uint64_t(uint32_t(attribute.size)) * glStateCacheComponentSize(attribute.type);
}

uint64_t glStateCacheBytesNeeded(const GLStateCacheVertexAttribute& attribute, uint64_t vertexCount) {
    if (vertexCount == 0) return 0;
    // Layouts GL would refuse never fit any buffer.
    if (attribute.offset < 0 || attribute.stride < 0 || attribute.size < 1) return UINT64_MAX;
    uint64_t packed = uint64_t(attribute.size) * glStateCacheComponentSize(attribute.type);
    uint64_t last = mulAddSaturated(vertexCount - 1, glStateCacheEffectiveStride(attribute),
                                    uint64_t(attribute.offset));
    return last > UINT64_MAX - packed ? UINT64_MAX : last + packed;
}

void glStateCacheViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    glViewport(x, y, width, height);
}

void glStateCacheScissor(GLint x, GLint y, GLsizei width, GLsizei height) {
    glScissor(x, y, width, height);
}

void glStateCacheBindFramebuffer(GLenum target, GLuint framebuffer) {
    if (target == GL_FRAMEBUFFER) framebufferUse.set(WebGLObjectType::FRAMEBUFFER, framebuffer);
    glBindFramebuffer(target, framebuffer);
}

void glStateCacheBindRenderbuffer(GLenum target, GLuint renderbuffer) {
    if (target == GL_RENDERBUFFER) renderbufferUse.set(WebGLObjectType::RENDERBUFFER, renderbuffer);
    glBindRenderbuffer(target, renderbuffer);
}

void glStateCacheDeleteRenderbuffer(GLuint renderbuffer) {
    if (renderbuffer != 0 && renderbufferUse.holds(renderbuffer)) renderbufferUse.clear();
    glDeleteRenderbuffers(1, &renderbuffer);
    detachDeleted(WebGLObjectType::RENDERBUFFER, renderbuffer);
}

void glStateCachePixelStorei(GLenum pname, GLint param) {
    switch (pname) {
    case GL_UNPACK_ALIGNMENT:
        if (param == unpackAlignment) return;
        glPixelStorei(pname, param);
        // GL keeps its old value for anything else, so caching it would lie.
        if (isValidAlignment(param)) unpackAlignment = param;
        return;
    case kUnpackFlipY: unpackFlipY = param != 0; return;
    case kUnpackPremultiplyAlpha: unpackPremultiplyAlpha = param != 0; return;
    case kUnpackColorspaceConversion: return;
    default: glPixelStorei(pname, param); return;
    }
}

// ---- Programs -----------------------------------------------------------------

namespace {

GLStateCacheProgram askProgram(GLuint program) {
    GLStateCacheProgram info;
    GLint linked = GL_FALSE, count = 0, maxLength = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    info.linked = linked != GL_FALSE;
    glGetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &count);
    glGetProgramiv(program, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &maxLength);
    std::string name(size_t(std::max(maxLength, 1)), '\0');
    for (GLint i = 0; i < count; ++i) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveAttrib(program, GLuint(i), GLsizei(name.size()), &length, &size, &type, name.data());
        GLint location = glGetAttribLocation(program, name.c_str());
        if (location < 0) continue;
        int columns = type == GL_FLOAT_MAT2 ? 2 : type == GL_FLOAT_MAT3 ? 3 : type == GL_FLOAT_MAT4 ? 4 : 1;
        for (int c = 0; c < columns * std::max(size, 1); ++c)
            if (location + c < 32) info.attributeMask |= 1u << (location + c);
    }
    return info;
}

} // namespace

void glStateCacheUseProgram(GLuint program) {
    if (program == currentProgram && currentProgram != kGLStateCacheUnknown &&
        (program == 0 || glStateCacheProgramInfo(program).linked)) {
        programUse.set(WebGLObjectType::PROGRAM, program);
        return;
    }
    glUseProgram(program);
    if (program == 0 || glStateCacheProgramInfo(program).linked) {
        currentProgram = program;
        programUse.set(WebGLObjectType::PROGRAM, program);
    }
}

void glStateCacheLinkProgram(GLuint program) {
    glLinkProgram(program);
    programs.erase(program);
}

void glStateCacheDeleteProgram(GLuint program) {
    glDeleteProgram(program);
    programs.erase(program);
}

void glStateCacheForgetProgram(GLuint program) { programs.erase(program); }

GLuint glStateCacheCurrentProgram() {
    if (currentProgram == kGLStateCacheUnknown) {
        GLint program = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        currentProgram = uint32_t(program);
    }
    return currentProgram;
}

const GLStateCacheProgram& glStateCacheProgramInfo(GLuint program) {
    auto it = programs.find(program);
    if (it == programs.end()) it = programs.emplace(program, askProgram(program)).first;
    return it->second;
}

// ---- Buffer sizes ---------------------------------------------------------------

int64_t glStateCacheBufferSize(GLuint buffer) {
    if (buffer < flatBufferSizes.size()) return flatBufferSizes[buffer];
    if (buffer < kFlatBufferNames || otherBufferSizes.empty()) return kGLStateCacheUnknownSize;
    auto it = otherBufferSizes.find(buffer);
    return it == otherBufferSizes.end() ? kGLStateCacheUnknownSize : it->second;
}

void glStateCacheSetBufferSize(GLuint buffer, int64_t size) {
    if (buffer >= kFlatBufferNames) {
        otherBufferSizes[buffer] = size;
        return;
    }
    if (buffer >= flatBufferSizes.size()) flatBufferSizes.resize(size_t(buffer) + 1, kGLStateCacheUnknownSize);
    flatBufferSizes[buffer] = size;
}

void glStateCacheForgetBufferSize(GLuint buffer) {
    if (buffer < flatBufferSizes.size()) flatBufferSizes[buffer] = kGLStateCacheUnknownSize;
    else if (buffer >= kFlatBufferNames) otherBufferSizes.erase(buffer);
}

bool glStateCacheUnpackFlipY() { return unpackFlipY; }
bool glStateCacheUnpackPremultiplyAlpha() { return unpackPremultiplyAlpha; }

uint32_t glStateCacheArrayBuffer() { return arrayBuffer; }
uint32_t glStateCacheElementArrayBuffer() { return elementArrayBuffer; }
uint32_t glStateCacheEnabledVertexAttribMask() { return enabledMask; }
int32_t glStateCacheUnpackAlignment() { return unpackAlignment; }
uint32_t glStateCacheActiveTextureUnit() { return activeUnit; }

const GLStateCacheVertexAttribute* glStateCacheVertexAttribute(GLuint index) {
    return index < kGLStateCacheMaxVertexAttributes ? &attributes[index] : nullptr;
}

GLStateCacheTextureUnit glStateCacheTextureUnit(uint32_t unit) {
    return unit < kGLStateCacheMaxTextureUnits ? textureUnits[unit] : GLStateCacheTextureUnit{};
}

bool glStateCacheDefaultVertexArrayBound() {
    if (!contextHasVertexArrays()) return true;
    GLint bound = 0;
    glGetIntegerv(kVertexArrayBinding, &bound);
    return bound == 0;
}

void glStateCacheAssertDefaultVertexArray() {
#ifndef NDEBUG
    assert(glStateCacheDefaultVertexArrayBound() && "the GL state cache shadows vertex array 0 only");
#endif
}
