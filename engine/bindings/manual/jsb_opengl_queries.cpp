// The queries scripts need to build and debug their programs: getParameter,
// shader and program parameters, info logs, shader source and shaderSource.

#include "engine/bindings/manual/jsb_opengl_manual.h"

#include "engine/script-engine/NativePtrToSeObjectMap.h"
#include "engine/script-engine/Object.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using engine::WebGLObject;

namespace {

using TypedArrayType = se::Object::TypedArrayType;

// Hands a freshly created object to the return value. The value takes its hold first and only then
// is the creation reference dropped; in the other order the object could lose its last holder
// before the script receives it. A failed creation (null) becomes script null, so callers need not
// test for it.
void setNewObject(se::State& s, se::Object* obj) {
    if (!obj) {
        s.rval().assignNull();
        return;
    }
    s.rval().assignObject(obj, true);
    obj->dropReference();
}

// Copies `bytes` bytes, not elements: 16 bytes of FLOAT32 make a four-element array.
void setTypedArray(se::State& s, TypedArrayType type, const void* data, size_t bytes) {
    setNewObject(s, se::Object::createTypedArray(type, data, bytes));
}

// The script object bound to GL name `name` of a kind: null for no name or
// no script object, undefined for a name no record holds.
void setBoundObject(se::State& s, WebGLObject::Type type, GLint name) {
    // GL names start at 1, so 0 means that nothing is bound. Catching negatives here also keeps
    // the cast below from turning them into huge names.
    if (name < 1) {
        s.rval().assignNull();
        return;
    }
    // The kind is part of the lookup because GL numbers each kind separately: texture 3 and buffer
    // 3 can exist at once.
    WebGLObject* record = engine::webglObjectMapFind(type, static_cast<uint32_t>(name));
    if (!record) {
        s.rval().assignUndefined();
        return;
    }
    // Script objects are keyed by the address of the native record, not by the GL name, hence the
    // second lookup.
    auto it = se::NativePtrToSeObjectMap::find(record);
    if (it == se::NativePtrToSeObjectMap::end()) {
        s.rval().assignNull();
        return;
    }
    s.rval().assignObject(it->second, false);
}

// The first of four classifiers that getParameter tries in turn. Each one picks both the glGet
// call and the script type of the answer; their sets do not overlap, so a new name belongs in just
// one of them.
bool boolParameter(GLenum pname) {
    switch (pname) {
    case GL_CULL_FACE:
    case GL_DEPTH_TEST:
    case GL_DEPTH_WRITEMASK:
    case GL_STENCIL_TEST:
    case GL_DITHER:
    case GL_BLEND:
    case GL_SCISSOR_TEST:
    case GL_POLYGON_OFFSET_FILL:
    case GL_SAMPLE_COVERAGE_INVERT: return true;
    default: return false;
    }
}

// States that may hold fractions: a line width of 1.5 read through glGetIntegerv would lose its
// half.
bool floatParameter(GLenum pname) {
    switch (pname) {
    case GL_LINE_WIDTH:
    case GL_DEPTH_CLEAR_VALUE:
    case GL_POLYGON_OFFSET_UNITS:
    case GL_POLYGON_OFFSET_FACTOR:
    case GL_SAMPLE_COVERAGE_VALUE: return true;
    default: return false;
    }
}

// Single integers and enum values, which scripts receive as plain numbers. With unit 2 active,
// GL_ACTIVE_TEXTURE gives GL_TEXTURE0 + 2, that is 0x84C2 or 33986.
bool intParameter(GLenum pname) {
    switch (pname) {
    case GL_CULL_FACE_MODE:
    case GL_FRONT_FACE:
    case GL_DEPTH_FUNC:
    case GL_STENCIL_CLEAR_VALUE:
    case GL_STENCIL_FUNC:
    case GL_STENCIL_FAIL:
    case GL_STENCIL_PASS_DEPTH_FAIL:
    case GL_STENCIL_PASS_DEPTH_PASS:
    case GL_STENCIL_REF:
    case GL_UNPACK_ALIGNMENT:
    case GL_MAX_TEXTURE_SIZE:
    case GL_STENCIL_BITS:
    case GL_BLEND_EQUATION_RGB:
    case GL_BLEND_DST_RGB:
    case GL_BLEND_SRC_RGB:
    case GL_BLEND_DST_ALPHA:
    case GL_BLEND_SRC_ALPHA:
    case GL_GENERATE_MIPMAP_HINT:
    case GL_ACTIVE_TEXTURE:
    case GL_MAX_RENDERBUFFER_SIZE:
    case GL_MAX_CUBE_MAP_TEXTURE_SIZE:
    case GL_NUM_COMPRESSED_TEXTURE_FORMATS:
    case GL_STENCIL_BACK_FUNC:
    case GL_STENCIL_BACK_FAIL:
    case GL_STENCIL_BACK_PASS_DEPTH_FAIL:
    case GL_STENCIL_BACK_PASS_DEPTH_PASS:
    case GL_BLEND_EQUATION_ALPHA:
    case GL_MAX_VERTEX_ATTRIBS:
    case GL_MAX_TEXTURE_IMAGE_UNITS:
    case GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS:
    case GL_STENCIL_BACK_REF:
    case GL_MAX_VERTEX_UNIFORM_VECTORS:
    case GL_MAX_VARYING_VECTORS:
    case GL_MAX_FRAGMENT_UNIFORM_VECTORS: return true;
    default: return false;
    }
}

// Bit masks, kept apart from the other integers for their sign: a mask with all 32 bits set is
// read as -1 and must reach the script as 4294967295.
bool unsignedParameter(GLenum pname) {
    return pname == GL_STENCIL_VALUE_MASK || pname == GL_STENCIL_WRITEMASK || pname == GL_STENCIL_BACK_VALUE_MASK ||
           pname == GL_STENCIL_BACK_WRITEMASK;
}

// Names GL no longer knows give "": the check asks the object itself rather
// than glGetError, which would swallow an unrelated pending error.
std::string readLog(GLuint name, bool program, GLenum lengthPname) {
    // Name 0 is settled without a GL call. `program` selects the matching test, since shader and
    // program calls are not interchangeable.
    if (name == 0 || !(program ? glIsProgram(name) : glIsShader(name))) {
        return {};
    }
    GLint length = 0;
    if (program) {
        glGetProgramiv(name, lengthPname, &length);
    } else {
        glGetShaderiv(name, lengthPname, &length);
    }
    // The length counts the terminator, so 0 means there is no text. It also stays 0 when GL
    // rejects the query, because `length` starts at 0.
    if (length < 1) {
        return {};
    }
    // GL writes straight into the string's own buffer, terminator included. For the log "abc" the
    // length is 4 and four bytes are reserved.
    std::string text(size_t(length), '\0');
    if (program) {
        // For shaders `lengthPname` also decides which text is fetched, the source or the info
        // log; a program has only its log here.
        glGetProgramInfoLog(name, length, nullptr, text.data());
    } else if (lengthPname == GL_SHADER_SOURCE_LENGTH) {
        glGetShaderSource(name, length, nullptr, text.data());
    } else {
        glGetShaderInfoLog(name, length, nullptr, text.data());
    }
    // Cuts the terminator and anything after it: the four bytes of "abc" shrink to 3. strnlen is
    // bounded by the buffer, so text without a terminator keeps its full size.
    text.resize(strnlen(text.c_str(), text.size()));
    return text;
}

} // namespace

