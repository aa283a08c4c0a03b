#include "engine/webgl/WebGLObjects.h"

#include "engine/script-engine/NativePtrToSeObjectMap.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/ScriptEngine.h"
#include "engine/script-engine/Value.h"
#include "engine/webgl/GLStateCache.h"

#include <GLES2/gl2.h>

#include <cstdio>
#include <optional>
#include <unordered_map>
#include <vector>

namespace engine {
namespace {

// Records by GL name. GL hands out small names, so most sit in a flat table
// (binds look a record up on every call that changes a binding).
class RecordMap {
public:
    static constexpr uint32_t kFlatNames = 4096;

    RecordMap() { _other.max_load_factor(1.0f); }

    WebGLObject* find(uint32_t name) const {
        if (name < kFlatNames) return name < _flat.size() ? _flat[name] : nullptr;
        auto it = _other.find(name);
        return it == _other.end() ? nullptr : it->second;
    }
    // record is not null.
    void put(uint32_t name, WebGLObject* record) {
        if (name >= kFlatNames) {
            _other[name] = record;
            return;
        }
        if (name >= _flat.size()) _flat.resize(size_t(name) + 1, nullptr);
        if (!_flat[name]) ++_flatCount;
        _flat[name] = record;
    }
    void erase(uint32_t name) {
        if (name >= kFlatNames) {
            _other.erase(name);
            return;
        }
        if (name < _flat.size() && _flat[name]) {
            _flat[name] = nullptr;
            --_flatCount;
        }
    }
    size_t size() const { return _flatCount + _other.size(); }

private:
    std::vector<WebGLObject*> _flat;
    size_t _flatCount = 0;
    std::unordered_map<uint32_t, WebGLObject*> _other;
};

// Never destroyed: records and script values may outlive static destruction.
RecordMap& recordMap(WebGLObject::Type type) {
    static RecordMap* maps = new RecordMap[WebGLObject::kTypeCount];
    return maps[static_cast<uint32_t>(type)];
}


size_t s_live[WebGLObject::kTypeCount] = {};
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
    case WebGLObject::Type::RENDERBUFFER: glStateCacheDeleteRenderbuffer(glName); break;
    case WebGLObject::Type::FRAMEBUFFER: glDeleteFramebuffers(1, &glName); break;
    case WebGLObject::Type::PROGRAM: glStateCacheDeleteProgram(glName); break;
    case WebGLObject::Type::SHADER: glDeleteShader(glName); break;
    }
}

void WebGLObjectUse::set(WebGLObject* record) {
    if (record == _record) return;
    if (record) {
        record->retain();
        if (_roots) record->addUse();
    }
    // The slot changes before anything is released, so a release that ends
    // up in GL code finds the state as GL has it.
    WebGLObject* old = _record;
    _record = record;
    if (old) webglReleaseUse(old, _roots);
}

void webglReleaseUse(WebGLObject* record, bool rootsScriptObject) {
    if (rootsScriptObject) record->removeUse();
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (record->getReferenceCount() > 1 || (engine && engine->isInCleanup())) {
        record->release();
    } else {
        record->autorelease();
    }
}

void WebGLObjectUse::clearNow() {
    WebGLObject* old = _record;
    _record = nullptr;
    if (old) {
        if (_roots) old->removeUse();
        old->release();
    }
}

WebGLObject::WebGLObject(uint32_t name, Type type) : _id(name), _type(type) {
    ++s_live[static_cast<uint32_t>(type)];
    if (se::ScriptEngine* engine = se::ScriptEngine::getInstance()) engine->addNativeMemory(kNativeBytes);
}

void WebGLObject::noteStorage(uint64_t bytes) {
    if (bytes <= _storageNoted) return;
    if (se::ScriptEngine* engine = se::ScriptEngine::getInstance()) engine->addNativeMemory(size_t(bytes - _storageNoted));
    _storageNoted = bytes;
}

size_t WebGLObject::liveCount(Type type) { return s_live[static_cast<uint32_t>(type)]; }

namespace {

WebGLShader* shaderRecord(uint32_t name) {
    return static_cast<WebGLShader*>(webglObjectMapFind(WebGLObject::Type::SHADER, name));
}

} // namespace

void webglShaderSourced(uint32_t shader, size_t bytes) {
    if (WebGLShader* record = shaderRecord(shader)) {
        record->sourceBytes = bytes;
        record->noteStorage(bytes);
    }
}

void webglShaderCompiled(uint32_t shader) {
    if (WebGLShader* record = shaderRecord(shader)) {
        const uint64_t source = record->sourceBytes;
        record->noteStorage(source + kCompiledShaderBytes + source * kCompiledShaderBytesPerSourceByte);
    }
}

