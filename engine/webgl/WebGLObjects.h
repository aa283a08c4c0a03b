#pragma once
// The native records behind the scripts' WebGL objects: one reference-counted
// record per GL texture, buffer, renderbuffer, framebuffer, program or shader,
// the per-kind maps from GL name to record, and the default framebuffer that stands in for "no
// framebuffer". A record owns its GL name: its destructor deletes the GL
// object unless the script deleted it first. GL state that names an object
// (a binding, an attribute, an attachment, an attached shader) holds a
// reference to its record through a WebGLObjectUse, so collecting the script
// object never deletes what GL still uses.
// Main thread only, with the GL context current (records are released by the
// release pool's drain or by the script engine's cleanup, both on that thread).

#include "engine/foundation/Ref.h"
#include "engine/webgl/WebGLTextureLevels.h"

#include <cstddef>
#include <cstdint>

namespace se {
class Class;
class Object;
class Value;
} // namespace se

namespace engine {

class WebGLObject;

enum class WebGLObjectType : uint32_t {
    TEXTURE = 0,
    BUFFER = 1,
    RENDERBUFFER = 2,
    FRAMEBUFFER = 3,
    PROGRAM = 4,
    SHADER = 5,
};

// One place of GL state that names an object: holds a reference to the
// object's record while GL uses it. Giving up the last reference hands the
// record to the release pool, so its GL delete and "Destroy" line come at the
// next drain, never inside a GL call or a batch (at once while the script
// engine cleans up). A use of the context's own state (a binding, an
// attribute, the current program) also roots the record's script object; a
// use one record owns (an attachment, an attached shader) does not: the
// owner's script object keeps the used one's by a reference the collector
// traces (webglTraceUses). Trivially destructible: a global use never
// releases at process exit.
class WebGLObjectUse {
public:
    WebGLObjectUse() = default;
    // false: a use a record owns, which roots nothing.
    explicit WebGLObjectUse(bool rootsScriptObject) : _roots(rootsScriptObject) {}
    // A use is one reference: moving carries it along, copying is not possible.
    WebGLObjectUse(WebGLObjectUse&& other) noexcept : _record(other.take()), _roots(other._roots) {}
    WebGLObjectUse(const WebGLObjectUse&) = delete;
    WebGLObjectUse& operator=(const WebGLObjectUse&) = delete;

    WebGLObject* record() const { return _record; }
    // Holds the record entered under name now: nothing for 0 or a name without one.
    inline void set(WebGLObjectType type, uint32_t name);
    void set(WebGLObject* record);
    void clear() { set(nullptr); }
    // Gives the reference up at once (destructors, which run outside GL calls).
    void clearNow();
    // Empties the use and hands its reference to the caller.
    WebGLObject* take() {
        WebGLObject* record = _record;
        _record = nullptr;
        return record;
    }
    // Whether the held record owns the GL name name.
    inline bool holds(uint32_t name) const;
    bool rootsScriptObject() const { return _roots; }

private:
    WebGLObject* _record = nullptr;
    bool _roots = true;
};

class WebGLObject : public Ref {
public:
    using Type = WebGLObjectType;
    static constexpr uint32_t kTypeCount = 6;

    ~WebGLObject() override;

    uint32_t name() const { return _id; }
    Type type() const { return _type; }
    // The name a record holds once it no longer owns a GL object: 0, or the
    // default framebuffer for framebuffers.
    static uint32_t releasedName(Type type);
    // Forgets the GL object without deleting it (the script deleted it); the
    // objects it used are let go.
    void forgetName();
    bool ownsName() const { return _owned; }

    // What this object's own GL state uses: a framebuffer's colour, depth and
    // stencil attachments, or a program's attached shaders.
    static constexpr uint32_t kUseSlots = 3;
    WebGLObjectUse& use(uint32_t slot) { return _uses[slot]; }
    // Whether one of them holds the object of that kind and GL name.
    bool usesName(Type type, uint32_t name) const;