// Sorts the name through the four classifiers, then through a switch for arrays, strings, bound
// objects and WebGL-only names. Surplus arguments are ignored; only an empty list is refused here.
JSB_GL_FUNC(JSB_glGetParameter) {
    if (s.args().empty()) {
        fprintf(stderr, "[ERROR] (%s, %d): Wrong argument count passed to gl.getParameter, expected: %d, get: %d\n",
                __FILE__, __LINE__, 1, 0);
        fflush(stderr);
        return false;
    }
    int32_t value = 0;
    JSB_GL_CHECK_ARGS(jsb_value_to_int32(s.args()[0], &value));
    const auto pname = static_cast<GLenum>(value);

    if (boolParameter(pname)) {
        GLboolean b = GL_FALSE;
        glGetBooleanv(pname, &b);
        s.rval().assignBool(b != GL_FALSE);
        return true;
    }
    if (floatParameter(pname)) {
        GLfloat f = 0;
        glGetFloatv(pname, &f);
        s.rval().assignFloat(f);
        return true;
    }
    if (intParameter(pname)) {
        // GL leaves the output untouched when it rejects a name, so the script then gets this 0.
        // The other reads start from zero for the same reason.
        GLint i = 0;
        glGetIntegerv(pname, &i);
        s.rval().assignInt32(i);
        return true;
    }
    if (unsignedParameter(pname)) {
        GLint i = 0;
        glGetIntegerv(pname, &i);
        s.rval().assignUInt32(static_cast<uint32_t>(i));
        return true;
    }
    switch (pname) {
    case GL_DEPTH_RANGE:
    case GL_ALIASED_POINT_SIZE_RANGE:
    case GL_ALIASED_LINE_WIDTH_RANGE: {
        // Ranges are a minimum and maximum pair: sizeof(f) is 8 bytes, a two-element array.
        GLfloat f[2] = {};
        glGetFloatv(pname, f);
        setTypedArray(s, TypedArrayType::FLOAT32, f, sizeof(f));
        return true;
    }
    case GL_COLOR_CLEAR_VALUE:
    case GL_BLEND_COLOR: {
        GLfloat f[4] = {};
        glGetFloatv(pname, f);
        setTypedArray(s, TypedArrayType::FLOAT32, f, sizeof(f));
        return true;
    }
    case GL_VIEWPORT:
    case GL_SCISSOR_BOX:
    case GL_MAX_VIEWPORT_DIMS: {
        // Integer state read exactly: glGetFloatv would round large values.
        GLint i[4] = {};
        glGetIntegerv(pname, i);
        // GL_MAX_VIEWPORT_DIMS fills only width and height, so 8 of the 16 bytes are copied;
        // viewport and scissor box use all four integers.
        setTypedArray(s, TypedArrayType::INT32, i, pname == GL_MAX_VIEWPORT_DIMS ? 2 * sizeof(GLint) : sizeof(i));
        return true;
    }
    case GL_COLOR_WRITEMASK: {
        GLboolean m[4] = {};
        glGetBooleanv(pname, m);
        // A plain array, because its elements are script booleans, which no typed array can hold.
        // If creation fails the loop is skipped and setNewObject returns null.
        se::Object* array = se::Object::newArrayObject(4);
        if (array) {
            for (uint32_t k = 0; k < 4; ++k) {
                array->setArrayElement(k, se::Value(m[k] != GL_FALSE));
            }
        }
        setNewObject(s, array);
        return true;
    }
    case GL_VENDOR:
    case GL_RENDERER:
    case GL_VERSION:
    case GL_SHADING_LANGUAGE_VERSION: {
        const auto* text = reinterpret_cast<const char*>(glGetString(pname));
        s.rval().assignCString(text);
        return true;
    }
    case GL_TEXTURE_BINDING_2D:
    case GL_TEXTURE_BINDING_CUBE_MAP:
    case GL_ARRAY_BUFFER_BINDING:
    case GL_ELEMENT_ARRAY_BUFFER_BINDING:
    case GL_CURRENT_PROGRAM:
    case GL_FRAMEBUFFER_BINDING:
    case GL_RENDERBUFFER_BINDING: {
        GLint name = 0;
        glGetIntegerv(pname, &name);
        // The default stands for the two texture bindings, the only names in this group without a
        // branch below.
        WebGLObject::Type type = WebGLObject::Type::TEXTURE;
        if (pname == GL_ARRAY_BUFFER_BINDING || pname == GL_ELEMENT_ARRAY_BUFFER_BINDING) {
            type = WebGLObject::Type::BUFFER;
        } else if (pname == GL_CURRENT_PROGRAM) {
            type = WebGLObject::Type::PROGRAM;
        } else if (pname == GL_FRAMEBUFFER_BINDING) {
            type = WebGLObject::Type::FRAMEBUFFER;
            // The view's framebuffer is WebGL's null.
            if (static_cast<uint32_t>(name) == engine::webglDefaultFramebuffer()) {
                name = 0;
            }
        } else if (pname == GL_RENDERBUFFER_BINDING) {
            type = WebGLObject::Type::RENDERBUFFER;
        }
        setBoundObject(s, type, name);
        return true;
    }
    // Zero bytes give an empty array; GL is not asked.
    case GL_COMPRESSED_TEXTURE_FORMATS: setTypedArray(s, TypedArrayType::FLOAT32, nullptr, 0); return true;
    // Plain GL does not know the WebGL unpack flags, so this one and the next are answered from
    // the binding's own state cache.
    case 0x9240: s.rval().assignBool(glStateCacheUnpackFlipY()); return true;           // UNPACK_FLIP_Y_WEBGL
    case 0x9241: s.rval().assignBool(glStateCacheUnpackPremultiplyAlpha()); return true; // UNPACK_PREMULTIPLY_ALPHA_WEBGL
    case 0x9243: s.rval().assignBool(false); return true; // UNPACK_COLORSPACE_CONVERSION_WEBGL
    default: break;
    }
    // An unlisted name is printed and answered with null, yet the call succeeds, so a script
    // probing for a parameter is not interrupted.
    printf("glGetIntegerv: pname: 0x%x\n", pname);
    fflush(stdout);
    s.rval().assignNull();
    return true;
}

