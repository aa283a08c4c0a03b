// The WebGL functions that return values: getParameter, shader and program
// parameters, info logs and source (with shaderSource), active attributes and
// uniforms, attached shaders, the extension list, texture, framebuffer,
// buffer and renderbuffer parameters, uniform values and shader precision.
// Answers come from the current GL context; objects are found through the
// WebGL object maps.

#include "engine/bindings/webgl/jsb_opengl_manual.h"

#include "engine/script-engine/Object.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

using engine::WebGLObject;

namespace {

using TypedArrayType = se::Object::TypedArrayType;

// Hands a freshly created script object to the script as the return value. A null `obj`, meaning
// creation failed, becomes null for the script, so callers pass the result of a create call
// straight in without checking it.
void setNewObject(se::State& s, se::Object* obj) {
    if (!obj) {
        s.rval().assignNull();
        return;
    }
    // The return value takes the object before the creator's reference is dropped. In the other
    // order the object could lose its last holder before it is stored.
    s.rval().assignObject(obj, true);
    obj->dropReference();
}

// `bytes` is a size in bytes, not an element count: a vec3 of floats is passed as 12. Callers pass
// local buffers, so the data has to be complete before this call.
void setTypedArray(se::State& s, TypedArrayType type, const void* data, size_t bytes) {
    setNewObject(s, se::Object::createTypedArray(type, data, bytes));
}

// The script object of a record: its own, or a new one in place of one the
// collector found dead or finalized (engine::webglRecordToValue).
void setRecordObject(se::State& s, WebGLObject* record) { engine::webglRecordToValue(record, &s.rval()); }

// The script object bound to GL name `name` of a kind: null for no name or
// no script object, undefined for a name no record holds.
void setBoundObject(se::State& s, WebGLObject::Type type, GLint name) {
    // GL reports an empty binding as 0. JSB_glGetParameter also sets the name to 0 for the view's
    // own framebuffer, so both cases end here as null, before the map is searched.
    if (name < 1) {
        s.rval().assignNull();
        return;
    }
    WebGLObject* record = engine::webglObjectMapFind(type, static_cast<uint32_t>(name));
    if (!record) {
        s.rval().assignUndefined();
        return;
    }
    setRecordObject(s, record);
}

// This and the three classifiers below sort getParameter names by the type the script gets back.
// Their sets do not overlap, so the order in which JSB_glGetParameter tries them does not matter.
// A name added here must be one that GL answers with a single value, because the caller passes the
// address of one variable.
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

// State that fits a signed integer, including settings whose value is itself a GL enum, such as
// the cull face mode or a blend factor. Those go back as plain numbers for the script to compare
// with its constants.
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

// Stencil masks use all 32 bits, so they are kept apart from the signed integers: a mask read as
// -1 has to reach the script as 4294967295.
bool unsignedParameter(GLenum pname) {
    return pname == GL_STENCIL_VALUE_MASK || pname == GL_STENCIL_WRITEMASK || pname == GL_STENCIL_BACK_VALUE_MASK ||
           pname == GL_STENCIL_BACK_WRITEMASK;
}

// Names GL no longer knows give "": the check asks the object itself rather
// than glGetError, which would swallow an unrelated pending error.
std::string readLog(GLuint name, bool program, GLenum lengthPname) {
    // The kind of object is chosen by `program`, so a shader name asked about as a program also
    // gives an empty string instead of a GL error.
    if (name == 0 || !(program ? glIsProgram(name) : glIsShader(name))) {
        return {};
    }
    GLint length = 0;
    if (program) {
        glGetProgramiv(name, lengthPname, &length);
    } else {
        glGetShaderiv(name, lengthPname, &length);
    }
    // GL counts the terminating NUL in these lengths and gives 0 when there is no text, so a
    // three-letter log reports 4.
    if (length < 1) {
        return {};
    }
    std::string text(size_t(length), '\0');
    if (program) {
        // `lengthPname` selects the text as well as its length: for a shader,
        // GL_SHADER_SOURCE_LENGTH reads the source and the other value reads the info log.
        // Programs have only the log.
        glGetProgramInfoLog(name, length, nullptr, text.data());
    } else if (lengthPname == GL_SHADER_SOURCE_LENGTH) {
        glGetShaderSource(name, length, nullptr, text.data());
    } else {
        glGetShaderInfoLog(name, length, nullptr, text.data());
    }
    // Cuts the terminator that GL wrote into the buffer. A log of "abc" has length 4, fills four
    // characters and is trimmed to 3; without this the script's string would end in a NUL
    // character. strnlen also stops at the buffer's end if no NUL is found.
    text.resize(strnlen(text.c_str(), text.size()));
    return text;
}


// The "[ERROR] (file, line): ..." report of the queries that print their own
// text rather than the frame's.
#define JSB_GL_QUERY_ERROR(fmt, ...)                                                                \
    do {                                                                                            \
        fprintf(stderr, "[ERROR] (%s, %d): " fmt "\n", __FILE__, __LINE__ __VA_OPT__(, ) __VA_ARGS__); \
        fflush(stderr);                                                                             \
    } while (0)

// A program GL still knows. Asking the object, not glGetError, leaves an
// error the script has yet to read where it is.
bool liveProgram(const WebGLObject* record) {
    // The order matters: the record is checked for null before it is used, and GL is asked about
    // the name only while the record still owns it.
    return record && record->ownsName() && glIsProgram(record->name()) == GL_TRUE;
}

// A program or shader the script deleted: WebGL answers those with
// INVALID_VALUE and null, so no query reaches GL with the forgotten name.
bool deleted(const WebGLObject* record) { return record && !record->ownsName(); }

// name, size and type of one active attribute or uniform; null when GL has
// no such index (GL keeps its INVALID_VALUE for getError).
void setActiveInfo(se::State& s, GLuint program, GLuint index, bool uniform) {
    // Set first so that the early return below leaves null as the answer.
    s.rval().assignNull();
    GLint maxLength = 0;
    glGetProgramiv(program, uniform ? GL_ACTIVE_UNIFORM_MAX_LENGTH : GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &maxLength);
    // The reported maximum includes the terminator, and it is 0 when the program has no active
    // variables of this kind. The buffer then still gets one character, so GL is never given a
    // size of 0.
    std::string name(size_t(maxLength > 0 ? maxLength : 1), '\0');
    // GL leaves its output arguments untouched when a call fails. Size and type start at values no
    // active variable has, so finding either one unchanged afterwards shows that the index was
    // refused, without calling glGetError.
    GLint size = -1;
    GLenum type = GLenum(-1);
    if (uniform) {
        glGetActiveUniform(program, index, GLsizei(name.size()), nullptr, &size, &type, name.data());
    } else {
        glGetActiveAttrib(program, index, GLsizei(name.size()), nullptr, &size, &type, name.data());
    }
    se::Class* cls = jsb_webgl_active_info_class();
    if (size == -1 || type == GLenum(-1) || !cls) {
        return;
    }
    name.resize(strnlen(name.c_str(), name.size()));
    // A WebGLActiveInfo: its prototype is the class's, its fields its own.
    static const char* const kFields[] = {"size", "type", "name"};
    // The order must match kFields, since values are paired with names by position. The type is
    // stored unsigned, as GL enums are.
    const se::Value values[] = {se::Value(int32_t(size)), se::Value(uint32_t(type)), se::Value(name)};
    setNewObject(s, se::Object::newRecord(3, kFields, values, cls->getProto()));
}

// The type of the active uniform that owns location in program, or -1. An
// array answers for each of its elements, not just the first.
GLint uniformTypeAt(GLuint program, GLint location) {
    // GL has no direct query from a location to a type, so this walks the active uniforms and asks
    // for the location of each name until one matches. The cost grows with the number of uniforms
    // and array elements, and it is paid on each getUniform call.
    GLint count = 0, maxLength = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    glGetProgramiv(program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
    std::string name(size_t(maxLength > 0 ? maxLength : 0) + 1, '\0');
    for (GLint i = 0; i < count; ++i) {
        GLint size = -1;
        GLenum type = GLenum(-1);
        // Clears the previous uniform's name while keeping the buffer's full size, which is what
        // GL is told it may write.
        name.assign(name.size(), '\0');
        glGetActiveUniform(program, GLuint(i), GLsizei(name.size()), nullptr, &size, &type, name.data());
        // Copies up to the first NUL, so the name has its real length for the suffix test below.
        // `name` itself stays at buffer size for the next round.
        std::string base(name.c_str());
        if (glGetUniformLocation(program, base.c_str()) == location) {
            return GLint(type);
        }
        // Arrays are listed once, as "u[0]"; elements 1.. have locations of their own.
        if (size > 1 && base.size() > 3 && base.compare(base.size() - 3, 3, "[0]") == 0) {
            // For `uniform vec3 lights[3]`, GL lists "lights[0]" with size 3. The test above has
            // already tried element 0; the suffix is stripped to "lights", and the loop tries
            // "lights[1]" and "lights[2]". All elements share one type, so whichever matches gives
            // the answer.
            base.resize(base.size() - 3);
            for (GLint element = 1; element < size; ++element) {
                std::string elementName = base + "[" + std::to_string(element) + "]";
                if (glGetUniformLocation(program, elementName.c_str()) == location) {
                    return GLint(type);
                }
            }
        }
    }
    // No GL type equals -1, so uniformShape finds no entry for it and JSB_glGetUniformfv reports
    // the location as unsupported.
    return -1;
}

// Components and kind of the uniform types getUniform answers for.
struct UniformShape {
    GLenum type;
    // The number of scalars GL writes for the type. It must not exceed 16, the size of the buffers
    // in JSB_glGetUniformfv.
    uint32_t components;
    // Decides which GL call reads the value: FLOAT uses glGetUniformfv, while INT and BOOL both
    // use glGetUniformiv and differ only in how the result is given to the script.
    enum Kind { FLOAT, INT, BOOL } kind;
    bool vector; // answered as a typed array (booleans: an array)
};

// Matrices count all their elements, so a mat3 has 9 and a mat4 has 16. Samplers are listed as
// single integers because their value is the texture unit they read from. A type missing from this
// table makes getUniform fail with a message.
constexpr UniformShape kUniformShapes[] = {
    {GL_FLOAT, 1, UniformShape::FLOAT, false},
    {GL_FLOAT_VEC2, 2, UniformShape::FLOAT, true},
    {GL_FLOAT_VEC3, 3, UniformShape::FLOAT, true},
    {GL_FLOAT_VEC4, 4, UniformShape::FLOAT, true},
    {GL_FLOAT_MAT2, 4, UniformShape::FLOAT, true},
    {GL_FLOAT_MAT3, 9, UniformShape::FLOAT, true},
    {GL_FLOAT_MAT4, 16, UniformShape::FLOAT, true},
    {GL_INT, 1, UniformShape::INT, false},
    {GL_SAMPLER_2D, 1, UniformShape::INT, false},
    {GL_SAMPLER_CUBE, 1, UniformShape::INT, false},
    {GL_INT_VEC2, 2, UniformShape::INT, true},
    {GL_INT_VEC3, 3, UniformShape::INT, true},
    {GL_INT_VEC4, 4, UniformShape::INT, true},
    {GL_BOOL, 1, UniformShape::BOOL, false},
    {GL_BOOL_VEC2, 2, UniformShape::BOOL, true},
    {GL_BOOL_VEC3, 3, UniformShape::BOOL, true},
    {GL_BOOL_VEC4, 4, UniformShape::BOOL, true},
};

// The result points into the constant table, so it stays valid and must not be freed. Null means
// the type is not supported, which includes the -1 from uniformTypeAt.
const UniformShape* uniformShape(GLint type) {
    for (const UniformShape& shape : kUniformShapes) {
        if (GLint(shape.type) == type) {
            return &shape;
        }
    }
    return nullptr;
}

} // namespace

namespace jsb::gl {

// Splits GL's extension string at spaces and commas, then swaps in the WebGL names of the
// compressed texture extensions. The returned strings are copies, so they do not depend on GL's
// buffer. A null string, which glGetString returns on failure, gives an empty list.
std::vector<std::string> webglExtensionNames(const char* glExtensions) {
    std::vector<std::string> names;
    if (!glExtensions) {
        return names;
    }
    const std::string_view all(glExtensions);
    size_t start = 0;
    for (size_t i = 0; i < all.size();) {
        if (all[i] != ' ' && all[i] != ',') {
            ++i;
            continue;
        }
        // For "GL_A GL_B ", the scan stops at index 4 and takes characters 0 to 3, then `start`
        // becomes 5. The next stop, at index 9, takes "GL_B" and moves `start` to 10, the length
        // of the string, so the tail check below adds nothing.
        names.emplace_back(all.substr(start, i - start));
        // The character after a separator always starts the next name.
        start = i + 1;
        i = start + 1;
    }
    // A trailing separator (Mesa ends its list with a space) adds no name.
    if (start < all.size() || all.empty()) {
        // The last name has no separator after it, so the loop never adds it. An empty input
        // string also comes through here and gives one empty name.
        names.emplace_back(all.substr(start));
    }
    // Only a full match is replaced, and other extensions keep the name GL gives them. No
    // replacement appears in the first column, so a name is changed at most once.
    static constexpr std::string_view kRenames[][2] = {
        {"GL_EXT_texture_compression_s3tc", "WEBGL_compressed_texture_s3tc"},
        {"GL_OES_compressed_ETC1_RGB8_texture", "WEBGL_compressed_texture_etc1"},
        {"GL_IMG_texture_compression_pvrtc", "WEBGL_compressed_texture_pvrtc"},
    };
    for (std::string& name : names) {
        for (const auto& rename : kRenames) {
            if (name == rename[0]) {
                name = rename[1];
            }
        }
    }
    return names;
}

} // namespace jsb::gl

// Picks the GL getter from the parameter's type: the four classifiers handle single values, and
// the switch handles arrays, strings, bound objects and the names that exist only in WebGL. The
// type given to the script is part of the WebGL contract, so a new parameter belongs in the group
// that matches its type.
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
        // Compared with GL_FALSE, so the script gets a real boolean and not GL's 0 or 1.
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
        GLint i = 0;
        glGetIntegerv(pname, &i);
        s.rval().assignInt32(i);
        return true;
    }
    if (unsignedParameter(pname)) {
        GLint i = 0;
        glGetIntegerv(pname, &i);
        // GL ES 2 has no unsigned getter, so the bits are read as signed and reinterpreted: -1
        // becomes 4294967295.
        s.rval().assignUInt32(static_cast<uint32_t>(i));
        return true;
    }
    switch (pname) {
    case GL_DEPTH_RANGE:
    case GL_ALIASED_POINT_SIZE_RANGE:
    case GL_ALIASED_LINE_WIDTH_RANGE: {
        // These three parameters are pairs, near and far or smallest and largest, so GL writes two
        // floats and the script gets a Float32Array of length 2.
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
        // GL writes only two values for the maximum viewport size, but four for the viewport and
        // scissor boxes. The byte count follows that, 8 or 16, so the script does not see the two
        // unused zeros as part of the answer.
        setTypedArray(s, TypedArrayType::INT32, i, pname == GL_MAX_VIEWPORT_DIMS ? 2 * sizeof(GLint) : sizeof(i));
        return true;
    }
    case GL_COLOR_WRITEMASK: {
        GLboolean m[4] = {};
        glGetBooleanv(pname, m);
        se::ValueArray values;
        // The red, green, blue and alpha write flags become a plain script array of booleans,
        // since no typed array holds booleans.
        for (uint32_t k = 0; k < 4; ++k) values.emplace_back(m[k] != GL_FALSE);
        setNewObject(s, se::Object::newArrayObject(values));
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
        // GL knows bindings only by number. The code below finds which map that number belongs to,
        // because buffers, textures and the other kinds each have their own names and the same
        // number can occur in several of them.
        glGetIntegerv(pname, &name);
        // Covers both texture bindings, 2D and cube map; the branches below replace it for the
        // other kinds.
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
    case GL_COMPRESSED_TEXTURE_FORMATS: setTypedArray(s, TypedArrayType::FLOAT32, nullptr, 0); return true;
    // GL ES has no such pixel store settings, so these names are answered from the state cache and
    // must not be passed to glGetIntegerv.
    case 0x9240: s.rval().assignBool(glStateCacheUnpackFlipY()); return true;           // UNPACK_FLIP_Y_WEBGL
    case 0x9241: s.rval().assignBool(glStateCacheUnpackPremultiplyAlpha()); return true; // UNPACK_PREMULTIPLY_ALPHA_WEBGL
    case 0x9243: s.rval().assignBool(false); return true; // UNPACK_COLORSPACE_CONVERSION_WEBGL
    default: break;
    }
    // An unlisted name is printed and answered with null, and the call still counts as handled. GL
    // is not asked, so no GL error is raised for it here.
    printf("glGetIntegerv: pname: 0x%x\n", pname);
    fflush(stdout);
    s.rval().assignNull();
    return true;
}

