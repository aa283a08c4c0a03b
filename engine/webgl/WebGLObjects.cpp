#include "engine/webgl/WebGLObjects.h"

#include "engine/script-engine/Value.h"
#include "engine/webgl/GLStateCache.h"

#include <GLES2/gl2.h>

#include <cstdio>
#include <optional>
#include <unordered_map>

namespace engine {
namespace {

using RecordMap = std::unordered_map<uint32_t, WebGLObject*>;

// Never destroyed: records and script values may outlive static destruction.
RecordMap& recordMap(WebGLObject::Type type) {
    static RecordMap* maps = [] {
        auto* m = new RecordMap[WebGLObject::kTypeCount];
        for (uint32_t i = 0; i < WebGLObject::kTypeCount; ++i) {
            m[i].max_load_factor(1.0f);
        }
        return m;
    }();
    return maps[static_cast<uint32_t>(type)];
}

std::unordered_map<uint32_t, se::Value>& shaderObjects() {
    static auto* map = [] {
        auto* m = new std::unordered_map<uint32_t, se::Value>();
        m->max_load_factor(1.0f);
        return m;
    }();
    return *map;
}

std::optional<uint32_t> s_viewFramebuffer;
uint32_t s_defaultFramebuffer = 0;
se::Class* s_classes[WebGLObject::kTypeCount] = {};
se::Class* s_baseClass = nullptr;

} // namespace

void webglDeleteGLName(WebGLObject::Type type, uint32_t name) {
    GLuint glName = name;
    switch (type) {
    case WebGLObject::Type::TEXTURE: glStateCacheDeleteTextures(1, &glName); break;
    case WebGLObject::Type::BUFFER: glStateCacheDeleteBuffers(1, &glName); break;
    case WebGLObject::Type::RENDERBUFFER: glDeleteRenderbuffers(1, &glName); break;
    case WebGLObject::Type::FRAMEBUFFER: glDeleteFramebuffers(1, &glName); break;
    case WebGLObject::Type::PROGRAM: glStateCacheDeleteProgram(glName); break;
    case WebGLObject::Type::SHADER: glDeleteShader(glName); break;
    }
}

WebGLObject::WebGLObject(uint32_t name, Type type) : _id(name), _type(type) {}

WebGLObject::~WebGLObject() {
    // Whatever path forgot the name, no entry may point at a dead record.
    unmap();
}

uint32_t WebGLObject::releasedName(Type type) {
    return type == Type::FRAMEBUFFER ? s_defaultFramebuffer : 0;
}

const char* WebGLObject::className(Type type) {
    static constexpr const char* kNames[kTypeCount] = {"WebGLTexture",     "WebGLBuffer",  "WebGLRenderbuffer",
                                                       "WebGLFramebuffer", "WebGLProgram", "WebGLShader"};
    return kNames[static_cast<uint32_t>(type)];
}

void WebGLObject::unmap() {
    if (!_mapped) {
        return;
    }
    RecordMap& map = recordMap(_type);
    auto it = map.find(_mappedName);
    if (it != map.end() && it->second == this) {
        map.erase(it);
    }
    _mapped = false;
}

void WebGLObject::destroyName() {
    if (_owned) {
        printf("Destroy %s (%u) by GC\n", className(_type), _id);
        fflush(stdout);
        webglDeleteGLName(_type, _id);
        _owned = false;
    }
    unmap();
}

WebGLObject* webglObjectMapFind(WebGLObject::Type type, uint32_t name) {
    RecordMap& map = recordMap(type);
    auto it = map.find(name);
    return it == map.end() ? nullptr : it->second;
}

void webglObjectMapInsert(WebGLObject* record) {
    record->unmap();
    RecordMap& map = recordMap(record->_type);
    auto [it, inserted] = map.try_emplace(record->_id, record);
    if (!inserted && it->second != record) {
        // GL handed the name out again, so the older record cannot own it
        // any more (it was deleted behind that record's back).
        WebGLObject* old = it->second;
        old->_mapped = false;
        old->forgetName();
        it->second = record;
    }
    record->_mapped = true;
    record->_mappedName = record->_id;
}

void webglObjectMapRemove(WebGLObject::Type type, uint32_t name) {
    RecordMap& map = recordMap(type);
    auto it = map.find(name);
    if (it == map.end()) {
        return;
    }
    WebGLObject* record = it->second;
    map.erase(it);
    record->_mapped = false;
    record->forgetName();
}

size_t webglObjectMapSize(WebGLObject::Type type) { return recordMap(type).size(); }

void webglShaderObjectMapInsert(uint32_t name, const se::Value& value) { shaderObjects()[name] = value; }

bool webglShaderObjectMapFind(uint32_t name, se::Value* out) {
    auto& map = shaderObjects();
    auto it = map.find(name);
    if (it == map.end()) {
        return false;
    }
    *out = it->second;
    return true;
}

void webglShaderObjectMapErase(uint32_t name) {
    auto& map = shaderObjects();
    auto it = map.find(name);
    if (it != map.end()) {
        // Move the value out first: unrooting may run script-side cleanup.
        se::Value value = std::move(it->second);
        map.erase(it);
    }
}

void webglShaderObjectMapClear() {
    auto& map = shaderObjects();
    std::unordered_map<uint32_t, se::Value> values;
    values.swap(map);
    values.clear();
}

size_t webglShaderObjectMapSize() { return shaderObjects().size(); }

void webglSetViewFramebuffer(uint32_t name) { s_viewFramebuffer = name; }

void webglClearViewFramebuffer() { s_viewFramebuffer.reset(); }

void webglRefreshDefaultFramebuffer() {
    if (s_viewFramebuffer) {
        s_defaultFramebuffer = *s_viewFramebuffer;
        return;
    }
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    s_defaultFramebuffer = static_cast<uint32_t>(bound);
}

uint32_t webglDefaultFramebuffer() { return s_defaultFramebuffer; }

void webglSetScriptClass(WebGLObject::Type type, se::Class* cls) { s_classes[static_cast<uint32_t>(type)] = cls; }

se::Class* webglScriptClass(WebGLObject::Type type) { return s_classes[static_cast<uint32_t>(type)]; }

void webglSetBaseScriptClass(se::Class* cls) { s_baseClass = cls; }

se::Class* webglBaseScriptClass() { return s_baseClass; }

} // namespace engine