JSB_GL_FUNC(JSB_glGetShaderParameter) {
    // Null is set before the checks, so it is the result already in place if one of them ends the
    // call. The other getters below do the same.
    s.rval().assignNull();
    JSB_GL_CHECK_ARGC(s, 2);
    engine::WebGLShader* shader = nullptr;
    uint32_t pname = 0;
    bool ok = jsb_webgl_value_to_object(s.args()[0], &shader);
    ok &= jsb_value_to_uint32(s.args()[1], &pname);
    // Conversion can succeed and still leave the pointer null, so both are tested before name() is
    // called through it.
    JSB_GL_CHECK_ARGS(ok && shader);
    GLint value = 0;
    glGetShaderiv(shader->name(), pname, &value);
    // These two are yes/no answers in WebGL. Everything else stays a number, such as
    // GL_SHADER_TYPE, where 35633 means a vertex shader.
    if (pname == GL_DELETE_STATUS || pname == GL_COMPILE_STATUS) {
        s.rval().assignBool(value != 0);
    } else {
        s.rval().assignInt32(value);
    }
    return true;
}

JSB_GL_FUNC(JSB_glGetProgramParameter) {
    s.rval().assignNull();
    JSB_GL_CHECK_ARGC(s, 2);
    engine::WebGLProgram* program = nullptr;
    uint32_t pname = 0;
    bool ok = jsb_webgl_value_to_object(s.args()[0], &program);
    ok &= jsb_value_to_uint32(s.args()[1], &pname);
    JSB_GL_CHECK_ARGS(ok && program);
    GLint value = 0;
    // Only the listed names reach GL. Any other falls to the default and keeps the null set at the
    // start, whereas getShaderParameter passes every name on.
    switch (pname) {
    case GL_ATTACHED_SHADERS:
    case GL_ACTIVE_UNIFORMS:
    case GL_ACTIVE_ATTRIBUTES:
        glGetProgramiv(program->name(), pname, &value);
        s.rval().assignInt32(value);
        break;
    case GL_DELETE_STATUS:
    case GL_LINK_STATUS:
    case GL_VALIDATE_STATUS:
        glGetProgramiv(program->name(), pname, &value);
        s.rval().assignBool(value >= 1);
        break;
    default: break;
    }
    return true;
}