// The return value is null from the start, so each check that ends the call early leaves the
// script with null and not a stale value.
JSB_GL_FUNC_OBJECTS(JSB_glGetShaderParameter, JSB_GL_ARG(0)) {
    s.rval().assignNull();
    JSB_GL_CHECK_ARGC(s, 2);
    engine::WebGLShader* shader = nullptr;
    uint32_t pname = 0;
    bool ok = jsb::gl::objectArg(s, 0, &shader);
    // `&=` converts the second argument even when the first has failed; both results are judged
    // together in the check below.
    ok &= jsb_value_to_uint32(s.args()[1], &pname);
    JSB_GL_CHECK_ARGS(ok && shader);
    JSB_GL_CHECK(!deleted(shader), GL_INVALID_VALUE);
    GLint value = 0;
    glGetShaderiv(shader->name(), pname, &value);
    // The two status values are booleans in WebGL. Others, such as the shader type, go back as
    // integers.
    if (pname == GL_DELETE_STATUS || pname == GL_COMPILE_STATUS) {
        s.rval().assignBool(value != 0);
    } else {
        s.rval().assignInt32(value);
    }
    return true;
}

// Unlike the shader version, this one passes only listed names to GL. For an unlisted name the
// null set at the start remains the answer.
JSB_GL_FUNC_OBJECTS(JSB_glGetProgramParameter, JSB_GL_ARG(0)) {
    s.rval().assignNull();
    JSB_GL_CHECK_ARGC(s, 2);
    engine::WebGLProgram* program = nullptr;
    uint32_t pname = 0;
    bool ok = jsb::gl::objectArg(s, 0, &program);
    ok &= jsb_value_to_uint32(s.args()[1], &pname);
    JSB_GL_CHECK_ARGS(ok && program);
    JSB_GL_CHECK(!deleted(program), GL_INVALID_VALUE);
    GLint value = 0;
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

JSB_GL_FUNC_OBJECTS(JSB_glGetProgramInfoLog, JSB_GL_ARG(0)) {
    s.rval().assignNull();
    JSB_GL_CHECK_ARGC(s, 1);
    engine::WebGLProgram* program = nullptr;
    JSB_GL_CHECK_ARGS(jsb::gl::objectArg(s, 0, &program));
    JSB_GL_CHECK(!deleted(program), GL_INVALID_VALUE);
    // There is no separate test for a null program here: readLog turns name 0, or a name GL no
    // longer knows, into an empty string.
    s.rval().assignString(readLog(webglNameOf(program), true, GL_INFO_LOG_LENGTH));
    return true;
}

JSB_GL_FUNC_OBJECTS(JSB_glGetShaderInfoLog, JSB_GL_ARG(0)) {
    s.rval().assignNull();
    JSB_GL_CHECK_ARGC(s, 1);
    engine::WebGLShader* shader = nullptr;
    JSB_GL_CHECK_ARGS(jsb::gl::objectArg(s, 0, &shader));
    JSB_GL_CHECK(!deleted(shader), GL_INVALID_VALUE);
    s.rval().assignString(readLog(webglNameOf(shader), false, GL_INFO_LOG_LENGTH));
    return true;
}

JSB_GL_FUNC_OBJECTS(JSB_glGetShaderSource, JSB_GL_ARG(0)) {
    s.rval().assignNull();
    JSB_GL_CHECK_ARGC(s, 1);
    engine::WebGLShader* shader = nullptr;
    JSB_GL_CHECK_ARGS(jsb::gl::objectArg(s, 0, &shader));
    JSB_GL_CHECK(!deleted(shader), GL_INVALID_VALUE);
    // Goes through the same helper as the info log; the length name makes it read the source.
    s.rval().assignString(readLog(webglNameOf(shader), false, GL_SHADER_SOURCE_LENGTH));
    return true;
}

// Replaces the whole source of the shader with one string. The shader has to be compiled again
// before the new text has any effect.
JSB_GL_FUNC_OBJECTS(JSB_glShaderSource, JSB_GL_ARG(0)) {
    JSB_GL_CHECK_ARGC(s, 2);
    engine::WebGLShader* shader = nullptr;
    std::string source;
    bool ok = jsb::gl::objectArg(s, 0, &shader);
    ok &= jsb_value_to_std_string(s.args()[1], &source);
    JSB_GL_CHECK_ARGS(ok);
    const GLchar* text = source.c_str();
    // A null length array tells GL that the string ends at its NUL, which c_str() provides. GL
    // copies the text during the call, so `source` may go out of scope afterwards.
    glShaderSource(webglNameOf(shader), 1, &text, nullptr);
    engine::webglShaderSourced(webglNameOf(shader), source.size());
    return true;
}

JSB_GL_FUNC(JSB_glGetSupportedExtensions) {
    JSB_GL_CHECK_ARGC(s, 0);
    const auto* glExtensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    std::vector<std::string> names = jsb::gl::webglExtensionNames(glExtensions);
    se::ValueArray values;
    for (const std::string& name : names) values.emplace_back(name);
    // The list is rebuilt on each call, so the script gets a new array every time and may change
    // it freely.
    setNewObject(s, se::Object::newArrayObject(values));
    return true;
}

JSB_GL_FUNC_OBJECTS(JSB_glGetActiveAttrib, JSB_GL_ARG(0)) {
    s.rval().assignNull();
    JSB_GL_CHECK_ARGC(s, 2);
    engine::WebGLProgram* program = nullptr;
    int32_t index = 0;
    bool ok = jsb::gl::objectArg(s, 0, &program);
    ok &= jsb_value_to_int32(s.args()[1], &index);
    JSB_GL_CHECK_ARGS(ok);
    // The index is read as signed so that a negative one can be refused here. Cast directly, -1
    // would become 4294967295. An index that is too large is left to GL, and setActiveInfo then
    // answers null.
    JSB_GL_CHECK(index >= 0 && !deleted(program), GL_INVALID_VALUE);
    setActiveInfo(s, webglNameOf(program), GLuint(index), false);
    return true;
}

JSB_GL_FUNC_OBJECTS(JSB_glGetActiveUniform, JSB_GL_ARG(0)) {
    s.rval().assignNull();
    JSB_GL_CHECK_ARGC(s, 2);
    engine::WebGLProgram* program = nullptr;
    int32_t index = 0;
    bool ok = jsb::gl::objectArg(s, 0, &program);
    ok &= jsb_value_to_int32(s.args()[1], &index);
    JSB_GL_CHECK_ARGS(ok);
    JSB_GL_CHECK(index >= 0 && !deleted(program), GL_INVALID_VALUE);
    setActiveInfo(s, webglNameOf(program), GLuint(index), true);
    return true;
}

JSB_GL_FUNC_OBJECTS(JSB_glGetAttachedShaders, JSB_GL_ARG(0)) {
    s.rval().assignNull();
    JSB_GL_CHECK_ARGC(s, 1);
    engine::WebGLProgram* program = nullptr;
    JSB_GL_CHECK_ARGS(jsb::gl::objectArg(s, 0, &program));
    // No program, or one deleted: INVALID_VALUE, found without glGetError.
    JSB_GL_CHECK(liveProgram(program), GL_INVALID_VALUE);
    GLint count = 0;
    glGetProgramiv(program->name(), GL_ATTACHED_SHADERS, &count);
    // Sized by GL's count and filled with 0, with a negative count treated as none. With no
    // shaders attached the GL call below is skipped, and the script gets an empty array.
    std::vector<GLuint> names(size_t(count > 0 ? count : 0), 0);
    GLsizei written = 0;
    if (!names.empty()) {
        glGetAttachedShaders(program->name(), GLsizei(names.size()), &written, names.data());
    }
    se::Object* array = se::Object::newArrayObject(names.size());
    if (array) {
        // Shaders the script already deleted have no object left: their slots
        // stay empty. The others are the program's (it keeps their script
        // objects), or new ones where the collector took those.
        array->setArrayLength(uint32_t(names.size()));
        uint32_t next = 0;
        // Bounded both by what GL wrote and by the vector's size, so slots GL did not fill are not
        // looked up.
        for (GLsizei i = 0; i < written && size_t(i) < names.size(); ++i) {
            WebGLObject* record = engine::webglObjectMapFind(WebGLObject::Type::SHADER, names[size_t(i)]);
            se::Value shader;
            engine::webglRecordToValue(record, &shader);
            // `next` moves only when a shader is stored, so the live ones sit at the front. With
            // two names of which the first has no object, the second shader goes to index 0 and
            // index 1 stays unset; the length is still 2.
            if (!shader.isNull()) array->setArrayElement(next++, shader);
        }
    }
    // Also covers a failed array creation: `array` is then null, and so is the answer.
    setNewObject(s, array);
    return true;
}

JSB_GL_FUNC(JSB_glGetTexParameterfv) {
    if (s.args().size() != 2) {
        jsb::gl::printFailure(__FILE__, __LINE__, __func__, "JSB_glGetTexParameterfv: Invalid number of arguments");
        return false;
    }
    uint32_t target = 0, pname = 0;
    bool ok = jsb_value_to_uint32(s.args()[0], &target);
    ok &= jsb_value_to_uint32(s.args()[1], &pname);
    if (!ok) {
        jsb::gl::printFailure(__FILE__, __LINE__, __func__, "JSB_glGetTexParameterfv: Error processing arguments");
        return false;
    }
    // Target and name are checked before GL is called, so only the two WebGL texture targets and
    // four parameters get through.
    JSB_GL_CHECK(target == GL_TEXTURE_2D || target == GL_TEXTURE_CUBE_MAP, GL_INVALID_ENUM);
    JSB_GL_CHECK(pname == GL_TEXTURE_MAG_FILTER || pname == GL_TEXTURE_MIN_FILTER || pname == GL_TEXTURE_WRAP_S ||
                     pname == GL_TEXTURE_WRAP_T,
                 GL_INVALID_ENUM);
    GLfloat value = 0;
    // The filter and wrap settings are enums read as a float. They are small whole numbers, which
    // a float holds exactly, so the script can compare the result with its constants.
    glGetTexParameterfv(target, pname, &value);
    s.rval().assignFloat(value);
    return true;
}

JSB_GL_FUNC(JSB_glGetFramebufferAttachmentParameter) {
    JSB_GL_CHECK_ARGC(s, 3);
    uint32_t target = 0, attachment = 0, pname = 0;
    bool ok = jsb_value_to_uint32(s.args()[0], &target);
    ok &= jsb_value_to_uint32(s.args()[1], &attachment);
    ok &= jsb_value_to_uint32(s.args()[2], &pname);
    JSB_GL_CHECK_ARGS(ok);
    JSB_GL_CHECK(target == GL_FRAMEBUFFER, GL_INVALID_ENUM);
    JSB_GL_CHECK(pname == GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE || pname == GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME ||
                     pname == GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL ||
                     pname == GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE,
                 GL_INVALID_ENUM);
    s.rval().assignNull();
    // WebGL's null framebuffer (the view's own) has no attachments to ask about.
    GLint bound = 0;
    // The binding is read from GL itself, and the same number is used at the end to find the
    // framebuffer's record.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    JSB_GL_CHECK(bound > 0 && uint32_t(bound) != engine::webglDefaultFramebuffer(), GL_INVALID_OPERATION);
    // The type is fetched whatever was asked, because it decides which other questions are valid
    // and which map holds the attached object.
    GLint objectType = GL_NONE;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                          &objectType);
    if (pname == GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE) {
        s.rval().assignInt32(objectType);
        return true;
    }
    // Only a texture has a level and a face, and an empty point not even a name.
    JSB_GL_CHECK(objectType == GL_TEXTURE ||
                     (objectType == GL_RENDERBUFFER && pname == GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME),
                 GL_INVALID_ENUM);
    GLint value = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, pname, &value);
    if (pname != GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME) {
        s.rval().assignInt32(value);
        return true;
    }
    // Texture and renderbuffer names are numbered separately, so the lookup must use the kind GL
    // just reported; the same number may exist in both maps.
    WebGLObject* record = engine::webglObjectMapFind(
        objectType == GL_TEXTURE ? WebGLObject::Type::TEXTURE : WebGLObject::Type::RENDERBUFFER, uint32_t(value));
    if (!record) {
        // With no record for the name, the script gets the GL number itself.
        s.rval().assignInt32(value);
        return true;
    }
    setRecordObject(s, record);
    // A new object for the attachment is the framebuffer's to keep.
    engine::webglTraceUses(engine::webglObjectMapFind(WebGLObject::Type::FRAMEBUFFER, uint32_t(bound)));
    return true;
}