void webglProgramLinked(uint32_t program) {
    WebGLObject* record = webglObjectMapFind(WebGLObject::Type::PROGRAM, program);
    if (!record) return;
    // The attached shaders' sources, deleted ones included: GL keeps them
    // while they are attached.
    uint64_t source = 0;
    for (uint32_t i = 0; i < WebGLObject::kUseSlots; ++i) {
        WebGLObject* used = record->use(i).record();
        if (used && used->type() == WebGLObject::Type::SHADER) source += static_cast<WebGLShader*>(used)->sourceBytes;
    }
    record->noteStorage(kLinkedProgramBytes + source * kLinkedProgramBytesPerSourceByte);
}

WebGLObject::~WebGLObject() {
    --s_live[static_cast<uint32_t>(_type)];
    if (se::ScriptEngine* engine = se::ScriptEngine::getInstance()) {
        engine->noteNativeMemoryFreed(size_t(kNativeBytes + _storageNoted));
    }
    // Whatever path forgot the name, no entry may point at a dead record.
    unmap();
    for (WebGLObjectUse& use : _uses) use.clearNow();
    unpin();
}

void WebGLObject::addUse() {
    // Checked before rooting (pinIfUsed): rooting a script object the
    // collector found dead would keep a cell that is about to be freed.
    if (_useCount++ == 0) pinIfUsed();
}

namespace {

// Records whose last use ended, each with a reference, waiting to be
// unpinned: the root comes off at the next drain of the release pool if the
// record is still unused by then. A record bound and unbound many times a
// frame (two textures taking turns on a unit) then roots once a frame, not
// at every bind: a root and an unroot are two calls into the script engine's
// protection table, several times the cost of the bind. Once this many
// wait, they are unpinned at once: a script that binds thousands of objects
// a frame and drops them would otherwise keep them all alive to the end of
// the frame, and the collections within it would promote them to the old
// generation, which only rare full collections sweep.
constexpr size_t kMaxPendingUnpins = 256;

std::vector<WebGLObject*>& pendingUnpins() {
    static auto* list = new std::vector<WebGLObject*>();
    return *list;
}

// atDrain: the pool is draining, so a record may go at once; otherwise
// (inside a GL call) its last reference goes through the pool.
void unpinPending(bool atDrain) {
    std::vector<WebGLObject*> records;
    records.swap(pendingUnpins());
    for (WebGLObject* record : records) {
        record->unpinIfUnused();
        if (atDrain) record->release();
        else record->autorelease();
    }
}

class UnpinAtDrain final : public Ref {
public:
    ~UnpinAtDrain() override { unpinPending(true); }
};

} // namespace

void WebGLObject::removeUse() {
    if (_useCount == 0) return;
    if (--_useCount > 0 || !_pinned || _unpinScheduled) return;
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!engine || engine->isInCleanup()) {
        unpin();
        return;
    }
    _unpinScheduled = true;
    retain();
    std::vector<WebGLObject*>& pending = pendingUnpins();
    if (pending.empty()) (new UnpinAtDrain())->autorelease();
    pending.push_back(this);
    // Unrooting inside a collection is not possible; the drain does it then.
    if (pending.size() >= kMaxPendingUnpins && !engine->isGarbageCollecting()) unpinPending(false);
}

void WebGLObject::unpinIfUnused() {
    _unpinScheduled = false;
    if (_useCount == 0) unpin();
}

void WebGLObject::pinIfUsed() {
    if (_useCount == 0 || _pinned) return;
    se::Object* obj = se::Object::findLiveByNativePtr(this);
    if (!obj) return;
    obj->root();
    _pinned = obj; // with the reference findLiveByNativePtr added
}

bool WebGLObject::usesName(Type type, uint32_t name) const {
    for (const WebGLObjectUse& use : _uses) {
        if (use.record() && use.record()->type() == type && use.holds(name)) return true;
    }
    return false;
}

void WebGLObject::unpin() {
    se::Object* obj = _pinned;
    if (!obj) return;
    _pinned = nullptr;
    // A handle of a released engine has nothing left to unroot.
    if (!obj->isCleaned()) obj->unroot();
    obj->dropReference();
}