JSB_GL_FUNC(JSB_glGetProgramInfoLog) {
    s.rval().assignNull();
    JSB_GL_CHECK_ARGC(s, 1);
    engine::WebGLProgram* program = nullptr;
    JSB_GL_CHECK_ARGS(jsb_webgl_value_to_object(s.args()[0], &program));
    // `true` selects the program calls in readLog. A name of 0 comes back as an empty string
    // rather than an error.
    s.rval().assignString(readLog(webglNameOf(program), true, GL_INFO_LOG_LENGTH));
    return true;
}

JSB_GL_FUNC(JSB_glGetShaderInfoLog) {
    s.rval().assignNull();
    JSB_GL_CHECK_ARGC(s, 1);
    engine::WebGLShader* shader = nullptr;
    JSB_GL_CHECK_ARGS(jsb_webgl_value_to_object(s.args()[0], &shader));
    s.rval().assignString(readLog(webglNameOf(shader), false, GL_INFO_LOG_LENGTH));
    return true;
}

JSB_GL_FUNC(JSB_glGetShaderSource) {
    s.rval().assignNull();
    JSB_GL_CHECK_ARGC(s, 1);
    engine::WebGLShader* shader = nullptr;
    JSB_GL_CHECK_ARGS(jsb_webgl_value_to_object(s.args()[0], &shader));
    // The source takes the same path as the info log; the length name alone makes readLog fetch
    // the source.
    s.rval().assignString(readLog(webglNameOf(shader), false, GL_SHADER_SOURCE_LENGTH));
    return true;
}

JSB_GL_FUNC(JSB_glShaderSource) {
    JSB_GL_CHECK_ARGC(s, 2);
    engine::WebGLShader* shader = nullptr;
    std::string source;
    bool ok = jsb_webgl_value_to_object(s.args()[0], &shader);
    ok &= jsb_value_to_std_string(s.args()[1], &source);
    JSB_GL_CHECK_ARGS(ok);
    const GLchar* text = source.c_str();
    // A null length array tells GL to read up to the first NUL, so source with an embedded NUL
    // ends there. GL copies the text during the call, so the local string may go away afterwards.
    glShaderSource(webglNameOf(shader), 1, &text, nullptr);
    return true;
}