    // "WebGLTexture" ... "WebGLShader".
    static const char* className(Type type);
    // Records of the kind alive now, named or not (tests, benchmarks).
    static size_t liveCount(Type type);

    // Counted by the context's uses (not by other references): while any
    // holds the record, its script object is rooted, as a browser's WebGL
    // keeps a bound object and its expandos; the root goes at the release
    // pool's next drain (the end of the frame) if no use holds it by then,
    // or sooner once 256 records wait for theirs. A
    // script object the collector already found dead is not rooted (a batch
    // binds by name): a query then makes a new one (webglRecordToValue),
    // which pinIfUsed roots.
    void addUse();
    void removeUse();
    uint32_t useCount() const { return _useCount; }
    bool holdsScriptObject() const { return _pinned != nullptr; }
    // The drain's half of removeUse.
    void unpinIfUnused();
    // Roots the live script object if a use holds the record and none is rooted.
    void pinIfUsed();

    // What the driver and this record keep for one object before any storage
    // (about 1.3 KiB a texture or buffer with Mesa), counted for the collector
    // when the record is made.
    static constexpr size_t kNativeBytes = 1024;
    // The GL storage the object holds now, in bytes (a buffer's size, a
    // texture's images): what it grew past the most it held before is
    // counted for the collector (ScriptEngine::addNativeMemory), so a dropped
    // object that holds much is collected sooner.
    void noteStorage(uint64_t bytes);

protected:
    WebGLObject(uint32_t name, Type type);
    // Deletes the GL object if still owned, printing the "by GC" line.
    void destroyName();

private:
    friend void webglObjectMapInsert(WebGLObject* record);
    friend void webglObjectMapRemove(Type type, uint32_t name);
    void unmap();