// Reads one uniform in three steps: uniformTypeAt finds the type at the location, uniformShape
// says how many values of which kind that is, and the matching GL getter fills a local buffer,
// which is then turned into a script value.
JSB_GL_FUNC(JSB_glGetUniformfv) {
    s.rval().assignNull();
    JSB_GL_CHECK_ARGC(s, 2);
    engine::WebGLProgram* program = nullptr;
    uint32_t location = 0;
    // Null and undefined are refused before conversion, and `&&` stops at the first failure, so a
    // missing location is not converted to a number and mistaken for a real one.
    bool ok = !s.args()[0].isNullOrUndefined() && !s.args()[1].isNullOrUndefined();
    ok = ok && jsb::gl::objectArg(s, 0, &program);
    ok = ok && jsb_value_to_uint32(s.args()[1], &location);
    JSB_GL_CHECK_ARGS(ok);
    if (!program || deleted(program)) {
        webglSetEmulatedError(GL_INVALID_VALUE);
        jsb::gl::printFailure(__FILE__, __LINE__, __func__, "WebGLProgram is null!");
        return false;
    }
    const GLuint name = program->name();
    const GLint type = uniformTypeAt(name, GLint(location));
    const UniformShape* shape = uniformShape(type);
    if (!shape) {
        JSB_GL_QUERY_ERROR("glGetUniformfv: Uniform Type (%d) not supported", type);
        return false;
    }
    // Sixteen elements hold the largest supported type, a mat4. GL writes as many values as the
    // uniform's type has, so a bigger type in kUniformShapes needs bigger buffers here.
    GLfloat floats[16] = {};
    GLint ints[16] = {};
    if (shape->kind == UniformShape::FLOAT) {
        glGetUniformfv(name, GLint(location), floats);
    } else {
        // Booleans are read as integers too, and any value other than zero counts as true below.
        glGetUniformiv(name, GLint(location), ints);
    }
    if (!shape->vector) {
        switch (shape->kind) {
        case UniformShape::FLOAT: s.rval().assignFloat(floats[0]); break;
        case UniformShape::INT: s.rval().assignInt32(ints[0]); break;
        case UniformShape::BOOL: s.rval().assignBool(ints[0] != 0); break;
        }
        return true;
    }
    switch (shape->kind) {
    case UniformShape::FLOAT:
        // Only the part GL filled is copied: a vec3 gives 3 * 4 = 12 bytes, and a mat3 gives 9 * 4
        // = 36.
        setTypedArray(s, TypedArrayType::FLOAT32, floats, shape->components * sizeof(GLfloat));
        break;
    case UniformShape::INT:
        setTypedArray(s, TypedArrayType::INT32, ints, shape->components * sizeof(GLint));
        break;
    case UniformShape::BOOL: {
        se::ValueArray values;
        for (uint32_t k = 0; k < shape->components; ++k) values.emplace_back(ints[k] != 0);
        setNewObject(s, se::Object::newArrayObject(values));
        break;
    }
    }
    return true;
}