void WebGLObject::forgetName() {
    _id = releasedName(_type);
    _owned = false;
    // Deleting a framebuffer detaches everything; a deleted program is no
    // longer the script's to draw with.
    for (WebGLObjectUse& use : _uses) use.clear();
    webglTraceUses(this);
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
    if (map.find(_mappedName) == this) {
        map.erase(_mappedName);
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
    // The GL object is gone, so what it used is free (at once: destructors
    // run at the pool's drain or in cleanup, outside GL calls and batches).
    for (WebGLObjectUse& use : _uses) use.clearNow();
}

WebGLObject* webglObjectMapFind(WebGLObject::Type type, uint32_t name) { return recordMap(type).find(name); }

void webglObjectMapInsert(WebGLObject* record) {
    record->unmap();
    RecordMap& map = recordMap(record->_type);
    WebGLObject* old = map.find(record->_id);
    map.put(record->_id, record);
    if (old && old != record) {
        // GL handed the name out again, so the older record cannot own it
        // any more (it was deleted behind that record's back).
        old->_mapped = false;
        old->forgetName();
    }
    record->_mapped = true;
    record->_mappedName = record->_id;
}

void webglObjectMapRemove(WebGLObject::Type type, uint32_t name) {
    RecordMap& map = recordMap(type);
    WebGLObject* record = map.find(name);
    if (!record) {
        return;
    }
    map.erase(name);
    record->_mapped = false;
    record->forgetName();
}

size_t webglObjectMapSize(WebGLObject::Type type) { return recordMap(type).size(); }

void webglSyncAttachedShaders(uint32_t program) {
    WebGLObject* record = webglObjectMapFind(WebGLObject::Type::PROGRAM, program);
    // Only a program GL still has is asked, so no GL error is left behind.
    if (!record || !record->ownsName()) return;
    GLuint shaders[WebGLObject::kUseSlots] = {};
    GLsizei count = 0;
    glGetAttachedShaders(program, GLsizei(WebGLObject::kUseSlots), &count, shaders);
    for (uint32_t i = 0; i < WebGLObject::kUseSlots; ++i) {
        record->use(i).set(WebGLObject::Type::SHADER, i < uint32_t(count) ? shaders[i] : 0);
    }
    webglTraceUses(record);
}

void webglSyncFramebufferAttachments() {
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    WebGLObject* record = webglObjectMapFind(WebGLObject::Type::FRAMEBUFFER, uint32_t(bound));
    if (!record || !record->ownsName()) return;
    static constexpr GLenum kPoints[WebGLObject::kUseSlots] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT,
                                                               GL_STENCIL_ATTACHMENT};
    for (uint32_t i = 0; i < WebGLObject::kUseSlots; ++i) {
        GLint type = GL_NONE;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, kPoints[i], GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                              &type);
        // The name of an empty attachment point is an error to ask for.
        GLint name = 0;
        if (type == GL_TEXTURE || type == GL_RENDERBUFFER) {
            glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, kPoints[i], GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                                  &name);
        }
        record->use(i).set(type == GL_TEXTURE ? WebGLObject::Type::TEXTURE : WebGLObject::Type::RENDERBUFFER,
                           uint32_t(name));
    }
    webglTraceUses(record);
}

void webglTraceUses(WebGLObject* owner) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    // Inside a collection or the cleanup the script side cannot be asked.
    if (!owner || !engine || !engine->isValid() || engine->isInCleanup() || engine->isGarbageCollecting()) return;
    se::Object* obj = se::Object::findLiveByNativePtr(owner);
    if (!obj) return;
    for (uint32_t i = 0; i < WebGLObject::kUseSlots; ++i) {
        WebGLObject* used = owner->use(i).record();
        se::Object* usedObj = used ? se::Object::findLiveByNativePtr(used) : nullptr;
        obj->setTracedReference(i, usedObj);
        if (usedObj) usedObj->dropReference();
    }
    obj->dropReference();
}

void webglRecordToValue(WebGLObject* record, se::Value* out) {
    out->assignNull();
    if (!record) return;
    se::Class* cls = webglScriptClass(record->type());
    bool replaced = false;
    se::Object* obj = se::Object::findOrReplaceByNativePtr(record, cls, &replaced);
    if (!obj && cls && se::NativePtrToSeObjectMap::find(record) == se::NativePtrToSeObjectMap::end()) {
        // Its script object was finalized while GL state kept the record: a
        // new one holds a reference of its own, as the first one did.
        obj = se::Object::createWithClass(cls);
        if (!obj) return;
        record->retain();
        obj->setPrivateData(record);
        obj->addReference();
        replaced = true;
    }
    if (!obj) return;
    // A new object lives in the result (until the script holds it) before
    // anything that may allocate.
    out->assignObject(obj, replaced);
    obj->dropReference();
    if (replaced) {
        obj->defineOwnProperty("_id", se::Value(record->name()));
        record->pinIfUsed();
        webglTraceUses(record);
    }
}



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