    uint32_t _id;
    Type _type;
    bool _owned = true;
    WebGLObjectUse _uses[kUseSlots] = {WebGLObjectUse(false), WebGLObjectUse(false), WebGLObjectUse(false)};
    // The key this record was entered under, while it is entered.
    bool _mapped = false;
    uint32_t _mappedName = 0;
    uint32_t _useCount = 0;
    // Rooted, with a reference, while _useCount > 0 and until the drain
    // after it fell to 0.
    se::Object* _pinned = nullptr;
    bool _unpinScheduled = false;
    uint64_t _storageNoted = 0;
    void unpin();
};

// What a record of one kind keeps beside its name.
template <WebGLObject::Type K>
struct WebGLObjectState {};
template <>
struct WebGLObjectState<WebGLObject::Type::TEXTURE> {
    WebGLTextureLevels levels;
};
template <>
struct WebGLObjectState<WebGLObject::Type::SHADER> {
    // The length of the source last given (shaderSource).
    size_t sourceBytes = 0;
};

template <WebGLObject::Type K>
class WebGLObjectOfType final : public WebGLObject, public WebGLObjectState<K> {
public:
    static constexpr Type kType = K;
    explicit WebGLObjectOfType(uint32_t name) : WebGLObject(name, K) {}
    ~WebGLObjectOfType() override { destroyName(); }
};

using WebGLTexture = WebGLObjectOfType<WebGLObject::Type::TEXTURE>;
using WebGLBuffer = WebGLObjectOfType<WebGLObject::Type::BUFFER>;
using WebGLRenderbuffer = WebGLObjectOfType<WebGLObject::Type::RENDERBUFFER>;
using WebGLFramebuffer = WebGLObjectOfType<WebGLObject::Type::FRAMEBUFFER>;
using WebGLProgram = WebGLObjectOfType<WebGLObject::Type::PROGRAM>;
using WebGLShader = WebGLObjectOfType<WebGLObject::Type::SHADER>;

// ---- What the driver keeps of shaders and programs ------------------------
//
// Counted as the records' storage (WebGLObject::noteStorage), so dropped
// shaders and programs are collected by what the driver holds for them and
// not by their small script objects. The figures are Mesa's (llvmpipe;
// engine/webgl/README.md): a compiled shader keeps its source and about
// 16-200 KiB of compiler output, growing with the source; a linked program
// about 0.8 MiB for the smallest shaders and some 360 bytes more per byte of
// their source, and its first draw adds the code compiled for it (a
// resident size of about 0.8 MiB for the smallest, 6 MiB for 5,000 bytes of
// source).
constexpr size_t kCompiledShaderBytes = 32 * 1024;
constexpr size_t kCompiledShaderBytesPerSourceByte = 64;
constexpr size_t kLinkedProgramBytes = 1024 * 1024;
constexpr size_t kLinkedProgramBytesPerSourceByte = 1024;

// After glShaderSource, glCompileShader and glLinkProgram (immediate or
// batched) of the named object; a name without a record counts nothing.
void webglShaderSourced(uint32_t shader, size_t bytes);
void webglShaderCompiled(uint32_t shader);
void webglProgramLinked(uint32_t program);

// ---- Name -> record maps (one per kind; not owning) ---------------------

WebGLObject* webglObjectMapFind(WebGLObject::Type type, uint32_t name);
// Enters the record under its name. An entry left by a record that no longer
// holds that name (the name was deleted and GL reused it) is replaced.
void webglObjectMapInsert(WebGLObject* record);
// Makes the entry's record forget its name, then erases the entry.
void webglObjectMapRemove(WebGLObject::Type type, uint32_t name);
size_t webglObjectMapSize(WebGLObject::Type type);

// Gives up a reference a use held (one of the context's own, which counts
// for the root, unless rootsScriptObject is false): at once while others
// remain or the script engine cleans up, else through the release pool.
void webglReleaseUse(WebGLObject* record, bool rootsScriptObject = true);

void WebGLObjectUse::set(WebGLObjectType type, uint32_t name) {
    // The common case of a repeated bind asks no map.
    if (_record ? _record->ownsName() && _record->name() == name && _record->type() == type : name == 0) return;
    set(webglObjectMapFind(type, name));
}

bool WebGLObjectUse::holds(uint32_t name) const {
    return _record && _record->ownsName() && _record->name() == name;
}

// After attachShader or detachShader: the program's record holds the shaders
// GL has attached to it.
void webglSyncAttachedShaders(uint32_t program);
// After a framebuffer attachment call, or the deletion of a texture or
// renderbuffer attached to it: the bound framebuffer's record holds what GL
// has attached to it.
void webglSyncFramebufferAttachments();
// The owner's live script object keeps the live script objects of what the
// record uses (its attachments or attached shaders), and nothing else, by
// references the collector traces. Null: nothing.
void webglTraceUses(WebGLObject* owner);
// The script object a query hands a script for a record: its own while it is
// alive; otherwise a new one of the record's kind ("_id" its name), which
// takes the place of the one the collector found dead, or of one already
// finalized with a reference of its own; rooted while GL state uses the
// record. Null for null.
void webglRecordToValue(WebGLObject* record, se::Value* out);

// ---- Default framebuffer --------------------------------------------------

// The application names the GL view's framebuffer before every script-engine
// start; what scripts mean by a null framebuffer.
void webglSetViewFramebuffer(uint32_t name);
// Forgets the application's name (tests).
void webglClearViewFramebuffer();
// At registration: the view's framebuffer, or the current binding when the
// application named none.
void webglRefreshDefaultFramebuffer();
uint32_t webglDefaultFramebuffer();

// Deletes a GL object of the kind (buffers and programs through the state cache).
void webglDeleteGLName(WebGLObject::Type type, uint32_t name);

// ---- Script classes -------------------------------------------------------

// Set by the registration at every start; null before. WebGLObject's class is
// the base of the six kind classes.
void webglSetScriptClass(WebGLObject::Type type, se::Class* cls);
se::Class* webglScriptClass(WebGLObject::Type type);
void webglSetBaseScriptClass(se::Class* cls);
se::Class* webglBaseScriptClass();

} // namespace engine