// The driver's own answer: scripts that pick a precision need the ranges the
// hardware really has, which differ by precision and shader type.
JSB_GL_FUNC(JSB_glGetShaderPrecisionFormat) {
    // Extra arguments are accepted and ignored; only fewer than two is an error.
    if (s.args().size() < 2) {
        JSB_GL_QUERY_ERROR("Wrong argument count passed to gl.getShaderPrecisionFormat, expected: %d, get: %d", 2,
                           int(s.args().size()));
        return false;
    }
    uint32_t shaderType = 0, precisionType = 0;
    if (!jsb_value_to_uint32(s.args()[0], &shaderType)) {
        JSB_GL_QUERY_ERROR("Convert shadertype failed!");
        return false;
    }
    if (!jsb_value_to_uint32(s.args()[1], &precisionType)) {
        JSB_GL_QUERY_ERROR("Convert precisiontype failed!");
        return false;
    }
    if (shaderType != GL_FRAGMENT_SHADER && shaderType != GL_VERTEX_SHADER) {
        JSB_GL_QUERY_ERROR("Unsupported shadertype: %u", shaderType);
        return false;
    }
    // The six precision enums are consecutive, from GL_LOW_FLOAT to GL_HIGH_INT, with the floats
    // first, so one range test covers them all.
    if (precisionType < GL_LOW_FLOAT || precisionType > GL_HIGH_INT) {
        JSB_GL_QUERY_ERROR("Unsupported precisiontype: %u", precisionType);
        return false;
    }
    // GL gives the range as base-2 logarithms of the smallest and largest magnitudes, and the
    // precision in bits. IEEE single precision, for example, is 127, 127 and 23. The zeros remain
    // if GL refuses the call.
    GLint range[2] = {0, 0};
    GLint precision = 0;
    glGetShaderPrecisionFormat(shaderType, precisionType, range, &precision);
    static const char* const kFields[] = {"rangeMin", "rangeMax", "precision"};
    const se::Value values[] = {se::Value(int32_t(range[0])), se::Value(int32_t(range[1])),
                                se::Value(int32_t(precision))};
    // A plain record with no class prototype, unlike the WebGLActiveInfo built in setActiveInfo.
    setNewObject(s, se::Object::newRecord(3, kFields, values));
    return true;
}

