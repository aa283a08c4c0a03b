#pragma once
// The native records behind the scripts' WebGL objects: one reference-counted
// record per GL texture, buffer, renderbuffer, framebuffer, program or shader,
// the per-kind maps from GL name to record, the map that keeps shader script
// objects alive, and the default framebuffer that stands in for "no
// framebuffer". A record owns its GL name: its destructor deletes the GL
// object unless the script deleted it first.
// Main thread only, with the GL context current (records are released by the
// release pool's drain or by the script engine's cleanup, both on that thread).

#include "engine/foundation/Ref.h"
#include "engine/webgl/WebGLTextureLevels.h"

#include <cstddef>
#include <cstdint>

namespace se {
class Class;
class Value;
} // namespace se

namespace engine {

class WebGLObject : public Ref {
public:
    enum class Type : uint32_t {
        TEXTURE = 0,
        BUFFER = 1,
        RENDERBUFFER = 2,
        FRAMEBUFFER = 3,
        PROGRAM = 4,
        SHADER = 5,
    };
    static constexpr uint32_t kTypeCount = 6;

    ~WebGLObject() override;

    uint32_t name() const { return _id; }
    Type type() const { return _type; }
    // The name a record holds once it no longer owns a GL object: 0, or the
    // default framebuffer for framebuffers.
    static uint32_t releasedName(Type type);
    // Forgets the GL object without deleting it (the script deleted it).
    void forgetName() {
        _id = releasedName(_type);
        _owned = false;
    }
    bool ownsName() const { return _owned; }

    // "WebGLTexture" ... "WebGLShader".
    static const char* className(Type type);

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
    // The key this record was entered under, while it is entered.
    bool _mapped = false;
    uint32_t _mappedName = 0;
};

// What a record of one kind keeps beside its name.
template <WebGLObject::Type K>
struct WebGLObjectState {};
template <>
struct WebGLObjectState<WebGLObject::Type::TEXTURE> {
    WebGLTextureLevels levels;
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

// ---- Name -> record maps (one per kind; not owning) ---------------------

WebGLObject* webglObjectMapFind(WebGLObject::Type type, uint32_t name);
// Enters the record under its name. An entry left by a record that no longer
// holds that name (the name was deleted and GL reused it) is replaced.
void webglObjectMapInsert(WebGLObject* record);
// Makes the entry's record forget its name, then erases the entry.
void webglObjectMapRemove(WebGLObject::Type type, uint32_t name);
size_t webglObjectMapSize(WebGLObject::Type type);

// ---- Shader script objects kept alive until deleted -----------------------

// Keeps a copy of value (rooted) under name; an older entry of the same name
// is replaced.
void webglShaderObjectMapInsert(uint32_t name, const se::Value& value);
bool webglShaderObjectMapFind(uint32_t name, se::Value* out);
void webglShaderObjectMapErase(uint32_t name);
void webglShaderObjectMapClear();
size_t webglShaderObjectMapSize();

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