JSB_GL_FUNC(JSB_glGetBufferParameter) {
    JSB_GL_CHECK_ARGC(s, 2);
    uint32_t target = 0;
    int32_t pname = 0;
    bool ok = jsb_value_to_uint32(s.args()[0], &target);
    ok &= jsb_value_to_int32(s.args()[1], &pname);
    JSB_GL_CHECK_ARGS(ok);
    // A failed GL call leaves this at -1, which becomes null below. Valid answers, a size or a
    // usage enum, are not negative, and the GL error stays pending for getError.
    GLint value = -1;
    glGetBufferParameteriv(target, GLenum(pname), &value);
    if (value < 0) {
        s.rval().assignNull();
    } else {
        s.rval().assignInt32(value);
    }
    return true;
}

JSB_GL_FUNC(JSB_glGetRenderbufferParameter) {
    JSB_GL_CHECK_ARGC(s, 2);
    uint32_t target = 0;
    int32_t pname = 0;
    bool ok = jsb_value_to_uint32(s.args()[0], &target);
    ok &= jsb_value_to_int32(s.args()[1], &pname);
    JSB_GL_CHECK_ARGS(ok);
    // The same marker as in JSB_glGetBufferParameter: still -1 after the call means GL refused the
    // target or name, and the script gets null. A size of 0 is a real answer and is returned as 0.
    GLint value = -1;
    glGetRenderbufferParameteriv(target, GLenum(pname), &value);
    // renderbufferStorage makes DEPTH_STENCIL as DEPTH24_STENCIL8: answer what the script asked for.
    if (pname == GL_RENDERBUFFER_INTERNAL_FORMAT && value == GL_DEPTH24_STENCIL8_OES) {
        value = GL_DEPTH_STENCIL_OES;
    }
    if (value < 0) {
        s.rval().assignNull();
    } else {
        s.rval().assignInt32(value);
    }
    return true;
}
